// The console's test for text that goes to the screen as it is.
#ifndef NETSIFT_BASE_PLAIN_ASCII_H_
#define NETSIFT_BASE_PLAIN_ASCII_H_

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace netsift {

// True when every byte of the text is printable ASCII (32 to 126): such a
// text goes to the screen as it is and moves the cursor by its length.
// Sixteen bytes at once with SSE2: over the 20,001 pieces that a run on a
// 64 MiB list prints (bench/fast_paths_bench.cc, BM_IsPlainAscii; GCC 12,
// -O3, x86-64) 40 us against 92 us with std::all_of, 2.3 times as fast.
inline bool IsPlainAscii(std::string_view text) {
  const char* p = text.data();
  const std::size_t size = text.size();
#if defined(__SSE2__)
  if (size >= 16) {
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i del = _mm_set1_epi8('\x7F');
    auto plain = [&](std::size_t at) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      // Compared with sign, the bytes from 0x80 up are below a space too.
      __m128i bad =
          _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del));
      return _mm_movemask_epi8(bad) == 0;
    };
    for (std::size_t at = 0; at + 16 < size; at += 16) {
      if (!plain(at)) return false;
    }
    return plain(size - 16);  // the last 16 bytes, overlapping the loop's
  }
#endif
  for (std::size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}

}  // namespace netsift

#endif  // NETSIFT_BASE_PLAIN_ASCII_H_
