// The route file while the run writes it: opened by its name once the
// nodelist is open (and never as the nodelist or the configuration), filled
// through a large buffer, and put in place at the end.
#ifndef NETSIFT_ROUTES_ROUTE_FILE_H_
#define NETSIFT_ROUTES_ROUTE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace netsift {

// A range of bytes of the old route file, [from, to); `to` is kOldFileEnd
// for a range that runs to the file's end.
inline constexpr std::uint64_t kOldFileEnd = UINT64_MAX;
struct OldBytes {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

class RouteFile {
 public:
  static constexpr std::size_t kBufferSize = 256 * 1024;

  // `dosName` names the route file in error messages.
  RouteFile(std::unique_ptr<OutputFile> file, std::string dosName);
  RouteFile(const RouteFile&) = delete;
  RouteFile& operator=(const RouteFile&) = delete;
  // Without a Commit the new file is discarded and the old route file stays.
  ~RouteFile() = default;

  // The bytes handed to the file or dropped so far, the buffer's included.
  std::uint64_t size() const { return drained_ + used_; }

  void Append(std::string_view bytes) {
    if (bytes.size() > kBufferSize) {
      Drain();
      WriteOut(bytes.data(), bytes.size());
      return;
    }
    bytes.copy(Extend(bytes.size()), bytes.size());
  }

  // Room for `size` more bytes at the end of the buffer, which the caller
  // fills; the buffer is drained first when they do not fit.
  // REQUIRES: size <= kBufferSize.
  // Stops: with the number of a failed write (61 for a full disk).
  char* Extend(std::size_t size) {
    if (used_ + size > kBufferSize) Drain();
    char* out = buffer_.get() + used_;
    used_ += size;
    return out;
  }

  // Appends the old route file's bytes `range`, read through the file that
  // the open found, in pieces, so that memory stays flat whatever their
  // size. After a Discard they are only counted where the range says how
  // many they are.
  // Stops: with the number of a failed read or write.
  void AppendOld(const OldBytes& range);

  // What the route file's name held at the open.
  OldRouteFile Old() const { return old_; }

  // Reads the old route file through the file that the open found (never by
  // its name). Returns 0 or an error number; *count 0 at its end.
  HostResult ReadOld(std::uint64_t offset, char* buffer, std::size_t capacity,
                     std::size_t* count);

  const std::string& dosName() const { return dosName_; }

  // Hands the buffered bytes to the file.
  // Stops: with the number of a failed write (61 for a full disk).
  void Drain();

  // Drains, then puts the finished file in place.
  // Stops: with the number of a failed write or replacement.
  void Commit();

  // Lets the new file go without a commit, so that the route file stays as
  // it was (unless it is written directly); what is appended afterwards is
  // dropped. Returns the host path of a new file that could not be removed
  // and stays behind, or "". For a check run, whose route file has passed
  // the checks of its open, and for the error stop.
  std::string Discard();

  // At an error stop: hands the buffered bytes to the file, ignoring a
  // failure, so that a route file written in place keeps every byte written
  // before the stop.
  void DrainAtStop();

  // True while the route file is a regular file written directly and not
  // written yet: its first write empties it.
  bool WritesInPlace() const {
    return file_ != nullptr && file_->WritesInPlace();
  }

 private:
  void WriteOut(const char* data, std::size_t size);

  std::unique_ptr<OutputFile> file_;  // null once discarded
  const std::string dosName_;
  const OldRouteFile old_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::uint64_t drained_ = 0;
};

// The checks of the route file's name before it is read or opened.
// Stops: 64 (no output line or an empty one, a wildcard, a control byte).
void StopIfBadRouteFileName(std::string_view dosName);

// Opens the route file `dosName`, the name as the configuration gives it:
// the name is checked, mapped to the host and opened once, and the file
// found is the one read for a marked block and replaced at the commit.
// `use` says which files it must not be (the open nodelist and the
// configuration), whether its old content is read, and whether this is a
// check run.
// Stops: 64 (an empty or wildcard name, or one with a control byte), 55 (one
// of the protected files), 75 (also a link of another user, a pipe without
// a reader, a file that is not a regular file when its old content is
// read), 76 and the other numbers of a failed open.
std::unique_ptr<RouteFile> OpenRouteFile(std::string_view dosName,
                                         const RouteFileUse& use,
                                         FileSystem* fs);

}  // namespace netsift

#endif  // NETSIFT_ROUTES_ROUTE_FILE_H_
