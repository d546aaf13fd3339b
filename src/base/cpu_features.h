// The processor's vector instructions, found with as few CPUID instructions
// as the answer needs. In a virtual machine every CPUID traps to the host;
// the compiler's own detection (__builtin_cpu_supports) asks a dozen leaves
// in a constructor at every start, before any line is read.
#ifndef NETSIFT_BASE_CPU_FEATURES_H_
#define NETSIFT_BASE_CPU_FEATURES_H_

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>

#include <cstdint>

namespace netsift {

// True when the processor has AVX2 and the system saves the YMM registers.
inline bool HostHasAvx2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Leaf 7 needs no check of the highest leaf: a processor with XSAVE
  // (which OSXSAVE implies) describes it in leaf 13.
  __cpuid(1, a, b, c, d);
  if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return false;
  std::uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 0x6) != 0x6) return false;  // XMM and YMM state
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX2) != 0;
}

// True when the processor has carry-less multiplication and SSSE3.
inline bool HostHasClmulAndSsse3() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(1, a, b, c, d);
  return (c & bit_PCLMUL) != 0 && (c & bit_SSSE3) != 0;
}

// True when the processor has AVX-512 (F and BW) and the carry-less
// multiply of four lanes (VPCLMULQDQ), and the system saves the ZMM and
// mask registers.
inline bool HostHasAvx512BwAndVpclmul() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(1, a, b, c, d);
  if ((c & bit_OSXSAVE) == 0) return false;
  std::uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 0xE6) != 0xE6) return false;  // XMM, YMM, masks, ZMM state
  __cpuid_count(7, 0, a, b, c, d);
  constexpr unsigned kAvx512F = 1u << 16, kAvx512Bw = 1u << 30;
  constexpr unsigned kVpclmulqdq = 1u << 10;
  return (b & kAvx512F) != 0 && (b & kAvx512Bw) != 0 && (c & kVpclmulqdq) != 0;
}

}  // namespace netsift

#endif
#endif  // NETSIFT_BASE_CPU_FEATURES_H_
