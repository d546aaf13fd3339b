// Splits a text file into lines: a line ends at a CR (one LF right after it
// is taken with it) or at an LF; byte 26 ends the file; the physical end
// ends the last line. Reads in large blocks.
#ifndef NETSIFT_TEXT_LINE_READER_H_
#define NETSIFT_TEXT_LINE_READER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace netsift {

inline constexpr char kEndOfFileChar = 26;

// The first CR, LF or byte 26 in [begin, end), or `end` when there is none.
const char* FindLineEnd(const char* begin, const char* end);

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
  bool NextLine(std::string_view* line);

 private:
  // Moves the unread bytes to the start of the buffer and reads more behind
  // them; sets atPhysicalEnd_ when the file has no more bytes.
  void Refill();

  InputFile* const file_;
  const std::string dosName_;
  std::unique_ptr<char[]> buffer_;
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  bool atPhysicalEnd_ = false;
  bool finished_ = false;
};

}  // namespace netsift

#endif  // NETSIFT_TEXT_LINE_READER_H_
