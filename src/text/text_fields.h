// Text operations on which every reader rests: comma fields, trimming,
// reversing, the plain-number test and lower-casing. Texts are code page 437
// byte strings; a space is byte 32 and nothing else.
#ifndef NETSIFT_TEXT_TEXT_FIELDS_H_
#define NETSIFT_TEXT_TEXT_FIELDS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace netsift {

// The longest text the system builds; a longer one stops the run with 15.
inline constexpr std::size_t kMaxTextLength = 32750;

// A line may hold at most this many delimiters when a field beyond the first
// is taken (the field count must fit in 8 bits).
inline constexpr std::size_t kMaxDelimiters = 254;

// The text without spaces at its start and end. The result views `text`.
inline std::string_view TrimSpaces(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  return text.substr(first, last - first);
}

// The part before the first `delimiter`, trimmed.
// REQUIRES: `delimiter` occurs in `text`.
inline std::string_view TextBefore(std::string_view text, char delimiter);

// The part after the first `delimiter`, trimmed; the whole text, trimmed,
// when the delimiter does not occur.
inline std::string_view TextAfter(std::string_view text, char delimiter);

// n = 0: the first character, untrimmed (empty for the empty text).
// n >= 1: the n-th field, trimmed; empty when there are fewer than n fields.
// The result views `text`.
// Stops: 6 when n >= 2 and the text holds more than kMaxDelimiters
// delimiters.
inline std::string_view FieldOf(std::string_view text, std::uint8_t n,
                                char delimiter);

// Removes every trailing "\" from *path and returns the result.
std::string StripTrailingBackslashes(std::string* path);

// The characters in reverse order.
std::string ReverseText(std::string_view text);

// True exactly for "0" to "65535" written without sign, blanks or leading
// zeros. Never stops the run.
bool IsPlainNumber(std::string_view text);

// Lower-cases A-Z and the seven code page 437 capitals with a small letter
// (Ä Ö Ü É Ñ Å Ç); every other byte stays.
std::string LowerCase(std::string_view text);

// Stops: 15 when `length` exceeds kMaxTextLength.
inline void CheckTextLength(std::size_t length);

// The check that FieldOf makes before it takes a field beyond the first.
// Stops: 6 when the text holds more than kMaxDelimiters delimiters.
inline void CheckFieldCount(std::string_view text, char delimiter);

// Implementation details of the inline functions above.
namespace internal {

extern const std::array<unsigned char, 256> kLowerCaseTable;
[[noreturn]] void StopTextTooLong();
// Stops: 6 when the text holds more than kMaxDelimiters delimiters.
void CountDelimiters(std::string_view text, char delimiter);

// The first `delimiter` at or after `from`, or the text's size. Fields are
// short, so a plain loop beats a library search that must first be called:
// taking three fields of every line of one 128 KiB block of a generated list
// (bench/fast_paths_bench.cc, BM_FindFrom; GCC 12, -O3, x86-64) takes 36 us
// against 52 us with std::string_view::find, 1.45 times as fast.
inline std::size_t FindFrom(std::string_view text, std::size_t from,
                            char delimiter) {
  while (from < text.size() && text[from] != delimiter) ++from;
  return from;
}

}  // namespace internal

inline char LowerCaseChar(char c) {
  return static_cast<char>(
      internal::kLowerCaseTable[static_cast<unsigned char>(c)]);
}

inline void CheckTextLength(std::size_t length) {
  if (length > kMaxTextLength) internal::StopTextTooLong();
}

// A text shorter than the limit cannot hold too many delimiters, which
// spares the count on ordinary lines.
inline void CheckFieldCount(std::string_view text, char delimiter) {
  if (text.size() > kMaxDelimiters) internal::CountDelimiters(text, delimiter);
}

// Without the delimiter the whole text is "before" it; no caller relies on
// this, but it keeps a broken precondition harmless.
inline std::string_view TextBefore(std::string_view text, char delimiter) {
  return TrimSpaces(text.substr(0, internal::FindFrom(text, 0, delimiter)));
}

inline std::string_view TextAfter(std::string_view text, char delimiter) {
  const std::size_t p = internal::FindFrom(text, 0, delimiter);
  return TrimSpaces(p == text.size() ? text : text.substr(p + 1));
}

inline std::string_view FieldOf(std::string_view text, std::uint8_t n,
                                char delimiter) {
  using internal::FindFrom;
  if (n == 0) return text.substr(0, text.empty() ? 0 : 1);
  if (n == 1) return TextBefore(text, delimiter);
  // The field count is kept in 8 bits: a text with too many delimiters
  // overflows it, whichever field is asked for.
  CheckFieldCount(text, delimiter);
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) {
    std::size_t p = FindFrom(text, start, delimiter);
    if (p == text.size()) return {};
    start = p + 1;
  }
  return TrimSpaces(
      text.substr(start, FindFrom(text, start, delimiter) - start));
}

}  // namespace netsift

#endif  // NETSIFT_TEXT_TEXT_FIELDS_H_
