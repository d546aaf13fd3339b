// The hpt file of a routed run on a real FidoNet nodelist (the 2024 list
// beside the repository, when it is there), read by a parser of the
// fidoconfig route statement written for this test: the real mail
// processors are not ours to run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error_number.h"
#include "nodelist/zip_archive.h"
#include "platform/fake_platform.h"
#include "route_blocks.h"
#include "testing.h"
#include "text/crc16.h"

namespace netsift {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One to five decimal digits.
bool IsPart(std::string_view part) {
  if (part.empty() || part.size() > 5) return false;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// zone:net/node, with ".point" when `point` is true.
bool IsAddress(std::string_view text, bool point) {
  const std::size_t colon = text.find(':');
  const std::size_t slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos ||
      slash < colon) {
    return false;
  }
  std::string_view node = text.substr(slash + 1);
  const std::size_t dot = node.find('.');
  if (dot != std::string_view::npos) {
    if (!point || !IsPart(node.substr(dot + 1))) return false;
    node = node.substr(0, dot);
  }
  return IsPart(text.substr(0, colon)) &&
         IsPart(text.substr(colon + 1, slash - colon - 1)) && IsPart(node);
}

// A fidoconfig route statement as generated here: "route FLAVOUR ADDR
// MASK...", the flavour one of normal, hold, crash and direct, ADDR
// zone:net/node[.point], every mask zone:net/node.*, zone:net/* or zone:*.
// Returns the masks, or
// sets *error.
std::vector<std::string> MasksOf(std::string_view line, std::string* error) {
  std::vector<std::string_view> words;
  for (std::size_t p = 0; p <= line.size();) {
    const std::size_t blank = std::min(line.find(' ', p), line.size());
    words.push_back(line.substr(p, blank - p));
    p = blank + 1;
  }
  std::vector<std::string> masks;
  if (words.size() < 4 || words[0] != "route") {
    *error = "not a route statement with a mask";
    return masks;
  }
  if (words[1] != "normal" && words[1] != "hold" && words[1] != "crash" &&
      words[1] != "direct") {
    *error = "flavour " + std::string(words[1]);
    return masks;
  }
  if (!IsAddress(words[2], true)) {
    *error = "address " + std::string(words[2]);
    return masks;
  }
  for (std::size_t i = 3; i < words.size(); ++i) {
    const std::string_view mask = words[i];
    const std::size_t colon = mask.find(':');
    const bool zoneMask = mask.ends_with(":*") && colon == mask.size() - 2 &&
                          IsPart(mask.substr(0, colon));
    const bool netMask =
        mask.ends_with("/*") &&
        IsAddress(std::string(mask.substr(0, mask.size() - 1)) + "0", false);
    const bool nodeMask = mask.ends_with(".*") &&
                          IsAddress(mask.substr(0, mask.size() - 2), false);
    if (!zoneMask && !netMask && !nodeMask) {
      *error = "mask " + std::string(mask);
      return masks;
    }
    masks.emplace_back(mask);
  }
  return masks;
}

// What each via of an hpt file receives: (via, address) pairs, its masks
// expanded against `addresses` ("Z:N/n"); *addresses gains the node masks'
// addresses when `collect` is true.
std::set<std::pair<std::string, std::string>> ReceivedBy(
    const std::string& file, bool collect, std::set<std::string>* addresses) {
  std::set<std::pair<std::string, std::string>> received;
  std::istringstream in(file);
  std::string line;
  std::getline(in, line);  // the comment line
  while (std::getline(in, line)) {
    std::string error;
    const std::vector<std::string> masks = MasksOf(line, &error);
    EXPECT_EQ(error, "") << line;
    const std::size_t viaAt = line.find(' ', line.find(' ') + 1) + 1;
    const std::string via = line.substr(viaAt, line.find(' ', viaAt) - viaAt);
    for (const std::string& mask : masks) {
      if (mask.ends_with(".*")) {
        const std::string address = mask.substr(0, mask.size() - 2);
        if (collect) addresses->insert(address);
        if (addresses->count(address) != 0) received.emplace(via, address);
        continue;
      }
      const std::string start = mask.substr(0, mask.size() - 1);
      for (auto at = addresses->lower_bound(start);
           at != addresses->end() && at->starts_with(start); ++at) {
        received.emplace(via, *at);
      }
    }
  }
  return received;
}

// A configuration with a route for every Zone, Region, Host and Hub line of
// `list`, each to the header's own node, so that every block is written.
std::string RoutesForEveryHeader(const std::string& list) {
  std::string config =
      "nodelist,NL,NODELIST.299\r\noutput,ROUTES.HPT\r\n"
      "format,hpt\r\n";
  std::string zone;
  std::string net;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    const std::string keyword = line.substr(0, comma);
    const std::size_t next = line.find(',', comma + 1);
    const std::string number = line.substr(comma + 1, next - comma - 1);
    if (keyword == "Zone") {
      zone = number;
      net = number;
      config += "zoneroute," + zone + "," + zone + ":" + zone + "/0\r\n";
    } else if (keyword == "Region" || keyword == "Host") {
      net = number;
      config += (keyword == "Host" ? "hostroute," : "regioroute,") + zone +
                ":" + net + "," + zone + ":" + net + "/0\r\n";
    } else if (keyword == "Hub") {
      config += "hubroute," + zone + ":" + net + "/" + number + "," + zone +
                ":" + net + "/" + number + "\r\n";
    }
  }
  return config;
}

TEST(RealListTest, HptFileOfFidoNet2024ReadsAsRouteStatements) {
  const std::string list = ReadFile(NETSIFT_REAL_LIST);
  ASSERT_FALSE(list.empty());
  const std::string routes = RoutesForEveryHeader(list);
  const char* const kFlavours[] = {"normal", "hold", "crash", "direct"};
  for (const char* flavour : kFlavours) {
    SCOPED_TRACE(flavour);
    FakeFileSystem fs;
    fs.AddFile("NL/NODELIST.299", list);
    fs.AddFile("HPT.NSC",
               routes + "patterns,nodes\r\nflavour," + flavour + "\r\n");
    // Into a file of its own: the hpt run does not replace a file that
    // another format wrote.
    fs.AddFile("TO.NSC", routes + "format,route-to\r\noutput,ROUTES.TO\r\n");
    ASSERT_EQ(RunOnFake("TO.NSC", &fs).status, 0);
    const std::string routeTo = fs.ContentOf("ROUTES.TO");
    const RunResult r = RunOnFake("HPT.NSC", &fs);
    ASSERT_EQ(r.status, 0) << r.diagnostics;
    const std::string file = fs.ContentOf("ROUTES.HPT");

    std::string error;
    const std::vector<testing::RoutePair> pairs =
        testing::RouteToPairs(routeTo, &error);
    ASSERT_TRUE(error.empty()) << error;
    // Each mask once, the first.
    std::vector<std::string> expectedMasks;
    std::set<std::string> seen;
    for (const testing::RoutePair& p : pairs) {
      if (seen.insert(p.second).second) expectedMasks.push_back(p.second);
    }

    std::istringstream in(file);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line,
              "# Route lines written by netsift from NL\\NODELIST.299; do not "
              "edit.");
    std::vector<std::string> masks;
    std::size_t statements = 0;
    while (std::getline(in, line)) {
      SCOPED_TRACE(line);
      EXPECT_LE(line.size(), 79u);
      EXPECT_TRUE(line.find(' ' + std::string(flavour) + ' ') == 5) << line;
      const std::vector<std::string> found = MasksOf(line, &error);
      ASSERT_TRUE(error.empty()) << error;
      masks.insert(masks.end(), found.begin(), found.end());
      ++statements;
    }
    // LF alone on every host.
    EXPECT_EQ(file.find('\r'), std::string::npos);
    EXPECT_TRUE(file.ends_with("\n"));
    // Every header of the list opens a block, and every line of a block is
    // a mask; the masks are those of the route-to file in its order.
    EXPECT_GE(statements, 252u);
    EXPECT_EQ(masks, expectedMasks);

    // With net patterns (the default) every line still reads as a route
    // statement, and some nets are written as one mask.
    fs.AddFile("NETS.NSC", routes + "flavour," + flavour + "\r\n");
    ASSERT_EQ(RunOnFake("NETS.NSC", &fs).status, 0);
    std::istringstream nets(fs.ContentOf("ROUTES.HPT"));
    ASSERT_TRUE(std::getline(nets, line));
    std::size_t netMasks = 0;
    while (std::getline(nets, line)) {
      if (line.ends_with('\r')) line.pop_back();
      SCOPED_TRACE(line);
      EXPECT_LE(line.size(), 79u);
      for (const std::string& mask : MasksOf(line, &error)) {
        netMasks += mask.ends_with("/*");
      }
      ASSERT_TRUE(error.empty()) << error;
    }
    EXPECT_GT(netMasks, 0u);
    // And every address of the list goes to the via it went to one by one.
    std::set<std::string> addresses;
    const auto byNodes = ReceivedBy(file, true, &addresses);
    const auto byNets =
        ReceivedBy(fs.ContentOf("ROUTES.HPT"), false, &addresses);
    EXPECT_GT(addresses.size(), 1000u);
    EXPECT_TRUE(byNets == byNodes);
  }
}

// FidoNet's difference for the first week of 1997, applied to the last list
// of 1996 by a run, gives the list of that week, as distributed: CR LF and
// byte 26 (the copy kept beside it lost its CRs).
TEST(RealListTest, NodediffOf1997GivesTheListOfThatWeek) {
  const std::string old =
      ReadFile(NETSIFT_TESTDATA "/nodelists/fidonet/1996/NODELIST.362");
  const std::string diff =
      ReadFile(NETSIFT_TESTDATA "/weekly/fidonet-1997/NODEDIFF.003");
  std::string expected;
  for (char c :
       ReadFile(NETSIFT_TESTDATA "/nodelists/fidonet/1997/NODELIST.003")) {
    if (c == '\n') expected += '\r';
    expected += c;
  }
  ASSERT_FALSE(old.empty());
  ASSERT_FALSE(diff.empty());
  ASSERT_TRUE(expected.ends_with("\r\n\x1a"));
  FakeFileSystem fs;
  fs.AddFile("NL/NODELIST.362", old);
  fs.AddFile("NL/NODEDIFF.003", diff);
  fs.AddFile("DIFF.NSC",
             "nodelist,NL,NODELIST.*\r\nnodediff,NL,NODEDIFF.*\r\n"
             "output,ROUTES.TXT\r\nhostroute,1:105,1:105/0\r\n");
  const RunResult r = RunOnFake("DIFF.NSC", &fs);
  ASSERT_EQ(r.status, 0) << r.diagnostics;
  const std::string made = fs.ContentOf("NL/NODELIST.003");
  EXPECT_EQ(made.size(), expected.size());
  EXPECT_TRUE(made == expected);
  EXPECT_EQ(fs.ContentOf("NL/NODELIST.362"), old);
  EXPECT_NE(r.output.find("Using nodelist: NL\\NODELIST.003"),
            std::string::npos)
      << r.output;
  EXPECT_TRUE(
      fs.ContentOf("ROUTES.TXT").starts_with(" \r\nroute-to 1:105/0.0 "))
      << fs.ContentOf("ROUTES.TXT").substr(0, 200);
}

// Every FidoNet and fsxNet list beside the repository: a zone route for each
// of its zones, with nested routes, covers every line of the zone, so the
// hpt file holds one "route normal VIA Z:*" line per zone and nothing else.
TEST(RealListTest, NestedZoneRoutesWriteOneLinePerZone) {
  int lists = 0;
  for (const char* network : {"fidonet", "fsxnet"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::string(NETSIFT_TESTDATA "/nodelists/") + network)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().string());
      const std::string list = ReadFile(entry.path().string());
      std::string config =
          "nodelist,NL,NODELIST.299\r\noutput,ROUTES.HPT\r\nformat,hpt\r\n"
          "nested\r\n";
      std::set<std::string> zones;
      std::istringstream lines(list);
      for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("Zone,")) continue;
        const std::string zone = line.substr(5, line.find(',', 5) - 5);
        if (zones.insert(zone).second) {
          config += "zoneroute," + zone + "," + zone + ":" + zone + "/0\r\n";
        }
      }
      if (zones.empty()) continue;
      ++lists;
      FakeFileSystem fs;
      fs.AddFile("NL/NODELIST.299", list);
      fs.AddFile("HPT.NSC", config);
      const RunResult r = RunOnFake("HPT.NSC", &fs);
      ASSERT_EQ(r.status, 0) << r.diagnostics;
      std::istringstream in(fs.ContentOf("ROUTES.HPT"));
      std::string line;
      ASSERT_TRUE(std::getline(in, line));  // the comment line
      std::set<std::string> expected, found;
      for (const std::string& zone : zones) {
        expected.insert("route normal " + zone + ":" + zone + "/0 " + zone +
                        ":*");
      }
      std::size_t statements = 0;
      while (std::getline(in, line)) {
        if (line.ends_with('\r')) line.pop_back();
        found.insert(line);
        ++statements;
      }
      EXPECT_EQ(found, expected);
      EXPECT_EQ(statements, zones.size());
    }
  }
  EXPECT_GE(lists, 8);
}

// A list older than zones (FidoNet 1986) has Region and Host lines before
// any Zone line; targets with an empty zone route them.
TEST(RealListTest, ZonelessTargetsRouteTheListOf1986) {
  const std::string list =
      ReadFile(NETSIFT_TESTDATA "/nodelists/fidonet/1986/NODELIST.276");
  ASSERT_FALSE(list.empty());
  FakeFileSystem fs;
  fs.AddFile("NL/NODELIST.276", list);
  fs.AddFile("CFG.NSC",
             "nodelist,NL,NODELIST.276\r\noutput,ROUTE.CFG\r\n"
             "regioroute,:10,1:10/0\r\nhostroute,:107,1:107/0\r\n");
  const RunResult r = RunOnFake("CFG.NSC", &fs);
  EXPECT_EQ(r.status, 0) << r.diagnostics;
  EXPECT_EQ(r.diagnostics.find("Invalid line"), std::string::npos);
  EXPECT_EQ(r.diagnostics.find("matched no line"), std::string::npos);
  EXPECT_NE(r.output.find("Region :10 \u00FCber 1:10/0\n"), std::string::npos);
  const std::string file = fs.ContentOf("ROUTE.CFG");
  EXPECT_TRUE(
      file.starts_with(" \r\nroute-to 1:10/0.0  :10/0.* :10/26.* "
                       ":10/31.*"))
      << file.substr(0, 200);
  // Net 107's first line is a Hub, which ends its block.
  EXPECT_TRUE(file.ends_with(" \r\nroute-to 1:107/0.0  :107/0.*"));
}

// Every real list whose first line states a CRC checks out by the walk's
// rule, the lists converted to LF line ends included, except the list
// edited by hand; the two without one are passed.
enum class Crc { kMatches, kNoCrc, kDamaged };

TEST(RealListTest, EveryRealListChecksItsCrc) {
  using enum Crc;
  const struct {
    const char* path;
    Crc outcome;
  } kLists[] = {
      {"fidonet/1986/NODELIST.276", kMatches},
      {"fidonet/1989/NODELIST.216", kMatches},
      {"fidonet/1996/NODELIST.362", kMatches},
      {"fidonet/1997/NODELIST.003", kMatches},  // LF
      {"fidonet/2009/NODELIST.002", kMatches},
      {"fidonet/2014/NODELIST.122", kMatches},
      {"fidonet/2024/NODELIST.299", kMatches},
      {"fidonet/z2daily/NODELIST.006", kMatches},
      {"fsxnet/2019/FSXNET.004", kMatches},
      {"fsxnet/2021/FSXNET.036", kMatches},
      {"fsxnet/2021/FSXNET.050", kMatches},
      {"net5020/net5020.ndl", kMatches},    // LF
      {"net5020/pnt5020.ndl", kMatches},    // LF
      {"r65/1997/NODELIST.234", kMatches},  // LF
      {"r65/1997/NODELIST.304", kMatches},  // LF
      {"r65/1997/NODELIST.346", kMatches},  // LF
      {"r65/1998/NODELIST.002", kMatches},  // LF
      {"r65/1998/NODELIST.100", kMatches},  // LF
      {"retrox/compiled/retrox.070", kMatches},
      {"retrox/edited/retrox.070", kDamaged},
      {"tqwnet/2019/tqwnet.242", kMatches},
      {"tqwnet/2026/tqwnet.233", kMatches},
      {"imnet/IMLIST.060", kNoCrc},
      {"r48/R48PNT", kNoCrc},
  };
  for (const auto& l : kLists) {
    SCOPED_TRACE(l.path);
    const std::string list =
        ReadFile(std::string(NETSIFT_TESTDATA "/nodelists/") + l.path);
    ASSERT_FALSE(list.empty());
    NodelistCrc crc;
    crc.Feed(list.data(), list.size());
    crc.End();
    std::uint32_t stated = 0;
    ASSERT_EQ(StatedCrc(crc.firstLine(), &stated), l.outcome != kNoCrc);
    if (l.outcome != kNoCrc) {
      EXPECT_EQ(crc.value() == stated, l.outcome == kMatches)
          << CrcText(crc.value()) << " computed, " << CrcText(stated)
          << " stated";
    }
  }
  // The run on the edited list stops with both numbers.
  FakeFileSystem fs;
  fs.AddFile("NL/RETROX.070",
             ReadFile(NETSIFT_TESTDATA "/nodelists/retrox/edited/retrox.070"));
  fs.AddFile("CFG.NSC", "nodelist,NL,RETROX.070\r\noutput,ROUTE.CFG\r\n");
  fs.AddFile("ROUTE.CFG", "old");
  const RunResult r = RunOnFake("CFG.NSC", &fs);
  EXPECT_EQ(r.status, kIoError);
  EXPECT_NE(r.diagnostics.find("Error 72: nodelist damaged: CRC 00587 "
                               "computed, 47145 in its first line: NL\\RET"),
            std::string::npos)
      << r.diagnostics;
  EXPECT_EQ(fs.ContentOf("ROUTE.CFG"), "old");
}

// The real weekly archive of fsxNet, read in place: its member's CRC-32 and
// its list's CRC-16 check out, and the routes are those of the list
// unpacked.
TEST(RealListTest, TheFsxNetWeeklyArchive) {
  const std::string zip =
      ReadFile(NETSIFT_TESTDATA "/weekly/fsxnet-2026/FSXNET.Z33");
  ASSERT_FALSE(zip.empty());
  const std::string routes =
      "output,ROUTE.CFG\r\nzoneroute,21,21:1/100\r\nhostroute,21:1,21:1/"
      "100\r\nhostroute,21:2,21:2/100\r\nhostroute,21:3,21:3/100\r\n"
      "hostroute,21:4,21:4/100\r\n";
  FakeFileSystem fs;
  fs.AddFile("NL/FSXNET.Z33", zip);
  fs.AddFile("ZIP.NSC", "nodelist,NL,FSXNET.*\r\n" + routes);
  const RunResult r = RunOnFake("ZIP.NSC", &fs);
  ASSERT_EQ(r.status, 0) << r.diagnostics;
  EXPECT_NE(r.diagnostics.find("Note: the list is FSXNET.233 in this archive"),
            std::string::npos)
      << r.diagnostics;
  const std::string fromArchive = fs.ContentOf("ROUTE.CFG");
  EXPECT_GT(fromArchive.size(), 100u);

  // The member unpacked by the reader and run as a plain list.
  std::unique_ptr<InputFile> file;
  ASSERT_EQ(fs.OpenForReading("NL/FSXNET.Z33", &file), 0);
  const ZipMember member = ChooseZipMember(file.get(), 0, "FSXNET.Z33");
  ASSERT_EQ(fs.OpenForReading("NL/FSXNET.Z33", &file), 0);
  file = OpenZipMember(std::move(file), member, "FSXNET.Z33");
  std::string list;
  std::string buffer(65536, '\0');
  for (std::size_t count = 1; count > 0;) {
    ASSERT_EQ(file->Read(buffer.data(), buffer.size(), &count), 0);
    list.append(buffer, 0, count);
  }
  EXPECT_EQ(list.size(), 36557u);
  EXPECT_TRUE(list.starts_with(";A fsxNet Nodelist")) << list.substr(0, 40);
  fs.AddFile("NL/FSXNET.233", list);
  fs.AddFile("TXT.NSC", "nodelist,NL,FSXNET.233\r\n" + routes);
  ASSERT_EQ(RunOnFake("TXT.NSC", &fs).status, 0);
  EXPECT_EQ(fs.ContentOf("ROUTE.CFG"), fromArchive);
}

}  // namespace
}  // namespace netsift
