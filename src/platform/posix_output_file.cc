// The route file as the host writes it: a new file beside the target that
// replaces it at Commit, or the target itself when it cannot be replaced.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/error_number.h"
#include "platform/posix_file_system.h"
#include "platform/posix_internal.h"

namespace netsift {
namespace posix {

namespace {

// Written straight into the target: a device or pipe, or a regular file in a
// directory that does not let a new file be made beside it.
class DirectOutputFile final : public OutputFile {
 public:
  explicit DirectOutputFile(int fd) : fd_(fd) {}
  ~DirectOutputFile() override {
    if (fd_ >= 0) close(fd_);
  }

  int Write(const char* data, std::size_t size) override {
    if (fd_ < 0) return kBadFileNumber;
    return WriteAll(fd_, data, size);
  }

  int Commit() override {
    if (fd_ < 0) return 0;
    const int fd = std::exchange(fd_, -1);
    return CloseRetained(fd);
  }

 private:
  int fd_;
};

// The owner and permission bits that the new file takes over from the file
// it replaces.
struct Inherited {
  bool fromOldFile = false;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

// A new file beside the target that replaces it by a rename at Commit, so
// that a reader of the target sees the old or the new content, never a part.
class ReplacingOutputFile final : public OutputFile {
 public:
  ReplacingOutputFile(int fd, std::string tempPath, std::string targetPath,
                      Inherited inherited)
      : fd_(fd),
        tempPath_(std::move(tempPath)),
        targetPath_(std::move(targetPath)),
        inherited_(inherited) {}

  ~ReplacingOutputFile() override {
    if (fd_ >= 0) {
      close(fd_);
      unlink(tempPath_.c_str());
    }
  }

  int Write(const char* data, std::size_t size) override {
    if (fd_ < 0) return kBadFileNumber;
    return WriteAll(fd_, data, size);
  }

  int Commit() override {
    if (fd_ < 0) return 0;
    const int fd = std::exchange(fd_, -1);
    int result = TakeOverOwnerAndMode(fd);
    const int closed = CloseRetained(fd);
    if (result == 0) result = closed;
    if (result == 0 && rename(tempPath_.c_str(), targetPath_.c_str()) != 0) {
      result = ErrorNumberOfErrno(errno);
    }
    if (result != 0) unlink(tempPath_.c_str());
    return result;
  }

 private:
  int TakeOverOwnerAndMode(int fd) const {
    if (!inherited_.fromOldFile) return 0;  // created with the default bits
    struct stat st;
    if (fstat(fd, &st) != 0) return ErrorNumberOfErrno(errno);
    // Only a privileged user may give a file away; others keep their own
    // ownership. The owner goes first because changing it clears the
    // set-user-ID and set-group-ID bits.
    // A user who may not hand over the owner may still set a group of
    // their own; when neither is allowed the new file stays theirs.
    if (st.st_uid != inherited_.owner || st.st_gid != inherited_.group) {
      if (fchown(fd, inherited_.owner, inherited_.group) != 0 &&
          fchown(fd, static_cast<uid_t>(-1), inherited_.group) != 0) {
        errno = 0;
      }
    }
    if (fchmod(fd, inherited_.mode) != 0) return ErrorNumberOfErrno(errno);
    return 0;
  }

  int fd_;
  const std::string tempPath_;
  const std::string targetPath_;
  const Inherited inherited_;
};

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

// Creates the new file in `directory`. A replacement starts out private and
// takes the old file's bits at Commit; a new file gets the default bits
// (umask and default ACLs) from the kernel. Sets errno on failure.
int CreateTempFile(const std::string& directory, const std::string& name,
                   bool replacing, std::string* tempPath) {
  const mode_t mode = replacing ? 0600 : 0666;
  bool shortForm = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tempPath = directory + "/" + TempName(name, NextSalt(), shortForm);
    const int fd =
        open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno == ENAMETOOLONG && !shortForm) {
      shortForm = true;  // a long target name leaves no room for the prefix
      continue;
    }
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Follows symbolic links from `path` to the name that is finally written,
// also when the last link points to nothing. Returns 0 or an error number.
int ResolveTarget(const std::string& path, std::string* target) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        *target = current;
        return 0;
      }
      return ErrorNumberOfErrno(errno);
    }
    if (!S_ISLNK(st.st_mode)) {
      *target = current;
      return 0;
    }
    std::string link(
        static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256), '\0');
    for (;;) {
      const ssize_t n = readlink(current.c_str(), link.data(), link.size());
      if (n < 0) return ErrorNumberOfErrno(errno);
      if (static_cast<std::size_t>(n) < link.size()) {
        link.resize(static_cast<std::size_t>(n));
        break;
      }
      link.resize(link.size() * 2);
    }
    if (link.empty()) return ErrorNumberOfErrno(ENOENT);
    // A relative link is read from the directory that holds the link.
    if (link[0] != '/') link = SplitLast(current).directory + "/" + link;
    current = std::move(link);
  }
  return ErrorNumberOfErrno(ELOOP);
}

int OpenExistingRegular(const std::string& target, const struct stat& st,
                        std::unique_ptr<OutputFile>* file) {
  // The right to write is checked on the file itself, not on its directory:
  // a read-only route file stays refused although a rename would pass.
  const int writable = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (writable < 0) return ErrorNumberOfErrno(errno);

  const SplitPath parts = SplitLast(target);
  std::string tempPath;
  const int fd = CreateTempFile(parts.directory, parts.name, true, &tempPath);
  if (fd < 0) {
    const int err = errno;
    if (err == EACCES || err == EPERM || err == EROFS) {
      // The directory takes no new file, but the file itself is writable:
      // it is emptied and written in place.
      if (ftruncate(writable, 0) != 0) {
        const int truncErr = errno;
        close(writable);
        return ErrorNumberOfErrno(truncErr);
      }
      *file = std::make_unique<DirectOutputFile>(writable);
      return 0;
    }
    close(writable);
    return ErrorNumberOfErrno(err);
  }
  close(writable);
  Inherited inherited;
  inherited.fromOldFile = true;
  inherited.mode = st.st_mode & 07777;
  inherited.owner = st.st_uid;
  inherited.group = st.st_gid;
  *file = std::make_unique<ReplacingOutputFile>(fd, std::move(tempPath), target,
                                                inherited);
  return 0;
}

int OpenNew(const std::string& target, std::unique_ptr<OutputFile>* file) {
  if (!target.empty() && target.back() == '/') return kFileAccess;
  const SplitPath parts = SplitLast(target);
  struct stat dirStat;
  if (stat(parts.directory.c_str(), &dirStat) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? kPathNotFound
                                               : ErrorNumberOfErrno(errno);
  }
  if (!S_ISDIR(dirStat.st_mode)) return kPathNotFound;
  std::string tempPath;
  const int fd = CreateTempFile(parts.directory, parts.name, false, &tempPath);
  if (fd < 0) return ErrorNumberOfMissing(tempPath, errno);
  *file = std::make_unique<ReplacingOutputFile>(fd, std::move(tempPath), target,
                                                Inherited{});
  return 0;
}

}  // namespace

int OpenOutputFile(const std::string& hostPath, const FileIdentity& openInput,
                   std::unique_ptr<OutputFile>* file) {
  if (!IsUsablePath(hostPath)) return kBadFileName;
  std::string target;
  if (const int result = ResolveTarget(hostPath, &target); result != 0) {
    return result;
  }
  struct stat st;
  if (stat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return OpenNew(target, file);
    return ErrorNumberOfErrno(errno);
  }
  if (S_ISDIR(st.st_mode)) return kFileAccess;
  if (openInput.known &&
      openInput.device == static_cast<std::uint64_t>(st.st_dev) &&
      openInput.inode == static_cast<std::uint64_t>(st.st_ino)) {
    return kFileAlreadyOpen;
  }
  if (S_ISREG(st.st_mode)) return OpenExistingRegular(target, st, file);
  // A device or pipe cannot be replaced; it is written as it is.
  int fd;
  do {
    fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return ErrorNumberOfErrno(errno);
  *file = std::make_unique<DirectOutputFile>(fd);
  return 0;
}

}  // namespace posix
}  // namespace netsift
