/*
 * Runs the difference applier over small texts built in memory and compares what reaches the sink,
 * or the error line of a stopped run, with text the helpers compute on their own. ListText builds
 * a list with a CRC that fits its lines, DiffText a difference between two such lists, and Apply
 * puts both behind line readers and hands them to ApplyNodeDiff with a Collected as the sink.
 * Tests that need damage start from these good texts and spoil one place. The expected line
 * numbers depend on the exact order of the lines in DiffText and on the length of kOldLines.
 */
#include "nodelist/node_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "testing.h"
#include "text/crc16.h"

namespace netsift {
namespace {

// These names appear in the causes of a stop. They differ from "list" and "diff", under which
// Apply stores the files, so a message can only get them from the arguments.
constexpr char kListName[] = "NL\\NODELIST.362";
constexpr char kDiffName[] = "NL\\NODEDIFF.003";

// A list whose first line carries the CRC of the lines below it, each ended
// with `lineEnd`.
std::string ListText(const std::string& day,
                     const std::vector<std::string>& lines,
                     std::string_view lineEnd = "\r\n",
                     std::string_view end = "\x1a") {
  // The CRC is summed over CR LF lines even when the list is written with LF. The first line
  // therefore has the same text for either line end, so a difference with one kind still matches a
  // list with the other.
  std::string body;
  std::string crlfBody;
  for (const std::string& line : lines) {
    body += line + std::string(lineEnd);
    crlfBody += line + "\r\n";
  }
  return ";A Test Nodelist for Friday -- Day number " + day + " : " +
         CrcText(Crc16(0, crlfBody.data(), crlfBody.size())) +
         std::string(lineEnd) + body + std::string(end);
}

std::string FirstLine(const std::string& list) {
  // The cut is at whichever of CR and LF comes first, so it works for both kinds of line end. The
  // result is what the applier must find at the start of a difference.
  return list.substr(0, list.find_first_of("\r\n"));
}

// Collects what the applier gives.
struct Collected final : NewListSink {
  bool Start(std::string_view line, std::uint64_t command) override {
    // The view points into text that the reader may replace when it reads on, so the test keeps a
    // copy to compare after the run.
    firstLine = std::string(line);
    commandLine = command;
    ++starts;
    return !declines;
  }
  void Append(std::string_view part) override {
    bytes += part;
    // Only the largest single part is kept: it shows whether a big list came in pieces or all at
    // once.
    largestPart = std::max(largestPart, part.size());
  }
  bool declines = false;
  int starts = 0;
  std::string firstLine;
  std::uint64_t commandLine = 0;
  std::string bytes;
  std::size_t largestPart = 0;
};

// Each call gets a fresh file system and fresh readers, so cases cannot affect one another. The
// files are declared before the readers that use them and so outlive them.
DiffOutcome Apply(const std::string& list, const std::string& diff,
                  Collected* out) {
  FakeFileSystem fs;
  fs.AddFile("list", list);
  fs.AddFile("diff", diff);
  std::unique_ptr<InputFile> listFile;
  std::unique_ptr<InputFile> diffFile;
  EXPECT_EQ(fs.OpenForReading("list", &listFile), 0);
  EXPECT_EQ(fs.OpenForReading("diff", &diffFile), 0);
  LineReader listReader(listFile.get(), kListName);
  LineReader diffReader(diffFile.get(), kDiffName);
  return ApplyNodeDiff(&listReader, kListName, &diffReader, kDiffName, out);
}

// Seven lines, eight with the first line that ListText adds. The damage cases count on this: C9
// and D99 run past the end, while D8 uses up the list exactly. The empty line is there because it
// must be counted and copied like any other.
const std::vector<std::string> kOldLines = {
    "Zone,2,Europe,Somewhere,Sysop,-Unpublished-,300,CM",
    ",1,Zone_Gate,Somewhere,Sysop,-Unpublished-,300,CM",
    "Host,240,Net_240,Somewhere,Sysop,-Unpublished-,300,CM",
    ",101,Node_101,Somewhere,Sysop,-Unpublished-,300,CM",
    ",102,Node_102,Somewhere,Sysop,-Unpublished-,300,CM",
    "",
    ",103,Node_103,Somewhere,Sysop,-Unpublished-,300,CM",
};
// Differs from kOldLines in two places: index 4 holds node 104 instead of 102, and node 105 is
// added at the end.
const std::vector<std::string> kNewLines = {
    "Zone,2,Europe,Somewhere,Sysop,-Unpublished-,300,CM",
    ",1,Zone_Gate,Somewhere,Sysop,-Unpublished-,300,CM",
    "Host,240,Net_240,Somewhere,Sysop,-Unpublished-,300,CM",
    ",101,Node_101,Somewhere,Sysop,-Unpublished-,300,CM",
    ",104,Node_104,Somewhere,Sysop,-Unpublished-,300,CM",
    "",
    ",103,Node_103,Somewhere,Sysop,-Unpublished-,300,CM",
    ",105,Node_105,Somewhere,Sysop,-Unpublished-,300,CM",
};

// The difference from kOldLines to kNewLines, with `lineEnd`.
std::string DiffText(std::string_view lineEnd = "\r\n") {
  const std::string old = ListText("362", kOldLines);
  const std::string next = ListText("003", kNewLines);
  const std::vector<std::string> lines = {
      FirstLine(old), "D1", "A1", FirstLine(next), "C4", "D1", "A1",
      kNewLines[4],   "C2", "A1", kNewLines[7]};
  std::string text;
  for (const std::string& line : lines) text += line + std::string(lineEnd);
  return text;
}

TEST(NodeDiffTest, DayNumberOfFirstLine) {
  struct Case {
    std::string_view line;
    std::optional<int> day;
  };
  // The words match in any letter case, and blanks before the digits are skipped. Four digits give
  // nothing rather than the first three, and the words without a number, or "Day" without
  // "number", give nothing either.
  const Case kCases[] = {
      {";A FidoNet Nodelist -- Day number 003 : 02616", 3},
      {";A fsxNet Nodelist for Friday, August 21, 2026 -- Day number 233 : "
       "02100",
       233},
      {";A x -- DAY NUMBER 7 : 00000", 7},
      {";A x -- Day number   45: 00000", 45},
      {";A x -- Day number 1234 : 00000", std::nullopt},
      {";A x -- Day number : 00000", std::nullopt},
      {";A x -- Day 003 : 00000", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.line));
    EXPECT_EQ(DayNumberOfFirstLine(c.line), c.day);
  }
}

// The new list ends every line with CR LF and the file with byte 26,
// whatever the line ends of the two files it is made from.
TEST(NodeDiffTest, AppliesAddCopyAndDelete) {
  const std::string expected = ListText("003", kNewLines);
  struct Case {
    std::string name;
    std::string list;
    std::string diff;
  };
  // In the last case, X1 would stop the run as "not a command" if the reader went past byte 26, so
  // reaching kApplied proves that it does not.
  const Case kCases[] = {
      {"CR LF", ListText("362", kOldLines), DiffText()},
      {"LF", ListText("362", kOldLines, "\n"), DiffText("\n")},
      {"no byte 26", ListText("362", kOldLines, "\r\n", ""), DiffText()},
      {"byte 26 ends the difference", ListText("362", kOldLines),
       DiffText() + "\x1a" + "X1\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Collected out;
    EXPECT_EQ(Apply(c.list, c.diff, &out), DiffOutcome::kApplied);
    EXPECT_EQ(ShowLineEnds(out.bytes), ShowLineEnds(expected));
    EXPECT_EQ(out.firstLine, FirstLine(expected));
    EXPECT_EQ(out.commandLine, 3u);  // the A1 that adds it
  }
}

// A difference file starts with the first line of the list it is for; any
// other list is left alone, and nothing is made.
TEST(NodeDiffTest, OtherListIsNotTouched) {
  const std::string list = ListText("362", kOldLines);
  const std::string diff = DiffText();
  const std::string header = FirstLine(list);
  struct Case {
    std::string name;
    std::string list;
    std::string diff;
  };
  // The list in "another week" has the same lines and CRC, so the day number alone tells it apart.
  // The next two cases show that the comparison is byte for byte, without trimming or folding
  // case.
  const Case kCases[] = {
      {"another week", ListText("355", kOldLines), diff},
      {"a blank more", header + " \r\n" + list.substr(header.size() + 2), diff},
      {"other letter case", ";a" + list.substr(2), diff},
      {"empty difference file", list, ""},
      {"empty list", "", diff},
      {"list of byte 26 alone", "\x1a", diff},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Collected out;
    EXPECT_EQ(Apply(c.list, c.diff, &out), DiffOutcome::kNotForThisList);
    EXPECT_EQ(out.starts, 0);
    EXPECT_EQ(out.bytes, "");
  }
}

// The sink learns the new first line before any byte and may decline the
// list (it is there already): the rest of the difference is not read.
TEST(NodeDiffTest, SinkMayDeclineTheNewList) {
  Collected out;
  out.declines = true;
  // X1 would stop the run with 72 if it were reached, so the result kListExists shows that the
  // apply ended at the first A1.
  EXPECT_EQ(Apply(ListText("362", kOldLines), DiffText() + "X1\r\n", &out),
            DiffOutcome::kListExists);
  EXPECT_EQ(out.starts, 1);
  EXPECT_EQ(out.firstLine, FirstLine(ListText("003", kNewLines)));
  EXPECT_EQ(out.bytes, "");
}

// Every kind of damage stops the run with 72 and names the difference file
// and the line of the command at fault.
TEST(NodeDiffTest, DamagedDifferenceStops) {
  const std::string list = ListText("362", kOldLines);
  const std::string diff = DiffText();
  const std::string header = FirstLine(list) + "\r\n";
  const std::string newHeader = FirstLine(ListText("003", kNewLines));
  // The whole difference up to its last command, and that command.
  const std::string head = diff.substr(0, diff.rfind("A1\r\n"));
  struct Case {
    std::string name;
    std::string diff;
    std::string cause;
    int line;
  };
  const Case kCases[] = {
      {"unknown letter", header + "X3\r\n", "not a command", 2},
      {"count 0", header + "C0\r\n", "not a command", 2},
      {"small letter", header + "c3\r\n", "not a command", 2},
      {"blank inside", header + "C 3\r\n", "not a command", 2},
      {"blank after", header + "C3 \r\n", "not a command", 2},
      {"letter alone", header + "C\r\n", "not a command", 2},
      {"empty line", header + "D1\r\n\r\n", "not a command", 3},
      {"sign", header + "C+3\r\n", "not a command", 2},
      {"copy past the list", header + "C9\r\n",
       "C9 runs past the end of the list NL\\NODELIST.362", 2},
      {"skip past the list",
       header + "D1\r\nA1\r\n" + newHeader + "\r\nD7\r\nC1\r\n",
       "C1 runs past the end of the list NL\\NODELIST.362", 6},
      {"delete past the list", header + "D99\r\n",
       "D99 runs past the end of the list", 2},
      {"count beyond 64 bits", header + "C99999999999999999999999\r\n",
       "runs past the end of the list", 2},
      {"truncated inside the added lines", head + "A3\r\n" + kNewLines[7],
       "it ends inside the lines that A3 adds", 10},
      {"truncated after a command", head, "the new list's CRC", 3},
      {"a line too many", diff + "A1\r\n,106\r\n", "the new list's CRC", 3},
      {"first line without a CRC",
       header + "D1\r\nA1\r\n;A Test Nodelist -- Day number 003\r\nC7\r\n",
       "the new list's first line carries no CRC", 3},
      {"nothing left", header + "D8\r\n", "it leaves no list", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Collected out;
    const std::string stop =
        ErrorStopLine(72, [&] { Apply(list, c.diff, &out); });
    EXPECT_TRUE(stop.starts_with("Error 72: difference file damaged: "))
        << stop;
    EXPECT_NE(stop.find(c.cause), std::string::npos) << stop;
    EXPECT_TRUE(
        stop.ends_with(": NL\\NODEDIFF.003 line " + std::to_string(c.line)))
        << stop;
  }
}

// A line too long for its reader names the file it is in and its line:
// the list's while list lines are copied or deleted, else the difference's.
TEST(NodeDiffTest, LineTooLongNamesItsFileAndLine) {
  const std::string tooLong(kMaxTextLength + 1, 'x');
  const std::string list =
      ListText("362", {kOldLines[0], kOldLines[1], tooLong, kOldLines[3]});
  const std::string first = FirstLine(list);
  const std::string start =
      first + "\r\nD1\r\nA1\r\n" + FirstLine(ListText("003", kNewLines));
  const struct {
    const char* name;
    std::string diff;
    std::string place;
  } kCases[] = {
      {"copied list line", start + "\r\nC3\r\n", "NL\\NODELIST.362 line 4"},
      {"deleted list line", start + "\r\nC1\r\nD2\r\n",
       "NL\\NODELIST.362 line 4"},
      {"added line", first + "\r\nD1\r\nA1\r\n" + tooLong + "\r\n",
       "NL\\NODEDIFF.003 line 4"},
      {"command line", first + "\r\nD1\r\n" + tooLong + "\r\n",
       "NL\\NODEDIFF.003 line 3"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Collected out;
    const std::string stop =
        ErrorStopLine(kTextTooLong, [&] { Apply(list, c.diff, &out); });
    EXPECT_TRUE(stop.ends_with(": " + c.place)) << stop;
  }
}

// The CRC mismatch gives both numbers, as the walk's check of a list does.
TEST(NodeDiffTest, CrcMismatchGivesBothNumbers) {
  std::string diff = DiffText();
  // The added line is changed after its CRC was stated in the first line. The replacement has the
  // same length, and rfind picks the last line because "Node_105" has no comma before its digits.
  diff.replace(diff.rfind(",105"), 4, ",106");
  const std::string stop = ErrorStopLine(72, [&] {
    Collected out;
    Apply(ListText("362", kOldLines), diff, &out);
  });
  const std::string expected = ListText("003", kNewLines);
  const std::string claimed =
      expected.substr(FirstLine(expected).size() - 5, 5);
  // The sum leaves out the first line, so the text starts after it and its CR LF.
  std::string changed = expected.substr(FirstLine(expected).size() + 2);
  changed.replace(changed.rfind(",105"), 4, ",106");
  changed.pop_back();  // byte 26
  EXPECT_NE(
      stop.find("CRC " + CrcText(Crc16(0, changed.data(), changed.size())) +
                " computed, " + claimed + " in its first line"),
      std::string::npos)
      << stop;
}

// A list larger than the applier's block leaves it in blocks: the new list
// is never held whole.
TEST(NodeDiffTest, LargeListGoesOutInBlocks) {
  std::vector<std::string> oldLines;
  for (int i = 1; i <= 20000; ++i) {
    oldLines.push_back("," + std::to_string(i) +
                       ",Node,Somewhere,Sysop,-Unpublished-,300,CM");
  }
  std::vector<std::string> newLines = oldLines;
  // Index 10000 holds node 10001. C10000 copies the nodes before it, D1 skips it, and C9999 copies
  // 10002 to 20000.
  newLines.erase(newLines.begin() + 10000);
  const std::string list = ListText("362", oldLines);
  const std::string expected = ListText("003", newLines);
  const std::string diff = FirstLine(list) + "\r\nD1\r\nA1\r\n" +
                           FirstLine(expected) +
                           "\r\nC10000\r\nD1\r\nC9999\r\n";
  Collected out;
  EXPECT_EQ(Apply(list, diff, &out), DiffOutcome::kApplied);
  EXPECT_EQ(out.bytes, expected);
  // Makes sure that the list fills several blocks; a smaller one could go out whole and prove
  // nothing.
  EXPECT_GT(expected.size(), 3u * 256 * 1024);
  // A block goes out once a line brings it to 256 KiB or more, so it may exceed that by part of a
  // line; the bound leaves room for this.
  EXPECT_LE(out.largestPart, 300u * 1024);
}

}  // namespace
}  // namespace netsift
