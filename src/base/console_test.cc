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
  s.console.Print("NETSIFT 0.9\xE1 \x81\x84\xFE\x80\xFF~");
  s.console.Flush();
  EXPECT_EQ(s.out.text, "NETSIFT 0.9\u00DF \u00FC\u00E4\u25A0\u00C7\u00A0~");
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
                            std::string(75, 'd') + "\n" + std::string(10, 'e'));
}

// A piece longer than a line starts where the cursor is and wraps at 80.
TEST(ConsoleTest, ALongPieceWrapsWhereItIs) {
  Screen s;
  s.console.Print("xy");
  s.console.PrintLine(std::string(170, 'a'));
  s.console.Flush();
  EXPECT_EQ(s.out.text, "xy" + std::string(78, 'a') + "\n" +
                            std::string(80, 'a') + "\n" + std::string(12, 'a') +
                            "\n");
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

// A text from a file cannot move the cursor or send the terminal a command:
// every control byte shows as "^" and a character, two columns that the
// line's end never splits.
TEST(ConsoleTest, ControlBytesAreShownInCaretNotation) {
  struct Case {
    const char* name;
    std::string before;  // printed first, as its own piece
    std::string text;
    std::string shown;
    int column;
  };
  const Case kCases[] = {
      {"every kind", "", std::string("a\0b\tc\x1b[2J\a\x7F\r\nd", 14),
       "a^@b^Ic^[[2J^G^?^M^Jd", 21},
      {"a line end inside a text is no line end", std::string(79, 'a'),
       "\n" + std::string(10, 'b'),
       std::string(79, 'a') + "\n^J" + std::string(10, 'b'), 12},
      {"a caret pair is never split", "", std::string(79, 'b') + "\t",
       std::string(79, 'b') + "\n^I", 2},
      {"a pair may end a line exactly", "", std::string(78, 'b') + "\tc",
       std::string(78, 'b') + "^I\nc", 1},
      {"the wrap rule counts shown columns", std::string(70, 'a'),
       "\t\t\t\t\t\t", std::string(70, 'a') + "\n^I^I^I^I^I^I", 12},
      {"escape sequences in a long text", "", std::string(100, '\x1b'),
       [] {
         std::string t;
         for (int i = 0; i < 100; ++i)
           t += (i == 40 || i == 80) ? "\n^[" : "^[";
         return t;
       }(),
       40},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Screen s;
    if (!c.before.empty()) s.console.Print(c.before);
    s.console.Print(c.text);
    s.console.Flush();
    EXPECT_EQ(s.out.text, c.shown);
    EXPECT_EQ(s.console.column(), c.column);
  }
}

// The run's last line is ended, on the stream that wrote last, so that the
// shell's prompt starts on a line of its own; nothing is added at column 0.
TEST(ConsoleTest, EndLastLineEndsOnlyAnOpenLine) {
  Screen s;
  s.console.EndLastLine();
  s.console.Print("marks");
  s.console.Print("Note", Channel::kDiagnostic);
  s.console.EndLastLine();
  s.console.EndLastLine();
  s.console.Flush();
  EXPECT_EQ(s.out.text, "marks");
  EXPECT_EQ(s.err.text, "Note\n");
  EXPECT_EQ(s.console.column(), 0);
}

}  // namespace
}  // namespace netsift
