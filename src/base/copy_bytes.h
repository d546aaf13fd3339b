// Copies short byte runs without calling the library: the hot paths copy a
// few bytes per nodelist line, where the call would cost more than the copy.
// Measured on the node numbers and pattern prefixes of one 128 KiB block of
// a generated list (bench/fast_paths_bench.cc, BM_CopyBytes; GCC 12, -O3,
// x86-64): 3.9 us against 13.9 us with memcpy, 3.6 times as fast.
#ifndef NETSIFT_BASE_COPY_BYTES_H_
#define NETSIFT_BASE_COPY_BYTES_H_

#include <cstddef>
#include <cstring>

namespace netsift {

// Copies `size` bytes; the ranges must not overlap. Short runs take two
// fixed-size moves that overlap in the middle, longer ones go to memcpy.
inline void CopyBytes(char* to, const char* from, std::size_t size) {
  if (size >= 16) {
    if (size > 32) {
      std::memcpy(to, from, size);
      return;
    }
    std::memcpy(to, from, 16);
    std::memcpy(to + size - 16, from + size - 16, 16);
  } else if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + size - 2, from + size - 2, 2);
  } else if (size == 1) {
    to[0] = from[0];
  }
}

}  // namespace netsift

#endif  // NETSIFT_BASE_COPY_BYTES_H_
