#include "text/crc16.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "base/cpu_features.h"

namespace netsift {
namespace {

constexpr std::uint16_t kPolynomial = 0x1021;
constexpr char kEndOfFile = 26;
constexpr std::size_t kMaxFirstLine = 32768;

// kTables[k][b]: the CRC of byte b followed by k zero bytes, from 0.
using CrcTables = std::array<std::array<std::uint16_t, 256>, 8>;

constexpr CrcTables MakeTables() {
  CrcTables t{};
  for (unsigned b = 0; b < 256; ++b) {
    std::uint16_t crc = static_cast<std::uint16_t>(b << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ kPolynomial
                                                      : crc << 1);
    }
    t[0][b] = crc;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (unsigned b = 0; b < 256; ++b) {
      const std::uint16_t prev = t[k - 1][b];
      t[k][b] = static_cast<std::uint16_t>((prev << 8) ^ t[0][prev >> 8]);
    }
  }
  return t;
}

constexpr CrcTables kTables = MakeTables();

inline std::uint16_t CrcByte(std::uint16_t crc, unsigned char byte) {
  return static_cast<std::uint16_t>((crc << 8) ^ kTables[0][(crc >> 8) ^ byte]);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NETSIFT_HAVE_CLMUL_CRC 1

// x^n mod the polynomial (with its x^16 term), a 16-bit remainder.
constexpr std::uint64_t PowerMod(int n) {
  std::uint32_t r = 1;
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    if ((r & 0x10000) != 0) r ^= 0x10000 | kPolynomial;
  }
  return r;
}

// The CRC so far as the top 16 bits of a 64-bit lane, where it joins the
// first two bytes of the data.
constexpr long long StartInTopBits(std::uint16_t crc) {
  const std::uint64_t shifted = std::uint64_t{crc} << 48;
  return static_cast<long long>(shifted);
}

// 16 bytes as a polynomial: byte 0's top bit is the highest term (x^127).
#define NETSIFT_CLMUL_TARGET __attribute__((target("pclmul,ssse3")))

NETSIFT_CLMUL_TARGET inline __m128i ByteReversed(__m128i v) {
  return _mm_shuffle_epi8(
      v, _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
}

// a * x^d reduced to at most 80 bits, with k = (x^(d+64) mod P, x^d mod P)
// in its high and low halves: still the same remainder.
NETSIFT_CLMUL_TARGET inline __m128i Fold(__m128i a, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x11),
                       _mm_clmulepi64_si128(a, k, 0x00));
}

// True when the 16 bytes at p hold a byte 26, or a line end that is not
// the CR LF pair: an LF whose byte before (p[-1]) is no CR, or a CR whose
// next byte is no LF. p[-1] must be readable.
NETSIFT_CLMUL_TARGET inline __m128i Irregular(const char* p, __m128i v) {
  const __m128i before =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
  const __m128i lf = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
  const __m128i crBefore = _mm_cmpeq_epi8(before, _mm_set1_epi8('\r'));
  return _mm_or_si128(_mm_xor_si128(lf, crBefore),
                      _mm_cmpeq_epi8(v, _mm_set1_epi8(kEndOfFile)));
}

// Folds the 64-byte chunks from p on (at most `chunks`) for as long as each
// holds only regular CR LF line ends and no byte 26, so that its bytes are
// counted as they stand; *crc goes on from its value. p[-1] is the byte
// before, already counted. Returns the chunks folded and sets *pendingCr
// to whether the last byte folded is a CR: whether its LF follows is the
// next chunk's matter.
NETSIFT_CLMUL_TARGET std::size_t FoldRegularChunks(const char* p,
                                                   std::size_t chunks,
                                                   std::uint16_t* crc,
                                                   bool* pendingCr) {
  const __m128i k512 = _mm_set_epi64x(PowerMod(512 + 64), PowerMod(512));
  const __m128i k128 = _mm_set_epi64x(PowerMod(128 + 64), PowerMod(128));
  __m128i a0 = _mm_setzero_si128(), a1 = a0, a2 = a0, a3 = a0;
  std::size_t done = 0;
  for (; done < chunks; ++done) {
    const char* q = p + 64 * done;
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i v1 =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16));
    const __m128i v2 =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 32));
    const __m128i v3 =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 48));
    const __m128i bad0 = Irregular(q, v0);
    const __m128i bad = _mm_or_si128(
        _mm_or_si128(bad0, Irregular(q + 16, v1)),
        _mm_or_si128(Irregular(q + 32, v2), Irregular(q + 48, v3)));
    if (_mm_movemask_epi8(bad) != 0) break;
    const __m128i r0 = ByteReversed(v0), r1 = ByteReversed(v1),
                  r2 = ByteReversed(v2), r3 = ByteReversed(v3);
    if (done == 0) {
      // The CRC so far joins the first two bytes.
      a0 = _mm_xor_si128(r0, _mm_set_epi64x(StartInTopBits(*crc), 0));
      a1 = r1;
      a2 = r2;
      a3 = r3;
    } else {
      a0 = _mm_xor_si128(Fold(a0, k512), r0);
      a1 = _mm_xor_si128(Fold(a1, k512), r1);
      a2 = _mm_xor_si128(Fold(a2, k512), r2);
      a3 = _mm_xor_si128(Fold(a3, k512), r3);
    }
  }
  if (done == 0) return 0;
  __m128i r = _mm_xor_si128(Fold(a0, k128), a1);
  r = _mm_xor_si128(Fold(r, k128), a2);
  r = _mm_xor_si128(Fold(r, k128), a3);
  alignas(16) char bytes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), ByteReversed(r));
  *crc = Crc16Sliced(0, bytes, sizeof bytes);
  *pendingCr = p[64 * done - 1] == '\r';
  return done;
}

#if !defined(_WIN32)
// Where the processor multiplies four 128-bit lanes at once: 256 bytes a
// step in four registers, the line ends checked through mask registers. (Not on
// Windows, whose compilers may not align the stack for the wide registers.)
#define NETSIFT_HAVE_WIDE_CLMUL_CRC 1
#define NETSIFT_WIDE_TARGET \
  __attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,ssse3")))

NETSIFT_WIDE_TARGET inline __m512i WideFold(__m512i a, __m512i k) {
  return _mm512_xor_si512(_mm512_clmulepi64_epi128(a, k, 0x11),
                          _mm512_clmulepi64_epi128(a, k, 0x00));
}

// Whether four 64-byte chunks hold byte 26 or a line end other than a CR
// LF pair. *carry says that the byte before them is a CR; it is set for
// the next four when they are regular.
NETSIFT_WIDE_TARGET inline bool WideIrregular(__m512i v0, __m512i v1,
                                              __m512i v2, __m512i v3,
                                              std::uint64_t* carry) {
  const __m512i crs = _mm512_set1_epi8('\r');
  const __m512i lfs = _mm512_set1_epi8('\n');
  const __m512i eofs = _mm512_set1_epi8(kEndOfFile);
  const std::uint64_t cr0 = _mm512_cmpeq_epi8_mask(v0, crs);
  const std::uint64_t cr1 = _mm512_cmpeq_epi8_mask(v1, crs);
  const std::uint64_t cr2 = _mm512_cmpeq_epi8_mask(v2, crs);
  const std::uint64_t cr3 = _mm512_cmpeq_epi8_mask(v3, crs);
  // Every LF right after a CR and nowhere else.
  const std::uint64_t bad =
      ((cr0 << 1 | *carry) ^ _mm512_cmpeq_epi8_mask(v0, lfs)) |
      ((cr1 << 1 | cr0 >> 63) ^ _mm512_cmpeq_epi8_mask(v1, lfs)) |
      ((cr2 << 1 | cr1 >> 63) ^ _mm512_cmpeq_epi8_mask(v2, lfs)) |
      ((cr3 << 1 | cr2 >> 63) ^ _mm512_cmpeq_epi8_mask(v3, lfs)) |
      _mm512_cmpeq_epi8_mask(v0, eofs) | _mm512_cmpeq_epi8_mask(v1, eofs) |
      _mm512_cmpeq_epi8_mask(v2, eofs) | _mm512_cmpeq_epi8_mask(v3, eofs);
  if (bad != 0) return true;
  *carry = cr3 >> 63;
  return false;
}

NETSIFT_WIDE_TARGET inline __m512i WideReversed(__m512i v) {
  // Each 128-bit lane's bytes in reverse order.
  constexpr long long kHigh = 0x0001020304050607;
  constexpr long long kLow = 0x08090A0B0C0D0E0F;
  return _mm512_shuffle_epi8(v, _mm512_set4_epi64(kHigh, kLow, kHigh, kLow));
}

// As FoldRegularChunks, four chunks a step: returns the chunks folded, a
// multiple of four.
NETSIFT_WIDE_TARGET std::size_t FoldRegularChunksWide(const char* p,
                                                      std::size_t chunks,
                                                      std::uint16_t* crc,
                                                      bool* pendingCr) {
  if (chunks < 4) return 0;
  __m512i v0 = _mm512_loadu_si512(p);
  __m512i v1 = _mm512_loadu_si512(p + 64);
  __m512i v2 = _mm512_loadu_si512(p + 128);
  __m512i v3 = _mm512_loadu_si512(p + 192);
  std::uint64_t carry = p[-1] == '\r' ? 1 : 0;
  if (WideIrregular(v0, v1, v2, v3, &carry)) return 0;
  constexpr auto kHigh2048 = static_cast<long long>(PowerMod(2048 + 64));
  constexpr auto kLow2048 = static_cast<long long>(PowerMod(2048));
  const __m512i k2048 =
      _mm512_set4_epi64(kHigh2048, kLow2048, kHigh2048, kLow2048);
  // The CRC so far joins the first two bytes.
  __m512i a0 = _mm512_xor_si512(
      WideReversed(v0),
      _mm512_set_epi64(0, 0, 0, 0, 0, 0, StartInTopBits(*crc), 0));
  __m512i a1 = WideReversed(v1);
  __m512i a2 = WideReversed(v2);
  __m512i a3 = WideReversed(v3);
  std::size_t done = 4;
  for (; done + 4 <= chunks; done += 4) {
    const char* q = p + 64 * done;
    v0 = _mm512_loadu_si512(q);
    v1 = _mm512_loadu_si512(q + 64);
    v2 = _mm512_loadu_si512(q + 128);
    v3 = _mm512_loadu_si512(q + 192);
    if (WideIrregular(v0, v1, v2, v3, &carry)) break;
    a0 = _mm512_xor_si512(WideFold(a0, k2048), WideReversed(v0));
    a1 = _mm512_xor_si512(WideFold(a1, k2048), WideReversed(v1));
    a2 = _mm512_xor_si512(WideFold(a2, k2048), WideReversed(v2));
    a3 = _mm512_xor_si512(WideFold(a3, k2048), WideReversed(v3));
  }
  // The sixteen lanes in the order of their bytes, folded into one.
  const __m128i k128 = _mm_set_epi64x(PowerMod(128 + 64), PowerMod(128));
  __m128i r = _mm_setzero_si128();
  bool first = true;
  for (const __m512i a : {a0, a1, a2, a3}) {
    alignas(64) __m128i lanes[4];
    _mm512_store_si512(lanes, a);
    for (const __m128i& lane : lanes) {
      r = std::exchange(first, false) ? lane
                                      : _mm_xor_si128(Fold(r, k128), lane);
    }
  }
  alignas(16) char bytes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), ByteReversed(r));
  *crc = Crc16Sliced(0, bytes, sizeof bytes);
  *pendingCr = carry != 0;
  return done;
}

bool HasWideClmul() {
  static const bool has = HostHasAvx512BwAndVpclmul();
  return has;
}
#endif

// Folds whole buffers: the same value as Crc16Sliced.
NETSIFT_CLMUL_TARGET std::uint16_t Crc16Folded(std::uint16_t crc,
                                               const char* data,
                                               std::size_t size) {
  const __m128i k512 = _mm_set_epi64x(PowerMod(512 + 64), PowerMod(512));
  const __m128i k128 = _mm_set_epi64x(PowerMod(128 + 64), PowerMod(128));
  if (size < 128) return Crc16Sliced(crc, data, size);
  auto load = [](const char* q) {
    return ByteReversed(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
  };
  __m128i a0 =
      _mm_xor_si128(load(data), _mm_set_epi64x(StartInTopBits(crc), 0));
  __m128i a1 = load(data + 16), a2 = load(data + 32), a3 = load(data + 48);
  std::size_t at = 64;
  for (; size - at >= 64; at += 64) {
    a0 = _mm_xor_si128(Fold(a0, k512), load(data + at));
    a1 = _mm_xor_si128(Fold(a1, k512), load(data + at + 16));
    a2 = _mm_xor_si128(Fold(a2, k512), load(data + at + 32));
    a3 = _mm_xor_si128(Fold(a3, k512), load(data + at + 48));
  }
  __m128i r = _mm_xor_si128(Fold(a0, k128), a1);
  r = _mm_xor_si128(Fold(r, k128), a2);
  r = _mm_xor_si128(Fold(r, k128), a3);
  alignas(16) char bytes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), ByteReversed(r));
  return Crc16Sliced(Crc16Sliced(0, bytes, sizeof bytes), data + at, size - at);
}

bool HasClmul() {
  static const bool has = HostHasClmulAndSsse3();
  return has;
}
#endif

// Bytes that need a look of their own in the nodelist's CRC.
constexpr std::array<bool, 256> MakeSpecial() {
  std::array<bool, 256> special{};
  special['\r'] = special['\n'] = special[kEndOfFile] = true;
  return special;
}
constexpr std::array<bool, 256> kSpecial = MakeSpecial();

}  // namespace

std::uint16_t Crc16Bitwise(std::uint16_t crc, const char* data,
                           std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(data[i]) << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ kPolynomial
                                                      : crc << 1);
    }
  }
  return crc;
}

std::uint16_t Crc16Sliced(std::uint16_t crc, const char* data,
                          std::size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  while (size >= 8) {
    crc = static_cast<std::uint16_t>(
        kTables[7][p[0] ^ (crc >> 8)] ^ kTables[6][p[1] ^ (crc & 0xFF)] ^
        kTables[5][p[2]] ^ kTables[4][p[3]] ^ kTables[3][p[4]] ^
        kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]]);
    p += 8;
    size -= 8;
  }
  while (size-- > 0) crc = CrcByte(crc, *p++);
  return crc;
}

std::uint16_t Crc16(std::uint16_t crc, const char* data, std::size_t size) {
#if defined(NETSIFT_HAVE_CLMUL_CRC)
  if (HasClmul()) return Crc16Folded(crc, data, size);
#endif
  return Crc16Sliced(crc, data, size);
}

void NodelistCrc::Feed(const char* data, std::size_t size) {
  std::size_t i = 0;
  while (i < size && phase_ != Phase::kBody) {
    const char c = data[i];
    switch (phase_) {
      case Phase::kFirstLine:
        if (c == kEndOfFile) {
          phase_ = Phase::kDone;
        } else if (c == '\r') {
          phase_ = Phase::kAfterFirstCr;
        } else if (c == '\n') {
          phase_ = Phase::kBody;
        } else if (firstLine_.size() < kMaxFirstLine) {
          firstLine_ += c;
        }
        ++i;
        break;
      case Phase::kAfterFirstCr:
        phase_ = Phase::kBody;
        if (c == '\n') ++i;
        break;
      case Phase::kBody:
        break;
      case Phase::kDone:
        return;
    }
  }
  if (phase_ == Phase::kBody && i < size && FeedBody(data + i, size - i)) {
    phase_ = Phase::kDone;
  }
}

void NodelistCrc::End() {
  if (phase_ == Phase::kBody && pendingCr_) crc_ = CrcByte(crc_, '\n');
  pendingCr_ = false;
  phase_ = Phase::kDone;
}

bool NodelistCrc::FeedBody(const char* data, std::size_t size) {
  std::size_t i = 0;
#if defined(NETSIFT_HAVE_CLMUL_CRC)
  // The folding compares each chunk with the byte before it, so it starts
  // at the second byte; runs of regular CR LF text go through it whole, a
  // chunk with a lone line end or byte 26 goes through FeedRun.
  if (HasClmul() && size > 64) {
    if (FeedRun(data, 1)) return true;
    i = 1;
    while (size - i >= 64) {
#if defined(NETSIFT_HAVE_WIDE_CLMUL_CRC)
      if (HasWideClmul()) {
        i += 64 * FoldRegularChunksWide(data + i, (size - i) / 64, &crc_,
                                        &pendingCr_);
        if (size - i < 64) break;
      }
#endif
      i +=
          64 * FoldRegularChunks(data + i, (size - i) / 64, &crc_, &pendingCr_);
      if (size - i < 64) break;
      if (FeedRun(data + i, 64)) return true;
      i += 64;
    }
  }
#endif
  return FeedRun(data + i, size - i);
}

bool NodelistCrc::FeedRun(const char* data, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    if (pendingCr_) {
      pendingCr_ = false;
      // A CR alone counts as CR LF.
      crc_ = CrcByte(crc_, '\n');
      if (data[i] == '\n') {
        ++i;
        continue;
      }
    }
    std::size_t j = i;
    while (j < size && !kSpecial[static_cast<unsigned char>(data[j])]) ++j;
    crc_ = Crc16Sliced(crc_, data + i, j - i);
    if (j == size) return false;
    const char c = data[j];
    if (c == kEndOfFile) return true;
    crc_ = CrcByte(crc_, '\r');
    if (c == '\n') {
      crc_ = CrcByte(crc_, '\n');  // an LF alone counts as CR LF
    } else {
      pendingCr_ = true;
    }
    i = j + 1;
  }
  return false;
}

bool StatedCrc(std::string_view firstLine, std::uint32_t* crc) {
  std::string_view text = firstLine;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  if (text.size() < 6) return false;
  const std::string_view digits = text.substr(text.size() - 5);
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  text.remove_suffix(5);
  // The number stands on its own after the colon and the blanks.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  if (text.empty() || text.back() != ':') return false;
  *crc = value;  // above 65535 only in a damaged line: it matches nothing
  return true;
}

std::string CrcText(std::uint32_t crc) {
  std::string text = std::to_string(crc);
  return std::string(5 - text.size(), '0') + text;
}

}  // namespace netsift
