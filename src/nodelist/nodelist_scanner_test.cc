/*
 * Runs WalkNodelist over small nodelists held in a fake file and compares the cursor after each
 * line handed on with a written-out expectation. Walk does this for the sequence, edge-case and
 * overflow tests, recording copies of the cursor through a handler of its own. The remaining tests
 * call one function directly: NodeNumberOf against the general FieldOf, and the digit check of
 * CursorText. Together they fix which lines change zone, net and node, which are only counted, and
 * which stop the run.
 */
#include "nodelist/nodelist_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error_stop.h"
#include "platform/fake_platform.h"
#include "testing.h"
#include "text/text_fields.h"

namespace netsift {
namespace {

// What a line handler saw: the cursor after each handed-on line.
struct Seen {
  // Copies, because the walk overwrites the same cursor for the next line.
  std::string zone, net, node;
  char flag;  // 'Z', 'R', 'H' (host), 'B' (hub) or '-'
  std::uint64_t lineNumber;
  friend bool operator==(const Seen&, const Seen&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << s.zone << ":" << s.net << "/" << s.node << " " << s.flag
              << " #" << s.lineNumber;
  }
};

std::vector<Seen> Walk(const std::string& nodelist) {
  FakeFileSystem fs;
  fs.AddFile("n", nodelist);
  std::unique_ptr<InputFile> file;
  // EXPECT rather than ASSERT, since the ASSERT macros return without a value and this function
  // returns one.
  EXPECT_EQ(fs.OpenForReading("n", &file), 0);
  LineReader reader(file.get(), "N");
  NodelistCursor cursor;
  // Sees every line, node lines included, as the route builder does inside
  // a block.
  struct Recorder {
    std::vector<Seen> seen;
    bool WantsNodeLines() const { return true; }
    void TakeLine(const NodelistCursor& c) {
      // Indexed by the numeric value of HeaderKind, so the letters must stand in the order of its
      // enumerators: none, zone, region, host, hub.
      static constexpr char kFlags[] = {'-', 'Z', 'R', 'H', 'B'};
      seen.push_back({std::string(c.zone), std::string(c.net),
                      std::string(c.node), kFlags[static_cast<int>(c.header)],
                      c.lineNumber});
    }
  } recorder;
  WalkNodelist(&reader, &cursor, &recorder);
  // The walk resets the header kind after each line it hands on, so none may be left over, also
  // after an empty nodelist.
  EXPECT_FALSE(cursor.IsHeaderLine());
  return recorder.seen;
}

TEST(NodelistScannerTest, WorkedSequence) {
  std::vector<Seen> expected = {
      {"2", "2", "0", 'Z', 1},      {"2", "24", "0", 'R', 2},
      {"2", "24", "1", '-', 3},     {"2", "241", "0", 'H', 4},
      {"2", "241", "100", 'B', 5},  {"2", "241", "101", '-', 6},
      {"2", "241", "102", '-', 7},  {"2", "241", "103", '-', 9},
      {"2", "241", "103", '-', 10},
  };
  EXPECT_EQ(Walk("Zone,2,Europe,Somewhere,Sysop,1-234,300,CM\r\n"
                 "Region,24,Germany,x,y,z,300\r\n"
                 ",1,Node,x,y,z,300\r\n"
                 "Host,241,Net,x,y,z,300\r\n"
                 "Hub,100,Hub,x,y,z,300\r\n"
                 ",101,Node,x,y,z,300\r\n"
                 "Pvt,102,Private,x,y,-Unpublished-,300\r\n"
                 ";any comment\r\n"
                 "Down,103,Down,x,y,z,300\r\n"
                 "\r\n"
                 "\x1a"),
            expected);
}

TEST(NodelistScannerTest, EdgeCases) {
  struct Case {
    const char* name;
    std::string nodelist;
    std::vector<Seen> seen;
  };
  const Case kCases[] = {
      {"a blank before ; is no comment",
       "Host,5\r\n ;x,7\r\n",
       {{"", "5", "0", 'H', 1}, {"", "5", "0", '-', 2}}},
      {"a blank before , is no node line",
       ",4\r\n ,7,x\r\n",
       {{"", "", "4", '-', 1}, {"", "", "4", '-', 2}}},
      {"blanks around the node number", ", 5 ,x\r\n", {{"", "", "5", '-', 1}}},
      {"mixed-case keywords",
       "ZONE,1\r\nhOsT,2\r\nHUB,3\r\nhold,4\r\nDOWN,5\r\n",
       {{"1", "1", "0", 'Z', 1},
        {"1", "2", "0", 'H', 2},
        {"1", "2", "3", 'B', 3},
        {"1", "2", "4", '-', 4},
        {"1", "2", "5", '-', 5}}},
      {"a hub keeps the net",
       "Host,7\r\nHub,8\r\n,9\r\n",
       {{"", "7", "0", 'H', 1},
        {"", "7", "8", 'B', 2},
        {"", "7", "9", '-', 3}}},
      {"a zone line without a comma", "Zone\r\n", {{"", "", "0", 'Z', 1}}},
      {"a single comma",
       ",3\r\n,\r\n",
       {{"", "", "3", '-', 1}, {"", "", "", '-', 2}}},
      {"Point, Boss and unknown keywords change nothing",
       ",3\r\nPoint,9\r\nBoss,2:2/2\r\nRegional,5\r\n",
       {{"", "", "3", '-', 1},
        {"", "", "3", '-', 2},
        {"", "", "3", '-', 3},
        {"", "", "3", '-', 4}}},
      {"byte 26 inside a line",
       ",1\r\n,2\x1a,3\r\n,4\r\n",
       {{"", "", "1", '-', 1}, {"", "", "2", '-', 2}}},
      {"LF-only lines",
       "Zone,3\n,1\n",
       {{"3", "3", "0", 'Z', 1}, {"3", "3", "1", '-', 2}}},
      {"an empty nodelist", "", {}},
      {"a tab is part of the keyword", "Zone\t,4\r\n", {{"", "", "", '-', 1}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Walk(c.nodelist), c.seen);
  }
}

// The node number is found by a shortcut; it must be the second field
// whatever the line holds.
TEST(NodelistScannerTest, NodeNumberIsTheSecondField) {
  const std::string tail = ",Some_BBS,Somewhere,Sysop,-Unpublished-,300,CM";
  // The shortcut compares the 16 bytes after the leading comma. With 15 digits the closing comma
  // is the last of them; with 16 it lies just outside, and FieldOf has to find it. Numbers with a
  // blank at either end also go to FieldOf, which trims them, while a tab or an inner blank stays.
  const std::string numbers[] = {"",
                                 "1",
                                 "65535",
                                 " 5 ",
                                 "5 ",
                                 " 5",
                                 "123456789012345",
                                 "1234567890123456",
                                 "12345678901234567",
                                 "a b",
                                 "\t7"};
  for (const std::string& number : numbers) {
    // The shapes cover a full line, one that ends with the number, one with an empty third field,
    // and one of at least 297 bytes, since the shortcut also has an upper length limit.
    for (const std::string& line :
         {"," + number + tail, "," + number, "," + number + ",",
          "," + number + tail + std::string(250, 'x')}) {
      SCOPED_TRACE("[" + line + "]");
      EXPECT_EQ(NodeNumberOf(line), FieldOf(line, 2, ','));
    }
  }
}

// A node number is one to five decimal digits; everything else could be
// read as more than one field of a route pattern.
TEST(NodelistCursorTest, NodeNumbers) {
  // Only the form counts, not the value: "99999" and "00007" pass. "/" and ":" are the neighbours
  // of the digits in ASCII, and "\xB0" is "0" with its high bit set, so a range check that is off
  // by one or drops that bit fails here.
  static const std::pair<std::string_view, bool> kCases[] = {
      {"0", true},
      {"65535", true},
      {"99999", true},
      {"00007", true},
      {"", false},
      {"123456", false},
      {"1234567890123456", false},
      {"12345678901234567", false},
      {"1a", false},
      {" 1", false},
      {"1.", false},
      {"/", false},
      {":", false},
      {"\xB0", false},
      {"-1", false},
      {"0x10", false},
      {"1\t", false},
      {"$(id)", false},
  };
  for (const auto& [text, number] : kCases) {
    SCOPED_TRACE(std::string(text));
    CursorText t;
    t = "9999999999999999999999";  // a longer text before leaves no trace
    t = text;
    EXPECT_EQ(t.IsNodeNumber(), number);
    // The text is kept whole even when it is no node number.
    EXPECT_EQ(t.view(), text);
  }
}

TEST(NodelistScannerTest, TooManyFieldsStopWhereField2IsTaken) {
  // With the comma already in each line this makes 256 commas, thus 257 fields, over the limit of
  // 255.
  std::string commas(255, ',');
  ExpectErrorStop(kOverflow, [&] { Walk(",1" + commas + "\r\n"); });
  ExpectErrorStop(kOverflow, [&] { Walk("Hold,1" + commas + "\r\n"); });
  ExpectErrorStop(kOverflow, [&] { Walk("Zone,1" + commas + "\r\n"); });
  // A comment or an unknown keyword takes no field 2.
  EXPECT_EQ(Walk(";" + commas + "\r\nPoint" + commas + "\r\n").size(), 1u);
}

}  // namespace
}  // namespace netsift
