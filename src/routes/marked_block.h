// The operator's own lines around the generated ones: an existing route
// file that holds the run's begin line and, after it, its end line keeps
// every byte up to the begin line and from the end line on. And the guard
// that no file of the operator's is replaced whole by mistake.
#ifndef NETSIFT_ROUTES_MARKED_BLOCK_H_
#define NETSIFT_ROUTES_MARKED_BLOCK_H_

#include <string>
#include <string_view>

#include "config/run_config.h"
#include "routes/route_file.h"

namespace netsift {

// Where the kept lines lie in the old route file; they are copied from it
// while the new file is written, so they are never held in memory whole.
struct KeptLines {
  OldBytes before;  // up to and including the begin line with its end
  OldBytes after;   // from the end line on
  // The begin line's line end ("\r\n" or "\n"), which the generated lines
  // take; empty without a marked block.
  std::string lineEnd;
};

enum class MarkerKind { kNone, kBegin, kEnd };

struct MarkerLine {
  MarkerKind kind = MarkerKind::kNone;
  std::string_view name;  // the block's name as written; empty for none
};

// Whether `line`, without its line end, is a marker line: "#" or ";", no
// or more blanks, "netsift", one or more blanks, "begin" or "end", and
// optionally one or more blanks and a block name (IsBlockName), with
// blanks (spaces, tabs) before and after the whole and letters in any
// case. "; NETSIFT  Begin fsxnet" is a begin marker of the block "fsxnet";
// "# netsiftbegin" and "# netsift beginning" are no markers.
MarkerLine MarkerLineOf(std::string_view line);

// Finds the lines to keep in the old route file, read through *routeFile,
// the one open of the route file (never by its name again), for a run in
// `format` whose block is `blockName` (empty: the block without a name).
// Only the run's markers count; the lines of other blocks are kept as they
// stand. Without an old regular file, for an empty one, for one that
// begins with the comment line of the run's format, and for route-to,
// nothing is kept.
// Stops, before anything is written, with 75: a begin line of the run's
// block without an end line after it, or with a second begin line before
// it; for hpt, squish and sbbsecho a file with lines of its own and no
// block of the run; for route-to a file with marker lines or the comment
// line of another format. And with the numbers of a failed read.
KeptLines ReadKeptLines(RouteFile* routeFile, RouteFormat format,
                        std::string_view blockName);

}  // namespace netsift

#endif  // NETSIFT_ROUTES_MARKED_BLOCK_H_
