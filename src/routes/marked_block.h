// The operator's own lines around the generated ones: an existing route
// file that holds a begin line and, after it, an end line keeps every byte
// up to the begin line and from the end line on.
#ifndef NETSIFT_ROUTES_MARKED_BLOCK_H_
#define NETSIFT_ROUTES_MARKED_BLOCK_H_

#include <string>
#include <string_view>

#include "config/run_config.h"
#include "platform/file_system.h"

namespace netsift {

struct KeptLines {
  std::string before;  // up to and including the begin line with its end
  std::string after;   // from the end line on
};

// The begin and end lines of a format ("# netsift begin" for hpt,
// "; netsift begin" for Squish and SBBSecho); empty for route-to, which
// keeps nothing.
std::string_view BeginMarkerOf(RouteFormat format);
std::string_view EndMarkerOf(RouteFormat format);

// Reads the lines to keep from the existing route file `dosName`, the name
// as the configuration gives it. A marker line is exactly the marker before
// its LF or CR LF. Without a route file, without a begin line and for
// route-to, nothing is kept.
// Stops: 75 "route file has no end marker" for a begin line without an end
// line after it; the numbers of a failed open (other than 53 and 76, no
// file) or read.
KeptLines ReadKeptLines(std::string_view dosName, RouteFormat format,
                        FileSystem* fs);

}  // namespace netsift

#endif  // NETSIFT_ROUTES_MARKED_BLOCK_H_
