// The operator's own lines around the generated ones: an existing route
// file that holds a begin line and, after it, an end line keeps every byte
// up to the begin line and from the end line on.
#ifndef NETSIFT_ROUTES_MARKED_BLOCK_H_
#define NETSIFT_ROUTES_MARKED_BLOCK_H_

#include <string_view>

#include "config/run_config.h"
#include "routes/route_file.h"

namespace netsift {

// Where the kept lines lie in the old route file; they are copied from it
// while the new file is written, so they are never held in memory whole.
struct KeptLines {
  OldBytes before;  // up to and including the begin line with its end
  OldBytes after;   // from the end line on
};

// The begin and end lines of a format ("# netsift begin" for hpt,
// "; netsift begin" for Squish and SBBSecho); empty for route-to, which
// keeps nothing.
std::string_view BeginMarkerOf(RouteFormat format);
std::string_view EndMarkerOf(RouteFormat format);

// Finds the lines to keep in the old route file, read through *routeFile,
// the one open of the route file (never by its name again). A marker line
// is exactly the marker before its LF or CR LF. Without an old route file,
// without a begin line and for route-to, nothing is kept.
// Stops: 75 "route file has no end marker" for a begin line without an end
// line after it; the numbers of a failed read.
KeptLines ReadKeptLines(RouteFile* routeFile, RouteFormat format);

}  // namespace netsift

#endif  // NETSIFT_ROUTES_MARKED_BLOCK_H_
