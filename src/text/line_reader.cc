#include "text/line_reader.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "run/error_stop.h"
#include "text/text_fields.h"

namespace netsift {
namespace {

// Large enough that a line of the longest allowed length always leaves most
// of the buffer for the next read, small enough to stay in the cache.
constexpr std::size_t kBufferSize = 256 * 1024;

}  // namespace

const char* FindLineEnd(const char* begin, const char* end) {
  const char* p = begin;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i eof = _mm_set1_epi8(kEndOfFileChar);
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
        _mm_cmpeq_epi8(v, eof));
    int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    if (*p == '\r' || *p == '\n' || *p == kEndOfFileChar) return p;
  }
  return end;
}

LineReader::LineReader(InputFile* file, std::string dosName)
    : file_(file),
      dosName_(std::move(dosName)),
      buffer_(new char[kBufferSize]) {}

void LineReader::Refill() {
  std::size_t rest = end_ - position_;
  if (rest > 0 && position_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + position_, rest);
  }
  position_ = 0;
  end_ = rest;
  std::size_t count = 0;
  int error = file_->Read(buffer_.get() + end_, kBufferSize - end_, &count);
  if (error != kNoError) ErrorStop(error, CauseOf(error), dosName_);
  if (count == 0) atPhysicalEnd_ = true;
  end_ += count;
}

bool LineReader::NextLine(std::string_view* line) {
  for (;;) {
    if (finished_) return false;
    if (position_ == end_) {
      if (atPhysicalEnd_) return false;
      Refill();
      continue;
    }
    const char* start = buffer_.get() + position_;
    const char* stop = buffer_.get() + end_;
    if (*start == kEndOfFileChar) {
      finished_ = true;
      return false;
    }
    const char* lineEnd = FindLineEnd(start, stop);
    std::size_t length = static_cast<std::size_t>(lineEnd - start);
    CheckTextLength(length);
    // A line that runs to the end of the buffer, or a CR whose LF may lie
    // in the next block, needs more bytes before it can be cut.
    bool needMore = lineEnd == stop || (*lineEnd == '\r' && lineEnd + 1 == stop);
    if (needMore && !atPhysicalEnd_) {
      Refill();
      continue;
    }
    *line = std::string_view(start, length);
    if (lineEnd == stop) {
      position_ = end_;
    } else if (*lineEnd == kEndOfFileChar) {
      position_ = static_cast<std::size_t>(lineEnd - buffer_.get());
    } else {
      position_ = static_cast<std::size_t>(lineEnd - buffer_.get()) + 1;
      if (*lineEnd == '\r' && position_ < end_ &&
          buffer_[position_] == '\n') {
        ++position_;
      }
    }
    return true;
  }
}

}  // namespace netsift
