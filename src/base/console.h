// The console: code page 437 text on an 80-column screen, written as UTF-8
// to two sinks (output and diagnostics) that share one cursor column.
#ifndef NETSIFT_BASE_CONSOLE_H_
#define NETSIFT_BASE_CONSOLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace netsift {

// A byte sink for the console: standard output or standard error. Write
// errors are dropped; a console that cannot be written never stops the run.
// The console buffers what it prints, so a host's sink hands every write on
// at once and keeps no buffer of its own: a second buffer there saved no
// host write (2,747 in both over the console traffic of a 64 MiB list) and
// no time (bench/fast_paths_bench.cc, BM_ConsoleBuffers).
class ConsoleSink {
 public:
  ConsoleSink() = default;
  ConsoleSink(const ConsoleSink&) = delete;
  ConsoleSink& operator=(const ConsoleSink&) = delete;
  virtual ~ConsoleSink() = default;
  virtual void Write(const char* data, std::size_t size) = 0;
  virtual void Flush() = 0;
};

// True for the bytes that are shown in caret notation: 0-31 and 127.
inline bool IsControlByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

// The letter after the "^" of a control byte: "@" for NUL, "I" for a tab,
// "[" for ESC, "?" for 127.
inline char CaretLetterOf(char c) { return static_cast<char>(c ^ 0x40); }

inline constexpr int kScreenWidth = 80;

enum class Channel { kOutput, kDiagnostic };

class Console {
 public:
  // *output and *diagnostics must outlive the console.
  Console(ConsoleSink* output, ConsoleSink* diagnostics);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console();

  // Prints one piece of text. A piece that would run past column 80 but is
  // itself at most 80 columns wide starts on a new line first; a character
  // that would be the 81st of a line goes to a new line first. A control
  // byte (0-31, 127) is shown as "^" and the byte plus 64, two columns that
  // stay on one line; the only line ends are those of NewLine.
  void Print(std::string_view text, Channel channel = Channel::kOutput);
  // A line end.
  void NewLine(Channel channel = Channel::kOutput);
  void PrintLine(std::string_view text, Channel channel = Channel::kOutput) {
    Print(text, channel);
    NewLine(channel);
  }
  // A line end unless the cursor is at the start of a line.
  void StartNewLine(Channel channel = Channel::kOutput);
  // A line end on the stream that wrote last, unless the cursor is at the
  // start of a line: the last thing a run prints.
  void EndLastLine();
  // A sign position (blank or "-"), the digits and one blank: " 7 ".
  void PrintNumber(std::int64_t number, Channel channel = Channel::kOutput);
  // One block mark (code page 437 byte 0xFE), the same as Print("\xFE").
  void PrintBlockMark() {
    if (channel_ != Channel::kOutput || column_ >= kScreenWidth ||
        used_ + 4 > kBufferSize) {
      Print("\xFE");
      return;
    }
    buffer_[used_++] = '\xE2';
    buffer_[used_++] = '\x96';
    buffer_[used_++] = '\xA0';
    ++column_;
  }

  // Hands everything to the sinks and flushes them.
  void Flush();

  int column() const { return column_; }

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  void Switch(Channel channel);
  void FlushBuffer();
  void PutLineEnd();

  ConsoleSink* const output_;
  ConsoleSink* const diagnostics_;
  Channel channel_ = Channel::kOutput;
  int column_ = 0;
  std::size_t used_ = 0;
  char buffer_[kBufferSize];
};

}  // namespace netsift

#endif  // NETSIFT_BASE_CONSOLE_H_
