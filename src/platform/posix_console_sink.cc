// The console's two streams on the host: standard output and error.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/posix_file_system.h"

namespace netsift {

namespace {

// Collects small console pieces and hands them to the descriptor in larger
// writes. The console flushes one sink before it writes to the other, so the
// two streams still interleave in program order.
class FdConsoleSink final : public ConsoleSink {
 public:
  explicit FdConsoleSink(int fd) : fd_(fd) {}
  ~FdConsoleSink() override { Flush(); }

  void Write(const char* data, std::size_t size) override {
    if (buffer_.size() + size > kBufferSize) Flush();
    if (size >= kBufferSize) {
      Drain(data, size);
    } else {
      buffer_.append(data, size);
    }
  }

  void Flush() override {
    Drain(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kBufferSize = 8192;

  // Write errors, a closed pipe included, drop the bytes at hand: the
  // console never stops the run.
  void Drain(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  const int fd_;
  std::string buffer_;
};

}  // namespace

std::unique_ptr<ConsoleSink> NewFdConsoleSink(int fd) {
  return std::make_unique<FdConsoleSink>(fd);
}

}  // namespace netsift
