#include "run/run.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_platform.h"
#include "base/error_stop.h"
#include "testing.h"

namespace netsift {
namespace {

const char kBanner[] =
    "\nNETSIFT 0.9\u00DF\n"
    "Use this software at your own risk / Benutzung auf eigene Gefahr\n\n";

const char kUsage[] =
    "Usage / Aufruf:                Beispiel / Example:\n"
    "\n"
    "NETSIFT <configfile>           NETSIFT x:\\mcm\\fido.nsc\n"
    "\n"
    "Please read documentation carefully before using this tool! /\n"
    "Bitte vor Benutzung dieses Programmes sorgf\u00E4ltig die Dokumentation "
    "lesen!\n";

TEST(RunTest, UsageTouchesNoFile) {
  for (const char* tail : {"", "   ", "?", "/?", "cfg?.nsc", "-h", "--help", " -h"}) {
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
  EXPECT_EQ(r.diagnostics,
            "Invalid line # 1 in file my routes.nsc\n"
            "  bogus\n"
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
  for (int i = 0; i <= 1000; ++i) cfg += "hubroute,1:1/" + std::to_string(i) + ",1:1/1\r\n";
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
  EXPECT_EQ(r.diagnostics,
            "Unable to find nodelist; aborting\n  searched for NL/NODELIST.*\n");
  EXPECT_EQ(fs.ContentOf("R"), "old");
}

}  // namespace
}  // namespace netsift
