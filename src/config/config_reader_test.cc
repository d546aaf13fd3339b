#include "config/config_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/console.h"
#include "base/error_stop.h"
#include "platform/fake_platform.h"
#include "testing.h"
#include "text/text_fields.h"

namespace netsift {
namespace {

struct Reading {
  RunConfig config;
  RouteTables tables = CreateRouteTables();
  std::string output;
  std::string diagnostics;
};

// Reads `content` as the configuration file CFG.NSC.
void Read(const std::string& content, Reading* r) {
  FakeFileSystem fs;
  fs.AddFile("cfg", content);
  std::unique_ptr<InputFile> file;
  ASSERT_EQ(fs.OpenForReading("cfg", &file), 0);
  StringSink out, err;
  {
    Console console(&out, &err);
    SetConfigDefaults(&r->config, &r->tables);
    try {
      ReadConfiguration(file.get(), "C:\\NET\\ROUTES.NSC", &r->config,
                        &r->tables, &console);
    } catch (...) {
      console.Flush();
      r->output = out.text;
      r->diagnostics = err.text;
      throw;
    }
  }
  r->output = out.text;
  r->diagnostics = err.text;
}

std::string Target(const RouteTable& table, int slot) {
  return FormatNetAddress(table.slots[static_cast<std::size_t>(slot)].target,
                          1);
}
std::string Via(const RouteTable& table, int slot) {
  return FormatNetAddress(table.slots[static_cast<std::size_t>(slot)].via, 1);
}

TEST(ConfigReaderTest, ReadsEveryKeyword) {
  Reading r;
  Read(
      "; routes for the week\r\n"
      " NODELIST , C:\\NL\\\\ , NODELIST.* \r\n"
      "output,C:\\MCM\\ROUTE.CFG\r\n"
      "defaultzone,2\r\n"
      "MCM,extra,fields\r\n"
      "ZoneRoute,1,2:2/20\r\n"
      "regioroute,2:24,2:240/1\r\n"
      "hostroute,2:241,2:240/5\r\n"
      "hubroute,2:240/100,2:240/100\r\n"
      "zoneroute,3,2:2/30\r\n"
      "\r\n"
      ",zoneroute,9,9:9/9\r\n"
      "   \r\n",
      &r);
  EXPECT_EQ(r.config.nodelistDirectory, "C:\\NL");
  EXPECT_EQ(r.config.nodelistPath, "C:\\NL\\NODELIST.*");
  EXPECT_EQ(r.config.routeFileName, "C:\\MCM\\ROUTE.CFG");
  EXPECT_EQ(r.config.verb, RouteVerb::kNrm);
  ASSERT_EQ(r.tables.Of(RouteKind::kZone).count, 2);
  EXPECT_EQ(Target(r.tables.Of(RouteKind::kZone), 1), "1:0/0.0");
  EXPECT_EQ(Via(r.tables.Of(RouteKind::kZone), 1), "2:2/20.0");
  EXPECT_EQ(Target(r.tables.Of(RouteKind::kZone), 2), "3:0/0.0");
  ASSERT_EQ(r.tables.Of(RouteKind::kRegion).count, 1);
  EXPECT_EQ(Target(r.tables.Of(RouteKind::kRegion), 1), "2:24/0.0");
  ASSERT_EQ(r.tables.Of(RouteKind::kHost).count, 1);
  EXPECT_EQ(Via(r.tables.Of(RouteKind::kHost), 1), "2:240/5.0");
  ASSERT_EQ(r.tables.Of(RouteKind::kHub).count, 1);
  EXPECT_EQ(Target(r.tables.Of(RouteKind::kHub), 1), "2:240/100.0");
  // Slot 0 and the slots above the count stay NUL.
  EXPECT_EQ(r.tables.Of(RouteKind::kZone).slots[0].target, NetAddress{});
  EXPECT_EQ(r.tables.Of(RouteKind::kZone).slots[3].via, NetAddress{});
  EXPECT_EQ(r.output,
            "Nodeliste: C:\\NL\\NODELIST.*\n"
            "Zone 1 \u00FCber 2:2/20\n"
            "Region 2:24 \u00FCber 2:240/1\n"
            "Host 2:241 \u00FCber 2:240/5\n"
            "Hub 2:240/100 \u00FCber 2:240/100\n"
            "Zone 3 \u00FCber 2:2/30\n");
  EXPECT_EQ(r.diagnostics, "");
}

TEST(ConfigReaderTest, InvalidLinesAreReportedWithTheirNumber) {
  Reading r;
  Read(
      ";one\r\n"
      ";two\r\n"
      "bogus,1\r\n"
      " ;not a comment\r\n"
      "zoneroute\t,1,2:2/2\r\n"
      "zoneroute,1\r\n",
      &r);
  // Each message has a detail line with the line as read, a tab as "^I".
  EXPECT_EQ(r.diagnostics,
            "Invalid line # 3 in file C:\\NET\\ROUTES.NSC\n"
            "  bogus,1  (unknown keyword)\n"
            "Invalid line # 4 in file C:\\NET\\ROUTES.NSC\n"
            "   ;not a comment  (unknown keyword)\n"
            "Invalid line # 5 in file C:\\NET\\ROUTES.NSC\n"
            "  zoneroute^I,1,2:2/2  (unknown keyword)\n"
            "Invalid line # 6 in file C:\\NET\\ROUTES.NSC\n"
            "  zoneroute,1  (the via is not zone:net/node)\n");
  // A route without a via would send mail nowhere: it is not stored.
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.tables.Of(RouteKind::kZone).count, 0);
  EXPECT_EQ(r.config.invalidLines, 4);
}

// The mistakes an operator makes in route lines: each is an invalid line
// with its detail, nothing of it is echoed or stored, and the good lines
// around it are taken.
TEST(ConfigReaderTest, RouteLinesThatWouldWriteBrokenRoutes) {
  struct Case {
    std::string line;
    std::string detail;  // as the detail line shows it
    const char* reason;
  };
  constexpr const char* kVia = "the via is not zone:net/node";
  constexpr const char* kZone = "the target is not a zone number";
  constexpr const char* kNet = "the target is not zone:net";
  constexpr const char* kNode = "the target is not zone:net/node";
  constexpr const char* kKeyword = "unknown keyword";
  const Case kCases[] = {
      {"hostroute,2:240", "hostroute,2:240", kVia},  // no via
      {"hostroute,2:240,240/100", "hostroute,2:240,240/100", kVia},
      {"zoneroute,one,2:240/1", "zoneroute,one,2:240/1", kZone},
      {"hostroute,2:240,2:240/1 ; my uplink",
       "hostroute,2:240,2:240/1 ; my uplink", kVia},
      {"hubroute,2:240/1,1:123/4567.1@fidonet.org",
       "hubroute,2:240/1,1:123/4567.1@fidonet.org", kVia},
      {"zoneroute,12345678901,2:240/1", "zoneroute,12345678901,2:240/1", kZone},
      {"regioroute,2:24,2:240/123456", "regioroute,2:24,2:240/123456", kVia},
      {"hostroute,\t2:240,2:240/1", "hostroute,^I2:240,2:240/1", kNet},
      {"hostroute,2:240,\t2:240/1", "hostroute,2:240,^I2:240/1", kVia},
      {"hostroute\t2:240\t2:240/1", "hostroute^I2:240^I2:240/1", kKeyword},
      {"hostroute,2:240.5,2:240/1", "hostroute,2:240.5,2:240/1", kNet},
      {"zoneroute,2x,2:240/1", "zoneroute,2x,2:240/1", kZone},
      {"regioroute,2,2:240/1", "regioroute,2,2:240/1", kNet},
      {"hubroute,2:240,2:240/1", "hubroute,2:240,2:240/1", kNode},
      {"hubroute,2:240/x1,2:240/1", "hubroute,2:240/x1,2:240/1", kNode},
      {"zoneroute,2,2:240/1.", "zoneroute,2,2:240/1.", kVia},
      {"zoneroute,2,2:240/1\x1b[2J", "zoneroute,2,2:240/1^[[2J", kVia},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(ShowLineEnds(c.line));
    Reading r;
    Read("zoneroute,1,1:1/1\r\n" + c.line +
             "\r\nhostroute,2:241/0,2:240/5.5\r\n",
         &r);
    EXPECT_EQ(r.diagnostics,
              "Invalid line # 2 in file C:\\NET\\ROUTES.NSC\n  " + c.detail +
                  "  (" + c.reason + ")\n");
    EXPECT_EQ(r.output,
              "Zone 1 \u00FCber 1:1/1\n"
              "Host 2:241/0 \u00FCber 2:240/5.5\n");
    EXPECT_EQ(r.tables.Of(RouteKind::kZone).count, 1);
    EXPECT_EQ(r.tables.Of(RouteKind::kRegion).count, 0);
    EXPECT_EQ(r.tables.Of(RouteKind::kHub).count, 0);
    ASSERT_EQ(r.tables.Of(RouteKind::kHost).count, 1);
    EXPECT_EQ(r.tables.Of(RouteKind::kHost).lineNumbers[1], 3);
    EXPECT_EQ(r.config.invalidLines, 1);
  }
}

// Some Windows editors begin the file with a UTF-8 byte order mark: the
// first line reads as if it were not there.
TEST(ConfigReaderTest, ByteOrderMarkIsPassedOver) {
  for (const char* first : {"nodelist,NL,NODELIST.*", ";comment"}) {
    SCOPED_TRACE(first);
    Reading r;
    Read(std::string("\xEF\xBB\xBF") + first + "\r\nzoneroute,2,2:240/1\r\n",
         &r);
    EXPECT_EQ(r.diagnostics, "");
    EXPECT_EQ(r.tables.Of(RouteKind::kZone).count, 1);
  }
  // Only at the start of the file.
  Reading r;
  Read("mcm\r\n\xEF\xBB\xBFmcm\r\n", &r);
  EXPECT_EQ(r.config.invalidLines, 1);
}

// Format and flavour names are trimmed and lower-cased, the last valid line
// wins, neither line is echoed, and an unknown name is an invalid line that
// leaves the choice as it was.
TEST(ConfigReaderTest, FormatAndFlavourLines) {
  struct Case {
    const char* lines;
    RouteFormat format;
    RouteFlavour flavour;
    const char* diagnostics;
  };
  const Case kCases[] = {
      {"", RouteFormat::kRouteTo, RouteFlavour::kNormal, ""},
      {"format, HPT \r\nflavour,Crash\r\n", RouteFormat::kHpt,
       RouteFlavour::kCrash, ""},
      {"format,squish\r\nformat,SBBSecho\r\nflavour,hold\r\n"
       "flavour,direct\r\n",
       RouteFormat::kSbbsecho, RouteFlavour::kDirect, ""},
      {"format,hpt\r\nformat,route-to\r\nflavour,normal\r\n",
       RouteFormat::kRouteTo, RouteFlavour::kNormal, ""},
      {"format,hpt\r\nformat,fidoconfig\r\nflavour,hold\r\n"
       "flavour,immediate\r\nformat,\r\nflavour\r\n",
       RouteFormat::kHpt, RouteFlavour::kHold,
       "Invalid line # 2 in file C:\\NET\\ROUTES.NSC\n"
       "  format,fidoconfig  (unknown format name)\n"
       "Invalid line # 4 in file C:\\NET\\ROUTES.NSC\n"
       "  flavour,immediate  (unknown flavour name)\n"
       "Invalid line # 5 in file C:\\NET\\ROUTES.NSC\n"
       "  format,  (unknown format name)\n"
       "Invalid line # 6 in file C:\\NET\\ROUTES.NSC\n"
       "  flavour  (unknown flavour name)\n"},
      // Misspelt: the choice stays, and the line says why.
      {"format,sqiush\r\nfromat,hpt\r\n", RouteFormat::kRouteTo,
       RouteFlavour::kNormal,
       "Invalid line # 1 in file C:\\NET\\ROUTES.NSC\n"
       "  format,sqiush  (unknown format name)\n"
       "Invalid line # 2 in file C:\\NET\\ROUTES.NSC\n"
       "  fromat,hpt  (unknown keyword)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.lines);
    Reading r;
    Read(c.lines, &r);
    EXPECT_EQ(r.config.format, c.format);
    EXPECT_EQ(r.config.flavour, c.flavour);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.diagnostics, c.diagnostics);
  }
}

// "nested" (further fields ignored) and "patterns,NAME" (trimmed and
// lower-cased, the last valid line wins); neither is echoed, and an unknown
// pattern name is an invalid line that leaves the choice as it was.
TEST(ConfigReaderTest, NestedAndPatternsLines) {
  struct Case {
    const char* lines;
    bool nested;
    PatternShape patterns;
    const char* diagnostics;
  };
  const Case kCases[] = {
      {"", false, PatternShape::kNets, ""},
      {"nested\r\npatterns, Nodes \r\n", true, PatternShape::kNodes, ""},
      {"NESTED,whatever,else\r\npatterns,nodes\r\npatterns,nets\r\n", true,
       PatternShape::kNets, ""},
      {"patterns,nodes\r\npatterns,zones\r\npatterns\r\n;nested\r\n", false,
       PatternShape::kNodes,
       "Invalid line # 2 in file C:\\NET\\ROUTES.NSC\n"
       "  patterns,zones  (patterns are nets or nodes)\n"
       "Invalid line # 3 in file C:\\NET\\ROUTES.NSC\n"
       "  patterns  (patterns are nets or nodes)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.lines);
    Reading r;
    Read(c.lines, &r);
    EXPECT_EQ(r.config.nested, c.nested);
    EXPECT_EQ(r.config.patterns, c.patterns);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.diagnostics, c.diagnostics);
  }
}

// A "block" line names the run's block, trimmed and lower-cased; the last
// valid one wins; a name that markers could not carry is an invalid line
// that leaves the block as it was.
TEST(ConfigReaderTest, BlockLines) {
  struct Case {
    const char* lines;
    const char* block;
    int invalid;
  };
  const Case kCases[] = {
      {"", "", 0},
      {"block, FsxNet \r\n", "fsxnet", 0},
      {"block,a-b_c.9\r\n", "a-b_c.9", 0},
      {"block,fidonet\r\nblock,fsxnet\r\n", "fsxnet", 0},
      {"block,fidonet\r\nblock,two words\r\n", "fidonet", 1},
      {"block,\r\n", "", 1},
      {"block\r\n", "", 1},
      {"block,x;y\r\n", "", 1},
      {"block,\tfsx\r\n", "", 1},
      {"block,123456789012345678901234567890123\r\n", "", 1},
      {"block,12345678901234567890123456789012\r\n",
       "12345678901234567890123456789012", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.lines);
    Reading r;
    Read(c.lines, &r);
    EXPECT_EQ(r.config.blockName, c.block);
    EXPECT_EQ(r.config.invalidLines, c.invalid);
    EXPECT_EQ(r.output, "");
    if (c.invalid > 0) {
      EXPECT_NE(r.diagnostics.find("  (a block name is 1 to 32 letters, "
                                   "digits, - _ .)\n"),
                std::string::npos)
          << r.diagnostics;
    }
  }
}

// A list older than zones has regions and nets before any Zone line: a
// target with an empty zone routes them; a via still needs its zone.
TEST(ConfigReaderTest, TargetsWithoutAZone) {
  Reading r;
  Read(
      "regioroute,:10,1:1/1\r\n"
      "hostroute, :107,1:107/1\r\n"
      "hubroute,:107/2,1:107/2\r\n"
      "zoneroute,:,1:1/1\r\n"
      "hostroute,:108,:108/1\r\n",
      &r);
  EXPECT_EQ(r.output,
            "Region :10 \u00FCber 1:1/1\n"
            "Host :107 \u00FCber 1:107/1\n"
            "Hub :107/2 \u00FCber 1:107/2\n");
  EXPECT_EQ(r.diagnostics,
            "Invalid line # 4 in file C:\\NET\\ROUTES.NSC\n"
            "  zoneroute,:,1:1/1  (the target is not a zone number)\n"
            "Invalid line # 5 in file C:\\NET\\ROUTES.NSC\n"
            "  hostroute,:108,:108/1  (the via is not zone:net/node)\n");
  EXPECT_EQ(Target(r.tables.Of(RouteKind::kRegion), 1), ":10/0.0");
}

// A crc line chooses what a mismatch of the nodelist's CRC does, as the
// format line chooses: trimmed, lower-cased, the last valid one wins, not
// echoed, an unknown name an invalid line.
TEST(ConfigReaderTest, CrcLines) {
  const struct {
    const char* lines;
    CrcCheck crc;
    const char* diagnostics;
  } kCases[] = {
      {"", CrcCheck::kCheck, ""},
      {"crc, Note \r\n", CrcCheck::kNote, ""},
      {"crc,note\r\ncrc,OFF\r\n", CrcCheck::kOff, ""},
      {"crc,off\r\ncrc,check\r\n", CrcCheck::kCheck, ""},
      {"crc,note\r\ncrc,ignore\r\ncrc\r\n", CrcCheck::kNote,
       "Invalid line # 2 in file C:\\NET\\ROUTES.NSC\n"
       "  crc,ignore  (unknown crc setting)\n"
       "Invalid line # 3 in file C:\\NET\\ROUTES.NSC\n"
       "  crc  (unknown crc setting)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.lines);
    Reading r;
    Read(c.lines, &r);
    EXPECT_EQ(r.config.crc, c.crc);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.diagnostics, c.diagnostics);
  }
}

TEST(ConfigReaderTest, LastNodelistAndOutputLinesCount) {
  Reading r;
  Read("nodelist,,NODELIST.045\nnodelist,A\\B\nOutput,one\noutput\n", &r);
  EXPECT_EQ(r.config.nodelistPath, "A\\B\\");
  EXPECT_EQ(r.config.routeFileName, "");
  EXPECT_EQ(r.output, "Nodeliste: \\NODELIST.045\nNodeliste: A\\B\\\n");
}

// Without a CR every LF still ends a line, so a file written on this host
// reads like one written on DOS.
TEST(ConfigReaderTest, LfOnlyLines) {
  Reading r;
  Read("nodelist,NL,NODELIST.*\nhubroute,1:2/3,1:2/4\n", &r);
  EXPECT_EQ(r.config.nodelistPath, "NL\\NODELIST.*");
  EXPECT_EQ(r.tables.Of(RouteKind::kHub).count, 1);
}

TEST(ConfigReaderTest, ThousandRoutesPerKindAndNoMore) {
  std::string content;
  for (const char* kind :
       {"zoneroute", "regioroute", "hostroute", "hubroute"}) {
    for (int i = 1; i <= 1000; ++i) {
      content += std::string(kind) + ",2:" + std::to_string(i) + "/1,2:2/2\r\n";
    }
  }
  {
    Reading r;
    Read(content, &r);
    EXPECT_EQ(r.tables.Of(RouteKind::kZone).count, 1000);
    EXPECT_EQ(r.tables.Of(RouteKind::kHub).count, 1000);
    EXPECT_EQ(Target(r.tables.Of(RouteKind::kHub), 1000), "2:1000/1.0");
  }
  Reading r;
  ExpectErrorStop(kIndexOutOfRange,
                  [&] { Read(content + "hostroute,9:9,9:9/9\r\n", &r); });
  // The route's console line is out before the run stops.
  EXPECT_TRUE(r.output.ends_with("Host 9:9 \u00FCber 9:9/9\n")) << r.output;
}

TEST(ConfigReaderTest, TooManyFieldsOverflowWhereFieldsAreTaken) {
  std::string commas(255, ',');
  for (const char* keyword :
       {"nodelist", "output", "defaultzone", "hubroute"}) {
    SCOPED_TRACE(keyword);
    Reading r;
    ExpectErrorStop(kOverflow,
                    [&] { Read(std::string(keyword) + commas, &r); });
  }
  for (const char* keyword : {"mcm", "unknown", ""}) {
    SCOPED_TRACE(keyword);
    Reading r;
    Read(std::string(keyword) + commas, &r);
  }
}

TEST(ConfigReaderTest, LineOverTheTextLimit) {
  Reading r;
  ExpectErrorStop(kTextTooLong, [&] {
    Read("mcm," + std::string(kMaxTextLength, 'x') + "\r\n", &r);
  });
}

// A stop that a line's content causes names the configuration and the
// line: the reader's own for a line too long, or a field limit while the
// line is taken.
TEST(ConfigReaderTest, LimitStopsNameTheLine) {
  const std::string tooLong(kMaxTextLength + 1, 'x');
  const std::string commas(255, ',');
  const struct {
    const char* name;
    std::string content;
    int number;
    const char* line;
  } kCases[] = {
      {"first line too long", tooLong + "\r\n", kTextTooLong, "1"},
      {"long line after others", "mcm\r\n;\r\n" + tooLong + "\r\nmcm\r\n",
       kTextTooLong, "3"},
      {"last line too long, no line end", "mcm\r\n" + tooLong, kTextTooLong,
       "2"},
      {"too many fields", "mcm\r\n\r\noutput" + commas + "\r\nmcm\r\n",
       kOverflow, "3"},
      {"too many fields after CR LF pairs split by a lone CR",
       "mcm\r\rhubroute" + commas, kOverflow, "3"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Reading r;
    const std::string stop =
        ErrorStopLine(c.number, [&] { Read(c.content, &r); });
    EXPECT_TRUE(
        stop.ends_with(std::string(": C:\\NET\\ROUTES.NSC line ") + c.line))
        << stop;
  }
}

// "nodediff" takes its folder and name as "nodelist" does; the last line
// counts, and a line without a name is invalid.
TEST(ConfigReaderTest, NodediffLines) {
  struct Case {
    std::string lines;
    std::string path;
    int invalid;
  };
  const Case kCases[] = {
      {"nodediff,C:\\NL\\\\,NODEDIFF.*\r\n", "C:\\NL\\NODEDIFF.*", 0},
      {"NODEDIFF,NL,NODEDIFF.Z03\r\n", "NL\\NODEDIFF.Z03", 0},
      {"nodediff,A,X.1\r\nnodediff,B,Y.2\r\n", "B\\Y.2", 0},
      {"nodediff,NL,\r\n", "", 1},
      {"nodediff,NL\r\n", "", 1},
      {"; nodediff,NL,NODEDIFF.*\r\n", "", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.lines);
    Reading r;
    Read(c.lines, &r);
    EXPECT_EQ(r.config.nodediffPath, c.path);
    EXPECT_EQ(r.config.invalidLines, c.invalid);
    if (!c.path.empty()) {
      EXPECT_NE(r.output.find("Nodediff: " + c.path + "\n"), std::string::npos)
          << r.output;
    }
  }
}

}  // namespace
}  // namespace netsift
