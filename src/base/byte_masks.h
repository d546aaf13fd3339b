// Looks at 16 bytes at once: which of them are a given byte or a digit.
// With SSE2 this is one vector compare; elsewhere a loop that gives the same
// masks.
#ifndef NETSIFT_BASE_BYTE_MASKS_H_
#define NETSIFT_BASE_BYTE_MASKS_H_

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace netsift {

// Bit i is set when p[i] == c, for i from 0 to 15. Reads all 16 bytes.
inline unsigned EqualByteMask16(const char* p, char c) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
#else
  unsigned mask = 0;
  for (unsigned i = 0; i < 16; ++i) {
    if (p[i] == c) mask |= 1u << i;
  }
  return mask;
#endif
}

// Bit i is set when p[i] is a decimal digit, for i from 0 to 15. Reads all
// 16 bytes.
inline unsigned DigitMask16(const char* p) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // A digit d gives d - '0' <= 9; every other byte, taken without sign,
  // gives more.
  const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const __m128i digit =
      _mm_cmpeq_epi8(_mm_max_epu8(offset, _mm_set1_epi8(9)), _mm_set1_epi8(9));
  return static_cast<unsigned>(_mm_movemask_epi8(digit));
#else
  unsigned mask = 0;
  for (unsigned i = 0; i < 16; ++i) {
    if (p[i] >= '0' && p[i] <= '9') mask |= 1u << i;
  }
  return mask;
#endif
}

}  // namespace netsift

#endif  // NETSIFT_BASE_BYTE_MASKS_H_
