/*
 * Checks which file a wildcard nodelist name selects, and what opening it returns, prints or stops
 * with. The name rule is tested as a plain function, the choice among matches through
 * FindNodelist, and the whole resolution through a helper that runs OpenNodelist with a console
 * over string sinks. Each case builds its own FakeFileSystem, so contents and open-file counts
 * never carry over. Files are added under slash paths but asked for with backslashes, so most
 * cases also depend on the mapping from DOS names to host names.
 */
#include "nodelist/nodelist_locator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/error_stop.h"
#include "platform/fake_platform.h"
#include "testing.h"

namespace netsift {
namespace {

TEST(NodelistLocatorTest, NumberedNames) {
  // The last three characters decide, whatever they are: "NODELIST.45" fails because they are
  // ".45", and "NODELIST.9E5" because of its E. "45" passes with two digits, so the empty name,
  // which has no wrong character either, needs its own refusal.
  static const std::pair<std::string_view, bool> kCases[] = {
      {"NODELIST.045", true},
      {"NODELIST.001", true},
      {"NODELIST.205", true},
      // Day numbers that end in 0 are found too.
      {"NODELIST.450", true},
      {"NODELIST.100", true},
      {"NODELIST.000", true},
      {"NODELIST.45", false},
      {"NODELIST.ZIP", false},
      {"NODELIST.Z45", false},
      {"NODELIST", false},
      {"NODELIST.9E5", false},
      {"", false},
      {"45", true},
      {"4", true},
      {"4A", false},
  };
  for (const auto& [name, numbered] : kCases) {
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(IsNumberedName(name), numbered);
  }
}

// The directory lists its entries in the order they were added; each entry
// gets the time given (seconds), so that directory order and age differ.
TEST(NodelistLocatorTest, FindNodelistTakesTheNewestQualifyingName) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> entries;
    // The bare name without its folder; empty when nothing qualifies.
    std::string chosen;
  };
  const Case kCases[] = {
      {"the newest, though listed last",
       {{"NODELIST.352", 1}, {"NODELIST.359", 8}},
       "NODELIST.359"},
      {"the newest, though listed first",
       {{"NODELIST.359", 8}, {"NODELIST.352", 1}},
       "NODELIST.359"},
      {"a day number ending in 0",
       {{"NODELIST.045", 1}, {"NODELIST.450", 2}},
       "NODELIST.450"},
      {"equal times: the first in directory order",
       {{"NODELIST.052", 5}, {"NODELIST.045", 5}, {"NODELIST.038", 3}},
       "NODELIST.052"},
      {"names that do not qualify are never candidates",
       {{"NODELIST.045", 1}, {"NODELIST.ZIP", 9}, {"NODELIST.TXT", 9}},
       "NODELIST.045"},
      {"a name in another case",
       {{"NODELIST.ZIP", 1}, {"nodelist.123", 2}, {"OTHER.456", 3}},
       "nodelist.123"},
      {"nothing qualifies", {{"NODELIST.ZIP", 1}, {"NODELIST.TXT", 2}}, ""},
      {"an empty folder", {}, ""},
  };
  constexpr std::int64_t kSecond = 1000000000;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    // Added apart from the files, so that the case without entries searches a folder that exists
    // and is empty.
    fs.AddDirectory("NL");
    for (const auto& [name, seconds] : c.entries) {
      fs.AddFile("NL/" + name, "");
      // The sum still fits an int; it is widened before the multiplication, because 1700000001 *
      // 1000000000 needs 64 bits.
      fs.SetModified("NL/" + name,
                     std::int64_t{1700000000 + seconds} * kSecond);
    }
    DirectorySearch search(&fs);
    EXPECT_EQ(FindNodelist("NL\\NODELIST.*", &search), c.chosen);
  }
}

struct Located {
  bool found = false;
  Nodelist nodelist;
  std::string output;
  std::string diagnostics;
};

// Opens the nodelist, as the run does.
Located Locate(FakeFileSystem* fs, const std::string& nodelistPath) {
  RunConfig config;
  config.nodelistPath = nodelistPath;
  Located located;
  StringSink out, err;
  {
    // The inner block destroys the console before the sinks are read below, so the tests compare
    // the complete text.
    Console console(&out, &err);
    try {
      // The fixed working directory reappears in the abort message for relative names.
      located.found =
          OpenNodelist(config, fs, &console, "/home/sysop", &located.nodelist);
    } catch (...) {
      console.Flush();
      located.output = out.text;
      throw;
    }
  }
  located.output = out.text;
  located.diagnostics = err.text;
  return located;
}

TEST(NodelistLocatorTest, OpensTheFoundNodelist) {
  FakeFileSystem fs;
  // Listed first and matched by the pattern, but the bytes "zip" do not begin an archive, so only
  // NODELIST.045 qualifies.
  fs.AddFile("NL/NODELIST.ZIP", "zip");
  fs.AddFile("NL/NODELIST.045", "Zone,2\r\n");
  Located l = Locate(&fs, "NL\\NODELIST.*");
  ASSERT_TRUE(l.found);
  EXPECT_EQ(l.output, "Using nodelist: NL\\NODELIST.045\n");
  EXPECT_EQ(l.nodelist.path, "NL\\NODELIST.045");
  ASSERT_NE(l.nodelist.file, nullptr);
  // The one open file is the handle held in l.nodelist; whatever the search opened to look at must
  // be closed again.
  EXPECT_EQ(fs.OpenFileCount(), 1);
}

// A file name with a folder of its own is searched and opened there.
TEST(NodelistLocatorTest, WildcardNameKeepsItsOwnFolder) {
  FakeFileSystem fs;
  fs.AddFile("NL/SUB/NODELIST.045", "");
  Located l = Locate(&fs, "NL\\SUB\\NODELIST.*");
  ASSERT_TRUE(l.found);
  EXPECT_EQ(l.nodelist.path, "NL\\SUB\\NODELIST.045");
}

// The abort names what the host searched and, for a relative name, where,
// so that a run from another working directory can be told apart.
TEST(NodelistLocatorTest, NoUsableMatchAbortsWithoutTouchingFiles) {
  // Each pair is the name asked for and the text expected after "searched for". The folder typed
  // as "nl" is printed as NL, the spelling it has on the host, while "NO" and "n?" match no folder
  // and stay as typed. The absolute name gets no working directory.
  const std::pair<const char*, const char*> kCases[] = {
      {"NL\\NODELIST.*", "NL/NODELIST.* in working directory /home/sysop"},
      {"n?\\NODELIST.045", "n?/NODELIST.045 in working directory /home/sysop"},
      {"nl\\NODELIST.Z?", "NL/NODELIST.Z? in working directory /home/sysop"},
      {"NO\\*.*", "NO/*.* in working directory /home/sysop"},
      {"/srv/fido/NODELIST.*", "/srv/fido/NODELIST.*"},
  };
  for (const auto& [pattern, searched] : kCases) {
    SCOPED_TRACE(pattern);
    FakeFileSystem fs;
    fs.AddFile("NL/NODELIST.ZIP", "");
    // Ends in "45X", so it matches NODELIST.* without counting as numbered.
    fs.AddFile("NL/NODELIST.045X", "");
    Located l = Locate(&fs, pattern);
    EXPECT_FALSE(l.found);
    EXPECT_EQ(l.output, "");
    EXPECT_EQ(l.diagnostics,
              "Unable to find nodelist; aborting\n  searched for " +
                  std::string(searched) + "\n");
    EXPECT_EQ(fs.OpenFileCount(), 0);
    EXPECT_TRUE(fs.Log().empty());
  }
}

TEST(NodelistLocatorTest, OpenFailuresStopWithTheirNumbers) {
  struct Case {
    const char* name;
    std::string nodelist;
    int number;
  };
  // A missing file in a folder that exists and a missing folder must stay apart, as they stop with
  // different numbers. The empty name is refused as a bad name.
  const Case kCases[] = {
      {"missing nodelist", "NL\\NODELIST.001", kFileNotFound},
      {"missing directory", "XX\\NODELIST.045", kPathNotFound},
      {"no nodelist line", "", kBadFileName},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    fs.AddFile("NL/NODELIST.045", "Zone,2\r\n");
    // Locate passes the stop on after flushing its console, so it arrives here with its number.
    ExpectErrorStop(c.number, [&] { Locate(&fs, c.nodelist); });
    EXPECT_EQ(fs.ContentOf("NL/NODELIST.045"), "Zone,2\r\n");
    EXPECT_EQ(fs.OpenFileCount(), 0);
  }
}

}  // namespace
}  // namespace netsift
