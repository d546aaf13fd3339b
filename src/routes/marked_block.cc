#include "routes/marked_block.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/error_stop.h"
#include "platform/dos_path.h"

namespace netsift {
namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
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

// One pass over the file that finds the first begin line and the first end
// line after it, without keeping the file.
Markers FindMarkers(InputFile* file, std::string_view dosName,
                    std::string_view begin, std::string_view end) {
  Markers m;
  std::vector<char> chunk(kChunkSize);
  const std::size_t keep = begin.size() + 1;  // a marker and a CR
  std::uint64_t offset = 0;     // of chunk[0]
  std::uint64_t lineStart = 0;  // offset of the current line
  std::string head;             // the current line's first `keep` bytes
  // The current line ends just before `next`.
  const auto takeLine = [&](std::uint64_t lineEnd, std::uint64_t next) {
    std::string_view line;
    if (lineEnd - lineStart == head.size()) {
      line = head;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    if (m.afterBegin == kNone) {
      if (line == begin) m.afterBegin = next;
    } else if (m.end == kNone && line == end) {
      m.end = lineStart;
    }
    lineStart = next;
    head.clear();
  };
  for (;;) {
    std::size_t count = 0;
    StopIfError(file->Read(chunk.data(), chunk.size(), &count), dosName);
    if (count == 0) break;
    const char* const data = chunk.data();
    std::size_t i = 0;
    while (i < count) {
      const void* found = std::memchr(data + i, '\n', count - i);
      const std::size_t stop =
          found == nullptr ? count : static_cast<const char*>(found) - data;
      if (head.size() < keep) {
        head.append(data + i, std::min(stop - i, keep - head.size()));
      }
      if (found == nullptr) break;
      takeLine(offset + stop, offset + stop + 1);
      i = stop + 1;
    }
    offset += count;
  }
  if (offset > lineStart) takeLine(offset, offset);  // no line end at the end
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
  StopIfError(CheckNameToOpen(dosName), dosName);
  const std::string hostPath = HostPathOf(dosName, *fs);
  std::unique_ptr<InputFile> file;
  if (!OpenOld(hostPath, dosName, fs, &file)) return {};
  const Markers m = FindMarkers(file.get(), dosName, begin, EndMarkerOf(format));
  file.reset();
  if (m.afterBegin == kNone) return {};
  if (m.end == kNone) {
    ErrorStop(kFileAccess, "route file has no end marker", dosName);
  }
  if (!OpenOld(hostPath, dosName, fs, &file)) return {};
  return CopyKept(file.get(), dosName, m);
}

}  // namespace netsift
