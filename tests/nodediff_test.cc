// Whole runs with a nodediff line: the week's difference files applied,
// chained, skipped, refused when damaged, on the in-memory file system and,
// once, on disk.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>

#include "platform/posix_file_system.h"
#endif

#include "base/error_number.h"
#include "platform/fake_platform.h"
#include "run/run.h"
#include "testing.h"
#include "text/crc16.h"
#include "zip_maker.h"

namespace netsift {
namespace {

// The console wraps its lines at 80 columns; the tests look for texts
// across the wraps.
std::string Flat(std::string text) {
  std::erase(text, '\n');
  return text;
}

// Three weeks of a small network: 362 drops node 102 and adds 103, 003 adds
// net 242.
const std::vector<std::string> kWeek355 = {
    "Zone,2,Europe,Somewhere,Sysop_Name,-Unpublished-,300,CM",
    ",1,Zone_Gate,Somewhere,Sysop_Name,-Unpublished-,300,CM",
    "Region,24,Germany,Somewhere,Sysop_Name,-Unpublished-,300,CM",
    "Host,240,Net_240,Somewhere,Sysop_Name,-Unpublished-,300,CM",
    "Hub,100,Hub_100,Somewhere,Sysop_Name,-Unpublished-,300,CM",
    ",101,Node_101,Somewhere,Sysop_Name,-Unpublished-,300,CM",
    ",102,Node_102,Somewhere,Sysop_Name,-Unpublished-,300,CM",
    "Host,241,Net_241,Somewhere,Sysop_Name,-Unpublished-,300,CM",
    ",1,Node_1,Somewhere,Sysop_Name,-Unpublished-,300,CM",
};
const std::string kNode103 =
    ",103,Node_103,Somewhere,Sysop_Name,-Unpublished-,300,CM";
const std::string kHost242 =
    "Host,242,Net_242,Somewhere,Sysop_Name,-Unpublished-,300,CM";
const std::string kNode242 =
    ",1,Node_1,Somewhere,Sysop_Name,-Unpublished-,300,CM";

std::vector<std::string> Week362() {
  std::vector<std::string> lines = kWeek355;
  lines[6] = kNode103;
  return lines;
}
std::vector<std::string> Week003() {
  std::vector<std::string> lines = Week362();
  lines.push_back(kHost242);
  lines.push_back(kNode242);
  return lines;
}

// The list as distributed: CR LF, its CRC in the first line, byte 26.
std::string List(const std::string& day, const std::vector<std::string>& lines,
                 std::string_view lineEnd = "\r\n") {
  std::string body;
  std::string summed;
  for (const std::string& line : lines) {
    body += line + std::string(lineEnd);
    summed += line + "\r\n";
  }
  return ";A Test Nodelist for Friday -- Day number " + day + " : " +
         CrcText(Crc16(0, summed.data(), summed.size())) +
         std::string(lineEnd) + body + "\x1a";
}

std::string Header(const std::string& list) {
  return list.substr(0, list.find('\r'));
}

std::string Lines(const std::vector<std::string>& lines,
                  std::string_view lineEnd = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + std::string(lineEnd);
  return text;
}

// 355 to 362, with LF line ends only, as a download may have them.
std::string Diff362() {
  return Lines(
      {Header(List("355", kWeek355)), "D1", "A1",
       Header(List("362", Week362())), "C6", "D1", "A1", kNode103, "C2"},
      "\n");
}
std::string Diff003() {
  return Lines({Header(List("362", Week362())), "D1", "A1",
                Header(List("003", Week003())), "C9", "A2", kHost242,
                kNode242});
}

constexpr char kConfig[] =
    "nodelist,nl,NODELIST.*\r\n"
    "nodediff,nl\\,NODEDIFF.*\r\n"
    "output,routes.txt\r\n"
    "hostroute,2:242,2:240/5\r\n";

struct Files {
  FakeFileSystem fs;
  explicit Files(std::string_view config = kConfig) {
    fs.AddFile("netsift.cfg", std::string(config));
  }
  bool WroteAnything(std::string_view except = "routes.txt") const {
    for (const std::string& entry : fs.Log()) {
      if (entry.starts_with("write ") && !entry.ends_with(except)) return true;
    }
    return false;
  }
};

// Missed weeks chain, whatever order the folder lists the differences in:
// each new list is written beside the old one, and the walk reads the last.
TEST(NodediffRunTest, ChainOfTwoWeeks) {
  Files f;
  const std::string week355 = List("355", kWeek355);
  f.fs.AddFile("nl/NODELIST.355", week355);
  f.fs.AddFile("nl/NODEDIFF.003", Diff003());
  f.fs.AddFile("nl/NODEDIFF.362", Diff362());
  const RunResult r = RunOnFake("netsift.cfg", &f.fs);
  EXPECT_EQ(r.status, 0) << r.diagnostics;
  EXPECT_EQ(ShowLineEnds(f.fs.ContentOf("nl/NODELIST.362")),
            ShowLineEnds(List("362", Week362())));
  EXPECT_EQ(ShowLineEnds(f.fs.ContentOf("nl/NODELIST.003")),
            ShowLineEnds(List("003", Week003())));
  EXPECT_EQ(f.fs.ContentOf("nl/NODELIST.355"), week355);
  EXPECT_TRUE(f.fs.HasFile("nl/NODEDIFF.003"));
  EXPECT_TRUE(f.fs.HasFile("nl/NODEDIFF.362"));
  EXPECT_EQ(f.fs.ContentOf("routes.txt"),
            " \r\nroute-to 2:240/5.0  2:242/0.* 2:242/1.*");
  EXPECT_NE(Flat(r.diagnostics)
                .find("Note: applied nl\\NODEDIFF.362 to nl\\NODELIST.355 and "
                      "wrote nl\\NODELIST.362"),
            std::string::npos)
      << r.diagnostics;
  EXPECT_NE(Flat(r.diagnostics)
                .find("Note: applied nl\\NODEDIFF.003 to nl\\NODELIST.362 and "
                      "wrote nl\\NODELIST.003"),
            std::string::npos)
      << r.diagnostics;
  EXPECT_NE(r.output.find("Using nodelist: nl\\NODELIST.003"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(f.fs.OpenFileCount(), 0);
}

// Last week's difference lies there still: it is for another list, and the
// note says so; nothing is written but the route file.
TEST(NodediffRunTest, DifferenceForAnotherListIsSkipped) {
  Files f;
  f.fs.AddFile("nl/NODELIST.362", List("362", Week362()));
  f.fs.AddFile("nl/NODEDIFF.362", Diff362());
  const RunResult r = RunOnFake("netsift.cfg", &f.fs);
  EXPECT_EQ(r.status, 0) << r.diagnostics;
  EXPECT_NE(Flat(r.diagnostics)
                .find("Note: for another list than nl\\NODELIST.362, "
                      "not applied: nl\\NODEDIFF.362"),
            std::string::npos)
      << r.diagnostics;
  EXPECT_FALSE(f.WroteAnything());
  EXPECT_EQ(r.output.find("Using nodelist: nl\\NODELIST.362"),
            r.output.rfind("Using nodelist: "));
}

// The new list is there already (an earlier run made it): it is the list,
// and it is not written again. As the newest it is the list found, and the
// difference is for another list; with an older time (copied in with its
// time kept) the difference finds it.
TEST(NodediffRunTest, AppliedAlreadyIsNotRewritten) {
  struct Case {
    std::string name;
    bool older;
    std::string note;
  };
  const Case kCases[] = {
      {"newest", false,
       "Note: for another list than nl\\NODELIST.003, not applied: "
       "nl\\NODEDIFF.003"},
      {"older", true,
       "Note: nl\\NODEDIFF.003 was applied before: nl\\NODELIST.003 is "
       "there"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Files f;
    f.fs.AddFile("nl/NODELIST.362", List("362", Week362()));
    // The file system's log would show a rewrite.
    const std::string existing = List("003", Week003());
    f.fs.AddFile("nl/NODELIST.003", existing);
    if (c.older) f.fs.SetModified("nl/NODELIST.003", 1);
    f.fs.AddFile("nl/NODEDIFF.003", Diff003());
    const RunResult r = RunOnFake("netsift.cfg", &f.fs);
    EXPECT_EQ(r.status, 0) << r.diagnostics;
    EXPECT_EQ(f.fs.ContentOf("nl/NODELIST.003"), existing);
    EXPECT_FALSE(f.WroteAnything());
    EXPECT_NE(Flat(r.diagnostics).find(c.note), std::string::npos)
        << r.diagnostics;
    EXPECT_NE(r.output.find("Using nodelist: nl\\NODELIST.003\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(f.fs.ContentOf("routes.txt"),
              " \r\nroute-to 2:240/5.0  2:242/0.* 2:242/1.*");
  }
}

// A list of the new name with another first line (last year's) is never
// replaced: the run stops before it writes anything.
TEST(NodediffRunTest, OtherListInTheWayStops) {
  Files f;
  f.fs.AddFile("nl/NODELIST.362", List("362", Week362()));
  const std::string lastYear = List("003", kWeek355);
  f.fs.AddFile("nl/NODELIST.003", lastYear);
  f.fs.SetModified("nl/NODELIST.003", 1);
  f.fs.AddFile("nl/NODEDIFF.003", Diff003());
  f.fs.AddFile("routes.txt", "old routes");
  const RunResult r = RunOnFake("netsift.cfg", &f.fs);
  EXPECT_EQ(r.status, kFileAccess);
  EXPECT_NE(Flat(r.diagnostics)
                .find("Error 75: another list of that name is in the "
                      "way of the new list from nl\\NODEDIFF.003: "
                      "nl\\NODELIST.003"),
            std::string::npos)
      << r.diagnostics;
  EXPECT_EQ(f.fs.ContentOf("nl/NODELIST.003"), lastYear);
  EXPECT_EQ(f.fs.ContentOf("routes.txt"), "old routes");
  EXPECT_FALSE(f.WroteAnything(""));
}

// A damaged difference file stops the run with 72, naming the file and its
// line; neither a new list nor a route file is written.
TEST(NodediffRunTest, DamagedDifferenceWritesNothing) {
  const std::string header362 = Header(List("362", Week362()));
  const std::string header003 = Header(List("003", Week003()));
  std::string wrongCrc = Diff003();
  wrongCrc.replace(wrongCrc.find("Net_242"), 7, "Net_243");
  struct Case {
    std::string name;
    std::string diff;
    std::string stop;
  };
  const Case kCases[] = {
      {"unknown command", Lines({header362, "D1", "A1", header003, "X9"}),
       "not a command (Annn, Cnnn or Dnnn): nl\\NODEDIFF.003 line 5"},
      {"copy past the list", Lines({header362, "D1", "A1", header003, "C10"}),
       "C10 runs past the end of the list nl\\NODELIST.362: nl\\NODEDIFF.003 "
       "line 5"},
      {"delete past the list", Lines({header362, "D1", "A1", header003, "D10"}),
       "D10 runs past the end of the list nl\\NODELIST.362: nl\\NODEDIFF.003 "
       "line 5"},
      {"add past the difference",
       Lines({header362, "D1", "A1", header003, "C9", "A3", kHost242}),
       "it ends inside the lines that A3 adds: nl\\NODEDIFF.003 line 6"},
      {"truncated", Lines({header362, "D1", "A1", header003, "C9"}),
       "in its first line: nl\\NODEDIFF.003 line 3"},
      {"CRC mismatch", wrongCrc, "in its first line: nl\\NODEDIFF.003 line 3"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Files f;
    f.fs.AddFile("nl/NODELIST.362", List("362", Week362()));
    f.fs.AddFile("nl/NODEDIFF.003", c.diff);
    f.fs.AddFile("routes.txt", "old routes");
    const RunResult r = RunOnFake("netsift.cfg", &f.fs);
    EXPECT_EQ(r.status, kIoError);
    EXPECT_NE(Flat(r.diagnostics).find("Error 72: difference file damaged: "),
              std::string::npos)
        << r.diagnostics;
    EXPECT_NE(Flat(r.diagnostics).find(c.stop), std::string::npos)
        << r.diagnostics;
    EXPECT_FALSE(f.fs.HasFile("nl/NODELIST.003"));
    EXPECT_EQ(f.fs.ContentOf("routes.txt"), "old routes");
    for (const std::string& entry : f.fs.Log()) {
      EXPECT_FALSE(entry.starts_with("commit ")) << entry;
    }
    EXPECT_EQ(f.fs.OpenFileCount(), 0);
  }
}

// The week's difference as the network packs it: NODEDIFF.Z03 holds
// NODEDIFF.003, read from the archive in place; a damaged archive is 72
// and nothing is written.
TEST(NodediffRunTest, ZipPackedDifference) {
  struct Case {
    std::string name;
    testing::ZipEntryToMake entry;
    int status;
  };
  const Case kCases[] = {
      {"deflated", {"NODEDIFF.003", Diff003()}, 0},
      {"stored", {"NODEDIFF.003", Diff003(), false}, 0},
      {"damaged", {"NODEDIFF.003", Diff003(), true, 0, 0, 1}, kIoError},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Files f;
    f.fs.AddFile("nl/NODELIST.362", List("362", Week362()));
    f.fs.AddFile("nl/NODEDIFF.Z03", testing::MakeZip({c.entry}));
    const RunResult r = RunOnFake("netsift.cfg", &f.fs);
    EXPECT_EQ(r.status, c.status) << r.diagnostics;
    if (c.status == 0) {
      EXPECT_EQ(f.fs.ContentOf("nl/NODELIST.003"), List("003", Week003()));
      EXPECT_NE(Flat(r.diagnostics)
                    .find("Note: applied nl\\NODEDIFF.Z03 to nl\\NODELIST.362 "
                          "and wrote nl\\NODELIST.003"),
                std::string::npos)
          << r.diagnostics;
      EXPECT_EQ(f.fs.ContentOf("routes.txt"),
                " \r\nroute-to 2:240/5.0  2:242/0.* 2:242/1.*");
    } else {
      EXPECT_FALSE(f.fs.HasFile("nl/NODELIST.003"));
      EXPECT_FALSE(f.fs.HasFile("routes.txt"));
    }
  }
}

// A file system that rewrites one file while the run reads it, as a
// download still in progress does behind the run's back.
class RewritingFileSystem final : public FileSystem {
 public:
  // The `open`-th open of `path` rewrites it with `later` at its first
  // read.
  RewritingFileSystem(FakeFileSystem* fake, std::string path, int open,
                      std::string later)
      : fake_(fake),
        path_(std::move(path)),
        open_(open),
        later_(std::move(later)) {}

  HostResult OpenForReading(const std::string& hostPath,
                            std::unique_ptr<InputFile>* file) override {
    const HostResult error = fake_->OpenForReading(hostPath, file);
    if (error == 0 && hostPath == path_ && ++opens_ == open_) {
      *file = std::make_unique<Rewriting>(std::move(*file), this);
    }
    return error;
  }
  HostResult OpenForWriting(const std::string& hostPath,
                            const RouteFileUse& use,
                            std::unique_ptr<OutputFile>* file) override {
    return fake_->OpenForWriting(hostPath, use, file);
  }
  bool Exists(const std::string& hostPath) override {
    return fake_->Exists(hostPath);
  }
  bool IsRegularFile(const std::string& hostPath) override {
    return fake_->IsRegularFile(hostPath);
  }
  HostResult ListDirectory(const std::string& hostDir,
                           std::vector<DirectoryEntry>* entries) override {
    return fake_->ListDirectory(hostDir, entries);
  }

 private:
  class Rewriting final : public InputFile {
   public:
    Rewriting(std::unique_ptr<InputFile> inner, RewritingFileSystem* fs)
        : inner_(std::move(inner)), fs_(fs) {}
    HostResult Read(char* buffer, std::size_t capacity,
                    std::size_t* count) override {
      const HostResult error = inner_->Read(buffer, capacity, count);
      if (error == 0 && *count > 0) {
        fs_->fake_->AddFile(fs_->path_, fs_->later_);
      }
      return error;
    }
    FileIdentity Identity() const override { return inner_->Identity(); }
    HostResult CheckUnchanged() override { return inner_->CheckUnchanged(); }

   private:
    std::unique_ptr<InputFile> inner_;
    RewritingFileSystem* fs_;
  };

  FakeFileSystem* fake_;
  std::string path_;
  int open_;
  std::string later_;
  int opens_ = 0;
};

// A difference file or list that another program rewrites while the run
// applies it may have been read as a part of two versions: the run stops
// with 72 and writes nothing.
TEST(NodediffRunTest, FileChangedWhileAppliedStops) {
  // The opens before the apply's: the difference file's for its first
  // line; the list's by the search and for its first line.
  struct Case {
    std::string path;
    int open;
    std::string stop;
  };
  const Case kCases[] = {
      {"nl/NODEDIFF.003", 2,
       "Error 72: the difference file changed while it was read: "
       "nl\\NODEDIFF.003"},
      {"nl/NODELIST.362", 3,
       "Error 72: the nodelist changed while it was read: nl\\NODELIST.362"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    Files f;
    f.fs.AddFile("nl/NODELIST.362", List("362", Week362()));
    f.fs.AddFile("nl/NODEDIFF.003", Diff003());
    RewritingFileSystem fs(&f.fs, c.path, c.open, "rewritten");
    StringSink out;
    StringSink err;
    EXPECT_EQ(RunNetsift("netsift.cfg", &fs, &out, &err, {}), kIoError);
    EXPECT_NE(Flat(err.text).find(c.stop), std::string::npos) << err.text;
    EXPECT_FALSE(f.fs.HasFile("nl/NODELIST.003"));
    EXPECT_FALSE(f.fs.HasFile("routes.txt"));
  }
}

// A full disk while the new list is written leaves no part of it behind.
TEST(NodediffRunTest, FullDiskLeavesNoList) {
  Files f;
  f.fs.AddFile("nl/NODELIST.362", List("362", Week362()));
  f.fs.AddFile("nl/NODEDIFF.003", Diff003());
  f.fs.FailWritesAfter(100);
  const RunResult r = RunOnFake("netsift.cfg", &f.fs);
  EXPECT_EQ(r.status, kDiskFull) << r.diagnostics;
  EXPECT_NE(Flat(r.diagnostics).find(": nl\\NODELIST.003"), std::string::npos)
      << r.diagnostics;
  EXPECT_FALSE(f.fs.HasFile("nl/NODELIST.003"));
  EXPECT_FALSE(f.fs.HasFile("routes.txt"));
}

// A check run makes the new list in memory, walks it (the route to net 242
// matches only there) and writes nothing.
TEST(NodediffRunTest, CheckRunWritesNothing) {
  Files f;
  f.fs.AddFile("nl/NODELIST.355", List("355", kWeek355));
  f.fs.AddFile("nl/NODEDIFF.362", Diff362());
  f.fs.AddFile("nl/NODEDIFF.003", Diff003());
  const RunResult r = RunOnFake("--check netsift.cfg", &f.fs);
  EXPECT_EQ(r.status, 0) << r.diagnostics;
  EXPECT_FALSE(f.WroteAnything(""));
  EXPECT_FALSE(f.fs.HasFile("nl/NODELIST.362"));
  EXPECT_FALSE(f.fs.HasFile("nl/NODELIST.003"));
  EXPECT_FALSE(f.fs.HasFile("routes.txt"));
  EXPECT_NE(Flat(r.diagnostics)
                .find("Note: applied nl\\NODEDIFF.003 to "
                      "nl\\NODELIST.362 in memory; a run writes "
                      "nl\\NODELIST.003"),
            std::string::npos)
      << r.diagnostics;
  EXPECT_NE(Flat(r.diagnostics).find("0 routes matched nothing"),
            std::string::npos)
      << r.diagnostics;
}

// The same check run without the differences finds the route to net 242
// unmatched: the check above did walk the new list.
TEST(NodediffRunTest, CheckRunWithoutDifferencesWalksTheOldList) {
  Files f(
      "nodelist,nl,NODELIST.*\r\noutput,routes.txt\r\n"
      "hostroute,2:242,2:240/5\r\n");
  f.fs.AddFile("nl/NODELIST.355", List("355", kWeek355));
  f.fs.AddFile("nl/NODEDIFF.362", Diff362());
  const RunResult r = RunOnFake("--check netsift.cfg", &f.fs);
  EXPECT_EQ(r.status, 2) << r.diagnostics;
  EXPECT_NE(Flat(r.diagnostics).find("1 routes matched nothing"),
            std::string::npos)
      << r.diagnostics;
}

// Without a nodediff line the difference files are never opened.
TEST(NodediffRunTest, WithoutNodediffLineNothingHappens) {
  Files f(
      "nodelist,nl,NODELIST.*\r\noutput,routes.txt\r\n"
      "hostroute,2:241,2:240/5\r\n");
  f.fs.AddFile("nl/NODELIST.362", List("362", Week362()));
  f.fs.AddFile("nl/NODEDIFF.003", Diff003());
  const RunResult r = RunOnFake("netsift.cfg", &f.fs);
  EXPECT_EQ(r.status, 0) << r.diagnostics;
  for (const std::string& entry : f.fs.Log()) {
    EXPECT_EQ(entry.find("NODEDIFF"), std::string::npos) << entry;
  }
  EXPECT_FALSE(f.fs.HasFile("nl/NODELIST.003"));
  EXPECT_EQ(r.diagnostics.find("NODEDIFF"), std::string::npos) << r.diagnostics;
}

// A name that also finds the list itself ("*.*") does not take the list for
// a difference; a plain name is one candidate, and a missing one none.
TEST(NodediffRunTest, CandidatesOfTheName) {
  struct Case {
    std::string nodediff;
    bool applied;
  };
  const Case kCases[] = {
      {"nodediff,nl,*.*", true},
      {"nodediff,nl,NODEDIFF.003", true},
      {"nodediff,nl,nodediff.003", true},
      {"nodediff,nl,NODEDIFF.010", false},
      {"nodediff,other,NODEDIFF.*", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nodediff);
    Files f("nodelist,nl,NODELIST.*\r\n" + c.nodediff +
            "\r\noutput,routes.txt\r\n");
    f.fs.AddFile("nl/NODELIST.362", List("362", Week362()));
    f.fs.AddFile("nl/NODEDIFF.003", Diff003());
    const RunResult r = RunOnFake("netsift.cfg", &f.fs);
    EXPECT_EQ(r.status, 0) << r.diagnostics;
    EXPECT_EQ(f.fs.HasFile("nl/NODELIST.003"), c.applied);
  }
}

#ifndef _WIN32
// On disk the new list is a file of its own in the list's folder, with a
// new file's permissions, and no temporary file stays behind; the next run
// leaves it as it is.
TEST(NodediffRunTest, OnDiskTheNewListIsAFileOfItsOwn) {
  TempDir dir("nodediff");
  ASSERT_EQ(::mkdir((dir / "nl").c_str(), 0755), 0);
  WriteFile(dir / "nl/NODELIST.362", List("362", Week362()));
  WriteFile(dir / "nl/NODEDIFF.003", Diff003());
  WriteFile(dir / "netsift.cfg", "nodelist," + (dir / "nl") +
                                     ",NODELIST.*\r\nnodediff," + (dir / "nl") +
                                     ",NODEDIFF.*\r\noutput," +
                                     (dir / "routes.txt") + "\r\n");
  const std::unique_ptr<FileSystem> fs = NewPosixFileSystem();
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct stat first {};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    StringSink out;
    StringSink err;
    EXPECT_EQ(RunNetsift(dir / "netsift.cfg", fs.get(), &out, &err, {}), 0)
        << err.text;
    EXPECT_EQ(NamesIn(dir / "nl"),
              (std::vector<std::string>{"NODEDIFF.003", "NODELIST.003",
                                        "NODELIST.362"}));
    EXPECT_EQ(ReadFile(dir / "nl/NODELIST.003"), List("003", Week003()));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "nl/NODELIST.003").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    if (run == 0) first = st;
    EXPECT_EQ(st.st_ino, first.st_ino);
  }
}
#endif

}  // namespace
}  // namespace netsift
