/*
 * Holds the text operations that are not inline, with the lower-case table and the stops that the
 * inline ones call. Case is changed byte by byte through the table, so a text keeps its length.
 */
#include "text/text_fields.h"

#include <algorithm>
#include <array>

#include "base/error_stop.h"

namespace netsift {
namespace {

constexpr std::array<unsigned char, 256> MakeLowerTable() {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  for (int c = 'A'; c <= 'Z'; ++c)
    table[c] = static_cast<unsigned char>(c + 32);
  // Code page 437 capitals that have a small letter: Ä Ö Ü É Ñ Å Ç.
  table[142] = 132;
  // From here on the pairs follow the order of the letters above, from Ö to Ç.
  table[153] = 148;
  table[154] = 129;
  table[144] = 130;
  table[165] = 164;
  table[143] = 134;
  table[128] = 135;
  return table;
}

}  // namespace

namespace internal {

const std::array<unsigned char, 256> kLowerCaseTable = MakeLowerTable();

void StopTextTooLong() {
  ErrorStop(kTextTooLong, "text longer than 32750 characters");
}

void CountDelimiters(std::string_view text, char delimiter) {
  // With the limit at 254, a line of 254 delimiters, which is 255 fields, still passes.
  if (static_cast<std::size_t>(
          std::count(text.begin(), text.end(), delimiter)) > kMaxDelimiters) {
    ErrorStop(kOverflow, "more than 255 fields in a line");
  }
}

}  // namespace internal

// The caller's text is shortened too; one made only of backslashes becomes empty.
std::string StripTrailingBackslashes(std::string* path) {
  while (!path->empty() && path->back() == '\\') path->pop_back();
  return *path;
}

std::string ReverseText(std::string_view text) {
  return std::string(text.rbegin(), text.rend());
}

bool IsPlainNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  // "0" passes, "00" and "07" do not.
  if (text.size() > 1 && text[0] == '0') return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // Five digits reach 99999 at most, so the sum cannot overflow before the range check.
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

std::string LowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = LowerCaseChar(c);
  return result;
}

}  // namespace netsift
