// The four route file formats on whole runs in memory: the bytes of each
// against a fixture, what the other formats carry against the route-to
// file of the same run, and the operator's lines around a marked block.

#include "routes/route_formats.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "base/error_stop.h"
#include "platform/fake_platform.h"
#include "route_blocks.h"
#include "testing.h"

namespace netsift {
namespace {

// The shared sample segment.
constexpr const char* kNodelist = kSampleNodelist;

const char kRoutes[] =
    "nodelist,C:\\NL\\,NODELIST.*\r\n"
    "output,C:\\MCM\\ROUTE.CFG\r\n"
    "zoneroute,2,2:240/1\r\n"
    "hostroute,2:241,2:240/5.3\r\n"
    "hubroute,2:240/100,2:240/100\r\n";

// A net with enough nodes to wrap, listed twice: its second block repeats
// patterns of the first.
std::string LongNodelist() {
  std::string list = "Zone,2,Europe\r\nHost,2401,Long_Net\r\n";
  for (int node = 1000; node < 1030; ++node) {
    list += "," + std::to_string(node) + ",Node\r\n";
  }
  list +=
      "Host,2402,Other\r\n,1,Node\r\nHost,2401,Again\r\n,1000,Node\r\n"
      ",77,Node\r\n";
  return list;
}

const char kLongRoutes[] =
    "nodelist,C:\\NL\\,NODELIST.*\r\n"
    "output,C:\\MCM\\ROUTE.CFG\r\n"
    "hostroute,2:2401,2:2401/1000\r\n"
    "hostroute,2:2402,2:240/5\r\n"
    "flavour, Direct \r\n"
    "mcm\r\n";

std::string Fixture(const std::string& name) {
  std::ifstream in(
      std::string(NETSIFT_SOURCE_DIR) + "/tests/fixtures/formats/" + name,
      std::ios::binary);
  EXPECT_TRUE(in) << "no fixture " << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `config` on `nodelist` over an old route file and returns the route
// file after the run.
std::string RouteFileOf(const std::string& config, const std::string& nodelist,
                        const std::string& old = "yesterday's routes",
                        RunResult* result = nullptr) {
  FakeFileSystem fs;
  fs.AddFile("C:/NL/NODELIST.045", nodelist);
  fs.AddFile("C:/MCM/ROUTE.CFG", old);
  fs.AddFile("FIDO.NSC", config);
  RunResult r = RunOnFake("FIDO.NSC", &fs);
  if (result != nullptr) *result = r;
  EXPECT_EQ(fs.OpenFileCount(), 0);
  if (result == nullptr) {
    EXPECT_EQ(r.status, 0) << r.diagnostics;
  }
  return fs.ContentOf("C:/MCM/ROUTE.CFG");
}

constexpr const char* kFormats[] = {"route-to", "hpt", "squish", "sbbsecho"};

// A fixture as this host writes it: the fixtures end their lines as a POSIX
// host does, and on Windows every format but route-to ends them in CR LF.
std::string OnThisHost(const std::string& fixture, std::string_view format) {
  if (kHostLineEnd == "\n" || format == "route-to") return fixture;
  std::string converted;
  for (std::size_t i = 0; i < fixture.size(); ++i) {
    if (fixture[i] == '\n' && (i == 0 || fixture[i - 1] != '\r')) {
      converted += '\r';
    }
    converted += fixture[i];
  }
  return converted;
}

TEST(RouteFormatsTest, EveryFormatAgainstItsFixture) {
  struct Input {
    const char* name;
    std::string config;
    std::string nodelist;
  };
  const Input kInputs[] = {
      {"worked", kRoutes, kNodelist},
      {"long", kLongRoutes, LongNodelist()},
  };
  for (const Input& input : kInputs) {
    for (const char* format : kFormats) {
      const std::string name = std::string(input.name) + "." + format;
      SCOPED_TRACE(name);
      RunResult r;
      const std::string routes =
          RouteFileOf(input.config + "format," + format + "\r\n",
                      input.nodelist, "yesterday's routes", &r);
      EXPECT_EQ(r.status, 0) << r.diagnostics;
      EXPECT_EQ(r.diagnostics, "");
      EXPECT_EQ(ShowLineEnds(routes),
                ShowLineEnds(OnThisHost(Fixture(name), format)));
      // Neither line is echoed.
      EXPECT_EQ(r.output.find("format"), std::string::npos);
      EXPECT_EQ(r.output.find("avour"), std::string::npos);
    }
  }
}

// The other formats carry the vias and patterns of the route-to file of the
// same run, in order; sbbsecho keeps the first of a repeated pattern.
TEST(RouteFormatsTest, FormatsCarryTheRouteToBlocks) {
  std::mt19937 random(7);
  const auto pick = [&](int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
  };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::string config =
        "nodelist,C:\\NL\\,NODELIST.*\r\noutput,C:\\MCM\\ROUTE.CFG\r\n";
    for (int i = 0; i < 6; ++i) {
      const std::string via = "1:" + std::to_string(pick(5)) + "/" +
                              std::to_string(pick(3)) +
                              (pick(3) == 0 ? ".7" : "");
      switch (pick(3)) {
        case 0:
          config += "zoneroute," + std::to_string(pick(3)) + "," + via;
          break;
        case 1:
          config += "hostroute," + std::to_string(pick(3)) + ":" +
                    std::to_string(pick(4)) + "," + via;
          break;
        default:
          config += "hubroute," + std::to_string(pick(3)) + ":" +
                    std::to_string(pick(4)) + "/" +
                    std::to_string(pick(4) * 100) + "," + via;
      }
      config += "\r\n";
    }
    std::string list;
    for (int line = 0; line < 80; ++line) {
      switch (pick(12)) {
        case 0:
          list += "Zone," + std::to_string(pick(3)) + "\r\n";
          break;
        case 1:
          list += "Host," + std::to_string(pick(4)) + "\r\n";
          break;
        case 2:
          list += "Hub," + std::to_string(pick(4) * 100) + "\r\n";
          break;
        default:
          list += "," + std::to_string(pick(40) * 37) + "\r\n";
      }
    }
    std::string error;
    const std::vector<testing::RoutePair> routeTo =
        testing::RouteToPairs(RouteFileOf(config, list), &error);
    ASSERT_EQ(error, "");
    const std::string comment =
        " written by netsift from C:\\NL\\NODELIST.045; do not edit.";
    std::vector<testing::RoutePair> hpt = testing::WrappedPairs(
        RouteFileOf(config + "format,hpt\r\n", list), "# Route lines" + comment,
        "route", "normal", kHostLineEnd, &error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(hpt, testing::ExpectedPairs(routeTo, "hpt"));
    std::vector<testing::RoutePair> squish = testing::WrappedPairs(
        RouteFileOf(config + "format,squish\r\nflavour,hold\r\n", list),
        "; Route lines" + comment, "Route", "Hold", "\r\n", &error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(squish, testing::ExpectedPairs(routeTo, "squish"));
    std::vector<testing::RoutePair> sbbsecho = testing::SbbsechoPairs(
        RouteFileOf(config + "format,sbbsecho\r\n", list),
        "; Node sections" + comment, kHostLineEnd, &error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(sbbsecho, testing::ExpectedPairs(routeTo, "sbbsecho"));
  }
}

TEST(RouteFormatsTest, MarkedBlockKeepsTheOperatorsLines) {
  struct Case {
    const char* format;
    const char* lineEnd;
    const char* begin;
    const char* end;
  };
  const Case kCases[] = {
      {"hpt", "\n", "# netsift begin", "# netsift end"},
      {"squish", "\r\n", "; netsift begin", "; netsift end"},
      {"sbbsecho", "\n", "; netsift begin", "; netsift end"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.format);
    const std::string config =
        std::string(kRoutes) + "format," + c.format + "\r\n";
    const std::string eol = c.lineEnd;
    const std::string above = "; my own statements" + eol + "Send Crash 1:1/1" +
                              eol + "# netsift beginning" + eol + c.begin + eol;
    const std::string below = std::string(c.end) + eol + "Poll 2:2/2" + eol +
                              c.begin + eol + "no line end";
    const std::string generated = RouteFileOf(config, kNodelist);

    const std::string first =
        RouteFileOf(config, kNodelist, above + "old generated" + eol + below);
    EXPECT_EQ(ShowLineEnds(first), ShowLineEnds(above + generated + below));
    const std::string second = RouteFileOf(config, kNodelist, first);
    EXPECT_EQ(second, first);

    // No markers at all: the whole file is replaced.
    EXPECT_EQ(RouteFileOf(config, kNodelist, "Send 1:1/1" + eol), generated);

    // A begin line without its end line: 75, and the old file as it was.
    const std::string open = above + "Poll 2:2/2" + eol;
    RunResult r;
    FakeFileSystem fs;
    fs.AddFile("C:/NL/NODELIST.045", kNodelist);
    fs.AddFile("C:/MCM/ROUTE.CFG", open);
    fs.AddFile("FIDO.NSC", config);
    r = RunOnFake("FIDO.NSC", &fs);
    EXPECT_EQ(r.status, 75);
    EXPECT_NE(r.diagnostics.find("route file has no end marker"),
              std::string::npos)
        << r.diagnostics;
    EXPECT_EQ(fs.ContentOf("C:/MCM/ROUTE.CFG"), open);
    // Opened once, to be read, and never committed.
    for (const std::string& entry : fs.Log()) {
      EXPECT_FALSE(entry.starts_with("commit ")) << entry;
    }
  }
}

// Markers found wherever the reads of a big old file split them, and a
// marker's text that does not start a line or ends before another byte
// taken for no marker there.
TEST(RouteFormatsTest, MarkersAcrossTheReadsOfABigFile) {
  const std::string config = std::string(kRoutes) + "format,hpt\r\n";
  const std::string generated = RouteFileOf(config, kNodelist);
  constexpr std::size_t kRead = 256 * 1024;
  for (std::size_t at = kRead - 21; at <= kRead + 2; ++at) {
    SCOPED_TRACE(at);
    // Lines of 16 bytes, then one that makes the begin line start at `at`.
    std::string above;
    while (above.size() + 32 <= at) above += "Send 1:1/1 xxxx\n";
    above += std::string(at - above.size() - 1, 'x') + "\n";
    above += "# netsift begin\r\n";
    // The end line starts near the second read's end, after false ones.
    std::string middle;
    while (above.size() + middle.size() + 64 <= 2 * kRead - 10) {
      middle += "x# netsift end\n# netsift endx\n";
    }
    const std::string below = "# netsift end\nmine\n";
    EXPECT_EQ(RouteFileOf(config, kNodelist, above + middle + below),
              above + generated + below);
  }
}

// A route file that is a device or a pipe holds no operator's lines and is
// never read for them (a pipe could make the run wait for ever): a format
// with a marked block refuses it before anything is written; route-to
// writes it as it is.
TEST(RouteFormatsTest, ADeviceAsTheRouteFileIsNotReadForMarkers) {
  for (const char* format : {"hpt", "route-to"}) {
    SCOPED_TRACE(format);
    FakeFileSystem fs;
    fs.AddFile("C:/NL/NODELIST.045", kNodelist);
    fs.AddDevice("C:/MCM/ROUTE.CFG");
    fs.AddFile("FIDO.NSC", std::string(kRoutes) + "format," + format + "\r\n");
    const RunResult r = RunOnFake("FIDO.NSC", &fs);
    if (std::string_view(format) == "hpt") {
      EXPECT_EQ(r.status, 75);
      EXPECT_NE(r.diagnostics.find("not a regular file"), std::string::npos)
          << r.diagnostics;
      EXPECT_EQ(fs.ContentOf("C:/MCM/ROUTE.CFG"), "");
    } else {
      EXPECT_EQ(r.status, 0) << r.diagnostics;
      EXPECT_TRUE(
          fs.ContentOf("C:/MCM/ROUTE.CFG").starts_with(" \r\nroute-to"));
    }
  }
}

// route-to keeps nothing of the old file, markers or not.
TEST(RouteFormatsTest, RouteToIgnoresMarkers) {
  const std::string old = "# netsift begin\n; netsift begin\nold\n";
  EXPECT_EQ(RouteFileOf(kRoutes, kNodelist, old),
            RouteFileOf(kRoutes, kNodelist));
}

}  // namespace
}  // namespace netsift
