// What every host's route file shares: the copy of the old file's kept
// bytes through the open file itself.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/error_number.h"
#include "platform/file_system.h"

namespace netsift {

namespace {

// Big enough that the copy runs at the speed of the disk, small enough
// that memory stays flat whatever the file's size.
constexpr std::size_t kCopyPiece = 256 * 1024;

}  // namespace

HostResult OutputFile::ReadOld(std::uint64_t /*offset*/, char* /*buffer*/,
                               std::size_t /*capacity*/, std::size_t* count) {
  *count = 0;
  return 0;
}

HostResult OutputFile::CopyOld(std::uint64_t from, std::uint64_t to) {
  if (from >= to) return 0;
  const std::unique_ptr<char[]> piece(new char[kCopyPiece]);
  while (from < to) {
    const std::uint64_t left = to - from;
    std::size_t count = 0;
    const std::size_t want =
        left < kCopyPiece ? static_cast<std::size_t>(left) : kCopyPiece;
    if (const HostResult r = ReadOld(from, piece.get(), want, &count);
        !r.ok()) {
      return r;
    }
    // The end, or an old file that became shorter since its markers were
    // found.
    if (count == 0) return to == UINT64_MAX ? 0 : kIoError;
    if (const HostResult r = Write(piece.get(), count); !r.ok()) return r;
    from += count;
  }
  return 0;
}

}  // namespace netsift
