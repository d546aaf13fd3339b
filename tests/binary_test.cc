// Runs the built program in fresh temporary directories, for what only the
// real process shows: exit statuses, the bytes on standard output and
// standard error, real files, directories and devices.

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "process_runner.h"
#include "testing.h"

namespace {

namespace fs = std::filesystem;
using netsift::NamesIn;
using netsift::ReadFile;
using netsift::WriteFile;

void MakeDirectory(const std::string& path) {
  std::error_code error;
  EXPECT_TRUE(fs::create_directory(path, error))
      << path << ": " << error.message();
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A fresh temporary directory in which the program runs.
class RunDir : public netsift::TempDir {
 public:
  RunDir() : TempDir("binary") {}

  // Runs the program here with the given arguments. `stdoutPath`, when
  // given, receives standard output instead of a capture file.
  Outcome Run(const std::vector<std::string>& args,
              const std::string& stdoutPath = "") const {
    const std::string outPath =
        stdoutPath.empty() ? *this / ".stdout" : stdoutPath;
    const std::string errPath = *this / ".stderr";
    Outcome o;
    o.status =
        netsift::RunChild({NETSIFT_BINARY, args, path(), outPath, errPath});
    if (stdoutPath.empty()) o.out = ReadFile(outPath);
    o.err = ReadFile(errPath);
    std::error_code error;
    fs::remove(errPath, error);
    if (stdoutPath.empty()) fs::remove(outPath, error);
    return o;
  }
};

const std::string kExample = std::string(NETSIFT_SOURCE_DIR) + "/examples";

// The bundled example, copied into a temporary directory: the route file is
// byte for byte what the example's README shows.
TEST(BinaryTest, BundledExample) {
  RunDir dir;
  WriteFile(dir / "netsift.nsc", ReadFile(kExample + "/netsift.nsc"));
  MakeDirectory(dir / "nodelist");
  WriteFile(dir / "nodelist/NODELIST.045",
            ReadFile(kExample + "/nodelist/NODELIST.045"));
  Outcome o = dir.Run({"netsift.nsc"});
  EXPECT_EQ(o.status, 0) << o.err;
  // The note that sums up goes to standard error, with the line end before
  // it; the screen shows both.
  EXPECT_EQ(o.err,
            "\nNote: wrote 5 route lines with 17 patterns to route.cfg\n");
  EXPECT_EQ(ReadFile(dir / "route.cfg"),
            ReadFile(kExample + "/route.cfg.expected"));
  EXPECT_EQ(o.out + o.err, ReadFile(kExample + "/console.expected"));
}

// The sample segment with its three routes: the route file byte for byte and
// the console as a terminal shows it.
TEST(BinaryTest, SampleSegment) {
  const std::string config =
      std::string("nodelist,nl\\,NODELIST.*\r\noutput,route.cfg\r\n") +
      netsift::kSampleRoutes;
  for (bool mcm : {false, true}) {
    SCOPED_TRACE(mcm ? "mcm" : "route-to");
    RunDir dir;
    MakeDirectory(dir / "nl");
    WriteFile(dir / "nl/NODELIST.045", netsift::kSampleNodelist);
    WriteFile(dir / "fido.nsc", config + (mcm ? "mcm\r\n" : ""));
    WriteFile(dir / "route.cfg", "yesterday");
    Outcome o = dir.Run({"fido.nsc"});
    EXPECT_EQ(o.status, 0) << o.err;
    std::string expected = netsift::kSampleRouteFile;
    if (mcm) {
      for (std::size_t p;
           (p = expected.find("route-to")) != std::string::npos;) {
        expected.replace(p, 8, "nrm");
      }
    }
    std::string written = ReadFile(dir / "route.cfg");
    EXPECT_EQ(written.size(), mcm ? 133u : 148u);
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(
        (o.out + "\n")
            .ends_with(std::string("Using nodelist: nl\\NODELIST.045\n") +
                       netsift::kSampleWalkConsole))
        << o.out;
    EXPECT_EQ(o.err,
              "\nNote: wrote 3 route lines with 8 patterns to route.cfg\n");
  }
}

TEST(BinaryTest, UsageAndBannerInUtf8) {
  RunDir dir;
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"?"}, {"-h"}, {"--help"}, {"  "}}) {
    Outcome o = dir.Run(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.out.starts_with(netsift::kBanner)) << o.out;
    EXPECT_NE(o.out.find("sorgf\xC3\xA4ltig"), std::string::npos);
    EXPECT_EQ(o.err, "");
  }
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{});
}

// The failures of a run (exit status, "Error N" line, the old route file
// kept) are the fault tests' table (tests/fault_test.cc).

// Names in the configuration find files whose case differs, and a wildcard
// picks the numbered list.
TEST(BinaryTest, DosNamesOnThisHost) {
  RunDir dir;
  MakeDirectory(dir / "nl");
  WriteFile(dir / "nl/nodelist.100", "Zone,2\r\n,1\r\n");
  WriteFile(dir / "nl/nodelist.txt", "Zone,3\r\n");
  WriteFile(
      dir / "CFG.NSC",
      "nodelist,NL\\,NODELIST.*\r\noutput,ROUTE.CFG\r\nzoneroute,2,2:2/1\r\n");
  WriteFile(dir / "route.cfg", "old");
  Outcome o = dir.Run({"cfg.nsc"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("Using nodelist: NL\\nodelist.100\n"), std::string::npos)
      << o.out;
  EXPECT_EQ(ReadFile(dir / "route.cfg"),
            " \r\nroute-to 2:2/1.0  2:0/0.* 2:2/0.* 2:2/1.*");
  // The existing file keeps its name; no second file differs only in case.
  const std::vector<std::string> names = NamesIn(dir.path());
  EXPECT_NE(std::find(names.begin(), names.end(), "route.cfg"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "ROUTE.CFG"), names.end());
}

// Of two weekly lists the newer by the times on disk is used, whether the
// folder lists it first or last; a note names the other one.
TEST(BinaryTest, TheNewestListIsUsed) {
  RunDir dir;
  MakeDirectory(dir / "nl");
  WriteFile(dir / "nl/NODELIST.045", "Zone,2\r\n,1\r\n");
  WriteFile(dir / "nl/NODELIST.052", "Zone,2\r\n,1\r\n");
  WriteFile(
      dir / "CFG.NSC",
      "nodelist,nl,NODELIST.*\r\noutput,route.cfg\r\nzoneroute,2,2:2/1\r\n");
  // The folder's own order, as the search reads it.
  std::vector<std::string> order;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir / "nl", error)) {
    order.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(order.size(), 2u);
  const fs::file_time_type now = fs::file_time_type::clock::now();
  for (int newer = 0; newer < 2; ++newer) {
    SCOPED_TRACE("the newer one listed " +
                 std::string(newer ? "last" : "first"));
    const std::string& used = order[newer];
    const std::string& other = order[1 - newer];
    fs::last_write_time(dir / ("nl/" + other),
                        now - std::chrono::hours(24 * 7));
    fs::last_write_time(dir / ("nl/" + used), now);
    Outcome o = dir.Run({"CFG.NSC"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("Using nodelist: nl\\" + used + "\n"),
              std::string::npos)
        << o.out;
    // The note that sums up what was written follows the walk.
    EXPECT_EQ(
        o.err,
        "Note: the search also found " + other +
            "\n\nNote: wrote 1 route lines with 3 patterns to route.cfg\n");
  }
}

// What tells a file left alone from one written again: its inode (POSIX),
// its permission bits and its time of change to the host's precision.
struct FileStamp {
  bool found = false;
  unsigned long long inode = 0;
  unsigned mode = 0;
  long long time = 0;
};

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
#ifndef _WIN32
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return stamp;
  stamp.inode = st.st_ino;
  stamp.mode = st.st_mode;
  stamp.time = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 +
               st.st_mtim.tv_nsec;
#else
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) return stamp;
  stamp.mode = static_cast<unsigned>(status.permissions());
  stamp.time = fs::last_write_time(path, error).time_since_epoch().count();
  if (error) return stamp;
#endif
  stamp.found = true;
  return stamp;
}

// A check run on this host: the route file stays byte for byte, with its
// inode, bits and time; a missing one is not made, and nothing is left
// beside it. The status tells a script whether to go on.
TEST(BinaryTest, CheckLeavesTheRouteFileAlone) {
  const std::string nodelist = "Zone,2,x\r\nHost,240,x\r\n,1,x\r\n";
  struct Case {
    const char* name;
    std::string routes;
    bool routeFileExists;
    int status;
  };
  const Case kCases[] = {
      {"clean", "hostroute,2:240,2:240/1\r\n", true, 0},
      {"clean, no route file yet", "hostroute,2:240,2:240/1\r\n", false, 0},
      {"an invalid line",
       "hostroute,2:240,2:240/1\r\nhostroute,2:240,2:240/1 ; uplink\r\n", true,
       2},
      {"a route that matched nothing", "hostroute,2:999,2:240/1\r\n", true, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    MakeDirectory(dir / "nl");
    MakeDirectory(dir / "routes");
    WriteFile(dir / "nl/NODELIST.045", nodelist);
    WriteFile(
        dir / "cfg.nsc",
        "nodelist,nl,NODELIST.*\r\noutput,routes\\route.cfg\r\n" + c.routes);
    FileStamp before;
    if (c.routeFileExists) {
      WriteFile(dir / "routes/route.cfg", "yesterday\r\n");
      fs::permissions(dir / "routes/route.cfg", fs::perms(0640));
      before = StampOf(dir / "routes/route.cfg");
      ASSERT_TRUE(before.found);
    }
    Outcome o = dir.Run({"--check", "cfg.nsc"});
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.err.find("Check: 1 routes stored"), std::string::npos) << o.err;
    EXPECT_TRUE(o.err.ends_with("\n"));
    if (c.routeFileExists) {
      EXPECT_EQ(ReadFile(dir / "routes/route.cfg"), "yesterday\r\n");
      const FileStamp after = StampOf(dir / "routes/route.cfg");
      ASSERT_TRUE(after.found);
      EXPECT_EQ(after.inode, before.inode);
      EXPECT_EQ(after.mode, before.mode);
      EXPECT_EQ(after.time, before.time);
      EXPECT_EQ(NamesIn(dir / "routes"), std::vector<std::string>{"route.cfg"});
    } else {
      EXPECT_EQ(NamesIn(dir / "routes"), std::vector<std::string>{});
    }
  }
}

TEST(BinaryTest, VersionIsOneLine) {
  RunDir dir;
  Outcome o = dir.Run({"--version"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  ASSERT_TRUE(o.out.starts_with("netsift ")) << o.out;
  EXPECT_EQ(o.out.find('\n'), o.out.size() - 1) << o.out;
  // A version of digits and dots.
  const std::string version = o.out.substr(8, o.out.size() - 9);
  EXPECT_FALSE(version.empty());
  EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos)
      << version;
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{});
}

}  // namespace
