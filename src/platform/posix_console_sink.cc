// The console's two streams on the host: standard output and error.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/posix_file_system.h"

namespace netsift {

namespace {

// Standard output or standard error as a descriptor.
class FdConsoleSink final : public ConsoleSink {
 public:
  explicit FdConsoleSink(int fd) : fd_(fd) {}

  // A closed pipe and other write errors drop the bytes at hand.
  void Write(const char* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t n = write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }
  void Flush() override {}

 private:
  const int fd_;
};

}  // namespace

std::unique_ptr<ConsoleSink> NewFdConsoleSink(int fd) {
  return std::make_unique<FdConsoleSink>(fd);
}

}  // namespace netsift
