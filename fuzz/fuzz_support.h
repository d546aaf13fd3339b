// Shared pieces of the fuzz targets: a check that stops the fuzzer with a
// message, the console screen that both sinks share, and the checks on what
// the console wrote (valid UTF-8, no line over 80 columns).
#ifndef NETSIFT_FUZZ_FUZZ_SUPPORT_H_
#define NETSIFT_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "platform/file_system.h"

namespace netsift::fuzz {

// Ends the process like a crash, so that libFuzzer keeps the input and the
// replay test fails.
[[noreturn]] inline void Fail(const char* file, int line, const char* what,
                              const std::string& detail) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  if (!detail.empty()) std::fprintf(stderr, "  %s\n", detail.c_str());
  std::abort();
}

#define FUZZ_CHECK(condition, detail)                                  \
  do {                                                                 \
    if (!(condition)) {                                                \
      ::netsift::fuzz::Fail(__FILE__, __LINE__, #condition, (detail)); \
    }                                                                  \
  } while (0)

// Bytes shown with C escapes, cut to a readable length, for messages.
inline std::string Show(std::string_view bytes, std::size_t limit = 300) {
  std::string shown;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\') {
      shown += "\\\\";
    } else if (c >= 32 && c < 127) {
      shown += static_cast<char>(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
    }
  }
  if (bytes.size() > limit) shown += "...";
  return shown;
}

// One console sink that also appends to the screen that both sinks share,
// in the order the console hands the bytes over.
class ScreenSink final : public ConsoleSink {
 public:
  explicit ScreenSink(std::string* screen) : screen_(screen) {}
  void Write(const char* data, std::size_t size) override {
    text.append(data, size);
    screen_->append(data, size);
  }
  void Flush() override {}
  std::string text;

 private:
  std::string* const screen_;
};

// Decodes one UTF-8 sequence at `text[*i]`, strictly: no overlong forms, no
// surrogates, nothing above U+10FFFF. Returns false on a bad sequence.
inline bool NextCodePoint(std::string_view text, std::size_t* i,
                          std::uint32_t* cp) {
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned char>(text[k]);
  };
  const unsigned char b0 = byte(*i);
  std::size_t length = 0;
  std::uint32_t value = 0;
  std::uint32_t minimum = 0;
  if (b0 < 0x80) {
    *cp = b0;
    ++*i;
    return true;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, value = b0 & 0x1Fu, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, value = b0 & 0x0Fu, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, value = b0 & 0x07u, minimum = 0x10000;
  } else {
    return false;
  }
  if (*i + length > text.size()) return false;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char b = byte(*i + k);
    if ((b & 0xC0) != 0x80) return false;
    value = (value << 6) | (b & 0x3Fu);
  }
  if (value < minimum || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return false;
  }
  *cp = value;
  *i += length;
  return true;
}

inline bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  std::uint32_t cp = 0;
  while (i < text.size()) {
    if (!NextCodePoint(text, &i, &cp)) return false;
  }
  return true;
}

// The longest screen line in characters; CR and LF both end a line.
// Returns -1 when the text is not valid UTF-8.
inline long LongestLine(std::string_view screen) {
  long longest = 0;
  long column = 0;
  std::size_t i = 0;
  std::uint32_t cp = 0;
  while (i < screen.size()) {
    if (!NextCodePoint(screen, &i, &cp)) return -1;
    if (cp == '\n' || cp == '\r') {
      column = 0;
    } else if (++column > longest) {
      longest = column;
    }
  }
  return longest;
}

// The console's promises: each sink's bytes are valid UTF-8 and no
// line of the shared screen holds more than 80 characters.
inline void CheckConsole(const std::string& output,
                         const std::string& diagnostics,
                         const std::string& screen) {
  FUZZ_CHECK(IsValidUtf8(output), Show(output));
  FUZZ_CHECK(IsValidUtf8(diagnostics), Show(diagnostics));
  const long longest = LongestLine(screen);
  FUZZ_CHECK(longest >= 0 && longest <= 80,
             "longest line " + std::to_string(longest) + ": " + Show(screen));
}

// An input file that hands out its content in small pieces whose sizes come
// from a seed, so that line ends, CR LF pairs and the end-of-file byte fall
// on every kind of read boundary.
class ChunkedInputFile final : public InputFile {
 public:
  ChunkedInputFile(std::unique_ptr<InputFile> inner, std::uint32_t seed)
      : inner_(std::move(inner)), state_(seed | 1u) {}

  HostResult Read(char* buffer, std::size_t capacity,
                  std::size_t* count) override {
    // xorshift32: sizes 1 to 64, now and then a larger piece.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    std::size_t piece =
        (state_ % 8 == 0) ? 4096 + state_ % 4096 : 1 + (state_ >> 8) % 64;
    if (piece > capacity) piece = capacity;
    return inner_->Read(buffer, piece, count);
  }

  FileIdentity Identity() const override { return inner_->Identity(); }
  HostResult CheckUnchanged() override { return inner_->CheckUnchanged(); }

 private:
  std::unique_ptr<InputFile> inner_;
  std::uint32_t state_;
};

// A hash of the input, to seed the chunk sizes.
inline std::uint32_t SeedOf(std::string_view bytes) {
  std::uint32_t h = 2166136261u;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

// ---- small models of the text rules, written out here on
// their own so that the fuzzers compare the program with them ----

// The lines of a text file by the reading rules: CR, LF or
// CR LF end a line, byte 26 ends the file, the physical end ends the last
// line.
inline std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] != '\x1a') {
    std::size_t end = text.find_first_of(std::string_view("\r\n\x1a", 3), pos);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    if (end == text.size() || text[end] == '\x1a') break;
    pos = end + 1;
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

inline std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The fields of a line cut at every comma, each trimmed.
inline std::vector<std::string_view> FieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(Trim(line.substr(start)));
      return fields;
    }
    fields.push_back(Trim(line.substr(start, comma - start)));
    start = comma + 1;
  }
}

// Lower-casing as far as keywords go: only A-Z can become their letters.
inline std::string AsciiLower(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace netsift::fuzz

#endif  // NETSIFT_FUZZ_FUZZ_SUPPORT_H_
