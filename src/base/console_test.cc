#include "base/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_platform.h"

namespace netsift {
namespace {

struct Screen {
  StringSink out;
  StringSink err;
  Console console{&out, &err};
};

TEST(ConsoleTest, WritesCodePage437AsUtf8) {
  Screen s;
  s.console.Print("NETSIFT 0.9\xE1 \x81\x84\xFE\x80\xFF\x7F");
  s.console.Flush();
  EXPECT_EQ(s.out.text, "NETSIFT 0.9\u00DF \u00FC\u00E4\u25A0\u00C7\u00A0\x7F");
}

TEST(ConsoleTest, APieceThatDoesNotFitStartsANewLine) {
  Screen s;
  s.console.Print(std::string(70, 'a'));
  s.console.Print(std::string(10, 'b'));  // exactly fills the line
  s.console.Print("c");                   // the 81st character
  s.console.Print(std::string(75, 'd'));
  s.console.Print(std::string(10, 'e'));  // does not fit: new line first
  s.console.Flush();
  EXPECT_EQ(s.out.text, std::string(70, 'a') + std::string(10, 'b') + "\nc" +
                            std::string(75, 'd') + "\n" +
                            std::string(10, 'e'));
}

// A piece longer than a line starts where the cursor is and wraps at 80.
TEST(ConsoleTest, ALongPieceWrapsWhereItIs) {
  Screen s;
  s.console.Print("xy");
  s.console.PrintLine(std::string(170, 'a'));
  s.console.Flush();
  EXPECT_EQ(s.out.text, "xy" + std::string(78, 'a') + "\n" +
                            std::string(80, 'a') + "\n" +
                            std::string(12, 'a') + "\n");
}

// A line of exactly 80 characters followed by a line end makes no empty line.
TEST(ConsoleTest, FullLineThenLineEnd) {
  Screen s;
  s.console.PrintLine(std::string(80, 'a'));
  s.console.Print("b");
  s.console.Flush();
  EXPECT_EQ(s.out.text, std::string(80, 'a') + "\nb");
}

TEST(ConsoleTest, BlockMarksWrapAt80) {
  Screen s;
  for (int i = 0; i < 85; ++i) s.console.PrintBlockMark();
  s.console.Print(" - DONE!");
  s.console.Flush();
  std::string mark = "\u25A0";
  std::string expected;
  for (int i = 0; i < 80; ++i) expected += mark;
  expected += "\n";
  for (int i = 0; i < 5; ++i) expected += mark;
  expected += " - DONE!";
  EXPECT_EQ(s.out.text, expected);
  EXPECT_EQ(s.console.column(), 13);
}

TEST(ConsoleTest, NumbersHaveASignPositionAndATrailingBlank) {
  Screen s;
  s.console.PrintNumber(7);
  s.console.PrintNumber(-12);
  s.console.PrintNumber(0);
  s.console.Flush();
  EXPECT_EQ(s.out.text, " 7 -12  0 ");
}

// Standard output and standard error are one screen: they share the column,
// and each is flushed before the other is written.
TEST(ConsoleTest, DiagnosticsShareTheColumn) {
  Screen s;
  s.console.Print("abc");
  s.console.StartNewLine(Channel::kDiagnostic);
  s.console.PrintLine("Error 53", Channel::kDiagnostic);
  EXPECT_EQ(s.out.text, "abc");
  EXPECT_GE(s.out.flushes, 1);
  s.console.StartNewLine(Channel::kDiagnostic);  // already at column 0
  s.console.Print(std::string(78, 'x'));
  s.console.Print("abc", Channel::kDiagnostic);
  s.console.Flush();
  EXPECT_EQ(s.err.text, "\nError 53\n\nabc");
  EXPECT_EQ(s.out.text, "abc" + std::string(78, 'x'));
}

TEST(ConsoleTest, LineEndBytesInATextResetTheColumn) {
  Screen s;
  s.console.Print(std::string(79, 'a') + "\n" + std::string(79, 'b'));
  EXPECT_EQ(s.console.column(), 79);
}

}  // namespace
}  // namespace netsift
