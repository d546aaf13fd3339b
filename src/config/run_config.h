// The settings that the configuration leaves for the rest of the run.
#ifndef NETSIFT_CONFIG_RUN_CONFIG_H_
#define NETSIFT_CONFIG_RUN_CONFIG_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace netsift {

// The verb that starts every route line.
enum class RouteVerb { kRouteTo, kNrm };

// The mail processor that reads the route file: route-to lines (the
// default), fidoconfig route lines (hpt), a Squish ROUTE.CFG or SBBSecho
// node sections.
enum class RouteFormat { kRouteTo, kHpt, kSquish, kSbbsecho };

// The flavour of the formats that have one.
enum class RouteFlavour { kNormal, kHold, kCrash, kDirect };

// What the formats other than route-to write for a net or zone whose every
// line goes through one via: one net or zone pattern, or a pattern for each
// node.
enum class PatternShape { kNets, kNodes };
// A block name, of a "block" line or a marker line: 1 to 32 letters,
// digits, "-", "_" or ".".
inline bool IsBlockName(std::string_view name) {
  if (name.empty() || name.size() > 32) return false;
  for (char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

// What becomes of the CRC that the nodelist's first line states: a mismatch
// stops the run (the default), is a note, or the CRC is not computed.
enum class CrcCheck { kCheck, kNote, kOff };

struct RunConfig {
  std::string nodelistDirectory;  // trailing backslashes removed
  std::string nodelistPath;  // directory + "\" + file name (may hold wildcards)
  std::string routeFileName;
  // directory + "\" + file name of the difference files (may hold
  // wildcards); empty without a nodediff line.
  std::string nodediffPath;
  RouteVerb verb = RouteVerb::kRouteTo;          // kNrm after an "mcm" line
  RouteFormat format = RouteFormat::kRouteTo;    // the last "format" line's
  RouteFlavour flavour = RouteFlavour::kNormal;  // the last "flavour" line's
  bool nested = false;                           // after a "nested" line
  PatternShape patterns = PatternShape::kNets;   // the last "patterns" line's
  CrcCheck crc = CrcCheck::kCheck;               // the last "crc" line's
  // The run's block in the route file, lower-cased: the last "block"
  // line's name; empty for the block without a name.
  std::string blockName;
  // Lines that got the invalid-line message.
  std::int32_t invalidLines = 0;
  // The configuration file itself, which the route file must not replace.
  FileIdentity configIdentity;
};

}  // namespace netsift

#endif  // NETSIFT_CONFIG_RUN_CONFIG_H_
