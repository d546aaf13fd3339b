// The nodelist and the configuration as the host reads them.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/error_number.h"
#include "platform/posix_file_system.h"
#include "platform/posix_internal.h"

namespace netsift {
namespace posix {

struct timespec ModificationTime(const struct stat& st) {
#ifdef __APPLE__
  return st.st_mtimespec;
#else
  return st.st_mtim;
#endif
}

namespace {

// With InputReading::kMapped, files from this size on are mapped and handed
// out as views: below it the map, its page faults and the unmap cost more
// than a read's copy.
constexpr off_t kSmallestMappedFile = 256 * 1024;
// The mapped window that slides over the file, so that a list of any size
// fits the address space of a 32-bit host.
constexpr std::size_t kWindowBytes = 8 * 1024 * 1024;
// Byte 26 ends a text file.
constexpr char kEndOfTextByte = 26;

// A mapped file that another program shortens while it is read raises
// SIGBUS at the first access past its new end. The handler puts a page of
// byte 26 (the end of a text file) where the vanished page was, so the
// reader sees the file end there, and notes it; the close then finds the
// file changed and the run stops with 72. A fault anywhere else is left to
// the action that was there before.
constexpr int kMappedSlots = 4;
struct MappedSlot {
  std::atomic<std::uintptr_t> start{0};
  std::atomic<std::size_t> length{0};
  std::atomic<int> shrunk{0};
};
MappedSlot mappedSlots[kMappedSlots];
struct sigaction previousBusAction;
std::atomic<bool> busHandlerInstalled{false};
std::atomic<std::uintptr_t> busPageSize{4096};  // set before the handler

void OnBusError(int sig, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (MappedSlot& slot : mappedSlots) {
    const std::uintptr_t start = slot.start.load();
    if (start == 0 || address < start ||
        address - start >= slot.length.load()) {
      continue;
    }
    const std::uintptr_t pageSize = busPageSize.load();
    char* page = static_cast<char*>(info->si_addr) - (address & (pageSize - 1));
    // mmap is a plain system call here, safe in a handler; the anonymous
    // page takes no descriptor.
    void* mended = mmap(page, pageSize, PROT_READ | PROT_WRITE,
                        // cppcheck-suppress invalidFunctionArg
                        MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mended == MAP_FAILED) {
      break;  // cannot mend: the fault ends the process after all
    }
    std::memset(page, kEndOfTextByte, pageSize);
    slot.shrunk.store(1);
    return;  // the access is made again, and reads byte 26
  }
  // Not ours: the previous action takes it.
  sigaction(SIGBUS, &previousBusAction, nullptr);
  raise(sig);
  (void)context;
}

void InstallBusHandler() {
  if (busHandlerInstalled.exchange(true)) return;
  busPageSize.store(static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)));
  struct sigaction action = {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &previousBusAction);
}

MappedSlot* TakeSlot() {
  for (MappedSlot& slot : mappedSlots) {
    std::size_t free = 0;
    if (slot.length.compare_exchange_strong(free, 1)) {
      slot.shrunk.store(0);
      return &slot;
    }
  }
  return nullptr;
}

class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(int fd, FileIdentity identity, const struct stat& st,
                 InputReading reading)
      : fd_(fd),
        identity_(identity),
        regular_(S_ISREG(st.st_mode)),
        mapped_(reading == InputReading::kMapped),
        size_(st.st_size),
        modified_(ModificationTime(st)) {}
  ~PosixInputFile() override {
    Unmap();
    if (slot_ != nullptr) slot_->length.store(0);
    close(fd_);
  }

  int Read(char* buffer, std::size_t capacity, std::size_t* count) override {
    *count = 0;
    for (;;) {
      const ssize_t n = read(fd_, buffer, capacity);
      if (n >= 0) {
        *count = static_cast<std::size_t>(n);
        return 0;
      }
      if (errno != EINTR) return ErrorNumberOfErrno(errno);
    }
  }

  int View(std::size_t unread, std::size_t capacity, const char** data,
           std::size_t* count) override {
    *data = nullptr;
    *count = 0;
    if (!viewing_) {
      if (!mapped_ || !regular_ || size_ < kSmallestMappedFile ||
          !TakeMappedSlot()) {
        return 0;  // read instead
      }
      viewing_ = true;
    }
    capacity = std::min(capacity, kWindowBytes / 2);
    const auto fileSize = static_cast<std::uint64_t>(size_);
    const std::uint64_t from = next_ - unread;
    const std::uint64_t to = std::min<std::uint64_t>(fileSize, from + capacity);
    if (from < windowStart_ || to > windowStart_ + windowLength_) {
      if (const int error = MapWindow(from)) return error;
    }
    if (shortened_) {
      // The file is shorter than at the open: it ends here, and the close
      // reports the change.
      *data = window_ != nullptr ? window_ + (from - windowStart_) : "";
      *count = unread;
      return 0;
    }
    *data = window_ + (from - windowStart_);
    *count = static_cast<std::size_t>(to - from);
    next_ = to;
    return 0;
  }

  FileIdentity Identity() const override { return identity_; }

  int CheckUnchanged() override {
    if (!regular_) return 0;  // a pipe or device has no version
    if (shortened_ || (slot_ != nullptr && slot_->shrunk.load() != 0)) {
      return kIoError;
    }
    struct stat st;
    if (fstat(fd_, &st) != 0) return ErrorNumberOfErrno(errno);
    const struct timespec modified = ModificationTime(st);
    if (st.st_size != size_ || modified.tv_sec != modified_.tv_sec ||
        modified.tv_nsec != modified_.tv_nsec) {
      return kIoError;
    }
    return 0;
  }

 private:
  bool TakeMappedSlot() {
    slot_ = TakeSlot();
    if (slot_ == nullptr) return false;
    InstallBusHandler();
    return true;
  }

  // Maps the window that begins at the page holding file offset `from`.
  // Where the file has become shorter than at the open, maps nothing new and
  // sets shortened_ instead (the window then still holds `from`: only bytes
  // handed out already are asked for again).
  int MapWindow(std::uint64_t from) {
    struct stat st;
    if (fstat(fd_, &st) != 0) return ErrorNumberOfErrno(errno);
    if (st.st_size < size_) {
      shortened_ = true;
      if (from >= windowStart_ && from <= windowStart_ + windowLength_) {
        return 0;
      }
      return kIoError;
    }
    const auto pageSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t start = from & ~(pageSize - 1);
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(
        kWindowBytes, static_cast<std::uint64_t>(size_) - start));
    Unmap();
    void* map = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_,
                     static_cast<off_t>(start));
    if (map == MAP_FAILED) return ErrorNumberOfErrno(errno);
    madvise(map, length, MADV_SEQUENTIAL);
    window_ = static_cast<const char*>(map);
    windowStart_ = start;
    windowLength_ = length;
    slot_->start.store(reinterpret_cast<std::uintptr_t>(map));
    slot_->length.store(length);
    return 0;
  }

  void Unmap() {
    if (window_ == nullptr) return;
    if (slot_ != nullptr) {
      slot_->start.store(0);
      slot_->length.store(1);  // still taken
    }
    munmap(const_cast<char*>(window_), windowLength_);
    window_ = nullptr;
    windowLength_ = 0;
  }

  const int fd_;
  const FileIdentity identity_;
  const bool regular_;
  const bool mapped_;  // large regular files are handed out as views
  const off_t size_;
  const struct timespec modified_;
  // The views: the mapped window and where the last view ended.
  bool viewing_ = false;
  bool shortened_ = false;
  MappedSlot* slot_ = nullptr;
  const char* window_ = nullptr;
  std::uint64_t windowStart_ = 0;
  std::size_t windowLength_ = 0;
  std::uint64_t next_ = 0;
};

}  // namespace

int OpenInputFile(const std::string& hostPath, std::unique_ptr<InputFile>* file,
                  InputReading reading) {
  if (!IsUsablePath(hostPath)) return kBadFileName;
  int fd;
  do {
    fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return ErrorNumberOfMissing(hostPath, errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return ErrorNumberOfErrno(err);
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    return kFileAccess;
  }
  FileIdentity identity;
  identity.known = true;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  *file = std::make_unique<PosixInputFile>(fd, identity, st, reading);
  return 0;
}

}  // namespace posix
}  // namespace netsift
