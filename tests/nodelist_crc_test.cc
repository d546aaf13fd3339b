// The CRC of the nodelist's first line, checked by whole runs on the fake
// host: what a damaged list does to the run, the route file and the status.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/error_number.h"
#include "platform/fake_platform.h"
#include "testing.h"
#include "text/crc16.h"

namespace netsift {
namespace {

const std::string kBody =
    ";S a list for the CRC tests\r\n"
    "Zone,2,Europe,Town,Sysop,-Unpublished-,300,CM\r\n"
    "Host,240,Net_240,Town,Sysop,-Unpublished-,300,CM\r\n"
    ",1,Node_One,Town,Sysop,-Unpublished-,300,CM\r\n"
    ",2,Node_Two,Town,Sysop,-Unpublished-,300,CM\r\n"
    "Host,241,Net_241,Town,Sysop,-Unpublished-,300,CM\r\n"
    ",1,Node_Three,Town,Sysop,-Unpublished-,300,CM\r\n";

// The first line that states `crc` for the list.
std::string FirstLine(std::uint32_t crc) {
  return ";A Test Nodelist for Friday -- Day number 045 : " + CrcText(crc);
}

std::uint16_t CrcOf(const std::string& body) {
  return Crc16Bitwise(0, body.data(), body.size());
}

// The list as distributed: a first line with the CRC of the rest, which
// ends in byte 26.
std::string GoodList() {
  return FirstLine(CrcOf(kBody)) + "\r\n" + kBody + "\x1a";
}

std::string WithLineEnds(const std::string& list, const char* end) {
  std::string out;
  for (std::size_t at = 0; at < list.size(); ++at) {
    if (list[at] == '\r' && at + 1 < list.size() && list[at + 1] == '\n') {
      out += end;
      ++at;
    } else {
      out += list[at];
    }
  }
  return out;
}

constexpr char kOldRoutes[] = "last week's routes\r\n";
const std::string kRoutes =
    " \r\nroute-to 2:240/1.0  2:240/0.* 2:240/1.* 2:240/2.*";

// The console text with the line ends that the 80-column rule put in
// removed, so that a long error line reads as one.
std::string Unwrapped(const std::string& text) {
  std::string out;
  std::size_t column = 0;
  for (char c : text) {
    if (c == '\n' && column == 80) {
      column = 0;
      continue;
    }
    out += c;
    column = c == '\n' ? 0 : column + 1;
  }
  return out;
}

struct Ran {
  RunResult result;
  std::string routeFile;
};

Ran RunWith(const std::string& list, const std::string& configExtra = "",
            const std::string& tail = "CFG.NSC", bool inPlace = false) {
  FakeFileSystem fs;
  fs.AddFile("NL/NODELIST.045", list);
  fs.AddDirectory("OUT", /*readOnly=*/false);
  fs.AddFile("OUT/ROUTE.CFG", kOldRoutes);
  // A folder that takes no new file: the route file is written in place.
  if (inPlace) fs.AddDirectory("OUT", /*readOnly=*/true);
  fs.AddFile("CFG.NSC", "nodelist,NL,NODELIST.*\r\noutput,OUT\\ROUTE.CFG\r\n" +
                            configExtra + "hostroute,2:240,2:240/1\r\n");
  Ran run;
  run.result = RunOnFake(tail, &fs);
  run.result.diagnostics = Unwrapped(run.result.diagnostics);
  run.routeFile = fs.ContentOf("OUT/ROUTE.CFG");
  return run;
}

const char kDamaged[] = "Error 72: nodelist damaged: CRC ";
// The note at the normal end.
const char kWritten[] =
    "Note: wrote 1 route lines with 3 patterns to OUT\\ROUTE.CFG\n";

// Lists that check out, in the forms they come in; a list whose first line
// states no CRC runs as before.
TEST(NodelistCrcRunTest, ListsThatCheckOut) {
  const std::string good = GoodList();
  const struct {
    const char* name;
    std::string list;
  } kCases[] = {
      {"CR LF, as distributed", good},
      {"no byte 26 at the end", good.substr(0, good.size() - 1)},
      {"line ends converted to LF", WithLineEnds(good, "\n")},
      {"line ends converted to CR", WithLineEnds(good, "\r")},
      {"no CRC in the first line", ";S a segment of net 240\r\n" + kBody},
      {"a damaged list after byte 26",
       good + "junk that no reader sees\r\n,99,x\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Ran run = RunWith(c.list);
    EXPECT_EQ(run.result.status, 0) << run.result.diagnostics;
    EXPECT_EQ(run.result.diagnostics, kWritten);
    EXPECT_EQ(run.routeFile, kRoutes);
  }
}

// A mismatch stops the run with 72 naming both numbers and the list, and
// the route file stays as it was: also when the route file is written in
// place, which the list is then checked before.
TEST(NodelistCrcRunTest, AMismatchStopsTheRunAndKeepsTheRouteFile) {
  const std::string good = GoodList();
  std::string edited = good;
  edited.replace(edited.find("Node_Two"), 8, "Node_2wo");
  const std::uint16_t editedCrc = CrcOf(edited.substr(
      edited.find('\n') + 1, edited.size() - edited.find('\n') - 2));
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "written in place" : "replaced");
    const Ran run = RunWith(edited, "", "CFG.NSC", inPlace);
    EXPECT_EQ(run.result.status, kIoError);
    EXPECT_EQ(run.result.diagnostics,
              std::string(kDamaged) + CrcText(editedCrc) + " computed, " +
                  CrcText(CrcOf(kBody)) +
                  " in its first line: NL\\NODELIST.045\n");
    EXPECT_EQ(run.routeFile, kOldRoutes);
    // A check run says the same.
    const Ran check = RunWith(edited, "", "--check CFG.NSC", inPlace);
    EXPECT_EQ(check.result.status, kIoError);
    EXPECT_EQ(check.result.diagnostics, run.result.diagnostics);
  }
  // A good list in place is written as usual.
  EXPECT_EQ(RunWith(good, "", "CFG.NSC", true).routeFile, kRoutes);
}

// A download cut short at any byte never passes: every cut of the list ends
// in 72 with the old routes kept, except a cut of byte 26 alone or of the
// last LF with it, which loses nothing (a CR alone counts as CR LF).
TEST(NodelistCrcRunTest, AListCutAnywhereIsDamaged) {
  const std::string good = GoodList();
  const std::size_t bodyStart = good.find('\n') + 1;
  for (std::size_t size = bodyStart; size + 2 < good.size(); ++size) {
    SCOPED_TRACE(size);
    const Ran run = RunWith(good.substr(0, size));
    ASSERT_EQ(run.result.status, kIoError) << run.result.diagnostics;
    ASSERT_NE(run.result.diagnostics.find(kDamaged), std::string::npos)
        << run.result.diagnostics;
    ASSERT_EQ(run.routeFile, kOldRoutes);
  }
}

// crc,note lets a list edited by hand through with a note and status 2;
// crc,off does not compute it. A check run sums up a list without a CRC.
TEST(NodelistCrcRunTest, NoteAndOff) {
  std::string edited = GoodList();
  edited.replace(edited.find("Node_Two"), 8, "Node_2wo");
  const Ran noted = RunWith(edited, "crc,note\r\n");
  EXPECT_EQ(noted.result.status, 2);
  EXPECT_TRUE(
      noted.result.diagnostics.starts_with("Note: nodelist damaged: CRC "))
      << noted.result.diagnostics;
  EXPECT_TRUE(noted.result.diagnostics.ends_with(
      " in its first line: NL\\NODELIST.045\n" + std::string(kWritten)));
  EXPECT_EQ(noted.routeFile, kRoutes);
  EXPECT_EQ(noted.result.output.find("crc"), std::string::npos);

  const Ran off = RunWith(edited, " CRC , Off \r\n");
  EXPECT_EQ(off.result.status, 0);
  EXPECT_EQ(off.result.diagnostics, kWritten);
  EXPECT_EQ(off.routeFile, kRoutes);

  const Ran unknown = RunWith(GoodList(), "crc,strict\r\n");
  EXPECT_NE(unknown.result.diagnostics.find("Invalid line # 3"),
            std::string::npos);

  const std::string summary =
      "  the nodelist carries no CRC; it was not checked\n";
  EXPECT_TRUE(RunWith(";S segment\r\n" + kBody, "", "--check CFG.NSC")
                  .result.diagnostics.ends_with(summary));
  EXPECT_EQ(RunWith(GoodList(), "", "--check CFG.NSC")
                .result.diagnostics.find(summary),
            std::string::npos);
}

}  // namespace
}  // namespace netsift
