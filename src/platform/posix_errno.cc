// The error number of a host failure, and the small helpers that every
// POSIX piece needs: path splitting, usable names, whole writes.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/error_number.h"
#include "platform/posix_file_system.h"
#include "platform/posix_internal.h"

namespace netsift {

namespace posix {

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

SplitPath SplitLast(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return {".", trimmed};
  if (slash == 0) return {"/", trimmed.substr(1)};
  return {trimmed.substr(0, slash), trimmed.substr(slash + 1)};
}

int ErrorNumberOfMissing(const std::string& path, int err) {
  if (err == ENOENT && !IsDirectory(SplitLast(path).directory)) {
    return kPathNotFound;
  }
  return ErrorNumberOfErrno(err);
}

bool IsUsablePath(const std::string& path) {
  return !path.empty() && path.find('\0') == std::string::npos;
}

int CloseRetained(int fd) {
  // close() is not retried on EINTR: on Linux the descriptor is gone either
  // way, and a retry could close a descriptor opened meanwhile.
  if (close(fd) != 0 && errno != EINTR) return ErrorNumberOfErrno(errno);
  return 0;
}

int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorNumberOfErrno(errno);
    }
    if (n == 0) return kDiskFull;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace posix

int ErrorNumberOfErrno(int err) {
  switch (err) {
    case 0:
      return kNoError;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return kFileAccess;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // also the process's file size limit
      return kDiskFull;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case EIO:
      return kIoError;
    case ENAMETOOLONG:
      return kBadFileName;
    case ENOMEM:
      return kOutOfMemory;
    case EOVERFLOW:
      // A size, offset or inode number that does not fit the host's types.
      return kOverflow;
    default:
      return kFileAccess;
  }
}

}  // namespace netsift
