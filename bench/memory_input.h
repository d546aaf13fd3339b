// An input file over bytes in memory, for the in-process benchmarks: the
// reader's cost without the kernel's.
#ifndef NETSIFT_BENCH_MEMORY_INPUT_H_
#define NETSIFT_BENCH_MEMORY_INPUT_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/file_system.h"

namespace netsift_bench {

// Read in the sizes the reader asks for.
class MemoryInput final : public netsift::InputFile {
 public:
  explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}
  netsift::HostResult Read(char* buffer, std::size_t capacity,
                           std::size_t* count) override {
    const std::size_t n = std::min(capacity, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    *count = n;
    return 0;
  }
  netsift::FileIdentity Identity() const override { return {}; }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

}  // namespace netsift_bench

#endif  // NETSIFT_BENCH_MEMORY_INPUT_H_
