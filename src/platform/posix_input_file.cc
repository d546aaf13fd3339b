// The nodelist and the configuration as the host reads them.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error_number.h"
#include "platform/posix_file_system.h"
#include "platform/posix_internal.h"

namespace netsift {
namespace posix {

// Opens an input file, reads it in order and tells whether it changed meanwhile. OpenInputFile
// takes one fstat, which fixes the identity, size and modification time the object keeps.
// CheckUnchanged compares a later fstat of the same descriptor with them, so it belongs after the
// reading.
struct timespec ModificationTime(const struct stat& st) {
#ifdef __APPLE__
  return st.st_mtimespec;
#else
  return st.st_mtim;
#endif
}

namespace {

class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(int fd, FileIdentity identity, const struct stat& st)
      : fd_(fd),
        identity_(identity),
        regular_(S_ISREG(st.st_mode)),
        size_(st.st_size),
        modified_(ModificationTime(st)) {}
  ~PosixInputFile() override { close(fd_); }

  HostResult Read(char* buffer, std::size_t capacity,
                  std::size_t* count) override {
    *count = 0;
    for (;;) {
      const ssize_t n = read(fd_, buffer, capacity);
      if (n >= 0) {
        *count = static_cast<std::size_t>(n);
        return 0;
      }
      // A signal that interrupts the read restarts it; a result of 0 with a count of 0 is the end
      // of the file.
      if (errno != EINTR) return ErrorNumberOfErrno(errno);
    }
  }

  FileIdentity Identity() const override { return identity_; }

  // 0 means that no size is known, which covers pipes and devices as well as an empty regular
  // file.
  std::uint64_t KnownSize() const override {
    return regular_ && size_ > 0 ? static_cast<std::uint64_t>(size_) : 0;
  }

  HostResult CheckUnchanged() override {
    if (!regular_) return 0;  // a pipe or device has no version
    struct stat st;
    if (fstat(fd_, &st) != 0) return ErrorNumberOfErrno(errno);
    const struct timespec modified = ModificationTime(st);
    // The time is compared to the nanosecond because a rewrite of equal length leaves the size as
    // it was.
    if (st.st_size != size_ || modified.tv_sec != modified_.tv_sec ||
        modified.tv_nsec != modified_.tv_nsec) {
      return kIoError;
    }
    return 0;
  }

 private:
  const int fd_;
  const FileIdentity identity_;
  const bool regular_;
  const off_t size_;
  const struct timespec modified_;
};

}  // namespace

int OpenInputFile(const std::string& hostPath,
                  std::unique_ptr<InputFile>* file) {
  if (!IsUsablePath(hostPath)) return kBadFileName;
  int fd;
  do {
    fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return ErrorNumberOfMissing(hostPath, errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // Saved first, since close may overwrite errno.
    const int err = errno;
    close(fd);
    return ErrorNumberOfErrno(err);
  }
  // A directory opens with O_RDONLY without an error, so it has to be refused here.
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    return kFileAccess;
  }
  FileIdentity identity;
  identity.known = true;
  // IsProtected matches this pair, not the path, so a second name for one file is still
  // recognised.
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  *file = std::make_unique<PosixInputFile>(fd, identity, st);
  return 0;
}

}  // namespace posix
}  // namespace netsift
