#include "routes/marked_block.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "base/error_stop.h"
#include "platform/dos_path.h"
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

// Opens the route file for reading; false when there is none.
bool OpenOld(const std::string& hostPath, std::string_view dosName,
             FileSystem* fs, std::unique_ptr<InputFile>* file) {
  const int error = fs->OpenForReading(hostPath, file);
  if (error == kFileNotFound || error == kPathNotFound) return false;
  StopIfError(error, dosName);
  return true;
}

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

// The bytes before `afterBegin` and from `end` on.
KeptLines CopyKept(InputFile* file, std::string_view dosName,
                   const Markers& m) {
  KeptLines kept;
  std::vector<char> chunk(kChunkSize);
  std::uint64_t offset = 0;
  for (;;) {
    std::size_t count = 0;
    StopIfError(file->Read(chunk.data(), chunk.size(), &count), dosName);
    if (count == 0) break;
    const std::uint64_t next = offset + count;
    if (offset < m.afterBegin) {
      const std::uint64_t stop = next < m.afterBegin ? next : m.afterBegin;
      kept.before.append(chunk.data(), stop - offset);
    }
    if (next > m.end) {
      const std::uint64_t from = offset > m.end ? offset : m.end;
      kept.after.append(chunk.data() + (from - offset), next - from);
    }
    offset = next;
  }
  return kept;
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

KeptLines ReadKeptLines(std::string_view dosName, RouteFormat format,
                        FileSystem* fs) {
  const std::string_view begin = BeginMarkerOf(format);
  if (begin.empty()) return {};
  StopIfBadRouteFileName(dosName);
  const std::string hostPath = HostPathOf(dosName, *fs);
  // A device or pipe holds no operator's lines, and reading it could wait
  // for ever.
  if (!fs->IsRegularFile(hostPath)) return {};
  std::unique_ptr<InputFile> file;
  if (!OpenOld(hostPath, dosName, fs, &file)) return {};
  const Markers m =
      FindMarkers(file.get(), dosName, begin, EndMarkerOf(format));
  file.reset();
  if (m.afterBegin == kNone) return {};
  if (m.end == kNone) {
    ErrorStop(kFileAccess, "route file has no end marker", dosName);
  }
  if (!OpenOld(hostPath, dosName, fs, &file)) return {};
  return CopyKept(file.get(), dosName, m);
}

}  // namespace netsift
