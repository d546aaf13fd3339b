// The route file as the host opens it: the checks of its name, then a new
// file that replaces it at Commit, or the target itself when it cannot be
// replaced (a device, a pipe).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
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

constexpr char kNoReaderCause[] = "route file is a pipe with no reader";
constexpr char kNotRegularCause[] =
    "route file is not a regular file; no marked block can be read";
constexpr char kChangedAtOpenCause[] =
    "the route file changed while it was opened";

// Written straight into the target: a device or pipe, or a regular file in a
// directory that does not let a new file be made beside it. Such a file is
// emptied only when the first bytes come or at the commit, so that a run
// that stops before it writes, or a check run, leaves it as it was. Before
// a regular file is emptied, its old content is saved to an unnamed
// temporary file when the run has begun to read it, so that the lines kept
// after the marked block can still be copied.
class DirectOutputFile final : public OutputFile {
 public:
  DirectOutputFile(int fd, OldRouteFile old, bool oldReadable, bool emptyFirst)
      : fd_(fd),
        old_(old),
        oldReadable_(oldReadable),
        emptyFirst_(emptyFirst) {}
  ~DirectOutputFile() override {
    if (fd_ >= 0) close(fd_);
    if (saved_ >= 0) close(saved_);
  }

  HostResult Write(const char* data, std::size_t size) override {
    if (fd_ < 0) return old_ == OldRouteFile::kOther ? 0 : kBadFileNumber;
    if (const int emptied = EmptyFirst(); emptied != 0) return emptied;
    return WriteAll(fd_, data, size);
  }

  HostResult Commit() override {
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

  OldRouteFile Old() const override { return old_; }

  HostResult ReadOld(std::uint64_t offset, char* buffer, std::size_t capacity,
                     std::size_t* count) override {
    *count = 0;
    if (old_ != OldRouteFile::kRegularFile) return 0;
    if (!oldReadable_) return kFileAccess;
    if (saved_ >= 0) return ReadAt(saved_, offset, buffer, capacity, count);
    if (fd_ < 0) return kBadFileNumber;
    readBegun_ = true;
    return ReadAt(fd_, offset, buffer, capacity, count);
  }

  bool WritesInPlace() const override { return emptyFirst_; }

 private:
  int EmptyFirst() {
    if (!emptyFirst_) return 0;
    emptyFirst_ = false;
    if (readBegun_) {
      if (const int r = SaveOldContent(); r != 0) return r;
    }
    return ftruncate(fd_, 0) == 0 ? 0 : ErrorNumberOfErrno(errno);
  }

  // Copies the whole old content to a temporary file without a name.
  int SaveOldContent() {
    std::FILE* temp = std::tmpfile();
    if (temp == nullptr) return ErrorNumberOfErrno(errno);
    saved_ = AboveStandardDescriptors(dup(fileno(temp)));
    std::fclose(temp);
    if (saved_ < 0) return ErrorNumberOfErrno(errno);
    char piece[1 << 16];
    for (std::uint64_t at = 0;;) {
      std::size_t n = 0;
      if (const int r = ReadAt(fd_, at, piece, sizeof piece, &n); r != 0) {
        return r;
      }
      if (n == 0) return 0;
      if (const int r = WriteAll(saved_, piece, n); r != 0) return r;
      at += n;
    }
  }

  int fd_;
  const OldRouteFile old_;
  const bool oldReadable_;
  bool emptyFirst_;
  bool readBegun_ = false;
  int saved_ = -1;  // the old content once the file is emptied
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

int OpenAt(int dirFd, const std::string& name, int flags) {
  int fd;
  do {
    fd = openat(dirFd, name.c_str(),
                flags | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return AboveStandardDescriptors(fd);
}

// Whether `fd` is the file that the walk found under the name.
bool IsTheFileFound(int fd, const struct stat& found, struct stat* st) {
  return fstat(fd, st) == 0 && st->st_dev == found.st_dev &&
         st->st_ino == found.st_ino;
}

// A device, pipe or socket: written as it is, opened without waiting for a
// reader. A check run only looks at it.
HostResult OpenOther(RouteTarget* target, const RouteFileUse& use,
                     std::unique_ptr<OutputFile>* file) {
  if (use.readsOld) return {kFileAccess, kNotRegularCause};
  if (use.checkOnly) {
    if (faccessat(target->dirFd, target->name.c_str(), W_OK, AT_EACCESS) != 0 &&
        errno != ENOSYS && errno != EINVAL) {
      return ErrorNumberOfErrno(errno);
    }
    *file = NewDirectOutputFile(-1, OldRouteFile::kOther, false, false);
    return 0;
  }
  const int fd = OpenAt(target->dirFd, target->name, O_WRONLY);
  if (fd < 0) {
    if (errno == ENXIO) return {kFileAccess, kNoReaderCause};
    return ErrorNumberOfErrno(errno);
  }
  struct stat st;
  if (!IsTheFileFound(fd, target->st, &st)) {
    close(fd);
    return {kFileAccess, kChangedAtOpenCause};
  }
  // Opened without waiting; written with waiting, as a pipe is.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *file = NewDirectOutputFile(fd, OldRouteFile::kOther, false, false);
  return 0;
}

}  // namespace

std::unique_ptr<OutputFile> NewDirectOutputFile(int fd, OldRouteFile old,
                                                bool oldReadable,
                                                bool emptyFirst) {
  return std::make_unique<DirectOutputFile>(fd, old, oldReadable, emptyFirst);
}

int ReadAt(int fd, std::uint64_t offset, char* buffer, std::size_t capacity,
           std::size_t* count) {
  *count = 0;
  ssize_t n;
  do {
    n = pread(fd, buffer, capacity, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return ErrorNumberOfErrno(errno);
  *count = static_cast<std::size_t>(n);
  return 0;
}

int AboveStandardDescriptors(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int err = errno;
  close(fd);
  errno = err;
  return moved;
}

HostResult OpenOutputFile(const std::string& hostPath, const RouteFileUse& use,
                          std::unique_ptr<OutputFile>* file) {
  if (!IsUsablePath(hostPath)) return kBadFileName;
  RouteTarget target;
  if (const HostResult r = FindRouteTarget(hostPath, &target); !r.ok()) {
    return r;
  }
  if (!target.exists) return OpenReplacingFile(&target, -1, false, file);
  if (IsProtected(target.st, use.protectedFiles)) return kFileAlreadyOpen;
  if (!S_ISREG(target.st.st_mode)) {
    return OpenOther(&target, use, file);
  }

  // The right to write is checked on the file itself, not on its directory:
  // a read-only route file stays refused although a rename would pass. The
  // same open reads the old content; a file that may be written but not
  // read is still written (a marked block in it cannot be read).
  bool readable = true;
  int fd = OpenAt(target.dirFd, target.name, O_RDWR);
  if (fd < 0 && errno == EACCES) {
    readable = false;
    fd = OpenAt(target.dirFd, target.name, O_WRONLY);
  }
  if (fd < 0) return ErrorNumberOfErrno(errno);
  struct stat st;
  if (!IsTheFileFound(fd, target.st, &st)) {
    // Another file took the name between the look and the open.
    close(fd);
    return {kFileAccess, kChangedAtOpenCause};
  }
  target.st = st;
  return OpenReplacingFile(&target, fd, readable, file);
}

}  // namespace posix
}  // namespace netsift
