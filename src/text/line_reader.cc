#include "text/line_reader.h"

#include <algorithm>
#include <cstring>


#include "run/error_stop.h"
#include "text/text_fields.h"

namespace netsift {
namespace {

// Large enough that a line of the longest allowed length always leaves most
// of the buffer for the next read, small enough to stay in the cache.
constexpr std::size_t kBufferSize = 128 * 1024;

}  // namespace

const char* FindLineEnd(const char* begin, const char* end) {
  while (begin < end) {
    std::size_t size = std::min<std::size_t>(64, static_cast<std::size_t>(end - begin));
    std::uint64_t mask = LineEndMask(begin, size);
    if (mask != 0) return begin + __builtin_ctzll(mask);
    begin += size;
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
  chunk_ = 0;
  lineEnds_ = LineEndMask(buffer_.get(), std::min<std::size_t>(64, end_));
}

std::size_t LineReader::NextLineEnd() {
  for (;;) {
    while (lineEnds_ != 0) {
      std::size_t at = chunk_ + static_cast<std::size_t>(__builtin_ctzll(lineEnds_));
      // A bit behind the line's start belongs to a line already taken, or
      // is the LF of a CR LF pair.
      if (at >= position_) return at;
      lineEnds_ &= lineEnds_ - 1;
    }
    if (chunk_ + 64 >= end_) return end_;
    chunk_ += 64;
    lineEnds_ = LineEndMask(buffer_.get() + chunk_,
                            std::min<std::size_t>(64, end_ - chunk_));
  }
}

bool LineReader::NextLineSlowly(std::string_view* line) {
  for (;;) {
    if (finished_) return false;
    if (position_ == end_) {
      if (atPhysicalEnd_) return false;
      Refill();
      continue;
    }
    char* start = buffer_.get() + position_;
    if (*start == kEndOfFileChar) {
      finished_ = true;
      return false;
    }
    std::size_t lineEnd = NextLineEnd();
    CheckTextLength(lineEnd - position_);
    // A line that runs to the end of the buffer, or a CR whose LF may lie
    // in the next block, needs more bytes before it can be cut.
    char endChar = lineEnd < end_ ? buffer_[lineEnd] : '\0';
    bool needMore = lineEnd == end_ || (endChar == '\r' && lineEnd + 1 == end_);
    if (needMore && !atPhysicalEnd_) {
      Refill();
      continue;
    }
    *line = std::string_view(start, lineEnd - position_);
    if (lineEnd == end_) {
      position_ = end_;
    } else if (endChar == kEndOfFileChar) {
      position_ = lineEnd;
    } else {
      position_ = lineEnd + 1;
      if (endChar == '\r' && position_ < end_ && buffer_[position_] == '\n') {
        ++position_;
      }
    }
    return true;
  }
}

}  // namespace netsift
