// The settings that the configuration leaves for the rest of the run.
#ifndef NETSIFT_CONFIG_RUN_CONFIG_H_
#define NETSIFT_CONFIG_RUN_CONFIG_H_

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace netsift {

// The verb that starts every route line.
enum class RouteVerb { kRouteTo, kNrm };

struct RunConfig {
  std::string nodelistDirectory;  // trailing backslashes removed
  std::string nodelistPath;       // directory + "\" + file name (may hold wildcards)
  std::string routeFileName;
  RouteVerb verb = RouteVerb::kRouteTo;  // kNrm after an "mcm" line
  // Lines that got the invalid-line message.
  std::int32_t invalidLines = 0;
  // The configuration file itself, which the route file must not replace.
  FileIdentity configIdentity;
};

}  // namespace netsift

#endif  // NETSIFT_CONFIG_RUN_CONFIG_H_
