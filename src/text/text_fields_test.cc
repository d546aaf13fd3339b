/*
 * Checks the text helpers on short literal inputs: cutting a numbered field out of a line,
 * splitting at a separator, trimming, stripping, reversing, folding case, and testing numbers and
 * lengths. Some tests walk a table and name the failing row with SCOPED_TRACE. Inputs that must
 * stop the run go through ExpectErrorStop with the expected code. No state is shared between
 * tests, so their order does not matter.
 */
#include "text/text_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error_stop.h"
#include "testing.h"

namespace netsift {
namespace {

using namespace std::literals;

struct FieldCase {
  std::string_view text;
  // Fields count from 1. Number 0 asks for the first character instead, untrimmed: ",5,Name" gives
  // "," and " ;x" gives a space. A number past the last field gives an empty text.
  int n;
  std::string_view field;
};

// The row with a NUL needs the sv suffix, since a plain literal converted to a string_view would
// end at the NUL.
TEST(FieldOfTest, TakesTrimmedCommaFields) {
  static const FieldCase kCases[] = {
      {"Zone,2,Europe", 0, "Z"},
      {"Zone,2,Europe", 1, "Zone"},
      {"Zone,2,Europe", 2, "2"},
      {"Zone,2,Europe", 3, "Europe"},
      {"Zone,2,Europe", 4, ""},
      {" Host , 24 ,x", 1, "Host"},
      {" Host , 24 ,x", 2, "24"},
      {",5,Name", 0, ","},
      {",5,Name", 1, ""},
      {",5,Name", 2, "5"},
      {"a,,c", 2, ""},
      {"a,,c", 3, "c"},
      {"a,", 2, ""},
      {"abc", 1, "abc"},
      {"abc", 2, ""},
      {"", 0, ""},
      {"", 1, ""},
      {"", 2, ""},
      {" ;x", 0, " "},
      {"a\t,b", 1, "a\t"},
      {"  ", 1, ""},
      {"x, \0 ,y"sv, 2, "\0"sv},
  };
  for (const FieldCase& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " n=" + std::to_string(c.n));
    EXPECT_EQ(FieldOf(c.text, static_cast<std::uint8_t>(c.n), ','), c.field);
  }
}

// The field count is kept in 8 bits: 254 commas make 255 fields, the most
// there can be; one more comma overflows, but only for fields past the first.
TEST(FieldOfTest, MoreThan255FieldsOverflow) {
  // Field 1 is "a", fields 2 to 254 are empty and "z" is field 255.
  std::string fine = "a" + std::string(254, ',') + "z";
  EXPECT_EQ(FieldOf(fine, 255, ','), "z");
  EXPECT_EQ(FieldOf(fine, 2, ','), "");
  std::string tooMany = "a" + std::string(255, ',');
  EXPECT_EQ(FieldOf(tooMany, 0, ','), "a");
  EXPECT_EQ(FieldOf(tooMany, 1, ','), "a");
  // Field 2 lies far before the excess comma and still stops: the commas of the whole text count,
  // not just those up to the wanted field.
  ExpectErrorStop(kOverflow, [&] { FieldOf(tooMany, 2, ','); });
  ExpectErrorStop(kOverflow, [&] { FieldOf(tooMany, 200, ','); });
}

// The first separator decides, so "1.2.3" splits into "1" and "2.3". Without a separator TextAfter
// gives the whole text, trimmed.
TEST(TextFieldsTest, BeforeAfterAndTrim) {
  EXPECT_EQ(TextBefore("2:240/1", ':'), "2");
  EXPECT_EQ(TextAfter("2:240/1", ':'), "240/1");
  EXPECT_EQ(TextBefore(" 2 : 240", ':'), "2");
  EXPECT_EQ(TextAfter(" 2 : 240", ':'), "240");
  EXPECT_EQ(TextAfter("240", '/'), "240");
  EXPECT_EQ(TextAfter(" 240 ", '/'), "240");
  EXPECT_EQ(TextAfter("240/", '/'), "");
  EXPECT_EQ(TextBefore("/1", '/'), "");
  EXPECT_EQ(TextBefore("1.2.3", '.'), "1");
  EXPECT_EQ(TextAfter("1.2.3", '.'), "2.3");
  EXPECT_EQ(TrimSpaces("   "), "");
  // Only byte 32 is a space.
  EXPECT_EQ(TrimSpaces(" \t x \0 "sv), "\t x \0"sv);
}

TEST(TextFieldsTest, StripTrailingBackslashesChangesTheVariable) {
  static const std::pair<std::string_view, std::string_view> kCases[] = {
      {"C:\\NET\\", "C:\\NET"}, {"C:\\NET\\\\\\", "C:\\NET"},
      {"C:\\", "C:"},           {"\\", ""},
      {"C:\\NET", "C:\\NET"},   {"", ""},
  };
  for (const auto& [path, stripped] : kCases) {
    SCOPED_TRACE(std::string(path));
    // The function changes its argument in place, so each row works on a copy.
    std::string variable(path);
    EXPECT_EQ(StripTrailingBackslashes(&variable), stripped);
    EXPECT_EQ(variable, stripped);
  }
}

TEST(TextFieldsTest, ReverseText) {
  EXPECT_EQ(ReverseText("NODELIST.045"), "540.TSILEDON");
  EXPECT_EQ(ReverseText("a"), "a");
  EXPECT_EQ(ReverseText(""), "");
}

// Texts that once made the number test stop the run ("3E9", "32767.5") are
// just not plain numbers.
TEST(IsPlainNumberTest, OnlyPlainDecimalUpTo65535) {
  // A leading zero is refused unless the text is just "0".
  static const std::pair<std::string_view, bool> kCases[] = {
      {"0", true},       {"540", true},   {"65535", true}, {"65536", false},
      {"99999", false},  {"054", false},  {"00", false},   {"", false},
      {" 5", false},     {"5 ", false},   {"+5", false},   {"-1", false},
      {"5.0", false},    {"1E3", false},  {"54.", false},  {"5A", false},
      {"2E9", false},    {"3E9", false},  {"9d9", false},  {"32767.5", false},
      {"123456", false}, {"&H10", false},
  };
  for (const auto& [text, plain] : kCases) {
    SCOPED_TRACE(std::string(text));
    EXPECT_EQ(IsPlainNumber(text), plain);
  }
}

TEST(TextFieldsTest, LowerCaseFoldsAsciiAndSevenCapitals) {
  // The signs bordering the letter ranges, @ [ ` {, must stay, which catches a range that is one
  // too wide.
  EXPECT_EQ(LowerCase("NODELIST ZoneRoute 09@[`{"),
            "nodelist zoneroute 09@[`{");
  EXPECT_EQ(LowerCase("\x8E\x99\x9A\x90\xA5\x8F\x80"),
            "\x84\x94\x81\x82\xA4\x86\x87");
  // Capitals without a small letter in the table stay as they are.
  EXPECT_EQ(LowerCase("\x92\xE1\xFE"), "\x92\xE1\xFE");
}

TEST(TextFieldsTest, TextLimitIs32750) {
  // The limit is inclusive; one more stops the run.
  CheckTextLength(kMaxTextLength);
  ExpectErrorStop(kTextTooLong, [] { CheckTextLength(kMaxTextLength + 1); });
}

}  // namespace
}  // namespace netsift
