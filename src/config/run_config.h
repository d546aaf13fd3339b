// The settings that the configuration leaves for the rest of the run.
#ifndef NETSIFT_CONFIG_RUN_CONFIG_H_
#define NETSIFT_CONFIG_RUN_CONFIG_H_

#include <string>

namespace netsift {

struct RunConfig {
  std::string nodelistDirectory;  // trailing backslashes removed
  std::string nodelistPath;       // directory + "\" + file name (may hold wildcards)
  std::string routeFileName;
  bool mcm = false;               // write "nrm" in place of "route-to"
};

}  // namespace netsift

#endif  // NETSIFT_CONFIG_RUN_CONFIG_H_
