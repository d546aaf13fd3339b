// The route file as the host opens it: the checks of its name, then a new
// file that replaces it at Commit, or the target itself when it cannot be
// replaced (a device, a pipe).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "base/error_number.h"
#include "platform/posix_file_system.h"
#include "platform/posix_internal.h"

namespace netsift {
namespace posix {

namespace {

// Written straight into the target: a device or pipe, or a regular file in a
// directory that does not let a new file be made beside it. Such a file is
// emptied only when the first bytes come or at the commit, so that a run
// that stops before it writes, or a check run, leaves it as it was.
class DirectOutputFile final : public OutputFile {
 public:
  DirectOutputFile(int fd, bool emptyFirst)
      : fd_(fd), emptyFirst_(emptyFirst) {}
  ~DirectOutputFile() override {
    if (fd_ >= 0) close(fd_);
  }

  int Write(const char* data, std::size_t size) override {
    if (fd_ < 0) return kBadFileNumber;
    if (const int emptied = EmptyFirst(); emptied != 0) return emptied;
    return WriteAll(fd_, data, size);
  }

  int Commit() override {
    if (fd_ < 0) return 0;
    if (const int emptied = EmptyFirst(); emptied != 0) return emptied;
    const int fd = std::exchange(fd_, -1);
    struct stat st;
    int result = 0;
    // A regular file written in place reaches the disk as a replacement
    // would; a device or pipe has nothing to flush.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) result = DurableFlush(fd);
    const int closed = CloseRetained(fd);
    return result != 0 ? result : closed;
  }

  // What was written stays; before the first write, the old content does.
  std::string Discard() override {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
    return {};
  }

  bool WritesInPlace() const override { return emptyFirst_; }

 private:
  int EmptyFirst() {
    if (!emptyFirst_) return 0;
    emptyFirst_ = false;
    return ftruncate(fd_, 0) == 0 ? 0 : ErrorNumberOfErrno(errno);
  }

  int fd_;
  bool emptyFirst_;
};

bool IsProtected(const struct stat& st,
                 std::span<const FileIdentity> protectedFiles) {
  for (const FileIdentity& identity : protectedFiles) {
    if (identity.known &&
        identity.device == static_cast<std::uint64_t>(st.st_dev) &&
        identity.inode == static_cast<std::uint64_t>(st.st_ino)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::unique_ptr<OutputFile> NewDirectOutputFile(int fd, bool emptyFirst) {
  return std::make_unique<DirectOutputFile>(fd, emptyFirst);
}

int OpenOutputFile(const std::string& hostPath,
                   std::span<const FileIdentity> protectedFiles,
                   std::unique_ptr<OutputFile>* file, std::string* cause) {
  if (!IsUsablePath(hostPath)) return kBadFileName;
  RouteTarget target;
  if (const int r = FindRouteTarget(hostPath, &target, cause); r != 0) {
    return r;
  }
  if (!target.exists) return OpenReplacingFile(&target, -1, file);
  if (IsProtected(target.st, protectedFiles)) return kFileAlreadyOpen;

  // The right to write is checked on the file itself, not on its directory:
  // a read-only route file stays refused although a rename would pass. A
  // device or pipe cannot be replaced; it is written as it is.
  int fd;
  do {
    fd = openat(target.dirFd, target.name.c_str(),
                O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return ErrorNumberOfErrno(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_dev != target.st.st_dev ||
      st.st_ino != target.st.st_ino) {
    // Another file took the name between the look and the open.
    close(fd);
    return kFileAccess;
  }
  if (!S_ISREG(st.st_mode)) {
    *file = NewDirectOutputFile(fd, /*emptyFirst=*/false);
    return 0;
  }
  target.st = st;
  return OpenReplacingFile(&target, fd, file);
}

}  // namespace posix
}  // namespace netsift
