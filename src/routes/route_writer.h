// Writes the route file: one route line for every route block, with the verb,
// the via address and one ".*" pattern for every nodelist line of the block.
#ifndef NETSIFT_ROUTES_ROUTE_WRITER_H_
#define NETSIFT_ROUTES_ROUTE_WRITER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "nodelist/nodelist_cursor.h"
#include "platform/file_system.h"
#include "routes/route_activation.h"
#include "base/console.h"
#include "base/copy_bytes.h"
#include "text/net_address.h"

namespace netsift {

// Appends to the route file through a large buffer. *file must outlive the
// writer. `dosName` names the route file in error messages.
class RouteFileWriter {
 public:
  RouteFileWriter(OutputFile* file, std::string dosName);
  RouteFileWriter(const RouteFileWriter&) = delete;
  RouteFileWriter& operator=(const RouteFileWriter&) = delete;

  void Append(std::string_view bytes) {
    if (used_ + bytes.size() > kBufferSize) Drain();
    if (bytes.size() > kBufferSize) {
      WriteOut(bytes.data(), bytes.size());
      return;
    }
    bytes.copy(buffer_.get() + used_, bytes.size());
    used_ += bytes.size();
  }

  // Hands the buffered bytes to the file.
  // Stops: with the number of a failed write (61 for a full disk).
  void Drain();

  // Drains, then puts the finished file in place.
  // Stops: with the number of a failed write or replacement.
  void Commit();

  // Starts the node patterns of a new block: each is " zone:net/node.*".
  void SetPatternPrefix(std::string_view zone, std::string_view net);

  // The via as a route line shows it, with its point. Blocks often share a
  // via, so the last text is kept.
  std::string_view ViaText(const NetAddress& via);

  // Appends one node pattern of the open block.
  void AppendPattern(std::string_view node) {
    std::size_t size = prefix_.size() + node.size() + 2;
    if (used_ + size > kBufferSize) {
      Append(prefix_);
      Append(node);
      Append(".*");
      return;
    }
    char* out = buffer_.get() + used_;
    CopyBytes(out, prefix_.data(), prefix_.size());
    out += prefix_.size();
    CopyBytes(out, node.data(), node.size());
    out += node.size();
    out[0] = '.';
    out[1] = '*';
    used_ += size;
  }

 private:
  static constexpr std::size_t kBufferSize = 256 * 1024;
  void WriteOut(const char* data, std::size_t size);

  OutputFile* const file_;
  const std::string dosName_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::string prefix_;
  NetAddress lastVia_;
  std::string lastViaText_;
};

namespace internal {
// True for the bytes a node number must not hold.
extern const std::array<bool, 256> kUnsafeNodeByte;
}  // namespace internal

// True when a node number can stand as the node field of one address
// pattern: not empty, and no byte that would end the pattern, start another
// statement, widen the pattern or change the address's structure.
inline bool IsSafeNodeNumber(std::string_view node) {
  bool unsafe = node.empty();
  for (unsigned char c : node) unsafe |= internal::kUnsafeNodeByte[c];
  return !unsafe;
}

// Begins the route line of a block on the header line that opened it: the
// separator, the verb, the via and, on a Zone line, the zone pattern.
void BeginRouteLine(const NodelistCursor& cursor, const RouteBlockState& state,
                    bool mcm, RouteFileWriter* writer);

// Reports a node number that IsSafeNodeNumber refuses.
void ReportUnsafeNode(std::uint64_t lineNumber, Console* console);

// The writer's share of one nodelist line: while a block is open, a new
// route line on the header that opened it, and the line's node pattern with
// one block mark on the console. The header line's own numbers equal a
// configured target; every other line's node number comes from the nodelist
// and is written only when it stays one field of one pattern.
// Stops: with the number of a failed write.
inline void WriteRoutePatterns(const NodelistCursor& cursor,
                               const RouteBlockState& state, bool mcm,
                               RouteFileWriter* writer, Console* console) {
  if (!state.active) return;
  if (cursor.IsHeaderLine()) {
    BeginRouteLine(cursor, state, mcm, writer);
  } else if (!cursor.node.IsShortNumber() && !IsSafeNodeNumber(cursor.node)) {
    ReportUnsafeNode(cursor.lineNumber, console);
    return;
  }
  console->PrintBlockMark();
  writer->AppendPattern(cursor.node);
}

}  // namespace netsift

#endif  // NETSIFT_ROUTES_ROUTE_WRITER_H_
