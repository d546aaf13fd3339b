// Whole runs on the in-memory file system: configuration, nodelist, route
// file and console together.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/error_stop.h"
#include "platform/fake_platform.h"
#include "testing.h"

namespace netsift {
namespace {

const std::string kConfig = std::string(
                                "; sample routes\r\n"
                                "nodelist,C:\\NL\\,NODELIST.*\r\n"
                                "output,C:\\MCM\\ROUTE.CFG\r\n") +
                            kSampleRoutes;

// The fake disk of one run, filled before the program starts. Paths are added with forward slashes
// while the configuration uses backslashes; the run has to find the files all the same.
struct Sample {
  FakeFileSystem fs;
  explicit Sample(const std::string& config = kConfig,
                  const std::string& nodelist = kSampleNodelist) {
    // This name matches NODELIST.* as well, but the run must pick the numbered list, as the "Using
    // nodelist" line in WorkedExample shows.
    fs.AddFile("C:/NL/NODELIST.ZIP", "not a list");
    fs.AddFile("C:/NL/NODELIST.045", nodelist);
    // Old content lets a test tell a replaced route file from one left alone: a failed run must
    // keep this text, a normal one must not.
    fs.AddFile("C:/MCM/ROUTE.CFG", "yesterday's routes");
    fs.AddFile("FIDO.NSC", config);
  }
};

TEST(EndToEndTest, WorkedExample) {
  Sample s;
  RunResult r = RunOnFake("FIDO.NSC", &s.fs);
  EXPECT_EQ(r.status, 0) << r.diagnostics;
  std::string routes = s.fs.ContentOf("C:/MCM/ROUTE.CFG");
  EXPECT_EQ(routes.size(), 148u);
  EXPECT_EQ(ShowLineEnds(routes), ShowLineEnds(kSampleRouteFile));
  // kSampleWalkConsole ends with the line end that a terminal shows before the closing note. That
  // line end goes to the diagnostics, so the last character is cut off here and the text checked
  // below starts with "\n".
  EXPECT_EQ(r.output, std::string(kBanner) +
                          "Nodeliste: C:\\NL\\NODELIST.*\n"
                          "Zone 2 \u00FCber 2:240/1\n"
                          "Host 2:241 \u00FCber 2:240/5\n"
                          "Hub 2:240/100 \u00FCber 2:240/100\n"
                          "Using nodelist: C:\\NL\\NODELIST.045\n" +
                          std::string(kSampleWalkConsole,
                                      std::strlen(kSampleWalkConsole) - 1));
  // The note that sums up starts on a new line, on its own stream.
  EXPECT_EQ(r.diagnostics,
            "\nNote: wrote 3 route lines with 8 patterns to "
            "C:\\MCM\\ROUTE.CFG\n");
  // Whatever the run opened must be closed again by its end.
  EXPECT_EQ(s.fs.OpenFileCount(), 0);
}

TEST(EndToEndTest, WorkedExampleWithMcm) {
  Sample s(std::string(kConfig) + "mcm\r\n");
  RunResult r = RunOnFake("FIDO.NSC", &s.fs);
  EXPECT_EQ(r.status, 0);
  std::string routes = s.fs.ContentOf("C:/MCM/ROUTE.CFG");
  // Each of the three route lines swaps "route-to" (8 characters) for "nrm" (3), so the file
  // shrinks by 3 * 5 bytes from 148 to 133.
  EXPECT_EQ(routes.size(), 133u);
  std::string expected = kSampleRouteFile;
  // Searching from the start each time still ends, because "nrm" never brings back the text
  // searched for.
  for (std::size_t p; (p = expected.find("route-to")) != std::string::npos;) {
    expected.replace(p, 8, "nrm");
  }
  EXPECT_EQ(routes, expected);
}

// The only route is for zone 3, which matches nothing in the sample list. That is still a normal
// end with status 0, and yesterday's routes are replaced by an empty file rather than kept.
TEST(EndToEndTest, NoBlockLeavesAnEmptyRouteFile) {
  Sample s(
      "nodelist,C:\\NL,NODELIST.045\r\noutput,C:\\MCM\\ROUTE.CFG\r\n"
      "zoneroute,3,3:3/3\r\n");
  RunResult r = RunOnFake("FIDO.NSC", &s.fs);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(s.fs.HasFile("C:/MCM/ROUTE.CFG"));
  EXPECT_EQ(s.fs.ContentOf("C:/MCM/ROUTE.CFG"), "");
  // With no block to write, the walk adds nothing to the console after this line.
  EXPECT_TRUE(r.output.ends_with("Using nodelist: C:\\NL\\NODELIST.045\n"));
}

// Each expected block starts with a space and CR LF, then the via and its patterns. A via without
// a point gets ".0". A zone block opens with two patterns (2:0/0.* and 2:2/0.*), a region or host
// block with node 0 of its net, and a hub block with the hub's own number.
TEST(EndToEndTest, RouteCoverageCases) {
  struct Case {
    const char* name;
    std::string routes;    // configuration route lines
    std::string nodelist;  // CR LF lines
    // Empty when no header in the list matched a stored route.
    std::string routeFile;
  };
  // A line without a number of its own repeats the block's last one. In the Pvt row, Pvt, Hold and
  // Down give 1, 2 and 3, then the Point line and the empty line each give 3 again. In the row
  // about lines outside a block, node 7 comes before the routed host, so the Point line after
  // Host,5 repeats 0, not 7. Routes are matched as text: "02" does not find Zone,2.
  const Case kCases[] = {
      {"a header without a route ends the block", "zoneroute,2,1:1/1\r\n",
       "Zone,2\r\n,1\r\nRegion,24\r\n,2\r\nHost,240\r\n,3\r\n",
       " \r\nroute-to 1:1/1.0  2:0/0.* 2:2/0.* 2:2/1.*"},
      {"duplicate targets: the later via wins",
       "hostroute,2:240,1:1/1\r\nhostroute,2:240,1:1/2.3\r\n",
       "Host,240\r\n,1\r\n",
       ""},  // zone is empty before any Zone line: no match
      {"duplicate targets under a zone",
       "hostroute,2:240,1:1/1\r\nhostroute,2:240,1:1/2.3\r\n",
       "Zone,2\r\nHost,240\r\n,1\r\n",
       " \r\nroute-to 1:1/2.3  2:240/0.* 2:240/1.*"},
      {"a zone route with a net in its target", "zoneroute,2:240,1:1/1\r\n",
       "Zone,2\r\n", " \r\nroute-to 1:1/1.0  2:0/0.* 2:2/0.*"},
      {"region routes do not match hosts", "regioroute,2:24,1:1/1\r\n",
       "Zone,2\r\nHost,24\r\n,1\r\n", ""},
      {"a hub under another host", "hubroute,2:240/100,1:1/1\r\n",
       "Zone,2\r\nHost,241\r\nHub,100\r\n,1\r\n", ""},
      {"numbers are compared as texts", "zoneroute,02,1:1/1\r\n",
       "Zone,2\r\n,1\r\n", ""},
      {"the same header twice", "hostroute,2:5,1:1/1\r\n",
       "Zone,2\r\nHost,5\r\nHost,5\r\n,1\r\n",
       " \r\nroute-to 1:1/1.0  2:5/0.* \r\nroute-to 1:1/1.0  2:5/0.* 2:5/1.*"},
      {"comments inside a block", "hostroute,2:5,1:1/1\r\n",
       "Zone,2\r\nHost,5\r\n;c\r\n,1\r\n;c\r\n,2\r\n",
       " \r\nroute-to 1:1/1.0  2:5/0.* 2:5/1.* 2:5/2.*"},
      {"Pvt, Hold and Down carry their own numbers", "hostroute,2:5,1:1/1\r\n",
       "Zone,2\r\nHost,5\r\nPvt,1\r\nHold,2\r\nDown,3\r\nPoint,4\r\n\r\n",
       " \r\nroute-to 1:1/1.0  2:5/0.* 2:5/1.* 2:5/2.* 2:5/3.* 2:5/3.* "
       "2:5/3.*"},
      {"a via without a node is an invalid line, not a route",
       "hostroute,2:5,1:1\r\n", "Zone,2\r\nHost,5\r\n", ""},
      {"node numbers with letters are skipped", "hostroute,2:5,1:1/1\r\n",
       "Zone,2\r\nHost,5\r\n,007\r\n,5A\r\n",
       " \r\nroute-to 1:1/1.0  2:5/0.* 2:5/007.*"},
      {"node lines outside a block leave nothing for it",
       "hostroute,2:5,1:1/1\r\nhubroute,2:5/10,1:1/2\r\n",
       "Zone,2\r\n,7\r\nHost,5\r\nPoint,1\r\nRegion,3\r\n,8\r\nHost,6\r\n,9\r\n"
       "Host,5\r\n,1\r\nHub,10\r\n\r\n",
       " \r\nroute-to 1:1/1.0  2:5/0.* 2:5/0.* \r\nroute-to 1:1/1.0  2:5/0.* "
       "2:5/1.*"
       " \r\nroute-to 1:1/2.0  2:5/10.* 2:5/10.*"},
      {"a list older than zones: regions and nets with no zone",
       "regioroute,:10,1:10/0\r\nhostroute,:102,1:102/0\r\n",
       "Region,10,Calif\r\n,26,A\r\n,31,B\r\nHost,102,SoCal\r\n,101,C\r\n"
       "Host,103,Orange\r\n,1,D\r\n",
       " \r\nroute-to 1:10/0.0  :10/0.* :10/26.* :10/31.* \r\nroute-to "
       "1:102/0.0  :102/0.* :102/101.*"},
      {"a hub block after a routed host",
       "hostroute,2:5,1:1/1\r\nhubroute,2:5/10,1:1/2\r\n",
       "Zone,2\r\nHost,5\r\n,1\r\nHub,10\r\n,11\r\n",
       " \r\nroute-to 1:1/1.0  2:5/0.* 2:5/1.* \r\nroute-to 1:1/2.0  2:5/10.* "
       "2:5/11.*"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The list is named in full here, without a wildcard, so these rows depend only on their own
    // route lines and nodelist.
    Sample s("nodelist,C:\\NL,NODELIST.045\r\noutput,C:\\MCM\\ROUTE.CFG\r\n" +
                 c.routes,
             c.nodelist);
    RunResult r = RunOnFake("FIDO.NSC", &s.fs);
    // A run that lost a configuration line says so.
    const bool lost = r.diagnostics.find("Invalid line") != std::string::npos;
    // The expected status comes from the diagnostics, not the table: 2 when a configuration line
    // was rejected, else 0, even if a route matched nothing.
    EXPECT_EQ(r.status, lost ? 2 : 0) << r.diagnostics;
    EXPECT_EQ(ShowLineEnds(s.fs.ContentOf("C:/MCM/ROUTE.CFG")),
              ShowLineEnds(c.routeFile));
  }
}

// A failure in the middle of the walk leaves yesterday's route file as it
// was.
TEST(EndToEndTest, FailureMidWalkKeepsTheOldRouteFile) {
  // The third line holds 256 commas, well over the limit of 254, while the two lines before it are
  // good. The walk is therefore already inside a routed block when it fails.
  std::string nodelist =
      std::string("Zone,2\r\n,1\r\n,2") + std::string(255, ',') + "\r\n";
  Sample s(kConfig, nodelist);
  RunResult r = RunOnFake("FIDO.NSC", &s.fs);
  EXPECT_EQ(r.status, kOverflow);
  // The marks show that the walk had begun. They leave the console in the middle of a line, which
  // is why the error text below starts with a line end.
  EXPECT_TRUE(r.output.ends_with("\u25A0\u25A0")) << r.output;
  EXPECT_EQ(r.diagnostics,
            "\nError 6: more than 255 fields in a line: C:\\NL\\NODELIST.045 "
            "line 3\n");
  EXPECT_EQ(s.fs.ContentOf("C:/MCM/ROUTE.CFG"), "yesterday's routes");

  // The second half uses a fresh disk with the good sample list, so this time only the writing can
  // fail. The result must be the same: the old routes stay whole, with no part of the new ones.
  Sample full;
  full.fs.FailWritesAfter(20);
  r = RunOnFake("FIDO.NSC", &full.fs);
  EXPECT_EQ(r.status, kDiskFull);
  EXPECT_EQ(full.fs.ContentOf("C:/MCM/ROUTE.CFG"), "yesterday's routes");
}

}  // namespace
}  // namespace netsift
