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
#include "routes/marked_block.h"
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

// No old route file.
constexpr const char* kNoFile = nullptr;

// Runs `config` on `nodelist` over an old route file (none for kNoFile)
// and returns the route file after the run.
std::string RouteFileOf(const std::string& config, const std::string& nodelist,
                        const char* old = kNoFile,
                        RunResult* result = nullptr) {
  FakeFileSystem fs;
  fs.AddFile("C:/NL/NODELIST.045", nodelist);
  fs.AddDirectory("C:/MCM");
  if (old != kNoFile) fs.AddFile("C:/MCM/ROUTE.CFG", old);
  fs.AddFile("FIDO.NSC", config);
  RunResult r = RunOnFake("FIDO.NSC", &fs);
  if (result != nullptr) *result = r;
  EXPECT_EQ(fs.OpenFileCount(), 0);
  if (result == nullptr) {
    EXPECT_EQ(r.status, 0) << r.diagnostics;
  }
  return fs.ContentOf("C:/MCM/ROUTE.CFG");
}

std::string RouteFileOf(const std::string& config, const std::string& nodelist,
                        const std::string& old, RunResult* result = nullptr) {
  return RouteFileOf(config, nodelist, old.c_str(), result);
}

constexpr const char* kFormats[] = {"route-to", "hpt", "squish", "sbbsecho"};

// The lines of `text` ended in CR LF instead of LF.
std::string WithCrLf(std::string_view text) {
  std::string converted;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted += '\r';
    converted += text[i];
  }
  return converted;
}

std::size_t CountOf(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t p = text.find(part); p != std::string_view::npos;
       p = text.find(part, p + 1)) {
    ++count;
  }
  return count;
}

// "N route lines with M patterns" of a route file: its lines that begin
// with a verb (route-to, nrm, route, Route, and SBBSecho's "Route = ") and
// its patterns (node, net and zone patterns), whatever stands for their
// "*".
std::string CountsOf(std::string_view file) {
  const std::size_t lines = CountOf(file, "\nroute") +
                            CountOf(file, "\nRoute") + CountOf(file, "\nnrm");
  const std::size_t patterns =
      CountOf(file, "*") + CountOf(file, "All") + CountOf(file, "ALL]");
  return std::to_string(lines) + " route lines with " +
         std::to_string(patterns) + " patterns";
}

TEST(RouteFormatsTest, EveryFormatAgainstItsFixture) {
  struct Input {
    const char* name;
    std::string config;
    std::string nodelist;
  };
  const Input kInputs[] = {
      {"worked", std::string(kRoutes) + "patterns,nodes\r\n", kNodelist},
      {"long", std::string(kLongRoutes) + "patterns, Nodes \r\n",
       LongNodelist()},
      {"worked-nets", kRoutes, kNodelist},
      {"long-nets", std::string(kLongRoutes) + "patterns,nets\r\n",
       LongNodelist()},
  };
  for (const Input& input : kInputs) {
    for (const char* format : kFormats) {
      const std::string name = std::string(input.name) + "." + format;
      SCOPED_TRACE(name);
      RunResult r;
      const std::string routes =
          RouteFileOf(input.config + "format," + format + "\r\n",
                      input.nodelist, kNoFile, &r);
      EXPECT_EQ(r.status, 0) << r.diagnostics;
      // The same bytes on every host.
      const std::string fixture = Fixture(name);
      EXPECT_EQ(ShowLineEnds(routes), ShowLineEnds(fixture));
      // The note and the check summary count the lines the format writes.
      const std::string counted = CountsOf(fixture);
      EXPECT_EQ(r.diagnostics,
                "\nNote: wrote " + counted + " to C:\\MCM\\ROUTE.CFG\n");
      FakeFileSystem fs;
      fs.AddFile("C:/NL/NODELIST.045", input.nodelist);
      fs.AddDirectory("C:/MCM");
      fs.AddFile("FIDO.NSC", input.config + "format," + format + "\r\n");
      const RunResult check = RunOnFake("--check FIDO.NSC", &fs);
      EXPECT_NE(
          check.diagnostics.find("\n  a run would write " + counted + "\n"),
          std::string::npos)
          << check.diagnostics;
      // Neither line is echoed.
      EXPECT_EQ(r.output.find("format"), std::string::npos);
      EXPECT_EQ(r.output.find("avour"), std::string::npos);
      EXPECT_EQ(r.output.find("patterns"), std::string::npos);
    }
  }
}

// With a pattern for each node, the other formats carry the vias and
// patterns of the route-to file of the same run, in order, the first of a
// repeated pattern only.
TEST(RouteFormatsTest, FormatsCarryTheRouteToBlocks) {
  std::mt19937 random(7);
  const auto pick = [&](int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
  };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::string config =
        "nodelist,C:\\NL\\,NODELIST.*\r\noutput,C:\\MCM\\ROUTE.CFG\r\n"
        "patterns,nodes\r\n";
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
        "route", "normal", "\n", &error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(hpt, testing::ExpectedPairs(routeTo, "hpt"));
    std::vector<testing::RoutePair> squish = testing::WrappedPairs(
        RouteFileOf(config + "format,squish\r\nflavour,hold\r\n", list),
        "; Route lines" + comment, "Route", "Hold", "\r\n", &error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(squish, testing::ExpectedPairs(routeTo, "squish"));
    std::vector<testing::RoutePair> sbbsecho = testing::SbbsechoPairs(
        RouteFileOf(config + "format,sbbsecho\r\n", list),
        "; Node sections" + comment, "\n", &error);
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

    // More of the operator's lines after the end line than one read of the
    // old file and the route file's buffer take (256 KiB each): every one,
    // in its order.
    std::string many = std::string(c.end) + eol;
    for (int i = 0; many.size() <= 600 * 1024; ++i) {
      many += "Poll 2:2/" + std::to_string(i) + eol;
    }
    EXPECT_TRUE(RouteFileOf(config, kNodelist, above + "old" + eol + many) ==
                above + generated + many);

    // What this program wrote before, for another nodelist: replaced whole.
    std::string older = generated;
    older.replace(older.find("C:\\NL\\NODELIST.045"), 18, "OTHER.123");
    older += "old route line" + eol;
    EXPECT_EQ(RouteFileOf(config, kNodelist, older), generated);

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

// Lines of 16 bytes, then one of x that ends just before `at`, so that the
// next line starts there. REQUIRES: at >= 32.
std::string LinesUpTo(std::size_t at) {
  std::string lines;
  while (lines.size() + 32 <= at) lines += "Send 1:1/1 xxxx\n";
  return lines + std::string(at - lines.size() - 1, 'x') + "\n";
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
    // The begin line starts at `at`.
    std::string above = LinesUpTo(at);
    above += "# netsift begin\r\n";
    // The end line starts near the second read's end, after false ones.
    std::string middle;
    while (above.size() + middle.size() + 64 <= 2 * kRead - 10) {
      middle += "x# netsift end\n# netsift endx\n";
    }
    const std::string below = "# netsift end\nmine\n";
    // The block ends its lines as its begin line does.
    EXPECT_EQ(RouteFileOf(config, kNodelist, above + middle + below),
              above + WithCrLf(generated) + below);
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

// Which lines are markers: the near misses an operator writes.
TEST(RouteFormatsTest, MarkerLines) {
  struct Case {
    const char* line;
    MarkerKind kind;
    const char* name;
  };
  using enum MarkerKind;
  const Case kCases[] = {
      {"# netsift begin", kBegin, ""},
      {"; netsift end", kEnd, ""},
      {";netsift begin", kBegin, ""},
      {"; NETSIFT  BEGIN", kBegin, ""},
      {"# NetSift End", kEnd, ""},
      {"\t ;  netsift\tbegin \t", kBegin, ""},
      {"# netsift begin fsxnet", kBegin, "fsxnet"},
      {"; netsift end FSX.Net_2-b ", kEnd, "FSX.Net_2-b"},
      {"#netsift  begin  fidonet", kBegin, "fidonet"},
      {"# netsiftbegin", kNone, ""},
      {"# netsift beginning", kNone, ""},
      {"# netsift begin two words", kNone, ""},
      {"# netsift begin a;b", kNone, ""},
      {"# netsift begin 123456789012345678901234567890123", kNone, ""},
      {"# netsift", kNone, ""},
      {"netsift begin", kNone, ""},
      {"## netsift begin", kNone, ""},
      {"x # netsift begin", kNone, ""},
      {"// netsift begin", kNone, ""},
      {"# netsift start", kNone, ""},
      {"# net sift begin", kNone, ""},
      {"", kNone, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    const MarkerLine m = MarkerLineOf(c.line);
    EXPECT_EQ(m.kind, c.kind);
    EXPECT_EQ(m.name, c.name);
  }
}

// Runs `config` over the route file `old` (kNoFile: none) and returns the
// result, the route file after it and whether a new file was put in its
// place (a commit).
struct GuardRun {
  RunResult result;
  std::string routes;
  bool committed = false;
};

GuardRun RunOver(const std::string& config, const char* old) {
  FakeFileSystem fs;
  fs.AddFile("C:/NL/NODELIST.045", kNodelist);
  fs.AddDirectory("C:/MCM");
  if (old != kNoFile) fs.AddFile("C:/MCM/ROUTE.CFG", old);
  fs.AddFile("FIDO.NSC", config);
  GuardRun run;
  run.result = RunOnFake("FIDO.NSC", &fs);
  run.routes = fs.ContentOf("C:/MCM/ROUTE.CFG");
  for (const std::string& entry : fs.Log()) {
    run.committed = run.committed || entry.starts_with("commit ");
  }
  return run;
}

// The diagnostics without the line ends of the 80-column screen.
std::string Unwrapped(std::string text) {
  std::erase(text, '\n');
  return text;
}

// What each format does with the route file it finds: replaced whole only
// when it is none, empty or this program's own in that format; kept
// around the run's block; any other file refused with 75 before anything
// is written, the file as it was.
TEST(RouteFormatsTest, TheGuardForEachFormat) {
  const std::string ownHpt =
      "# Route lines written by netsift from OTHER\\NODELIST.123; do not "
      "edit.\nroute normal 1:1/1 1:1/2.*\n";
  const std::string ownSquish =
      "; Route lines written by netsift from X; do not edit.\r\n"
      "Route Normal 1:1/1 1:1/2.All\r\n";
  const std::string ownSbbsecho =
      "; Node sections written by netsift from X; do not edit.\n\n"
      "[node:1:1/2.ALL]\nRoute = 1:1/1\n";
  const std::string foreign = "Send Crash 1:1/1\r\nPoll 2:2/2\r\n";
  const std::string marked =
      "Send Crash 1:1/1\r\n; netsift begin\r\nold\r\n; netsift end\r\n";
  const std::string otherBlock =
      "Send Crash 1:1/1\r\n; netsift begin fsx\r\nold\r\n; netsift end fsx\r\n";
  enum Outcome { kWhole, kKept, kRefused };
  struct Case {
    const char* what;
    const char* format;
    const char* old;
    Outcome outcome;
  };
  const Case kCases[] = {
      {"no file", "hpt", kNoFile, kWhole},
      {"an empty file", "hpt", "", kWhole},
      {"its own file", "hpt", ownHpt.c_str(), kWhole},
      {"the operator's file", "hpt", foreign.c_str(), kRefused},
      {"a marked block", "hpt", marked.c_str(), kKept},
      {"another block only", "hpt", otherBlock.c_str(), kRefused},
      {"a Squish file", "hpt", ownSquish.c_str(), kRefused},
      {"a route-to file", "hpt", kSampleRouteFile, kRefused},
      {"no file", "squish", kNoFile, kWhole},
      {"an empty file", "squish", "", kWhole},
      {"its own file", "squish", ownSquish.c_str(), kWhole},
      {"the operator's ROUTE.CFG", "squish", foreign.c_str(), kRefused},
      {"a marked block", "squish", marked.c_str(), kKept},
      {"another block only", "squish", otherBlock.c_str(), kRefused},
      {"an hpt file", "squish", ownHpt.c_str(), kRefused},
      {"an SBBSecho file", "squish", ownSbbsecho.c_str(), kRefused},
      {"no file", "sbbsecho", kNoFile, kWhole},
      {"an empty file", "sbbsecho", "", kWhole},
      {"its own file", "sbbsecho", ownSbbsecho.c_str(), kWhole},
      {"an ini file whose markers its editor dropped", "sbbsecho",
       "[node:1:1/1]\nAreaFix = true\n", kRefused},
      {"a marked block", "sbbsecho", marked.c_str(), kKept},
      {"a Squish file", "sbbsecho", ownSquish.c_str(), kRefused},
      {"no file", "route-to", kNoFile, kWhole},
      {"an empty file", "route-to", "", kWhole},
      {"its own file", "route-to", kSampleRouteFile, kWhole},
      {"the operator's file", "route-to", foreign.c_str(), kWhole},
      {"a marked block", "route-to", marked.c_str(), kRefused},
      {"another block only", "route-to", otherBlock.c_str(), kRefused},
      {"an hpt file", "route-to", ownHpt.c_str(), kRefused},
      {"a Squish file", "route-to", ownSquish.c_str(), kRefused},
      {"an SBBSecho file", "route-to", ownSbbsecho.c_str(), kRefused},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.format) + " over " + c.what);
    const std::string config =
        std::string(kRoutes) + "format," + c.format + "\r\n";
    const std::string generated = RouteFileOf(config, kNodelist);
    const GuardRun run = RunOver(config, c.old);
    switch (c.outcome) {
      case kWhole:
        EXPECT_EQ(run.result.status, 0) << run.result.diagnostics;
        EXPECT_EQ(run.routes, generated);
        break;
      case kKept:
        EXPECT_EQ(run.result.status, 0) << run.result.diagnostics;
        EXPECT_EQ(run.routes, "Send Crash 1:1/1\r\n; netsift begin\r\n" +
                                  WithCrLf(generated) + "; netsift end\r\n");
        break;
      case kRefused: {
        EXPECT_EQ(run.result.status, 75);
        EXPECT_EQ(run.routes, c.old);
        EXPECT_FALSE(run.committed);
        const std::string cause = Unwrapped(run.result.diagnostics);
        const std::string expected =
            std::string(c.format) == "route-to"
                ? "a format line is missing or misspelt: C:\\MCM\\ROUTE.CFG"
                : std::string("no marked block: add the lines \"") +
                      (std::string(c.format) == "hpt" ? "#" : ";") +
                      " netsift begin\" and \"" +
                      (std::string(c.format) == "hpt" ? "#" : ";") +
                      " netsift end\" where the routes go, or remove the "
                      "file: C:\\MCM\\ROUTE.CFG";
        EXPECT_NE(cause.find(expected), std::string::npos) << cause;
        break;
      }
    }
  }
}

// A misspelt format or keyword line is an invalid line, and the run stays
// in route-to: the guard keeps it from replacing the file of the format
// meant, and a run that writes says in its status that it lost lines.
TEST(RouteFormatsTest, MisspeltFormatLines) {
  const std::string hptFile =
      "# Route lines written by netsift from NL\\NODELIST.045; do not "
      "edit.\nroute normal 1:1/1 1:1/2.*\n";
  const std::string routeCfg =
      "Send Crash 1:1/1\r\n; netsift begin\r\n"
      "; netsift end\r\n";
  struct Case {
    const char* line;
    const char* old;
    int status;
  };
  const Case kCases[] = {
      {"fromat,hpt", hptFile.c_str(), 75},
      {"format,sqiush", routeCfg.c_str(), 75},
      {"format,hpt ; for hpt", hptFile.c_str(), 75},
      {"fromat,hpt", kNoFile, 2},
      {"format,sqiush", "yesterday's route-to lines", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    const GuardRun run = RunOver(std::string(kRoutes) + c.line + "\r\n", c.old);
    EXPECT_EQ(run.result.status, c.status) << run.result.diagnostics;
    EXPECT_NE(run.result.diagnostics.find("Invalid line # 6 in file FIDO.NSC"),
              std::string::npos)
        << run.result.diagnostics;
    if (c.status == 75) {
      EXPECT_EQ(run.routes, c.old);
    } else {
      EXPECT_EQ(run.routes, RouteFileOf(kRoutes, kNodelist));
    }
  }
}

// One Squish ROUTE.CFG with a FidoNet and an fsxNet block, each written by
// its own configuration; neither touches the other's block or the
// operator's lines, and a run again changes nothing.
TEST(RouteFormatsTest, NamedBlocksSharedByTwoConfigurations) {
  const std::string fido =
      std::string(kRoutes) + "format,squish\r\n" + "block, FidoNet\r\n";
  const std::string fsx =
      "nodelist,C:\\NL\\,NODELIST.*\r\noutput,C:\\MCM\\ROUTE.CFG\r\n"
      "hostroute,2:241,2:240/9\r\nformat,squish\r\nblock,fsxnet\r\n";
  const std::string generatedFido =
      RouteFileOf(std::string(kRoutes) + "format,squish\r\n", kNodelist);
  const std::string generatedFsx =
      RouteFileOf(fsx.substr(0, fsx.find("block")), kNodelist);
  ASSERT_NE(generatedFido, generatedFsx);
  const std::string above = "; own\r\nSend Crash 1:1/1\r\n";
  const std::string old = above +
                          "; netsift begin fidonet\r\nold fido\r\n"
                          "; NETSIFT END FIDONET\r\n"
                          "# netsift begin FSXNET\nold fsx\n"
                          "# netsift end fsxnet\n"
                          "; netsift begin\r\nunnamed\r\n; netsift end\r\n"
                          "Poll 2:2/2";
  FakeFileSystem fs;
  fs.AddFile("C:/NL/NODELIST.045", kNodelist);
  fs.AddFile("C:/MCM/ROUTE.CFG", old);
  fs.AddFile("FIDO.NSC", fido);
  fs.AddFile("FSX.NSC", fsx);
  ASSERT_EQ(RunOnFake("FIDO.NSC", &fs).status, 0);
  ASSERT_EQ(RunOnFake("FSX.NSC", &fs).status, 0);
  // The fsxNet block's begin line ends in LF: so do its lines.
  std::string fsxLf = generatedFsx;
  for (std::size_t p; (p = fsxLf.find("\r\n")) != std::string::npos;) {
    fsxLf.replace(p, 2, "\n");
  }
  const std::string expected = above + "; netsift begin fidonet\r\n" +
                               generatedFido + "; NETSIFT END FIDONET\r\n" +
                               "# netsift begin FSXNET\n" + fsxLf +
                               "# netsift end fsxnet\n"
                               "; netsift begin\r\nunnamed\r\n; netsift end\r\n"
                               "Poll 2:2/2";
  EXPECT_EQ(ShowLineEnds(fs.ContentOf("C:/MCM/ROUTE.CFG")),
            ShowLineEnds(expected));
  ASSERT_EQ(RunOnFake("FIDO.NSC", &fs).status, 0);
  EXPECT_EQ(fs.ContentOf("C:/MCM/ROUTE.CFG"), expected);
}

// The generated lines end as the block's begin line does, in every
// format, whatever the lines around it use.
TEST(RouteFormatsTest, TheBlockTakesTheLineEndOfItsBeginLine) {
  for (const char* format : {"hpt", "squish", "sbbsecho"}) {
    for (const std::string eol : {"\n", "\r\n"}) {
      SCOPED_TRACE(std::string(format) + (eol == "\n" ? " LF" : " CR LF"));
      const std::string config =
          std::string(kRoutes) + "format," + format + "\r\n";
      std::string generated = RouteFileOf(config, kNodelist);
      for (std::size_t p; (p = generated.find("\r\n")) != std::string::npos;) {
        generated.replace(p, 2, "\n");
      }
      if (eol == "\r\n") generated = WithCrLf(generated);
      const std::string above = "mine\r\nalso mine\n; netsift begin" + eol;
      const std::string below = "; netsift end\nmore\r\n";
      EXPECT_EQ(ShowLineEnds(RouteFileOf(config, kNodelist,
                                         above + "old" + eol + below)),
                ShowLineEnds(above + generated + below));
    }
  }
}

// A second begin line of the run's block before its end line: 75, and the
// file as it was; a begin line of another block in between is kept.
TEST(RouteFormatsTest, ASecondBeginMarkerStopsTheRun) {
  const std::string config = std::string(kRoutes) + "format,hpt\r\n";
  const std::string twice =
      "# netsift begin\nold\n; NetSift Begin\nold\n# netsift end\n";
  const GuardRun run = RunOver(config, twice.c_str());
  EXPECT_EQ(run.result.status, 75);
  EXPECT_NE(Unwrapped(run.result.diagnostics)
                .find("second begin marker before the end marker"),
            std::string::npos)
      << run.result.diagnostics;
  EXPECT_EQ(run.routes, twice);
  EXPECT_FALSE(run.committed);
  const std::string nested =
      "# netsift begin\n# netsift begin fsx\n# netsift end\n";
  EXPECT_EQ(RunOver(config, nested.c_str()).result.status, 0);
}

// The operator's lines of a large old file: "#" and ";" inside lines and
// at their start, blank lines and indented comments, none of them a
// marker, so that the search for marker lines passes over all of them.
std::string OperatorLines(std::size_t size, const std::string& eol) {
  const std::string kLines[] = {
      "route crash 2:2/1 2:2/1.* ; my own",
      "# a comment of mine",
      "  \t; indented, with netsift begin in it",
      "",
      " \t ",
      "Send 1:1/1 # netsift begin",
      ";netsift beginning",
      "# netsift  end  two words",
  };
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) {
    text += kLines[i % std::size(kLines)] + eol;
  }
  return text;
}

// What an earlier run wrote into the block: replaced whole.
std::string OldBlockLines(std::size_t size, const std::string& eol) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    text += "route normal 2:2/1 2:2/" + std::to_string(i) + ".*" + eol;
    if (i % 500 == 0) text += "# an old comment; kept in no way" + eol;
  }
  return text;
}

// The run's block at the start, in the middle and at the end of an old
// file of several reads, with the operator's lines around it: the lines
// outside the block are kept byte for byte, whatever their size; a second
// begin line deep in the block, or a missing end line, is 75 with the old
// file as it was.
TEST(RouteFormatsTest, TheBlockAnywhereInALargeOldFile) {
  const std::string config = std::string(kRoutes) + "format,hpt\r\n";
  const std::string generated = RouteFileOf(config, kNodelist);
  constexpr std::size_t kRead = 256 * 1024;
  struct Case {
    const char* name;
    std::string above;  // up to and including the begin line
    std::string block;
    std::string below;  // from the end line on
    int status;
  };
  const std::string lf = "\n";
  const std::string crlf = "\r\n";
  const Case kCases[] = {
      {"start", "# netsift begin\n", OldBlockLines(4 * kRead, lf),
       "# netsift end\n" + OperatorLines(kRead, lf), 0},
      {"middle", OperatorLines(3 * kRead, lf) + "# netsift begin\n",
       OldBlockLines(3 * kRead, lf),
       "# netsift end\n" + OperatorLines(3 * kRead, lf), 0},
      {"end", OperatorLines(5 * kRead, lf) + "\t ;  NETSIFT   BEGIN  \n",
       OldBlockLines(kRead / 2, lf), "  # netsift end", 0},
      {"end, CR LF", OperatorLines(5 * kRead, crlf) + "# netsift begin\r\n",
       OldBlockLines(kRead / 2, crlf), "# netsift end\r\n", 0},
      {"other blocks and a stray end line after it",
       OperatorLines(kRead, lf) + "# netsift begin fsx\n" +
           OperatorLines(kRead, lf) + "# netsift end fsx\n# netsift begin\n",
       OldBlockLines(2 * kRead, lf) + "# netsift begin fsx\n",
       "# netsift end\n" + OperatorLines(kRead, lf) + "# netsift end\n", 0},
      {"a second begin line deep in the block",
       OperatorLines(kRead, lf) + "# netsift begin\n",
       OldBlockLines(3 * kRead, lf) + " ; netsift begin\n" +
           OldBlockLines(kRead, lf),
       "# netsift end\n", 75},
      {"no end line", OperatorLines(kRead, lf) + "# netsift begin\n",
       OldBlockLines(3 * kRead, lf) + "# netsift endx\n", "", 75},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string old = c.above + c.block + c.below;
    const GuardRun run = RunOver(config, old.c_str());
    EXPECT_EQ(run.result.status, c.status) << run.result.diagnostics;
    if (c.status != 0) {
      EXPECT_TRUE(run.routes == old);
      EXPECT_FALSE(run.committed);
      continue;
    }
    const bool crlfBlock = c.above.ends_with("\r\n");
    EXPECT_TRUE(run.routes ==
                c.above + (crlfBlock ? WithCrLf(generated) : generated) +
                    c.below);
  }
}

// A marker line whose blanks before its "#" are split by a read of the old
// file, and a "#" at the start of a read that is no line's first byte.
TEST(RouteFormatsTest, TheBlanksBeforeAMarkerAcrossAReadOfTheOldFile) {
  const std::string config = std::string(kRoutes) + "format,hpt\r\n";
  const std::string generated = RouteFileOf(config, kNodelist);
  constexpr std::size_t kRead = 256 * 1024;
  for (std::size_t lead = kRead - 4; lead <= kRead + 4; ++lead) {
    SCOPED_TRACE(lead);
    // Lines of 16 bytes, then a line that puts the begin line's "#" at
    // `lead`, after four blanks; the end line's "#" is the first byte of
    // the second read, after a line of blanks only that the read splits.
    std::string above = LinesUpTo(lead - 4);
    above += " \t  # netsift begin\n";
    std::string middle;
    while (above.size() + middle.size() + 32 <= 2 * kRead - 8) {
      middle += "route 2:2/1 ;x\n";
    }
    middle += std::string(2 * kRead - 1 - above.size() - middle.size(), ' ');
    middle += "\n";
    const std::string below = "# netsift end\nmine\n";
    ASSERT_EQ(above.size() + middle.size(), 2 * kRead);
    EXPECT_TRUE(RouteFileOf(config, kNodelist, above + middle + below) ==
                above + generated + below);

    // The same "#" after a byte of its line is no marker: the begin line's,
    // so that the file has no block, and the end line's, at the start of
    // the second read, so that the block has no end.
    const struct {
      std::size_t at;
      const char* cause;
    } kBroken[] = {{lead - 1, "did not write"},
                   {2 * kRead - 1, "no end marker"}};
    for (const auto& broken : kBroken) {
      std::string old = above + middle + below;
      old[broken.at] = 'x';
      const GuardRun run = RunOver(config, old.c_str());
      EXPECT_EQ(run.result.status, 75);
      EXPECT_NE(Unwrapped(run.result.diagnostics).find(broken.cause),
                std::string::npos)
          << run.result.diagnostics;
      EXPECT_TRUE(run.routes == old);
    }
  }
}

}  // namespace
}  // namespace netsift
