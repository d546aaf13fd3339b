// Writes the route blocks: one for every route block of the walk, with the
// via address and one pattern for every nodelist line of the block, in the
// bytes of the configured format.
#ifndef NETSIFT_ROUTES_ROUTE_WRITER_H_
#define NETSIFT_ROUTES_ROUTE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/compiler.h"
#include "base/console.h"
#include "base/copy_bytes.h"
#include "config/run_config.h"
#include "nodelist/nodelist_cursor.h"
#include "routes/route_activation.h"
#include "routes/route_file.h"
#include "text/net_address.h"

namespace netsift {

// What a run wrote: the route lines as its format writes them (for SBBSecho
// its node sections) and the patterns they hold.
struct RouteCounts {
  std::uint64_t routeLines = 0;
  std::uint64_t patterns = 0;
};

// One route file format: how the blocks of a run become bytes. A block is
// a via and its patterns in order: the route-to line's patterns, and one
// route line of route-to. The run picks one format class from the
// configuration; the walk is built for each class, so that the calls per
// pattern are direct and inline (every class is final).
class RouteWriter {
 public:
  RouteWriter() = default;
  RouteWriter(const RouteWriter&) = delete;
  RouteWriter& operator=(const RouteWriter&) = delete;
  virtual ~RouteWriter() = default;

  // Every header line, after the header step: a block that it opened
  // begins (its via and, on a Zone line, the zone pattern); a block that it
  // continues goes on with the header's net; no open block leaves the
  // header and the lines below it unrouted.
  // Stops: with the number of a failed write.
  virtual void TakeHeader(const NodelistCursor& cursor,
                          const RouteBlockState& state) = 0;

  // Appends the node pattern of the current line to the open block,
  // zone:net/node.*.
  // Stops: with the number of a failed write.
  virtual void AppendPattern(std::string_view node) = 0;

  // A line of the open block whose node number was not safe to write.
  virtual void SkipPattern() = 0;

  // After the last block: the bytes that end the file.
  // Stops: with the number of a failed write.
  virtual void Finish() = 0;

  // The lines and patterns written so far, as the format writes them.
  const RouteCounts& written() const { return written_; }

 protected:
  RouteCounts written_;
};

// The route-to lines: " " CR LF before every line, the verb, the via with
// its point, and " zone:net/node.*" for every pattern, each number as the
// nodelist gives it. *file must outlive the writer.
class RouteToWriter final : public RouteWriter {
 public:
  RouteToWriter(RouteVerb verb, RouteFile* file) : verb_(verb), file_(file) {}

  void TakeHeader(const NodelistCursor& cursor,
                  const RouteBlockState& state) override;

  void AppendPattern(std::string_view node) override {
    ++written_.patterns;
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

  void SkipPattern() override {}
  void Finish() override {}

 private:
  // The via as a route line shows it, with its point. Blocks often share a
  // via, so the last text is kept.
  std::string_view ViaText(const NetAddress& via);

  const RouteVerb verb_;
  RouteFile* const file_;
  std::string prefix_;  // " zone:net/" of the open block's current net
  NetAddress lastVia_;
  std::string lastViaText_;
};

// The writer's share of one nodelist line: every header line goes to the
// writer; while a block is open, the line's node pattern with one block
// mark on the console. A header line's numbers were checked by the header
// step; every other line's node number comes from the nodelist and is
// written only when it is one to five decimal digits, so that it stays one
// field of one pattern.
// Stops: with the number of a failed write.
template <class Writer>
NETSIFT_ALWAYS_INLINE inline void WriteRoutePatterns(
    const NodelistCursor& cursor, const RouteBlockState& state, Writer* writer,
    Console* console, std::uint64_t* unsafeNodes) {
  if (cursor.IsHeaderLine()) {
    writer->TakeHeader(cursor, state);
    if (!state.active) return;
  } else {
    if (!state.active) return;
    if (!cursor.node.IsNodeNumber()) {
      ReportUnsafeNode(cursor.lineNumber, unsafeNodes, console);
      writer->SkipPattern();
      return;
    }
  }
  console->PrintBlockMark();
  writer->AppendPattern(cursor.node);
}

}  // namespace netsift

#endif  // NETSIFT_ROUTES_ROUTE_WRITER_H_
