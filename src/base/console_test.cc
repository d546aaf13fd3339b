#include "base/console.h"

#include <gtest/gtest.h>

#include <string>

#include "base/string_sink.h"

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

// The whole upper half of code page 437, bytes 0x80 to 0xFF, 16 a row, as
// the standard table gives them; each takes one column.
TEST(ConsoleTest, EveryUpperByteOfCodePage437) {
  const char* const kRows[8] = {
      "\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF"
      "\u00EE\u00EC\u00C4\u00C5",
      "\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2"
      "\u00A3\u00A5\u20A7\u0192",
      "\u00E1\u00ED\u00F3\u00FA\u00F1\u00D1\u00AA\u00BA\u00BF\u2310\u00AC\u00BD"
      "\u00BC\u00A1\u00AB\u00BB",
      "\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557"
      "\u255D\u255C\u255B\u2510",
      "\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F\u255A\u2554\u2569\u2566"
      "\u2560\u2550\u256C\u2567",
      "\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256B\u256A\u2518\u250C\u2588"
      "\u2584\u258C\u2590\u2580",
      "\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6\u0398\u03A9\u03B4"
      "\u221E\u03C6\u03B5\u2229",
      "\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248\u00B0\u2219\u00B7\u221A"
      "\u207F\u00B2\u25A0\u00A0",
  };
  for (int row = 0; row < 8; ++row) {
    SCOPED_TRACE("bytes from " + std::to_string(0x80 + 16 * row));
    std::string bytes;
    for (int i = 0; i < 16; ++i)
      bytes += static_cast<char>(0x80 + 16 * row + i);
    Screen s;
    s.console.Print(bytes);
    s.console.Flush();
    EXPECT_EQ(s.out.text, kRows[row]);
    EXPECT_EQ(s.console.column(), 16);
  }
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
      // A character of the upper half takes one column, however many
      // bytes its UTF-8 has.
      {"a non-ASCII piece may end a line exactly", std::string(70, 'a'),
       "\x81" + std::string(8, 'b') + "\xFE",
       std::string(70, 'a') + "\u00FC" + std::string(8, 'b') + "\u25A0", 80},
      {"a non-ASCII piece one column longer starts a new line",
       std::string(71, 'a'), "\x81" + std::string(8, 'b') + "\xFE",
       std::string(71, 'a') + "\n\u00FC" + std::string(8, 'b') + "\u25A0", 10},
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
