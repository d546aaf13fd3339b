// Text operations on which every reader rests: comma fields, trimming,
// reversing, the plain-number test and lower-casing. Texts are code page 437
// byte strings; a space is byte 32 and nothing else.
#ifndef NETSIFT_TEXT_TEXT_FIELDS_H_
#define NETSIFT_TEXT_TEXT_FIELDS_H_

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
std::string_view TrimSpaces(std::string_view text);

// The part before the first `delimiter`, trimmed.
// REQUIRES: `delimiter` occurs in `text`.
std::string_view TextBefore(std::string_view text, char delimiter);

// The part after the first `delimiter`, trimmed; the whole text, trimmed,
// when the delimiter does not occur.
std::string_view TextAfter(std::string_view text, char delimiter);

// n = 0: the first character, untrimmed (empty for the empty text).
// n >= 1: the n-th field, trimmed; empty when there are fewer than n fields.
// The result views `text`.
// Stops: 6 when n >= 2 and the text holds more than kMaxDelimiters
// delimiters.
std::string_view FieldOf(std::string_view text, std::uint8_t n,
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
char LowerCaseChar(char c);
std::string LowerCase(std::string_view text);

// Stops: 15 when `length` exceeds kMaxTextLength.
void CheckTextLength(std::size_t length);

}  // namespace netsift

#endif  // NETSIFT_TEXT_TEXT_FIELDS_H_
