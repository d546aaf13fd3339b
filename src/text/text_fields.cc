#include "text/text_fields.h"

#include <algorithm>
#include <array>

#include "run/error_stop.h"

namespace netsift {
namespace {

constexpr std::array<unsigned char, 256> MakeLowerTable() {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<unsigned char>(c + 32);
  // Code page 437 capitals that have a small letter: Ä Ö Ü É Ñ Å Ç.
  table[142] = 132;
  table[153] = 148;
  table[154] = 129;
  table[144] = 130;
  table[165] = 164;
  table[143] = 134;
  table[128] = 135;
  return table;
}

constexpr std::array<unsigned char, 256> kLowerTable = MakeLowerTable();

// The first `delimiter` at or after `from`, or the text's size. Fields are
// short, so a plain loop beats a library search that must first be called.
inline std::size_t FindFrom(std::string_view text, std::size_t from,
                            char delimiter) {
  while (from < text.size() && text[from] != delimiter) ++from;
  return from;
}

}  // namespace

std::string_view TrimSpaces(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  return text.substr(first, last - first);
}

std::string_view TextBefore(std::string_view text, char delimiter) {
  // Without the delimiter the whole text is "before" it; no caller relies on
  // this, but it keeps a broken precondition harmless.
  return TrimSpaces(text.substr(0, text.find(delimiter)));
}

std::string_view TextAfter(std::string_view text, char delimiter) {
  std::size_t p = text.find(delimiter);
  if (p == std::string_view::npos) return TrimSpaces(text);
  return TrimSpaces(text.substr(p + 1));
}

std::string_view FieldOf(std::string_view text, std::uint8_t n,
                         char delimiter) {
  if (n == 0) return text.substr(0, text.empty() ? 0 : 1);
  if (n == 1) return TrimSpaces(text.substr(0, FindFrom(text, 0, delimiter)));
  // The field count is kept in 8 bits: a text with too many delimiters
  // overflows it, whichever field is asked for. A text shorter than the
  // limit cannot reach it, which spares the count on ordinary lines.
  if (text.size() > kMaxDelimiters &&
      static_cast<std::size_t>(std::count(text.begin(), text.end(),
                                          delimiter)) > kMaxDelimiters) {
    ErrorStop(kOverflow, "more than 255 fields in a line");
  }
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) {
    std::size_t p = FindFrom(text, start, delimiter);
    if (p == text.size()) return {};
    start = p + 1;
  }
  return TrimSpaces(text.substr(start, FindFrom(text, start, delimiter) - start));
}

std::string StripTrailingBackslashes(std::string* path) {
  while (!path->empty() && path->back() == '\\') path->pop_back();
  return *path;
}

std::string ReverseText(std::string_view text) {
  return std::string(text.rbegin(), text.rend());
}

bool IsPlainNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  if (text.size() > 1 && text[0] == '0') return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

char LowerCaseChar(char c) {
  return static_cast<char>(kLowerTable[static_cast<unsigned char>(c)]);
}

std::string LowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = LowerCaseChar(c);
  return result;
}

void CheckTextLength(std::size_t length) {
  if (length > kMaxTextLength) {
    ErrorStop(kTextTooLong, "text longer than 32750 characters");
  }
}

}  // namespace netsift
