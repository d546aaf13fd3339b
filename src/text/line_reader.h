// Splits a text file into lines: a line ends at a CR (one LF right after it
// is taken with it) or at an LF; byte 26 ends the file; the physical end
// ends the last line. Reads in large blocks.
#ifndef NETSIFT_TEXT_LINE_READER_H_
#define NETSIFT_TEXT_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/file_system.h"
#include "text/text_fields.h"

namespace netsift {

inline constexpr char kEndOfFileChar = 26;

// The first CR, LF or byte 26 in [begin, end), or `end` when there is none.
const char* FindLineEnd(const char* begin, const char* end);

// One bit for each CR, LF or byte 26 among the `size` bytes at `data`
// (at most 64), bit 0 for the first byte.
inline std::uint64_t LineEndMask(const char* data, std::size_t size) {
  std::uint64_t mask = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  if (size == 64) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i eof = _mm_set1_epi8(kEndOfFileChar);
    for (; i < 64; i += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      __m128i hit = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
          _mm_cmpeq_epi8(v, eof));
      mask |= static_cast<std::uint64_t>(
                  static_cast<unsigned>(_mm_movemask_epi8(hit)))
              << i;
    }
    return mask;
  }
#endif
  for (; i < size; ++i) {
    char c = data[i];
    if (c == '\r' || c == '\n' || c == kEndOfFileChar) {
      mask |= std::uint64_t{1} << i;
    }
  }
  return mask;
}

class LineReader {
 public:
  // *file must outlive the reader. `dosName` names the file in error
  // messages.
  LineReader(InputFile* file, std::string dosName);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Reads the next line without its line end into *line, which stays valid
  // until the next call. Returns false when no line is left: no byte is left
  // or the next one is byte 26, after which nothing more is read.
  // Stops: 15 for a line longer than 32750 characters; a failed read with
  // its error number.
  bool NextLine(std::string_view* line) {
    // The common case: the line ends with a CR or LF inside the bytes read,
    // before the last chunk of them.
    for (;;) {
      while (lineEnds_ == 0) {
        if (chunk_ + 128 > end_) return NextLineSlowly(line);
        chunk_ += 64;
        lineEnds_ = LineEndMask(buffer_.get() + chunk_, 64);
      }
      std::size_t at = chunk_ + static_cast<std::size_t>(__builtin_ctzll(lineEnds_));
      if (at < position_) {  // the LF of a CR LF pair already taken
        lineEnds_ &= lineEnds_ - 1;
        continue;
      }
      const char* data = buffer_.get();
      char endChar = data[at];
      if (at + 1 >= end_ || endChar == kEndOfFileChar ||
          data[position_] == kEndOfFileChar ||
          at - position_ > kMaxTextLength) {
        break;
      }
      lineEnds_ &= lineEnds_ - 1;
      *line = std::string_view(data + position_, at - position_);
      position_ = at + 1;
      if (endChar == '\r' && data[position_] == '\n') ++position_;
      return true;
    }
    return NextLineSlowly(line);
  }

 private:
  // NextLine for every case: block ends, byte 26, long lines.
  bool NextLineSlowly(std::string_view* line);
  // Moves the unread bytes to the start of the buffer and reads more behind
  // them; sets atPhysicalEnd_ when the file has no more bytes.
  void Refill();
  // The offset of the first CR, LF or byte 26 at or after position_, or
  // end_ when the buffer holds none.
  std::size_t NextLineEnd();

  InputFile* const file_;
  const std::string dosName_;
  std::unique_ptr<char[]> buffer_;
  std::size_t position_ = 0;  // where the next line starts
  std::size_t end_ = 0;       // end of the bytes read
  // The line ends found in the 64 bytes from chunk_ on, one bit each; bits
  // are dropped once the lines before them have been taken.
  std::size_t chunk_ = 0;
  std::uint64_t lineEnds_ = 0;
  bool atPhysicalEnd_ = false;
  bool finished_ = false;
};

}  // namespace netsift

#endif  // NETSIFT_TEXT_LINE_READER_H_
