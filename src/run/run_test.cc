#include "run/run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/error_stop.h"
#include "platform/fake_platform.h"
#include "testing.h"
#include "text/text_fields.h"

namespace netsift {
namespace {

const char kUsage[] =
    "Usage / Aufruf:                Beispiel / Example:\n"
    "\n"
    "NETSIFT <configfile>           NETSIFT x:\\mcm\\fido.nsc\n"
    "\n"
    "Please read documentation carefully before using this tool! /\n"
    "Bitte vor Benutzung dieses Programmes sorgf\u00E4ltig die Dokumentation "
    "lesen!\n";

TEST(RunTest, UsageTouchesNoFile) {
  for (const char* tail :
       {"", "   ", "?", "/?", "cfg?.nsc", "-h", "--help", " -h"}) {
    SCOPED_TRACE(tail);
    FakeFileSystem fs;
    fs.AddFile("cfg", "nodelist,,x\r\n");
    RunResult r = RunOnFake(tail, &fs);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, std::string(kBanner) + kUsage);
    EXPECT_EQ(r.diagnostics, "");
    EXPECT_TRUE(fs.Log().empty());
  }
}

TEST(RunTest, ConfigurationFileFailures) {
  struct Case {
    const char* tail;
    int number;
  };
  const Case kCases[] = {
      {"missing.nsc", kFileNotFound},
      {"nodir\\cfg.nsc", kPathNotFound},
      {"cfg*.nsc", kBadFileName},
      {"adir", kFileAccess},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tail);
    FakeFileSystem fs;
    fs.AddDirectory("adir");
    RunResult r = RunOnFake(c.tail, &fs);
    EXPECT_EQ(r.status, c.number);
    EXPECT_EQ(r.output, kBanner);
    EXPECT_TRUE(r.diagnostics.starts_with("Error " + std::to_string(c.number)))
        << r.diagnostics;
    EXPECT_TRUE(r.diagnostics.ends_with("\n"));
  }
}

// The name is the whole tail without its leading blanks; several words stay
// one name, and the invalid-line message quotes it so.
TEST(RunTest, CommandTailIsOneName) {
  FakeFileSystem fs;
  fs.AddFile("my routes.nsc", "bogus\r\n");
  RunResult r = RunOnFake("  my routes.nsc", &fs);
  EXPECT_EQ(
      r.diagnostics,
      "Invalid line # 1 in file my routes.nsc\n"
      "  bogus  (unknown keyword)\n"
      "Error 64: bad file name: the configuration has no nodelist line\n");
  EXPECT_EQ(r.output, std::string(kBanner) + "Using nodelist: \n");
  EXPECT_EQ(r.status, kBadFileName);

  const char* argv[] = {"netsift", "my", "routes.nsc"};
  EXPECT_EQ(CommandTail(3, argv), "my routes.nsc");
  EXPECT_EQ(CommandTail(1, argv), "");
}

TEST(RunTest, ErrorStopStartsOnANewLine) {
  FakeFileSystem fs;
  fs.AddFile("cfg", "nodelist,NL,NODELIST.001\r\noutput,R\r\n");
  fs.AddDirectory("NL");
  RunResult r = RunOnFake("cfg", &fs);
  EXPECT_EQ(r.status, kFileNotFound);
  EXPECT_EQ(r.diagnostics, "Error 53: file not found: NL\\NODELIST.001\n");
  EXPECT_FALSE(fs.HasFile("R"));
}

TEST(RunTest, TooManyRoutesStopsBeforeAnyFileIsMade) {
  std::string cfg = "nodelist,NL,NODELIST.001\r\noutput,R\r\n";
  for (int i = 0; i <= 1000; ++i)
    cfg += "hubroute,1:1/" + std::to_string(i) + ",1:1/1\r\n";
  FakeFileSystem fs;
  fs.AddFile("cfg", cfg);
  fs.AddFile("NL/NODELIST.001", "Zone,1\r\n");
  RunResult r = RunOnFake("cfg", &fs);
  EXPECT_EQ(r.status, kIndexOutOfRange);
  EXPECT_TRUE(r.diagnostics.starts_with("Error 9")) << r.diagnostics;
  EXPECT_EQ(fs.Log(), (std::vector<std::string>{"read cfg"}));
}

TEST(RunTest, AbortWithoutNodelistIsStatus1) {
  FakeFileSystem fs;
  fs.AddFile("cfg", "nodelist,NL,NODELIST.*\r\noutput,R\r\n");
  fs.AddFile("NL/NODELIST.ZIP", "");
  fs.AddFile("R", "old");
  RunResult r = RunOnFake("cfg", &fs);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.diagnostics,
      "Unable to find nodelist; aborting\n  searched for NL/NODELIST.*\n");
  EXPECT_EQ(fs.ContentOf("R"), "old");
}

const char kNodelist[] =
    "Zone,2,Europe\r\n"     // 1
    "Host,240,Net_240\r\n"  // 2
    ",1,Node_1\r\n"         // 3
    ",2,Node_2\r\n"         // 4
    "Host,241,Net_241\r\n"  // 5
    ",1,Node_1\r\n";        // 6

const char kRoutes[] = " \r\nroute-to 2:240/1.0  2:240/0.* 2:240/1.* 2:240/2.*";

// The sysop's folder: a configuration, the weekly nodelist and the route
// file of last week.
struct Folder {
  FakeFileSystem fs;
  explicit Folder(const std::string& routeLines = "hostroute,2:240,2:240/1\r\n",
                  const std::string& nodelist = kNodelist) {
    fs.AddFile("NL/NODELIST.045", nodelist);
    fs.AddFile("ROUTE.CFG", "last week");
    fs.AddFile("CFG.NSC",
               "nodelist,NL,NODELIST.*\r\noutput,ROUTE.CFG\r\n" + routeLines);
  }
};

TEST(RunTest, VersionPrintsOneLineAndTouchesNoFile) {
  FakeFileSystem fs;
  RunResult r = RunOnFake("--version", &fs);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "netsift " NETSIFT_VERSION "\n");
  EXPECT_EQ(r.diagnostics, "");
  EXPECT_TRUE(fs.Log().empty());
  // Only the exact tail: anything else is a file name, or the usage text.
  EXPECT_EQ(RunOnFake("--version x", &fs).status, kFileNotFound);
  EXPECT_EQ(RunOnFake("--version?", &fs).output, std::string(kBanner) + kUsage);
}

// A run that lost configuration lines still writes the route file from
// the lines it took, and says so in its status, so that "netsift cfg &&
// reload" does not reload routes from a damaged configuration; a route
// that matched nothing stays a note. The last line sums up what was
// written.
TEST(RunTest, StatusesOfARunThatLostLines) {
  const std::string route = "hostroute,2:240,2:240/1\r\n";
  struct Case {
    const char* name;
    std::string routes;
    int status;
  };
  const Case kCases[] = {
      {"a clean configuration", route, 0},
      {"a route that matched nothing", route + "hostroute,2:999,2:240/1\r\n",
       0},
      {"an unknown keyword", route + "hostrute,2:241,2:240/5\r\n", 2},
      {"a comment after a via", route + "hostroute,2:241,2:240/5 ; hub\r\n", 2},
      {"a misspelt flavour", route + "flavour,crahs\r\n", 2},
      {"a block name with a blank", route + "block,fsx net\r\n", 2},
      {"every route line invalid", "hostroute,2:240\r\n", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Folder f(c.routes);
    const RunResult r = RunOnFake("CFG.NSC", &f.fs);
    EXPECT_EQ(r.status, c.status) << r.diagnostics;
    const std::string routes = f.fs.ContentOf("ROUTE.CFG");
    if (c.routes.starts_with(route)) {
      EXPECT_EQ(ShowLineEnds(routes), ShowLineEnds(kRoutes));
      EXPECT_TRUE(r.diagnostics.ends_with(
          "Note: wrote 1 route lines with 3 patterns to ROUTE.CFG\n"))
          << r.diagnostics;
    } else {
      EXPECT_EQ(routes, "");
      EXPECT_TRUE(r.diagnostics.ends_with(
          "Note: wrote 0 route lines with 0 patterns to ROUTE.CFG\n"))
          << r.diagnostics;
    }
  }
  // A check run names no file written.
  Folder check;
  EXPECT_EQ(
      RunOnFake("--check CFG.NSC", &check.fs).diagnostics.find("Note: wrote"),
      std::string::npos);
}

// A route whose target matches no header (a net that is gone, a typo) is
// named at the end, in the order of the configuration; a target that some
// header matched is not, even when a later route of the same target wins.
TEST(RunTest, RoutesThatMatchedNothingAreNamed) {
  Folder f(
      "hubroute,2:240/99,2:240/1\r\n"    // line 3
      "hostroute,2:240,2:240/1\r\n"      // 4
      "hostroute,2:240,2:240/2\r\n"      // 5: same target, both matched
      "zoneroute,3,2:240/1\r\n"          // 6
      "regioroute,2:24,2:240/1\r\n"      // 7
      "hostroute,2:999/5,2:240/1\r\n");  // 8
  RunResult r = RunOnFake("CFG.NSC", &f.fs);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(
      r.diagnostics,
      "Note: hubroute 2:240/99 in line 3 matched no line of the nodelist\n"
      "Note: zoneroute 3 in line 6 matched no line of the nodelist\n"
      "Note: regioroute 2:24 in line 7 matched no line of the nodelist\n"
      "Note: hostroute 2:999 in line 8 matched no line of the nodelist\n"
      "Note: wrote 1 route lines with 3 patterns to ROUTE.CFG\n");
  EXPECT_EQ(f.fs.ContentOf("ROUTE.CFG"),
            " \r\nroute-to 2:240/2.0  2:240/0.* 2:240/1.* 2:240/2.*");
}

// Of several weekly lists the newest is used, whatever the directory
// order; a note names the others, so that the operator sees what else
// lies there.
TEST(RunTest, TheNewestListIsUsedAndTheOthersNamed) {
  constexpr std::int64_t kDay = std::int64_t{86400} * 1000000000;
  constexpr std::int64_t k2021 = std::int64_t{1609459200} * 1000000000;
  const char kWritten[] =
      "Note: wrote 1 route lines with 3 patterns to ROUTE.CFG\n";
  const struct {
    const char* name;
    std::int64_t first, later, earlier;  // NODELIST.045, .052, .038
    const char* used;
    std::string diagnostics;
  } kCases[] = {
      {"a later list listed after the first", k2021, k2021 + 7 * kDay,
       k2021 - kDay, "NODELIST.052",
       std::string("Note: the search also found NODELIST.045, NODELIST.038\n") +
           kWritten},
      {"the first listed is the newest", k2021 + 7 * kDay, k2021, k2021 - kDay,
       "NODELIST.045",
       std::string("Note: the search also found NODELIST.052, NODELIST.038\n") +
           kWritten},
      {"two lists of the same time", k2021, k2021, k2021 - kDay, "NODELIST.045",
       std::string("Note: the search also found NODELIST.052, NODELIST.038\n") +
           kWritten},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Folder f;
    f.fs.AddFile("NL/NODELIST.ZIP", "zip");
    f.fs.AddFile("NL/NODELIST.052", kNodelist);
    f.fs.AddFile("NL/NODELIST.TXT", "text");
    f.fs.AddFile("NL/NODELIST.038", kNodelist);
    f.fs.SetModified("NL/NODELIST.045", c.first);
    f.fs.SetModified("NL/NODELIST.052", c.later);
    f.fs.SetModified("NL/NODELIST.038", c.earlier);
    // Newer than all, but not a list: never a candidate.
    f.fs.SetModified("NL/NODELIST.ZIP", k2021 + 30 * kDay);
    RunResult r = RunOnFake("CFG.NSC", &f.fs);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(
        r.output.find("Using nodelist: NL\\" + std::string(c.used) + "\n"),
        std::string::npos)
        << r.output;
    EXPECT_EQ(r.diagnostics, c.diagnostics);
  }
  // A single numbered list needs no note.
  Folder single;
  EXPECT_EQ(RunOnFake("CFG.NSC", &single.fs).diagnostics, kWritten);
}

TEST(RunTest, RelativeSearchNamesTheWorkingDirectory) {
  FakeFileSystem fs;
  fs.AddFile("CFG.NSC", "nodelist,NL,NODELIST.*\r\noutput,ROUTE.CFG\r\n");
  RunResult r = RunOnFake("CFG.NSC", &fs, "/var/spool/cron");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.diagnostics,
      "Unable to find nodelist; aborting\n"
      "  searched for NL/NODELIST.* in working directory /var/spool/cron\n");
}

// An empty name says which line of the configuration is missing.
TEST(RunTest, MissingSettingsAreNamed) {
  struct Case {
    const char* config;
    const char* error;
  };
  const Case kCases[] = {
      {"output,ROUTE.CFG\r\n",
       "Error 64: bad file name: the configuration has no nodelist line\n"},
      {"nodelist,NL,NODELIST.045\r\n",
       "Error 64: bad file name: the configuration has no output line, or it "
       "is empty\n"},
      {"nodelist,NL,NODELIST.045\r\noutput,\r\n",
       "Error 64: bad file name: the configuration has no output line, or it "
       "is empty\n"},
      // The formats that keep the operator's lines check the name before
      // they read the old file.
      {"nodelist,NL,NODELIST.045\r\nformat,hpt\r\n",
       "Error 64: bad file name: the configuration has no output line, or it "
       "is empty\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.config);
    FakeFileSystem fs;
    fs.AddFile("NL/NODELIST.045", kNodelist);
    fs.AddFile("CFG.NSC", c.config);
    RunResult r = RunOnFake("CFG.NSC", &fs);
    EXPECT_EQ(r.status, kBadFileName);
    EXPECT_EQ(r.diagnostics, c.error);
  }
}

// A control byte in an echoed value or a found file name reaches the
// terminal only in caret notation; in a name to be opened it is a bad file
// name, as it was where such names could not exist.
TEST(RunTest, ControlBytesNeverReachTheConsoleRaw) {
  struct Case {
    const char* name;
    std::string config;
    int status;
    std::string shown;  // somewhere on the screen
  };
  const Case kCases[] = {
      {"an ESC sequence in an echoed nodelist name",
       "nodelist,NL\x1b]0;owned\a,NODELIST.045\r\noutput,ROUTE.CFG\r\n",
       kBadFileName, "Nodeliste: NL^[]0;owned^G\\NODELIST.045\n"},
      {"a tab left after the output name",
       "nodelist,NL,NODELIST.045\r\noutput,ROUTE.CFG\t\r\n", kBadFileName,
       "Error 64: bad file name: ROUTE.CFG^I\n"},
      {"a tab in the nodelist pattern",
       "nodelist,NL,NODE\tLIST.*\r\noutput,ROUTE.CFG\r\n", kBadFileName,
       "Error 64: bad file name: NL\\NODE^ILIST.*\n"},
      {"a BEL in an invalid line", "bogus\a\r\n", kBadFileName,
       "  bogus^G  (unknown keyword)\n"},
      {"a found name with an ESC, which no DOS name could hold",
       "nodelist,NL,N*.*\r\noutput,ROUTE.CFG\r\n", kBadFileName,
       "Using nodelist: NL\\N^[[2J.045\nNote: the search also found "
       "NODELIST.045\nError 64: bad file name: NL\\N^[[2J.045\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    fs.AddFile("NL/NODELIST.045", kNodelist);
    fs.AddFile("NL/N\x1b[2J.045", kNodelist);  // the newer
    fs.AddFile("CFG.NSC", c.config);
    RunResult r = RunOnFake("CFG.NSC", &fs);
    EXPECT_EQ(r.status, c.status) << r.diagnostics;
    const std::string screen = r.output + r.diagnostics;
    EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
    for (char byte : screen) {
      EXPECT_TRUE(byte == '\n' || static_cast<unsigned char>(byte) >= 0x20)
          << static_cast<int>(byte);
    }
  }
  // A control byte in the name on the command line.
  FakeFileSystem fs;
  RunResult r = RunOnFake("CFG\x1b.NSC", &fs);
  EXPECT_EQ(r.status, kBadFileName);
  EXPECT_EQ(r.diagnostics, "Error 64: bad file name: CFG^[.NSC\n");
}

// A check run does everything a run does, console included, but leaves
// the route file as it was; its summary and status tell a script whether
// the configuration is sound.
// The check summary's last line for a list whose first line states no CRC.
constexpr char kNoCrc[] = "  the nodelist carries no CRC; it was not checked\n";

TEST(RunTest, CheckRunsEverythingButTheRouteFile) {
  struct Case {
    const char* name;
    std::string routes;
    int status;
    std::string diagnostics;
  };
  const Case kCases[] = {
      {"a clean configuration", "hostroute,2:240,2:240/1\r\n", 0,
       "Check: 1 routes stored, 0 invalid lines, 0 routes matched nothing\n"
       "  a run would write 1 route lines with 3 patterns\n" +
           std::string(kNoCrc)},
      {"an invalid line", "hostroute,2:240,2:240/1\r\nhostroute,2:241\r\n", 2,
       "Invalid line # 4 in file CFG.NSC\n"
       "  hostroute,2:241  (the via is not zone:net/node)\n"
       "Check: 1 routes stored, 1 invalid lines, 0 routes matched nothing\n"
       "  a run would write 1 route lines with 3 patterns\n" +
           std::string(kNoCrc)},
      {"a route that matched nothing",
       "hostroute,2:240,2:240/1\r\nhostroute,2:999,2:240/1\r\n", 2,
       "Note: hostroute 2:999 in line 4 matched no line of the nodelist\n"
       "Check: 2 routes stored, 0 invalid lines, 1 routes matched nothing\n"
       "  a run would write 1 route lines with 3 patterns\n" +
           std::string(kNoCrc)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Folder f(c.routes);
    RunResult r = RunOnFake("--check   CFG.NSC", &f.fs);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.diagnostics, c.diagnostics);
    // The same console as a run, up to the line end the run adds last.
    Folder plain(c.routes);
    RunResult run = RunOnFake("CFG.NSC", &plain.fs);
    EXPECT_TRUE(
        r.output.ends_with("netsifting host-routing for host: 2:240\n"
                           "\u25A0\u25A0\u25A0 - DONE!\n"))
        << r.output;
    EXPECT_EQ(r.output, run.output);
    EXPECT_EQ(ShowLineEnds(plain.fs.ContentOf("ROUTE.CFG")),
              ShowLineEnds(kRoutes));
    EXPECT_EQ(f.fs.ContentOf("ROUTE.CFG"), "last week");
    for (const std::string& entry : f.fs.Log()) {
      EXPECT_FALSE(entry.starts_with("commit")) << entry;
    }
  }
  // No route file is created.
  Folder none;
  none.fs.AddFile("CFG.NSC",
                  "nodelist,NL,NODELIST.*\r\noutput,NEW.CFG\r\n"
                  "hostroute,2:240,2:240/1\r\n");
  EXPECT_EQ(RunOnFake("--check CFG.NSC", &none.fs).status, 0);
  EXPECT_FALSE(none.fs.HasFile("NEW.CFG"));
}

// The checks at the open still hold in a check run, with their usual
// status, and a route file written in place is not emptied by them.
TEST(RunTest, CheckStopsAsARunDoes) {
  {
    Folder f;
    f.fs.AddFile("CFG.NSC",
                 "nodelist,NL,NODELIST.045\r\noutput,NL\\NODELIST.045\r\n");
    RunResult r = RunOnFake("--check CFG.NSC", &f.fs);
    EXPECT_EQ(r.status, kFileAlreadyOpen);
    EXPECT_EQ(f.fs.ContentOf("NL/NODELIST.045"), kNodelist);
  }
  {
    Folder f;
    f.fs.AddFile("CFG.NSC",
                 "nodelist,NL,NODELIST.045\r\noutput,NO\\ROUTE.CFG\r\n");
    EXPECT_EQ(RunOnFake("--check CFG.NSC", &f.fs).status, kPathNotFound);
  }
  {
    Folder f;
    f.fs.AddFile("ROUTE.CFG", "last week", /*readOnly=*/true);
    EXPECT_EQ(RunOnFake("--check CFG.NSC", &f.fs).status, kFileAccess);
    EXPECT_EQ(f.fs.ContentOf("ROUTE.CFG"), "last week");
  }
  {
    Folder f;
    EXPECT_EQ(RunOnFake("--check NONE.NSC", &f.fs).status, kFileNotFound);
    EXPECT_EQ(RunOnFake("--check ", &f.fs).status, kBadFileName);
    EXPECT_EQ(RunOnFake("--check ?", &f.fs).output,
              std::string(kBanner) + kUsage);
  }
}

// A route file that can only be written in place (its folder takes no new
// file) keeps, at an error stop, every byte the run wrote before it.
TEST(RunTest, ErrorStopKeepsWhatWasWrittenInPlace) {
  const std::string nodelist = std::string(kNodelist) + ",3," +
                               std::string(kMaxTextLength, 'x') + "\r\n";
  FakeFileSystem fs;
  fs.AddFile("NL/NODELIST.045", nodelist);
  fs.AddFile("OUT/ROUTE.CFG", "last week");
  fs.AddDirectory("OUT", /*readOnly=*/true);
  fs.AddFile("CFG.NSC",
             "nodelist,NL,NODELIST.045\r\noutput,OUT\\ROUTE.CFG\r\n"
             "hostroute,2:241,2:240/1\r\nhostroute,2:240,2:240/1\r\n");
  RunResult r = RunOnFake("CFG.NSC", &fs);
  EXPECT_EQ(r.status, kTextTooLong);
  EXPECT_EQ(ShowLineEnds(fs.ContentOf("OUT/ROUTE.CFG")),
            ShowLineEnds(std::string(kRoutes) +
                         " \r\nroute-to 2:240/1.0  2:241/0.* 2:241/1.*"));
}

// The route file is found and opened once. Another program that puts a
// file with a begin marker under its name right after that open (a swapped
// link, an editor's save) is never read: the marked block comes through the
// open, and the commit sees the change and replaces nothing.
TEST(RunTest, AFileSwappedInAfterTheOpenIsNeitherReadNorReplaced) {
  const std::string secret = "top secret\n# netsift begin\n";
  FakeFileSystem fs;
  fs.AddFile("NL/NODELIST.045", kNodelist);
  fs.AddFile("OUT/ROUTE.CFG", "mine\n# netsift begin\nold\n# netsift end\n");
  fs.AddFile("CFG.NSC",
             "nodelist,NL,NODELIST.045\r\noutput,OUT\\ROUTE.CFG\r\n"
             "format,hpt\r\nhostroute,2:240,2:240/1\r\n");
  fs.AfterNextOpenForWriting(
      [&fs, secret] { fs.RenameOver("OUT/ROUTE.CFG", secret); });
  RunResult r = RunOnFake("CFG.NSC", &fs);
  EXPECT_EQ(r.status, kIoError);
  EXPECT_NE(r.diagnostics.find("the route file changed during the run"),
            std::string::npos)
      << r.diagnostics;
  EXPECT_EQ(fs.ContentOf("OUT/ROUTE.CFG"), secret);
  // One open of the route file, no read of it by its name, and a commit
  // that was refused.
  EXPECT_EQ(fs.Log(), (std::vector<std::string>{
                          "read CFG.NSC", "read NL/NODELIST.045",
                          "write OUT/ROUTE.CFG", "commit OUT/ROUTE.CFG"}));
}

}  // namespace
}  // namespace netsift
