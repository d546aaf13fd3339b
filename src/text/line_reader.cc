#include "text/line_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "base/cpu_features.h"
#include "base/error_stop.h"
#include "text/text_fields.h"

namespace netsift {
namespace {

// Small enough that the bytes just read are still in the cache when the
// lines are cut, and larger than the longest line with room to spare.
constexpr std::size_t kBufferSize = 128 * 1024;
constexpr std::size_t kMarkWords = kBufferSize / 64;

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == kEndOfFileChar; }

std::uint64_t MarkTail(const char* data, std::size_t size) {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (IsLineEnd(data[i])) mask |= std::uint64_t{1} << i;
  }
  return mask;
}

void MarkLineEndsPortably(const char* data, std::size_t size,
                          std::uint64_t* words) {
  std::size_t whole = size / 64;
  for (std::size_t w = 0; w < whole; ++w) {
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i eof = _mm_set1_epi8(kEndOfFileChar);
    for (int i = 0; i < 64; i += 16) {
      __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 64 * w + i));
      __m128i hit = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
          _mm_cmpeq_epi8(v, eof));
      mask |= static_cast<std::uint64_t>(
                  static_cast<unsigned>(_mm_movemask_epi8(hit)))
              << i;
    }
#else
    mask = MarkTail(data + 64 * w, 64);
#endif
    words[w] = mask;
  }
  if (size % 64 != 0) words[whole] = MarkTail(data + 64 * whole, size % 64);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NETSIFT_HAVE_AVX2_MARKS 1

__attribute__((target("avx2"))) inline std::uint64_t MarkHalfAvx2(
    const char* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i hit = _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')),
                      _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'))),
      _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kEndOfFileChar)));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(hit));
}

__attribute__((target("avx2"))) void MarkLineEndsAvx2(const char* data,
                                                      std::size_t size,
                                                      std::uint64_t* words) {
  std::size_t whole = size / 64;
  for (std::size_t w = 0; w < whole; ++w) {
    const char* p = data + 64 * w;
    words[w] = MarkHalfAvx2(p) | MarkHalfAvx2(p + 32) << 32;
  }
  if (size % 64 != 0) words[whole] = MarkTail(data + 64 * whole, size % 64);
}
#endif

using MarkFunction = void (*)(const char*, std::size_t, std::uint64_t*);

MarkFunction ChooseMarkFunction() {
#if defined(NETSIFT_HAVE_AVX2_MARKS)
  if (HostHasAvx2()) return MarkLineEndsAvx2;
#endif
  return MarkLineEndsPortably;
}

}  // namespace

void MarkLineEnds(const char* data, std::size_t size, std::uint64_t* words) {
  static const MarkFunction mark = ChooseMarkFunction();
  mark(data, size, words);
}

LineReader::LineReader(InputFile* file, std::string dosName, NodelistCrc* crc)
    : file_(file),
      dosName_(std::move(dosName)),
      crc_(crc),
      // Neither is filled: a mark is written before it is read, and a page
      // is touched only when it is used.
      buffer_(new char[kBufferSize]),
      data_(buffer_.get()),
      marks_(new std::uint64_t[kMarkWords]) {}

void LineReader::Refill() {
  const std::size_t rest = end_ - position_;
  if (rest > 0 && position_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + position_, rest);
  }
  std::size_t count = 0;  // the bytes new to the reader
  const HostResult error =
      file_->Read(buffer_.get() + rest, kBufferSize - rest, &count);
  StopIfError(error, dosName_);
  position_ = 0;
  end_ = rest;
  if (crc_ != nullptr) {
    if (count > 0) {
      crc_->Feed(data_ + end_, count);
    } else {
      crc_->End();
    }
  }
  if (count == 0) atPhysicalEnd_ = true;
  end_ += count;
  MarkLineEnds(data_, end_, marks_.get());
  chunk_ = 0;
  lineEnds_ = end_ > 0 ? marks_[0] : 0;
}

std::size_t LineReader::NextLineEnd() {
  for (;;) {
    while (lineEnds_ != 0) {
      std::size_t at =
          chunk_ + static_cast<std::size_t>(std::countr_zero(lineEnds_));
      // A mark behind the line's start belongs to a line already taken, or
      // is the LF of a CR LF pair.
      if (at >= position_) return at;
      lineEnds_ &= lineEnds_ - 1;
    }
    if (chunk_ + 64 >= end_) return end_;
    chunk_ += 64;
    lineEnds_ = marks_[chunk_ / 64];
  }
}

bool LineReader::NextLine(std::string_view* line) {
  for (;;) {
    if (finished_) return false;
    if (position_ == end_) {
      if (atPhysicalEnd_) return false;
      Refill();
      continue;
    }
    const char* start = data_ + position_;
    if (*start == kEndOfFileChar) {
      finished_ = true;
      return false;
    }
    std::size_t lineEnd = NextLineEnd();
    if (lineEnd - position_ > kMaxTextLength) {
      ++lineNumber_;  // the stop names this line
      ErrorStop(kTextTooLong, "text longer than 32750 characters");
    }
    // A line that runs to the end of the buffer, or a CR whose LF may lie
    // in the next block, needs more bytes before it can be cut.
    char endChar = lineEnd < end_ ? data_[lineEnd] : '\0';
    bool needMore = lineEnd == end_ || (endChar == '\r' && lineEnd + 1 == end_);
    if (needMore && !atPhysicalEnd_) {
      Refill();
      continue;
    }
    *line = std::string_view(start, lineEnd - position_);
    ++lineNumber_;
    if (lineEnd == end_) {
      position_ = end_;
    } else if (endChar == kEndOfFileChar) {
      position_ = lineEnd;
    } else {
      position_ = lineEnd + 1;
      if (endChar == '\r' && position_ < end_ && data_[position_] == '\n') {
        ++position_;
      }
    }
    return true;
  }
}

}  // namespace netsift
