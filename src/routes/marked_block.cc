#include "routes/marked_block.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/error_stop.h"
#include "routes/route_file.h"

namespace netsift {
namespace {

constexpr std::size_t kChunkSize = 256 * 1024;
constexpr std::uint64_t kNone = UINT64_MAX;

// Where the markers stand in the file, as byte offsets.
struct Markers {
  std::uint64_t afterBegin = kNone;  // just after the begin line's end
  std::uint64_t end = kNone;         // the first byte of the end line
};

// The old route file as one stream, read through the route file's open.
class OldContent final : public InputFile {
 public:
  explicit OldContent(RouteFile* file) : file_(file) {}

  int Read(char* buffer, std::size_t capacity, std::size_t* count) override {
    const int r = file_->ReadOld(offset_, buffer, capacity, count);
    offset_ += *count;
    return r;
  }

  FileIdentity Identity() const override { return {}; }

 private:
  RouteFile* const file_;
  std::uint64_t offset_ = 0;
};

// Whether the marker found at window[at] is a whole line: it starts the
// file or follows a LF, and a LF, a CR LF, the file's end or a CR at the
// file's end comes after it. *next is the offset in the window after its
// line end. Needs the byte before `at` and two after the marker in the
// window unless the file ends.
bool IsMarkerLine(std::string_view window, std::uint64_t windowStart,
                  std::size_t at, std::size_t size, bool atEnd,
                  std::size_t* next) {
  if (windowStart + at != 0 && (at == 0 || window[at - 1] != '\n')) {
    return false;
  }
  std::size_t q = at + size;
  if (q < window.size() && window[q] == '\r') ++q;
  if (q == window.size()) {
    *next = q;
    return atEnd;
  }
  if (window[q] != '\n') return false;
  *next = q + 1;
  return true;
}

// One pass over the file that finds the first begin line and the first end
// line after it, without keeping the file. The marker's text is looked for
// in big windows (a route file holds its comment character rarely, so the
// search runs at memory speed); only a found text is checked for being a
// whole line. A window keeps the last bytes of the one before, so that a
// marker across two reads is found.
Markers FindMarkers(InputFile* file, std::string_view dosName,
                    std::string_view begin, std::string_view end) {
  Markers m;
  // The byte before a marker, the marker, CR and LF.
  const std::size_t margin = std::max(begin.size(), end.size()) + 3;
  // A read goes after at most margin + 1 kept bytes. Not filled before the
  // reads: only the bytes read are looked at.
  const std::unique_ptr<char[]> window(new char[margin + 1 + kChunkSize]);
  std::size_t held = 0;           // bytes in the window
  std::uint64_t windowStart = 0;  // the file offset of window[0]
  std::size_t from = 0;           // the first position not looked at
  for (bool atEnd = false; !atEnd;) {
    std::size_t count = 0;
    StopIfError(file->Read(window.get() + held, kChunkSize, &count), dosName);
    held += count;
    atEnd = count == 0;
    const std::string_view text(window.get(), held);
    // A marker that starts before `limit` has every byte it needs here.
    const std::size_t limit =
        atEnd ? text.size() : (text.size() > margin ? text.size() - margin : 0);
    for (;;) {
      const bool inBegin = m.afterBegin == kNone;
      const std::string_view marker = inBegin ? begin : end;
      const std::size_t at = text.find(marker, from);
      if (at == std::string_view::npos || at >= limit) break;
      from = at + 1;
      std::size_t next = 0;
      if (!IsMarkerLine(text, windowStart, at, marker.size(), atEnd, &next)) {
        continue;
      }
      if (!inBegin) {
        m.end = windowStart + at;
        return m;
      }
      m.afterBegin = windowStart + next;
      from = next;
    }
    if (atEnd) break;
    // Keep the bytes from just before `limit`: the byte before the first
    // marker that was not decided here.
    const std::size_t drop = limit > 0 ? limit - 1 : 0;
    from = std::max(from, limit) - drop;
    std::memmove(window.get(), window.get() + drop, held - drop);
    held -= drop;
    windowStart += drop;
  }
  return m;
}

}  // namespace

std::string_view BeginMarkerOf(RouteFormat format) {
  switch (format) {
    case RouteFormat::kHpt:
      return "# netsift begin";
    case RouteFormat::kSquish:
    case RouteFormat::kSbbsecho:
      return "; netsift begin";
    case RouteFormat::kRouteTo:
      break;
  }
  return {};
}

std::string_view EndMarkerOf(RouteFormat format) {
  switch (format) {
    case RouteFormat::kHpt:
      return "# netsift end";
    case RouteFormat::kSquish:
    case RouteFormat::kSbbsecho:
      return "; netsift end";
    case RouteFormat::kRouteTo:
      break;
  }
  return {};
}

KeptLines ReadKeptLines(RouteFile* routeFile, RouteFormat format) {
  const std::string_view begin = BeginMarkerOf(format);
  if (begin.empty()) return {};
  // A device or pipe was refused at the open: it holds no operator's lines,
  // and reading it could wait for ever.
  if (routeFile->Old() != OldRouteFile::kRegularFile) return {};
  OldContent old(routeFile);
  const Markers m =
      FindMarkers(&old, routeFile->dosName(), begin, EndMarkerOf(format));
  if (m.afterBegin == kNone) return {};
  if (m.end == kNone) {
    ErrorStop(kFileAccess, "route file has no end marker",
              routeFile->dosName());
  }
  return {{0, m.afterBegin}, {m.end, kOldFileEnd}};
}

}  // namespace netsift
