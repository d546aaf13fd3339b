// Splits a text file into lines: a line ends at a CR (one LF right after it
// is taken with it) or at an LF; byte 26 ends the file; the physical end
// ends the last line. Reads in large blocks.
#ifndef NETSIFT_TEXT_LINE_READER_H_
#define NETSIFT_TEXT_LINE_READER_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "text/crc16.h"
#include "text/text_fields.h"

namespace netsift {

inline constexpr char kEndOfFileChar = 26;

// Marks every CR, LF and byte 26 among `size` bytes: bit i of word i / 64
// for byte i. Writes (size + 63) / 64 words; the bits past `size` are 0.
// Uses the widest vector instructions the processor has. The lines of a
// 64 MiB list cut at these marks took 7.4-8.4 ms against 16.4-18.9 ms with
// memchr per line (bench/fast_paths_bench.cc, BM_LineEnds; GCC 12, -O3,
// x86-64 with AVX2, medians on three CPUs), 2.2 times as fast.
void MarkLineEnds(const char* data, std::size_t size, std::uint64_t* words);

// Whether a reader reads its file ahead of its use, on a thread of its own.
enum class ReadAhead {
  kWhenLarge,  // a file of a known size of at least kReadAheadFrom bytes,
               // on a machine with more than one processor
  kNever,
  kAlways,  // whenever a thread can be started (for the tests)
};

// Smaller files are read in less time than a thread takes to start and to
// hand its blocks over.
inline constexpr std::uint64_t kReadAheadFrom = 4u << 20;

class ReadAheadThread;

class LineReader {
 public:
  // *file must outlive the reader. `dosName` names the file in error
  // messages. Every block read goes to *crc as well, while it is in the
  // cache, when crc is not null; it must outlive the reader.
  //
  // Read ahead, the file is read and its CRC computed on a thread of the
  // reader while the lines of the blocks before are cut and handled, so
  // that the kernel's copy and the CRC take no time from the walk (they
  // still take processor time). The lines, the stops and where they come
  // are the same either way.
  LineReader(InputFile* file, std::string dosName, NodelistCrc* crc = nullptr,
             ReadAhead readAhead = ReadAhead::kWhenLarge);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  // Ends the thread that reads ahead, if there is one: it stops before its
  // next read.
  ~LineReader();

  // Reads the next line without its line end into *line, which stays valid
  // until the next call. Returns false when no line is left: no byte is left
  // or the next one is byte 26, after which nothing more is read.
  // Stops: 15 for a line longer than 32750 characters; a failed read with
  // its error number.
  bool NextLine(std::string_view* line);

  // Calls fn(std::string_view line) for every line left, in order: the
  // same lines as NextLine, without a call per line.
  // Stops: as NextLine, or whatever fn stops with.
  template <typename LineFn>
  void ForEachLine(LineFn&& fn);

  // The number of the line last taken, from 1; while a line too long for
  // the reader stops the run, that line's. For AtLineOf: a stop while a
  // line is read or handled names this line.
  std::uint64_t lineNumber() const { return lineNumber_; }

 private:
  // Takes the file's next view, or moves the unread bytes to the start of
  // the buffer and reads more behind them; marks their line ends; sets
  // atPhysicalEnd_ when the file has no more bytes.
  void Refill();
  // Refill with the next block read ahead: the unread bytes go in front
  // of it.
  void TakeBlockReadAhead(std::size_t rest);
  // The offset of the first line end at or after position_, or end_ when
  // the buffer holds none.
  std::size_t NextLineEnd();

  InputFile* const file_;
  const std::string dosName_;
  NodelistCrc* const crc_;
  // When the file is read ahead: the thread and its blocks, which then
  // hold the bytes; else the one buffer.
  std::unique_ptr<ReadAheadThread> ahead_;
  std::unique_ptr<char[]> buffer_;
  const char* data_;                        // the bytes
  std::unique_ptr<std::uint64_t[]> marks_;  // MarkLineEnds of the buffer
  std::size_t position_ = 0;                // where the next line starts
  std::size_t end_ = 0;                     // end of the bytes read
  // The marks of the 64 bytes from chunk_ on that are still to be looked
  // at; a mark is dropped once the line before it has been taken.
  std::size_t chunk_ = 0;
  std::uint64_t lineEnds_ = 0;
  std::uint64_t lineNumber_ = 0;
  bool atPhysicalEnd_ = false;
  bool finished_ = false;
};

template <typename LineFn>
void LineReader::ForEachLine(LineFn&& fn) {
  for (;;) {
    // The common case, with the reader's state in registers: the line ends
    // with a CR or LF inside the bytes read, not at their very end.
    const char* const data = data_;
    const std::uint64_t* const marks = marks_.get();
    const std::size_t end = end_;
    std::size_t position = position_;
    std::size_t chunk = chunk_;
    std::uint64_t ends = lineEnds_;
    for (;;) {
      while (ends == 0 && chunk + 64 < end) {
        chunk += 64;
        ends = marks[chunk / 64];
      }
      if (ends == 0) break;
      const std::size_t at =
          chunk + static_cast<std::size_t>(std::countr_zero(ends));
      if (at < position) {  // the LF of a CR LF pair already taken
        ends &= ends - 1;
        continue;
      }
      // Byte 26 is marked too, so a line that begins with it ends at once.
      const char endChar = data[at];
      if (at + 1 >= end || endChar == kEndOfFileChar ||
          at - position > kMaxTextLength) {
        break;
      }
      ends &= ends - 1;
      const std::string_view line(data + position, at - position);
      position = at + 1;
      if (endChar == '\r' && data[position] == '\n') {
        ++position;
        ends &= ends - 1;  // the LF's mark, when it lies in the same word
      }
      // fn ends the run when it stops; the reader is not read again then,
      // so its state is stored only when this loop is left. The line's
      // number is stored at once: a stop names it.
      ++lineNumber_;
      fn(line);
    }
    position_ = position;
    chunk_ = chunk;
    lineEnds_ = ends;
    std::string_view line;
    if (!NextLine(&line)) return;
    fn(line);
  }
}

}  // namespace netsift

#endif  // NETSIFT_TEXT_LINE_READER_H_
