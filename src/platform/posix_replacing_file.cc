// The new route file that replaces the old one at Commit. It has no name
// until then where the host allows that (Linux O_TMPFILE), so that no kill
// or power loss can leave it behind; elsewhere it is a hidden file beside
// the target. The commit takes over the old file's owner, extended
// attributes and bits, flushes it durably, renames it over the target and
// flushes the directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/error_number.h"
#include "platform/posix_file_system.h"
#include "platform/posix_internal.h"

namespace netsift {
namespace posix {

namespace {

// A name for the new file that no directory listing of 8.3 names will show
// and that is unlikely to be taken.
std::string TempName(const std::string& targetName, std::uint64_t salt,
                     bool shortForm) {
  static constexpr char kDigits[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix += kDigits[salt % 62];
    salt /= 62;
  }
  if (shortForm) return ".netsift-" + suffix;
  return "." + targetName + ".netsift-" + suffix;
}

std::uint64_t NextSalt() {
  static std::uint64_t counter = 0;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t x = static_cast<std::uint64_t>(now.tv_nsec) ^
                    (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
                    (static_cast<std::uint64_t>(getpid()) << 40) ^
                    (++counter * 0x9E3779B97F4A7C15ull);
  // A 64-bit mix so that neighbouring inputs give unrelated names.
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  return x;
}

bool IsRefusal(int err) {
  return err == EACCES || err == EPERM || err == EROFS;
}

// A hidden file beside the target under a fresh name, made by `make` (which
// returns 0 or sets errno). Returns 0 or the errno value.
template <typename Make>
int WithFreshName(const std::string& target, std::string* name, Make make) {
  bool shortForm = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = TempName(target, NextSalt(), shortForm);
    if (make(*name) == 0) return 0;
    if (errno == ENAMETOOLONG && !shortForm) {
      shortForm = true;  // a long target name leaves no room for the prefix
      continue;
    }
    if (errno != EEXIST && errno != EINTR) return errno;
  }
  return EEXIST;
}

// Gives the unnamed file `fd` the name `name` in `dirFd`. Sets errno.
int LinkUnnamed(int fd, int dirFd, const std::string& name) {
#ifdef AT_EMPTY_PATH
  // Needs a capability that most users lack; /proc is the common way.
  if (linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return -1;
#endif
  char procPath[40];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, procPath, dirFd, name.c_str(), AT_SYMLINK_FOLLOW);
}

// Whether the directory keeps every entry it has (Linux's append-only
// attribute): a rename over the old file will then fail for certain.
bool IsAppendOnly(int dirFd) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
  int flags = 0;
  return ioctl(dirFd, FS_IOC_GETFLAGS, &flags) == 0 &&
         (flags & FS_APPEND_FL) != 0;
#else
  (void)dirFd;
  return false;
#endif
}

// Copies the extended attributes, POSIX access lists included, where the
// user may; one that cannot be set is left out, as the owner is.
void CopyExtendedAttributes(int from, int to) {
#ifdef __linux__
  const ssize_t listSize = flistxattr(from, nullptr, 0);
  std::string names(listSize > 0 ? static_cast<std::size_t>(listSize) : 0,
                    '\0');
  const ssize_t got =
      names.empty() ? 0 : flistxattr(from, names.data(), names.size());
  names.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  bool oldHasAcl = false;
  std::string value;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.c_str() + at;
    at += std::char_traits<char>::length(name) + 1;
    if (std::string_view(name) == "system.posix_acl_access") oldHasAcl = true;
    const ssize_t size = fgetxattr(from, name, nullptr, 0);
    if (size < 0) continue;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t n = fgetxattr(from, name, value.data(), value.size());
    if (n < 0) continue;
    fsetxattr(to, name, value.data(), static_cast<std::size_t>(n), 0);
  }
  // A default list of the directory gave the new file a list that the old
  // one does not have.
  if (!oldHasAcl) fremovexattr(to, "system.posix_acl_access");
  errno = 0;
#else
  (void)from;
  (void)to;
#endif
}

class ReplacingOutputFile final : public OutputFile {
 public:
  // `tempName` is "" for a file without a name.
  ReplacingOutputFile(RouteTarget* target, int fd, int oldFd, bool oldReadable,
                      std::string tempName)
      : dirFd_(std::exchange(target->dirFd, -1)),
        dirPath_(target->dirPath),
        name_(target->name),
        fd_(fd),
        oldFd_(oldFd),
        oldReadable_(oldReadable),
        tempName_(std::move(tempName)) {
    if (!tempName_.empty()) slot_ = RememberLeftover(dirFd_, tempName_);
  }

  ~ReplacingOutputFile() override {
    Release();
    close(dirFd_);
  }

  HostResult Write(const char* data, std::size_t size) override {
    if (fd_ < 0) return kBadFileNumber;
    const int r = WriteAll(fd_, data, size);
    if (r == 0) StartWriteBack(size);
    return r;
  }

  HostResult Commit() override {
    if (fd_ < 0) return 0;
    int result = EndHole();
    if (result == 0) result = TakeOverFromOldFile();
    if (result == 0) result = DurableFlush(fd_);
    if (result == 0) result = PutInPlace();
    if (result == 0) result = FlushDirectory();
    Release();
    if (result == 0) return {};
    return {result, cause_};
  }

  std::string Discard() override {
    Release();
    return std::exchange(leftover_, std::string());
  }

  OldRouteFile Old() const override {
    return oldFd_ >= 0 || oldKnown_ ? OldRouteFile::kRegularFile
                                    : OldRouteFile::kNone;
  }

  HostResult ReadOld(std::uint64_t offset, char* buffer, std::size_t capacity,
                     std::size_t* count) override {
    *count = 0;
    if (oldFd_ < 0) return oldKnown_ ? kBadFileNumber : 0;
    if (!oldReadable_) return kFileAccess;
    // A hole reads as zeros; they are made here rather than copied out of
    // the kernel, which makes a search through a sparse file fast.
    std::uint64_t data = offset;
    std::uint64_t hole = offset;
    FindData(offset, UINT64_MAX, &data, &hole);
    if (data > offset && data != UINT64_MAX) {
      *count = static_cast<std::size_t>(
          std::min<std::uint64_t>(capacity, data - offset));
      std::memset(buffer, 0, *count);
      return 0;
    }
    return ReadAt(oldFd_, offset, buffer, capacity, count);
  }

  // Skips the old file's holes (and pieces of zeros) by moving the new
  // file's offset instead of writing, so that a sparse file stays sparse.
  HostResult CopyOld(std::uint64_t from, std::uint64_t to) override {
    if (fd_ < 0) return kBadFileNumber;
    if (oldFd_ < 0 || !oldReadable_) return ReadOldOrFail(from, to);
    if (to == UINT64_MAX) {
      struct stat st;
      if (fstat(oldFd_, &st) != 0) return ErrorNumberOfErrno(errno);
      to = static_cast<std::uint64_t>(st.st_size);
    }
    constexpr std::size_t kPiece = 256 * 1024;
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    while (from < to) {
      std::uint64_t data = from;
      std::uint64_t hole = to;
      FindData(from, to, &data, &hole);
      if (data > from) {
        if (const int r = SkipHole(data - from); r != 0) return r;
        from = data;
        continue;
      }
      const std::uint64_t left = hole - from;
      std::size_t count = 0;
      const std::size_t want =
          left < kPiece ? static_cast<std::size_t>(left) : kPiece;
      if (const int r = ReadAt(oldFd_, from, piece.get(), want, &count);
          r != 0) {
        return r;
      }
      if (count == 0) return kIoError;  // the old file became shorter
      if (IsAllZero(piece.get(), count) && count == kPiece) {
        if (const int r = SkipHole(count); r != 0) return r;
      } else if (const int r = WriteAll(fd_, piece.get(), count); r != 0) {
        return r;
      }
      from += count;
    }
    return 0;
  }

 private:
  // Every few MiB written, the disk is given them at once, without waiting,
  // so that it writes while the walk goes on and the durable flush of the
  // commit waits only for the last of them. A failure shows at that flush.
  void StartWriteBack(std::size_t written) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    constexpr std::size_t kWriteBackPiece = 8u << 20;
    notWrittenBack_ += written;
    if (notWrittenBack_ < kWriteBackPiece) return;
    notWrittenBack_ = 0;
    // The whole file: what the copy of kept lines wrote is among it, and
    // pages already on their way are passed over.
    sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)written;
#endif
  }

  int ReadOldOrFail(std::uint64_t from, std::uint64_t to) const {
    if (from >= to || (oldFd_ < 0 && !oldKnown_)) return 0;
    return oldReadable_ ? kBadFileNumber : kFileAccess;
  }

  // Where the next data of the old file lies in [from, to): *data is its
  // start (to when only a hole is left), *hole the end of that data. A host
  // or file system that cannot tell says that everything is data.
  void FindData(std::uint64_t from, std::uint64_t to, std::uint64_t* data,
                std::uint64_t* hole) const {
    *data = from;
    *hole = to;
#ifdef SEEK_DATA
    const off_t d = lseek(oldFd_, static_cast<off_t>(from), SEEK_DATA);
    if (d < 0) {
      if (errno == ENXIO) *data = to;  // only a hole is left
      return;
    }
    *data = std::min<std::uint64_t>(static_cast<std::uint64_t>(d), to);
    const off_t h = lseek(oldFd_, d, SEEK_HOLE);
    if (h >= 0)
      *hole = std::min<std::uint64_t>(static_cast<std::uint64_t>(h), to);
#endif
  }

  static bool IsAllZero(const char* data, std::size_t size) {
    return size > 0 && data[0] == 0 &&
           std::memcmp(data, data + 1, size - 1) == 0;
  }

  int SkipHole(std::uint64_t size) {
    if (lseek(fd_, static_cast<off_t>(size), SEEK_CUR) < 0) {
      return ErrorNumberOfErrno(errno);
    }
    holeAtEnd_ = true;
    return 0;
  }

  // A hole at the end of the new file has no bytes yet: the file's size is
  // set to its offset.
  int EndHole() {
    if (!holeAtEnd_) return 0;
    const off_t end = lseek(fd_, 0, SEEK_CUR);
    if (end < 0 || ftruncate(fd_, end) != 0) return ErrorNumberOfErrno(errno);
    return 0;
  }

  // Whether the name still leads to the file that the open found: the old
  // file, or nothing when the route file was new.
  int CheckNameUnchanged() {
    struct stat now;
    if (fstatat(dirFd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && oldFd_ < 0) return 0;
      if (errno != ENOENT) return ErrorNumberOfErrno(errno);
    } else if (oldFd_ >= 0) {
      struct stat old;
      if (fstat(oldFd_, &old) != 0) return ErrorNumberOfErrno(errno);
      if (now.st_dev == old.st_dev && now.st_ino == old.st_ino) return 0;
    }
    cause_ = "the route file changed during the run";
    return kIoError;
  }

  // Closes the files and removes the new file's name, if it has one; a
  // name that cannot be removed is kept in leftover_.
  void Release() {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
    if (oldFd_ >= 0) close(std::exchange(oldFd_, -1));
    if (!tempName_.empty()) {
      if (unlinkat(dirFd_, tempName_.c_str(), 0) == 0 || errno == ENOENT) {
        tempName_.clear();
      } else {
        leftover_ = JoinPath(dirPath_, tempName_);
      }
      ForgetLeftover(std::exchange(slot_, -1));
      tempName_.clear();
    }
  }

  // The old file's owner and group (where the user may give a file away),
  // extended attributes and permission bits. The owner goes first because
  // changing it clears the set-user-ID and set-group-ID bits; the bits go
  // last because an access list sets the group bits.
  int TakeOverFromOldFile() {
    if (oldFd_ < 0) return 0;  // created with the default bits
    struct stat old;
    struct stat st;
    if (fstat(oldFd_, &old) != 0 || fstat(fd_, &st) != 0) {
      return ErrorNumberOfErrno(errno);
    }
    // A user who may not hand over the owner may still set a group of
    // their own; when neither is allowed the new file stays theirs.
    if (st.st_uid != old.st_uid || st.st_gid != old.st_gid) {
      if (fchown(fd_, old.st_uid, old.st_gid) != 0 &&
          fchown(fd_, static_cast<uid_t>(-1), old.st_gid) != 0) {
        errno = 0;
      }
    }
    CopyExtendedAttributes(oldFd_, fd_);
    if (fchmod(fd_, old.st_mode & 07777) != 0) return ErrorNumberOfErrno(errno);
    return 0;
  }

  // Gives the new file the target's name: a link straight to it when the
  // target is new, else a rename over it.
  int PutInPlace() {
    if (const int r = CheckNameUnchanged(); r != 0) return r;
    if (tempName_.empty()) {
      if (oldFd_ < 0) {
        // A link never replaces a name: one that another program took in
        // the meantime is a change.
        if (LinkUnnamed(fd_, dirFd_, name_) == 0) return 0;
        if (errno == EEXIST) {
          cause_ = "the route file changed during the run";
          return kIoError;
        }
      }
      if (oldFd_ >= 0 && IsAppendOnly(dirFd_)) return kFileAccess;
      const int err = WithFreshName(
          name_, &tempName_,
          [this](const std::string& n) { return LinkUnnamed(fd_, dirFd_, n); });
      if (err != 0) {
        tempName_.clear();
        return ErrorNumberOfErrno(err);
      }
      slot_ = RememberLeftover(dirFd_, tempName_);
    }
    if (Rename() == 0) {
      ForgetLeftover(std::exchange(slot_, -1));
      tempName_.clear();
      return 0;
    }
    // A file bound onto the target (a container's single-file mount) can be
    // written but not replaced.
    if (errno == EBUSY) return WriteOverTarget();
    if (!cause_.empty()) return kIoError;
    return ErrorNumberOfErrno(errno);
  }

  // Renames the new file over the target; where the route file was new, a
  // name that another program took meanwhile is not replaced (Linux).
  int Rename() {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (oldFd_ < 0 && !oldKnown_) {
      if (renameat2(dirFd_, tempName_.c_str(), dirFd_, name_.c_str(),
                    RENAME_NOREPLACE) == 0) {
        return 0;
      }
      if (errno == EEXIST) {
        cause_ = "the route file changed during the run";
        errno = EEXIST;
        return -1;
      }
      if (errno != EINVAL && errno != ENOSYS) return -1;
    }
#endif
    return renameat(dirFd_, tempName_.c_str(), dirFd_, name_.c_str());
  }

  // Copies the new content into the target itself.
  int WriteOverTarget() {
    const int target = openat(dirFd_, name_.c_str(),
                              O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (target < 0) return ErrorNumberOfErrno(errno);
    int result = 0;
    char buffer[1 << 16];
    for (off_t at = 0; result == 0;) {
      const ssize_t n = pread(fd_, buffer, sizeof buffer, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) result = ErrorNumberOfErrno(errno);
      if (n <= 0) break;
      result = WriteAll(target, buffer, static_cast<std::size_t>(n));
      at += n;
    }
    if (result == 0) result = DurableFlush(target);
    const int closed = CloseRetained(target);
    return result != 0 ? result : closed;
  }

  // The rename reaches the disk only with its directory. A file system
  // that cannot flush a directory, or a directory open only as a path,
  // is left as it is.
  int FlushDirectory() const {
    int fd = openat(dirFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    int result = 0;
    if (fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP &&
        errno != EBADF) {
      result = ErrorNumberOfErrno(errno);
    }
    close(fd);
    return result;
  }

  const int dirFd_;
  const std::string dirPath_;
  const std::string name_;
  int fd_;
  int oldFd_;
  const bool oldReadable_;
  // The old file is kept in mind after Release closed it.
  const bool oldKnown_ = oldFd_ >= 0;
  bool holeAtEnd_ = false;
  std::size_t notWrittenBack_ = 0;  // written since the last write-back
  std::string_view cause_;
  std::string tempName_;  // the new file's name until the rename
  std::string leftover_;  // a new file that could not be removed
  int slot_ = -1;
};

}  // namespace

int DurableFlush(int fd) {
#ifdef F_FULLFSYNC
  // macOS: fsync reaches only the drive's cache.
  if (fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  while (fsync(fd) != 0) {
    if (errno != EINTR) return ErrorNumberOfErrno(errno);
  }
  return 0;
}

int OpenReplacingFile(RouteTarget* target, int oldFd, bool oldReadable,
                      std::unique_ptr<OutputFile>* file) {
  // A replacement starts out private and takes the old file's bits at
  // Commit; a new file gets the default bits (umask and default access
  // lists) from the kernel.
  const mode_t mode = oldFd >= 0 ? 0600 : 0666;
  int fd = -1;
  int err = 0;
#ifdef O_TMPFILE
  fd = AboveStandardDescriptors(
      openat(target->dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
  if (fd < 0) err = errno;
  // Without support in the kernel or the file system: a named file.
  if (fd < 0 && !IsRefusal(err) && err != ENOSPC && err != EDQUOT) err = 0;
#endif
  std::string tempName;
  if (fd < 0 && err == 0) {
    err = WithFreshName(target->name, &tempName, [&](const std::string& n) {
      fd = openat(target->dirFd, n.c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd >= 0 && fd <= 2) {
        // Moved above the standard descriptors; the name goes with a failure.
        fd = AboveStandardDescriptors(fd);
        if (fd < 0) {
          const int saved = errno;
          unlinkat(target->dirFd, n.c_str(), 0);
          errno = saved;
        }
      }
      return fd < 0 ? -1 : 0;
    });
  }
  if (fd < 0) {
    if (oldFd >= 0 && IsRefusal(err)) {
      // The directory takes no new file, but the file itself is writable:
      // it is emptied and written in place.
      *file = NewDirectOutputFile(oldFd, OldRouteFile::kRegularFile,
                                  oldReadable, /*emptyFirst=*/true);
      return 0;
    }
    if (oldFd >= 0) close(oldFd);
    return ErrorNumberOfErrno(err);
  }
  *file = std::make_unique<ReplacingOutputFile>(target, fd, oldFd, oldReadable,
                                                std::move(tempName));
  return 0;
}

}  // namespace posix
}  // namespace netsift
