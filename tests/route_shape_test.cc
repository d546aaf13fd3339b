// Routes that follow the network's shape, on whole runs in memory: nested
// routes over each kind of header, net and zone patterns in the formats
// that read them, and two properties over random lists: net patterns route
// every address of the list as node patterns do, and nested routes route
// every line through its nearest enclosing routed header.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake_platform.h"
#include "route_blocks.h"
#include "testing.h"

namespace netsift {
namespace {

constexpr const char* kHead =
    "nodelist,C:\\NL\\,NODELIST.*\r\noutput,C:\\MCM\\ROUTE.CFG\r\n";

std::string ListOf(const std::vector<std::string>& lines) {
  std::string list;
  for (const std::string& line : lines) list += line + "\r\n";
  return list;
}

// The route file of `config` (after kHead) on `list`, with the run.
std::string RouteFileOf(const std::string& config, const std::string& list,
                        RunResult* result = nullptr) {
  FakeFileSystem fs;
  fs.AddFile("C:/NL/NODELIST.045", list);
  fs.AddDirectory("C:/MCM");
  fs.AddFile("FIDO.NSC", kHead + config);
  const RunResult r = RunOnFake("FIDO.NSC", &fs);
  if (result != nullptr) *result = r;
  return fs.ContentOf("C:/MCM/ROUTE.CFG");
}

// The route file without its comment line, every line end as "|".
std::string GeneratedLines(std::string file) {
  file.erase(0, file.find('\n') + 1);
  std::string shown;
  for (char c : file) {
    if (c == '\r') continue;
    shown += c == '\n' ? '|' : c;
  }
  return shown;
}

// Zone 2 with its own net, a region with its own nodes, a net with a hub,
// another net, and zone 3.
const std::vector<std::string> kShapeList = {
    "Zone,2,Europe",  ",1,Zone_Gate", "Region,24,Germany", ",5,Region_Node",
    "Host,240,Net",   ",1,Node",      "Hub,100,Hub",       ",101,Node",
    "Host,241,Other", ",1,Node",      "Zone,3,Africa",     ",1,Node",
};

TEST(RouteShapeTest, NestedRoutesInRouteToLines) {
  struct Case {
    const char* name;
    std::string config;
    std::vector<std::string> list;
    const char* routeFile;  // after " " CR LF, each further one as "|"
    const char* diagnostics;
  };
  std::vector<std::string> unsafeList = kShapeList;
  unsafeList[4] = "Host,24x,Net";  // line 5
  unsafeList[6] = "Hub,1a,Hub";    // line 7
  const Case kCases[] = {
      {"a zone route without nested stops at the first region",
       "zoneroute,2,2:9/1\r\n", kShapeList,
       "route-to 2:9/1.0  2:0/0.* 2:2/0.* 2:2/1.*", ""},
      {"a nested zone route covers the zone", "nested\r\nzoneroute,2,2:9/1\r\n",
       kShapeList,
       "route-to 2:9/1.0  2:0/0.* 2:2/0.* 2:2/1.* 2:24/0.* 2:24/5.* 2:240/0.* "
       "2:240/1.* 2:240/100.* 2:240/101.* 2:241/0.* 2:241/1.*",
       ""},
      {"a nested region route covers its own nodes and its nets",
       "nested\r\nregioroute,2:24,2:24/1\r\n", kShapeList,
       "route-to 2:24/1.0  2:24/0.* 2:24/5.* 2:240/0.* 2:240/1.* 2:240/100.* "
       "2:240/101.* 2:241/0.* 2:241/1.*",
       ""},
      {"a nested host route covers its hubs",
       "nested\r\nhostroute,2:240,2:240/1\r\n", kShapeList,
       "route-to 2:240/1.0  2:240/0.* 2:240/1.* 2:240/100.* 2:240/101.*", ""},
      {"a specific route inside wins, and the zone's via comes back after it",
       "nested\r\nzoneroute,2,2:9/1\r\nhostroute,2:240,2:240/1\r\n", kShapeList,
       "route-to 2:9/1.0  2:0/0.* 2:2/0.* 2:2/1.* 2:24/0.* 2:24/5.* "
       "|route-to 2:240/1.0  2:240/0.* 2:240/1.* 2:240/100.* 2:240/101.* "
       "|route-to 2:9/1.0  2:241/0.* 2:241/1.*",
       ""},
      {"a hub route inside a routed net",
       "nested\r\nhostroute,2:240,2:240/1\r\nhubroute,2:240/100,2:240/100\r\n",
       kShapeList,
       "route-to 2:240/1.0  2:240/0.* 2:240/1.* "
       "|route-to 2:240/100.0  2:240/100.* 2:240/101.*",
       ""},
      {"a route of its own opens a block even with the same via; the next "
       "header that continues it does not",
       "nested\r\nzoneroute,2,2:9/1\r\nhostroute,2:240,2:9/1\r\n", kShapeList,
       "route-to 2:9/1.0  2:0/0.* 2:2/0.* 2:2/1.* 2:24/0.* 2:24/5.* "
       "|route-to 2:9/1.0  2:240/0.* 2:240/1.* 2:240/100.* 2:240/101.* "
       "2:241/0.* 2:241/1.*",
       ""},
      {"a Region line of the zone's own net number under nested",
       "nested\r\nzoneroute,2,2:9/1\r\n",
       {"Zone,2,Europe", ",1,Gate", "Region,2,Same", ",7,Node",
        "Zone,3,Africa"},
       "route-to 2:9/1.0  2:0/0.* 2:2/0.* 2:2/1.* 2:2/0.* 2:2/7.*",
       ""},
      {"continued headers with unsafe numbers end their share",
       "nested\r\nzoneroute,2,2:9/1\r\n", unsafeList,
       "route-to 2:9/1.0  2:0/0.* 2:2/0.* 2:2/1.* 2:24/0.* 2:24/5.* "
       "|route-to 2:9/1.0  2:241/0.* 2:241/1.*",
       "Skipped unsafe node number in nodelist line 5\n"
       "Skipped unsafe node number in nodelist line 7\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RunResult r;
    std::string file = RouteFileOf(c.config, ListOf(c.list), &r);
    EXPECT_EQ(r.status, 0) << r.diagnostics;
    ASSERT_TRUE(file.starts_with(" \r\n")) << file;
    file.erase(0, 3);
    std::string shown;
    for (std::size_t p = 0; p < file.size(); ++p) {
      if (file.compare(p, 2, "\r\n") == 0) {
        shown += '|';
        ++p;
      } else {
        shown += file[p];
      }
    }
    EXPECT_EQ(shown, c.routeFile);
    // The skipped numbers, before the note that sums the run up.
    const std::size_t note = r.diagnostics.find("Note: wrote ");
    ASSERT_NE(note, std::string::npos) << r.diagnostics;
    EXPECT_EQ(r.diagnostics.substr(0, note), c.diagnostics);
  }
}

// The console shows one " - DONE!" where a block ends, also where a
// continued via changes, and a block that a continued via opens is shown
// under the route that the via comes from, as every other block is.
TEST(RouteShapeTest, NestedBlocksOnTheConsole) {
  RunResult r;
  RouteFileOf("nested\r\nzoneroute,2,2:9/1\r\nhostroute,2:240,2:240/1\r\n",
              ListOf(kShapeList), &r);
  const std::string progress = r.output.substr(r.output.find("netsifting"));
  EXPECT_EQ(progress,
            "netsifting zone-routing for zone 2\n"
            "\u25A0\u25A0\u25A0\u25A0 - DONE!\n"
            "netsifting host-routing for host: 2:240\n"
            "\u25A0\u25A0\u25A0\u25A0 - DONE!\n"
            "netsifting zone-routing for zone 2\n"
            "\u25A0\u25A0 - DONE!\n")
      << r.output;
}

TEST(RouteShapeTest, NetAndZonePatterns) {
  struct Case {
    const char* name;
    std::string config;
    std::vector<std::string> list;
    const char* lines;  // the generated lines, each ended by "|"
  };
  const std::vector<std::string> zoneTwice = {
      "Zone,2,Europe", "Host,240,Net", ",1,Node",      "Zone,3,Africa",
      ",1,Node",       "Zone,2,Again", "Host,241,Net", ",1,Node"};
  const std::vector<std::string> zoneTwiceWithOwnNet = {
      "Zone,2,Europe", ",1,Gate",      "Host,240,Net", ",1,Node",
      "Zone,2,Again",  "Host,241,Net", ",1,Node"};
  const Case kCases[] = {
      {"a wholly covered net, a partly covered one",
       "format,hpt\r\nhostroute,2:240,2:240/1\r\nhubroute,2:240/100,2:240/"
       "100\r\nhostroute,2:241,2:241/1\r\n",
       kShapeList,
       "route normal 2:240/1 2:240/0.* 2:240/1.*|"
       "route normal 2:240/100 2:240/100.* 2:240/101.*|"
       "route normal 2:241/1 2:241/*|"},
      {"the same with a pattern for each node",
       "format,hpt\r\npatterns,nodes\r\nhostroute,2:240,2:240/1\r\n"
       "hubroute,2:240/100,2:240/100\r\nhostroute,2:241,2:241/1\r\n",
       kShapeList,
       "route normal 2:240/1 2:240/0.* 2:240/1.*|"
       "route normal 2:240/100 2:240/100.* 2:240/101.*|"
       "route normal 2:241/1 2:241/0.* 2:241/1.*|"},
      {"a net with a skipped node",
       "format,hpt\r\nhostroute,2:241,2:241/1\r\n",
       {"Zone,2,Europe", "Host,241,Net", ",1,Node", ",1x,Bad", ",2,Node"},
       "route normal 2:241/1 2:241/0.* 2:241/1.* 2:241/2.*|"},
      {"a wholly covered zone", "format,hpt\r\nnested\r\nzoneroute,2,2:9/1\r\n",
       kShapeList, "route normal 2:9/1 2:*|"},
      {"a routed zone line's zone pattern before its own net's",
       "format,hpt\r\nzoneroute,2,2:9/1\r\n", kShapeList,
       "route normal 2:9/1 2:0/0.* 2:2/*|"},
      {"Squish spells the patterns with All",
       "format,squish\r\nnested\r\nzoneroute,2,2:9/1\r\nhostroute,2:241,2:241/"
       "1\r\n",
       kShapeList,
       "Route Normal 2:9/1 2:0/0.All 2:2/All 2:24/All 2:240/All|"
       "Route Normal 2:241/1 2:241/All|"},
      {"SBBSecho with ALL",
       "format,sbbsecho\r\nnested\r\nzoneroute,2,2:9/1\r\n", kShapeList,
       "|[node:2:ALL]|Route = 2:9/1|"},
      {"SBBSecho net sections",
       "format,sbbsecho\r\nhostroute,2:241,2:241/1\r\n", kShapeList,
       "|[node:2:241/ALL]|Route = 2:241/1|"},
      {"leading zeros are left out",
       "format,hpt\r\npatterns,nodes\r\nhostroute,02:0241,2:0240/001.00\r\n",
       {"Zone,02,Europe", "Host,0241,Net", ",007,Node", ",0,Node"},
       "route normal 2:240/1 2:241/0.* 2:241/7.*|"},
      {"leading zeros in a net pattern",
       "format,hpt\r\nhostroute,02:0241,2:0240/001.05\r\n",
       {"Zone,02,Europe", "Host,0241,Net", ",007,Node"},
       "route normal 2:240/1.5 2:241/*|"},
      {"a repeated node, an empty line and a repeated net are written once",
       "format,hpt\r\npatterns,nodes\r\nhostroute,2:241,2:241/1\r\n",
       {"Zone,2,Europe", "Host,241,Net", ",5,Node", ",5,Node", "", ",5,Node",
        ",6,Node", "Host,241,Again", ",5,Node", ",7,Node"},
       "route normal 2:241/1 2:241/0.* 2:241/5.* 2:241/6.*|"
       "route normal 2:241/1 2:241/7.*|"},
      {"a net met twice in a zone through one via is one net pattern",
       "format,hpt\r\nzoneroute,2,2:9/1\r\nregioroute,2:2,2:9/1\r\n",
       {"Zone,2,Europe", ",1,Gate", "Region,2,Same", ",7,Node", "Host,3,Other"},
       "route normal 2:9/1 2:0/0.* 2:2/*|"},
      {"a net met twice in a zone through two vias keeps its nodes",
       "format,hpt\r\nzoneroute,2,2:9/1\r\nregioroute,2:2,2:2/1\r\n",
       {"Zone,2,Europe", ",1,Gate", "Region,2,Same", ",7,Node"},
       "route normal 2:9/1 2:0/0.* 2:2/0.* 2:2/1.*|"
       "route normal 2:2/1 2:2/7.*|"},
      {"a zone listed twice writes its zone pattern once",
       "format,hpt\r\nnested\r\nzoneroute,2,2:9/1\r\n", zoneTwice,
       "route normal 2:9/1 2:*|"},
      {"a zone pattern covers the zone's later listing, also a net of "
       "another via there",
       "format,hpt\r\nnested\r\nzoneroute,2,2:9/1\r\nhostroute,2:241,2:241/"
       "1\r\n",
       zoneTwice, "route normal 2:9/1 2:*|"},
      {"a zone listed again gets node patterns only, none inside a net "
       "pattern written before",
       "format,hpt\r\nnested\r\nzoneroute,2,2:9/1\r\nhostroute,2:240,2:240/"
       "1\r\n",
       zoneTwiceWithOwnNet,
       "route normal 2:9/1 2:0/0.* 2:2/*|"
       "route normal 2:240/1 2:240/*|"
       "route normal 2:9/1 2:241/0.* 2:241/1.*|"},
      {"a zone listed twice with a pattern for each node",
       "format,hpt\r\npatterns,nodes\r\nnested\r\nzoneroute,2,2:9/1\r\n",
       zoneTwice,
       "route normal 2:9/1 2:0/0.* 2:2/0.* 2:240/0.* 2:240/1.*|"
       "route normal 2:9/1 2:241/0.* 2:241/1.*|"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RunResult r;
    const std::string file = RouteFileOf(c.config, ListOf(c.list), &r);
    EXPECT_EQ(r.status, 0) << r.diagnostics;
    EXPECT_EQ(GeneratedLines(file), c.lines);
  }
}

// A hostile list that repeats one node a hundred thousand times writes it
// once, and the check summary counts the lines and patterns written.
TEST(RouteShapeTest, RepeatedNodesDoNotBlowUpTheFile) {
  std::string list = "Zone,2,Europe\r\nHost,241,Net\r\nHub,100,Hub\r\n";
  for (int i = 0; i < 100000; ++i) list += ",5,Node\r\n\r\n";
  RunResult r;
  const std::string config =
      "format,hpt\r\npatterns,nodes\r\nhostroute,2:241,2:241/1\r\n"
      "hubroute,2:241/100,2:241/1\r\n";
  const std::string file = RouteFileOf(config, list, &r);
  EXPECT_EQ(GeneratedLines(file),
            "route normal 2:241/1 2:241/0.*|"
            "route normal 2:241/1 2:241/100.* 2:241/5.*|");
  FakeFileSystem fs;
  fs.AddFile("C:/NL/NODELIST.045", list);
  fs.AddDirectory("C:/MCM");
  fs.AddFile("FIDO.NSC", kHead + config);
  const RunResult check = RunOnFake("--check FIDO.NSC", &fs);
  EXPECT_NE(
      check.diagnostics.find("a run would write 2 route lines with 3 patterns"),
      std::string::npos)
      << check.diagnostics;
}

// A net's written nodes are remembered while it is among the last 64 nets
// that wrote patterns: met again after 63 others it repeats no node, after
// 64 it may (each repeat for a line of its own). As one net pattern it is
// written once either way.
TEST(RouteShapeTest, ANetMetAgainAfterOtherNetsWithPatterns) {
  const auto countOf = [](const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t p = text.find(part); p != std::string::npos;
         p = text.find(part, p + 1)) {
      ++count;
    }
    return count;
  };
  const std::string routes =
      "format,hpt\r\nnested\r\nzoneroute,2,2:9/1\r\n"
      "hostroute,2:241,2:241/1\r\n";
  for (int others : {63, 64}) {
    SCOPED_TRACE(others);
    std::string list = "Zone,2,Europe\r\nHost,241,Net\r\n,5,Node\r\n";
    for (int net = 1000; net < 1000 + others; ++net) {
      list += "Host," + std::to_string(net) + ",Other\r\n";
    }
    list += "Host,241,Again\r\n,5,Node\r\n,6,Node\r\n";
    const std::string nodes = RouteFileOf(routes + "patterns,nodes\r\n", list);
    EXPECT_EQ(countOf(nodes, " 2:241/5.*"), others < 64 ? 1u : 2u) << nodes;
    EXPECT_EQ(countOf(nodes, " 2:241/6.*"), 1u);
    EXPECT_EQ(countOf(nodes, " 2:1000/0.*"), 1u);
    const std::string nets = RouteFileOf(routes, list);
    EXPECT_EQ(countOf(nets, "route normal 2:241/1 2:241/*\n"), 1u) << nets;
    EXPECT_EQ(countOf(nets, "2:241/"), 2u) << nets;  // its via and pattern
  }
}

// A hostile list that keeps coming back to nets that have been forgotten
// (more nets between than are remembered) writes at most one pattern for
// each line that is not empty: the file grows with the list, not faster.
TEST(RouteShapeTest, NetsMetAgainWriteAtMostOnePatternPerLine) {
  std::string list = "Zone,2,Europe\r\n";
  std::size_t lines = 2;  // a routed Zone line gives two patterns
  for (int round = 0; round < 50; ++round) {
    for (int net = 1000; net < 1100; ++net) {
      list += "Host," + std::to_string(net) + ",Net\r\n,5,Node\r\n\r\n\r\n";
      lines += 2;
    }
  }
  for (const char* shape : {"patterns,nodes\r\n", "patterns,nets\r\n"}) {
    SCOPED_TRACE(shape);
    RunResult r;
    const std::string file = RouteFileOf(
        std::string("format,hpt\r\nnested\r\nhostroute,2:1050,2:9/2\r\n") +
            shape + "zoneroute,2,2:9/1\r\n",
        list, &r);
    ASSERT_EQ(r.status, 0) << r.diagnostics;
    const auto patterns =
        static_cast<std::size_t>(std::count(file.begin(), file.end(), '*'));
    EXPECT_GT(patterns, 0u);
    EXPECT_LE(patterns, lines);
    EXPECT_LE(file.size(), 4 * list.size());
  }
}

// A zone too big to wait for as a whole is written part way: it gets no
// zone pattern, but each of its nets still becomes one pattern, also the
// net that was open when the held patterns were written.
TEST(RouteShapeTest, AZoneTooBigToHoldKeepsItsNetPatterns) {
  std::string list = "Zone,2,Europe\r\n";
  const int kNets = 400;
  for (int net = 1001; net < 1001 + kNets; ++net) {
    list += "Host," + std::to_string(net) + ",Net\r\n";
    for (int node = 1; node <= 100; ++node) {
      list += "," + std::to_string(node) + ",Node\r\n";
    }
  }
  const std::string file =
      RouteFileOf("format,hpt\r\nnested\r\nzoneroute,2,2:9/1\r\n", list);
  const std::string lines = GeneratedLines(file);
  EXPECT_EQ(lines.find("2:*"), std::string::npos);
  EXPECT_TRUE(lines.starts_with("route normal 2:9/1 2:0/0.* 2:2/* 2:1001/*"))
      << lines.substr(0, 200);
  std::size_t netMasks = 0, nodeMasks = 0;
  for (std::size_t p = lines.find('*'); p != std::string::npos;
       p = lines.find('*', p + 1)) {
    (lines[p - 1] == '/' ? netMasks : nodeMasks) += 1;
  }
  EXPECT_EQ(netMasks, 1u + kNets);  // the zone's own net and every host's
  EXPECT_EQ(nodeMasks, 1u);         // 2:0/0.*
}

// ---- properties over random lists ---------------------------------------

struct RandomRun {
  std::string config;  // routes only
  std::string list;
  // Every address of the list as "Z:N/n" in plain numbers, zone
  // coordinators ("Z:0/0") included.
  std::set<std::string> addresses;
  // The (via, pattern) pairs that nested routes give, as route-to writes
  // them: via with its point, pattern as the list gives its numbers.
  std::set<testing::RoutePair> nested;
  // The addresses of each zone's first listing.
  std::set<std::string> firstListed;
};

std::string Plain(const std::string& digits) {
  std::size_t i = 0;
  while (i + 1 < digits.size() && digits[i] == '0') ++i;
  return digits.substr(i);
}

// `zonesAgain`: four zones of 1 to 3, so that a zone may be listed again
// further down; otherwise each zone once, in order.
RandomRun MakeRandomRun(std::mt19937* random, bool zonesAgain = false) {
  const auto pick = [&](int n) {
    return static_cast<int>((*random)() % static_cast<unsigned>(n));
  };
  RandomRun run;
  // Routes: the last of a target wins, as in the run.
  std::map<std::string, std::string> zoneVias, regionVias, hostVias, hubVias;
  const auto via = [&] { return "1:1/" + std::to_string(1 + pick(3)); };
  for (int i = 0; i < 8; ++i) {
    const std::string z = std::to_string(1 + pick(3));
    const std::string n = std::to_string(1 + pick(4));
    const std::string v = via();
    switch (pick(4)) {
      case 0:
        run.config += "zoneroute," + z + "," + v + "\r\n";
        zoneVias[z] = v;
        break;
      case 1:
        run.config += "regioroute," + z + ":" + n + "," + v + "\r\n";
        regionVias[z + ":" + n] = v;
        break;
      case 2:
        run.config += "hostroute," + z + ":" + n + "," + v + "\r\n";
        hostVias[z + ":" + n] = v;
        break;
      default: {
        const std::string h = std::to_string(100 * (1 + pick(2)));
        run.config += "hubroute," + z + ":" + n + "/" + h + "," + v + "\r\n";
        hubVias[z + ":" + n + "/" + h] = v;
      }
    }
  }
  const auto own = [](const std::map<std::string, std::string>& vias,
                      const std::string& key) -> std::optional<std::string> {
    const auto found = vias.find(key);
    if (found == vias.end()) return std::nullopt;
    return found->second;
  };
  // Nets may repeat inside a zone.
  std::set<int> zonesListed;
  for (int listing = 1; listing <= (zonesAgain ? 4 : 3); ++listing) {
    int zoneNumber = listing;
    if (zonesAgain) {
      zoneNumber = 1 + pick(3);
    } else if (pick(4) == 0) {
      continue;
    }
    const bool first = zonesListed.insert(zoneNumber).second;
    const auto address = [&](const std::string& a) {
      run.addresses.insert(a);
      if (first) run.firstListed.insert(a);
    };
    const std::string z = std::to_string(zoneNumber);
    std::optional<std::string> zoneVia = own(zoneVias, z), regionVia, netVia,
                               lineVia = zoneVia;
    bool inRegion = false;
    std::string net = z, node = "0";
    const auto add = [&](const std::string& pattern) {
      if (lineVia) run.nested.emplace(*lineVia + ".0", pattern + ".*");
    };
    run.list += "Zone," + z + ",Zone\r\n";
    address(z + ":0/0");
    address(z + ":" + z + "/0");
    if (zoneVia) add(z + ":0/0");
    add(z + ":" + z + "/0");
    netVia = zoneVia;
    for (int line = 0, lines = pick(25); line < lines; ++line) {
      const int kind = pick(14);
      if (kind == 0 || kind == 1) {
        net = std::to_string(1 + pick(4));
        node = "0";
        const std::string key = z + ":" + net;
        if (kind == 0) {
          run.list += "Region," + net + ",Region\r\n";
          regionVia = own(regionVias, key);
          if (!regionVia) regionVia = zoneVia;
          netVia = regionVia;
          inRegion = true;
        } else {
          run.list += "Host," + net + ",Net\r\n";
          netVia = own(hostVias, key);
          if (!netVia) netVia = inRegion ? regionVia : zoneVia;
        }
        lineVia = netVia;
      } else if (kind == 2) {
        node = std::to_string(100 * (1 + pick(2)));
        run.list += "Hub," + node + ",Hub\r\n";
        lineVia = own(hubVias, z + ":" + net + "/" + node);
        if (!lineVia) lineVia = netVia;
      } else if (kind == 3) {
        run.list += "\r\n";  // repeats the line before
      } else if (kind == 4) {
        run.list += ",1x,Unsafe\r\n";
        continue;
      } else {
        node = std::to_string(1 + pick(30));
        if (pick(6) == 0) node = "0" + node;
        run.list += "," + node + ",Node\r\n";
      }
      address(z + ":" + net + "/" + Plain(node));
      add(z + ":" + net + "/" + node);
    }
  }
  return run;
}

// The addresses of `addresses` that an hpt mask matches.
std::vector<std::string> Expand(const std::string& mask,
                                const std::set<std::string>& addresses) {
  std::vector<std::string> matched;
  if (mask.ends_with(".*")) {
    const std::string address = mask.substr(0, mask.size() - 2);
    if (addresses.count(address) != 0) matched.push_back(address);
    return matched;
  }
  // The addresses that start with "Z:" or "Z:N/" stand together.
  const std::string start = mask.substr(0, mask.size() - 1);
  for (auto at = addresses.lower_bound(start);
       at != addresses.end() && at->starts_with(start); ++at) {
    matched.push_back(*at);
  }
  return matched;
}

// What each via receives: (via, address) pairs, from the masks of an hpt
// file expanded against the list.
std::set<testing::RoutePair> Received(const std::string& file,
                                      const std::set<std::string>& addresses,
                                      std::string* error) {
  const std::vector<testing::RoutePair> pairs = testing::WrappedPairs(
      file,
      "# Route lines written by netsift from C:\\NL\\NODELIST.045; do not "
      "edit.",
      "route", "normal", "\n", error);
  std::set<testing::RoutePair> received;
  std::map<std::string, std::string> viaOf;
  for (const testing::RoutePair& p : pairs) {
    for (const std::string& address : Expand(p.second, addresses)) {
      received.emplace(p.first, address);
      // Patterns of different vias never overlap.
      const auto [at, isNew] = viaOf.emplace(address, p.first);
      EXPECT_EQ(at->second, p.first) << address << " in " << p.second;
    }
  }
  return received;
}

// The hpt files of a random run (after `nesting`) with node patterns and
// with net patterns, and the addresses each via receives from each.
struct Shapes {
  std::string nodes, nets;
  std::set<testing::RoutePair> byNodes, byNets;
};

void RunBothShapes(const char* nesting, const RandomRun& run, Shapes* out) {
  const std::string config =
      std::string(nesting) + "format,hpt\r\n" + run.config;
  RunResult nodesRun, netsRun;
  out->nodes = RouteFileOf(config + "patterns,nodes\r\n", run.list, &nodesRun);
  out->nets = RouteFileOf(config, run.list, &netsRun);
  ASSERT_EQ(nodesRun.status, 0) << nodesRun.diagnostics;
  ASSERT_EQ(netsRun.status, 0) << netsRun.diagnostics;
  std::string error;
  out->byNodes = Received(out->nodes, run.addresses, &error);
  ASSERT_EQ(error, "");
  out->byNets = Received(out->nets, run.addresses, &error);
  ASSERT_EQ(error, "");
}

TEST(RouteShapeTest, NetPatternsRouteTheListAsNodePatternsDo) {
  std::mt19937 random(29);
  int netMasks = 0, zoneMasks = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const RandomRun run = MakeRandomRun(&random);
    for (const char* nesting : {"", "nested\r\n"}) {
      Shapes shapes;
      RunBothShapes(nesting, run, &shapes);
      if (::testing::Test::HasFatalFailure()) return;
      const std::string& nodes = shapes.nodes;
      const std::string& nets = shapes.nets;
      const std::set<testing::RoutePair>& byNodes = shapes.byNodes;
      const std::set<testing::RoutePair>& byNets = shapes.byNets;
      EXPECT_EQ(byNets, byNodes) << run.config << run.list << nets;
      EXPECT_LE(nets.size(), nodes.size());
      netMasks += nets.find("/* ") != std::string::npos ||
                  nets.find("/*\n") != std::string::npos;
      zoneMasks += nets.find(":*") != std::string::npos;
    }
  }
  // The lists are such that both kinds of mask are common.
  EXPECT_GT(netMasks, 30);
  EXPECT_GT(zoneMasks, 30);
}

// A zone with more patterns than are held is written part way; what each
// via receives stays the same as with node patterns: nets of other vias,
// hubs of their own, a skipped node, hubs around the net that is open when
// the held patterns are written, and a net met again later in the zone.
TEST(RouteShapeTest, AZoneTooBigToHoldRoutesAsNodePatternsDo) {
  std::string list, config = "zoneroute,2,1:1/1\r\n";
  std::set<std::string> addresses = {"2:0/0", "2:2/0", "3:0/0", "3:3/0"};
  const auto host = [&](int net, int nodes) {
    const std::string n = std::to_string(net);
    list += "Host," + n + ",Net\r\n";
    addresses.insert("2:" + n + "/0");
    for (int node = 1; node <= nodes; ++node) {
      if (node == 50) {
        list += "Hub,50,Hub\r\n";
      } else if (net == 1100 && node == 7) {
        list += ",7x,Unsafe\r\n";
        continue;
      } else {
        list += "," + std::to_string(node) + ",Node\r\n";
      }
      addresses.insert("2:" + n + "/" + std::to_string(node));
    }
  };
  list += "Zone,2,Zone\r\n,1,Gate\r\n";
  addresses.insert("2:2/1");
  for (int net = 1001; net <= 1400; ++net) {
    const std::string n = std::to_string(net);
    if (net % 37 == 0) config += "hostroute,2:" + n + ",1:1/2\r\n";
    // Around the 32768th held pattern, which falls in net 1325 before its
    // hub: the net held on is then not one net after all.
    if (net % 53 == 0 || (net >= 1315 && net <= 1335 && net % 2 == 1)) {
      config += "hubroute,2:" + n + "/50,1:1/3\r\n";
    }
    host(net, 100);
  }
  host(1001, 120);  // met again: its first 100 nodes and 20 new ones
  list += "Zone,3,Zone\r\n";
  config += "zoneroute,3,1:1/1\r\n";
  const std::string base = "nested\r\nformat,hpt\r\n" + config;
  RunResult nodesRun, netsRun;
  const std::string nodes =
      RouteFileOf(base + "patterns,nodes\r\n", list, &nodesRun);
  const std::string nets = RouteFileOf(base, list, &netsRun);
  ASSERT_EQ(nodesRun.status, 0) << nodesRun.diagnostics;
  ASSERT_EQ(netsRun.status, 0) << netsRun.diagnostics;
  std::string error;
  const std::set<testing::RoutePair> byNodes =
      Received(nodes, addresses, &error);
  ASSERT_EQ(error, "");
  const std::set<testing::RoutePair> byNets = Received(nets, addresses, &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(byNets.size(), addresses.size());
  EXPECT_TRUE(byNets == byNodes);
  // Zone 3 is one pattern; zone 2 keeps net patterns, fewer than its nets.
  EXPECT_NE(nets.find(" 3:*"), std::string::npos);
  EXPECT_EQ(nets.find(" 2:*"), std::string::npos);
  EXPECT_NE(nets.find(" 2:1001/*"), std::string::npos);
  EXPECT_LT(nets.size() * 10, nodes.size());
}

// A zone listed again further down: no pattern is written twice, no
// pattern lies inside one of another via, every address of a zone's first
// listing goes where the node patterns send it, and every address that
// they route is routed (a later listing's new address may go the way of a
// net or zone pattern written before it).
TEST(RouteShapeTest, ZonesListedAgainKeepWhatTheFirstListingRouted) {
  std::mt19937 random(2929);
  int again = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const RandomRun run = MakeRandomRun(&random, true);
    for (const char* nesting : {"", "nested\r\n"}) {
      Shapes shapes;
      RunBothShapes(nesting, run, &shapes);
      if (::testing::Test::HasFatalFailure()) return;
      const std::string& nets = shapes.nets;
      const std::set<testing::RoutePair>& byNodes = shapes.byNodes;
      const std::set<testing::RoutePair>& byNets = shapes.byNets;
      std::set<std::string> masks, routed;
      std::string error;
      for (const testing::RoutePair& p : testing::WrappedPairs(
               nets,
               "# Route lines written by netsift from C:\\NL\\NODELIST.045; "
               "do not edit.",
               "route", "normal", "\n", &error)) {
        EXPECT_TRUE(masks.insert(p.second).second)
            << p.second << " in " << nets;
      }
      EXPECT_EQ(error, "");
      for (const testing::RoutePair& p : byNets) routed.insert(p.second);
      for (const testing::RoutePair& p : byNodes) {
        EXPECT_EQ(routed.count(p.second), 1u) << p.second << run.list << nets;
        if (run.firstListed.count(p.second) != 0) {
          EXPECT_EQ(byNets.count(p), 1u) << p.second << run.list << nets;
        }
      }
      for (const testing::RoutePair& p : byNets) {
        if (run.firstListed.count(p.second) != 0) {
          EXPECT_EQ(byNodes.count(p), 1u) << p.second << run.list << nets;
        }
      }
      again += run.firstListed.size() < run.addresses.size();
    }
  }
  EXPECT_GT(again, 100);  // lists whose later listings add addresses
}

TEST(RouteShapeTest, NestedRoutesTakeTheNearestEnclosingRoutedHeader) {
  std::mt19937 random(21);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const RandomRun run = MakeRandomRun(&random);
    RunResult r;
    const std::string file =
        RouteFileOf("nested\r\n" + run.config, run.list, &r);
    ASSERT_EQ(r.status, 0) << r.diagnostics;
    std::string error;
    const std::vector<testing::RoutePair> pairs =
        testing::RouteToPairs(file, &error);
    ASSERT_EQ(error, "");
    const std::set<testing::RoutePair> routed(pairs.begin(), pairs.end());
    EXPECT_EQ(routed, run.nested) << run.config << run.list;
  }
}

}  // namespace
}  // namespace netsift
