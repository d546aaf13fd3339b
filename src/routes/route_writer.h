// Writes the route lines: one for every route block, with the verb, the via
// address and one ".*" pattern for every nodelist line of the block.
#ifndef NETSIFT_ROUTES_ROUTE_WRITER_H_
#define NETSIFT_ROUTES_ROUTE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/console.h"
#include "base/copy_bytes.h"
#include "config/run_config.h"
#include "nodelist/nodelist_cursor.h"
#include "routes/route_activation.h"
#include "routes/route_file.h"
#include "text/net_address.h"

namespace netsift {

// The route lines of one run. *file must outlive the writer.
class RouteWriter {
 public:
  RouteWriter(RouteVerb verb, RouteFile* file) : verb_(verb), file_(file) {}
  RouteWriter(const RouteWriter&) = delete;
  RouteWriter& operator=(const RouteWriter&) = delete;

  // Begins the route line of a block on the header line that opened it:
  // the separator, the verb, the via and, on a Zone line, the zone pattern.
  void BeginRouteLine(const NodelistCursor& cursor, const NetAddress& via);

  // Appends one node pattern of the open block: " zone:net/node.*".
  void AppendPattern(std::string_view node) {
    ++patterns_;
    const std::size_t size = prefix_.size() + node.size() + 2;
    if (size > RouteFile::kBufferSize) {
      file_->Append(prefix_);
      file_->Append(node);
      file_->Append(".*");
      return;
    }
    char* out = file_->Extend(size);
    CopyBytes(out, prefix_.data(), prefix_.size());
    out += prefix_.size();
    CopyBytes(out, node.data(), node.size());
    out += node.size();
    out[0] = '.';
    out[1] = '*';
  }

  // The route lines begun and the patterns written so far.
  std::uint64_t routeLines() const { return routeLines_; }
  std::uint64_t patterns() const { return patterns_; }

 private:
  // The via as a route line shows it, with its point. Blocks often share a
  // via, so the last text is kept.
  std::string_view ViaText(const NetAddress& via);

  const RouteVerb verb_;
  RouteFile* const file_;
  std::string prefix_;  // " zone:net/" of the open block
  NetAddress lastVia_;
  std::string lastViaText_;
  std::uint64_t routeLines_ = 0;
  std::uint64_t patterns_ = 0;
};

// Reports a node number that is not one to five decimal digits.
void ReportUnsafeNode(std::uint64_t lineNumber, Console* console);

// The writer's share of one nodelist line: while a block is open, a new
// route line on the header that opened it, and the line's node pattern with
// one block mark on the console. The header line's own numbers equal a
// configured target; every other line's node number comes from the nodelist
// and is written only when it is one to five decimal digits, so that it
// stays one field of one pattern.
// Stops: with the number of a failed write.
inline void WriteRoutePatterns(const NodelistCursor& cursor,
                               const RouteBlockState& state,
                               RouteWriter* writer, Console* console) {
  if (!state.active) return;
  if (cursor.IsHeaderLine()) {
    writer->BeginRouteLine(cursor, state.currentVia);
  } else if (!cursor.node.IsNodeNumber()) {
    ReportUnsafeNode(cursor.lineNumber, console);
    return;
  }
  console->PrintBlockMark();
  writer->AppendPattern(cursor.node);
}

}  // namespace netsift

#endif  // NETSIFT_ROUTES_ROUTE_WRITER_H_
