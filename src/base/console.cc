#include "base/console.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/plain_ascii.h"

namespace netsift {
namespace {

// Unicode code points of code page 437, bytes 0x80 to 0xFF.
constexpr char16_t kHighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA,
    0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6,
    0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC,
    0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC,
    0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B,
    0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568,
    0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518,
    0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0,
};

struct Utf8 {
  char bytes[3];
  unsigned char size;
};

constexpr std::array<Utf8, 256> MakeUtf8Table() {
  std::array<Utf8, 256> table{};
  for (int i = 0; i < 128; ++i) {
    table[i] = {{static_cast<char>(i), 0, 0}, 1};
  }
  for (int i = 0; i < 128; ++i) {
    unsigned cp = kHighHalf[i];
    if (cp < 0x800) {
      table[128 + i] = {{static_cast<char>(0xC0 | (cp >> 6)),
                         static_cast<char>(0x80 | (cp & 0x3F)), 0},
                        2};
    } else {
      table[128 + i] = {{static_cast<char>(0xE0 | (cp >> 12)),
                         static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (cp & 0x3F))},
                        3};
    }
  }
  return table;
}

constexpr std::array<Utf8, 256> kUtf8 = MakeUtf8Table();

// The columns a text takes on the screen: a control byte takes two.
std::size_t ShownWidth(std::string_view text) {
  std::size_t width = text.size();
  for (char c : text) width += IsControlByte(c) ? 1 : 0;
  return width;
}

}  // namespace

Console::Console(ConsoleSink* output, ConsoleSink* diagnostics)
    : output_(output), diagnostics_(diagnostics) {}

Console::~Console() { Flush(); }

void Console::FlushBuffer() {
  if (used_ == 0) return;
  ConsoleSink* sink = channel_ == Channel::kOutput ? output_ : diagnostics_;
  sink->Write(buffer_, used_);
  used_ = 0;
}

void Console::Flush() {
  FlushBuffer();
  output_->Flush();
  diagnostics_->Flush();
}

// Both sinks are one screen: what one has taken is on the screen before the
// other writes.
void Console::Switch(Channel channel) {
  if (channel == channel_) return;
  FlushBuffer();
  (channel_ == Channel::kOutput ? output_ : diagnostics_)->Flush();
  channel_ = channel;
}

void Console::PutLineEnd() {
  if (used_ + 1 > kBufferSize) FlushBuffer();
  buffer_[used_++] = '\n';
  column_ = 0;
}

void Console::Print(std::string_view text, Channel channel) {
  if (channel != channel_) Switch(channel);
  const std::size_t size = text.size();
  if (size == 0) return;
  if (column_ + size <= static_cast<std::size_t>(kScreenWidth) &&
      used_ + size <= kBufferSize && IsPlainAscii(text)) {
    std::memcpy(buffer_ + used_, text.data(), size);
    used_ += size;
    column_ += static_cast<int>(size);
    return;
  }
  const std::size_t width = ShownWidth(text);
  if (width <= static_cast<std::size_t>(kScreenWidth) &&
      column_ + width > static_cast<std::size_t>(kScreenWidth)) {
    PutLineEnd();
  }
  for (char c : text) {
    // Room for the longest character and a line end before it.
    if (used_ + 4 > kBufferSize) FlushBuffer();
    // A control byte is shown as "^" and the byte plus 64 ("^I" for a tab,
    // "^[" for ESC, "^?" for 127), so that a text from a file can neither
    // move the cursor nor send the terminal a command. The pair is never
    // split by the line's end.
    if (IsControlByte(c)) {
      if (column_ + 2 > kScreenWidth) {
        buffer_[used_++] = '\n';
        column_ = 0;
      }
      buffer_[used_++] = '^';
      buffer_[used_++] = CaretLetterOf(c);
      column_ += 2;
      continue;
    }
    if (column_ >= kScreenWidth) {
      buffer_[used_++] = '\n';
      column_ = 0;
    }
    const Utf8& u = kUtf8[static_cast<unsigned char>(c)];
    buffer_[used_] = u.bytes[0];
    buffer_[used_ + 1] = u.bytes[1];
    buffer_[used_ + 2] = u.bytes[2];
    used_ += u.size;
    ++column_;
  }
}

void Console::NewLine(Channel channel) {
  Switch(channel);
  PutLineEnd();
}

void Console::StartNewLine(Channel channel) {
  Switch(channel);
  if (column_ != 0) PutLineEnd();
}

void Console::EndLastLine() {
  if (column_ != 0) PutLineEnd();
}

void Console::PrintNumber(std::int64_t number, Channel channel) {
  std::string text(number < 0 ? "-" : " ");
  std::uint64_t magnitude = number < 0 ? 0 - static_cast<std::uint64_t>(number)
                                       : static_cast<std::uint64_t>(number);
  text += std::to_string(magnitude);
  text += ' ';
  Print(text, channel);
}

}  // namespace netsift
