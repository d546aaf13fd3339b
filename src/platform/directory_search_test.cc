/*
 * Checks the 8.3 rules with tables, then whole searches on two kinds of file system. The fake one
 * keeps entries in the order they were added, so its tests compare exact sequences and
 * modification times. The POSIX one runs on a temporary directory, where links and real directory
 * entries come into play and the names are sorted before the comparison. AllMatches drives First
 * and Next to the end of a search for both fixtures.
 */
#include "platform/directory_search.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/fake_platform.h"
#ifndef _WIN32
#include "platform/posix_file_system.h"
#endif
#include "testing.h"

namespace netsift {
namespace {

TEST(Matches83Test, DosWildcardRules) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } kCases[] = {
      {"*.*", "NODELIST.045", true},
      {"*.*", "NODELIST", true},
      {"NODELIST.*", "NODELIST.045", true},
      {"NODELIST.*", "NODELIST", true},
      {"NODELIST.*", "NODELIS.045", false},
      {"NODELIST.*", "NODELIST1.045", false},
      // "?" matches the pad space too.
      {"NODELIST.???", "NODELIST.045", true},
      {"NODELIST.???", "NODELIST.04", true},
      {"NODELIST.???", "NODELIST", true},
      {"NODELIST.??", "NODELIST.045", false},
      {"NODE????.*", "NODE.ZIP", true},
      {"NODE?IST.0*", "NODELIST.045", true},
      {"NODE?IST.0*", "NODEXIST.0", true},
      {"NODE?IST.0*", "NODELIST.145", false},
      {"NODE?IST.0*", "NODEIST.045", false},
      // Without "." the extension part is empty: only names without one.
      {"NODELIST", "NODELIST", true},
      {"NODELIST", "NODELIST.045", false},
      {"*", "README", true},
      {"*", "README.TXT", false},
      {"NODE*", "NODELIST", true},
      {"NODE*", "NODELIST.045", false},
      {"NODELIST.", "NODELIST", true},
      {"NODELIST.", "NODELIST.045", false},
      // "*" fills its part; what follows it in that part is ignored.
      {"N*LIST.045", "NODELIST.045", true},
      {"N*LIST.045", "NXXXXXXX.045", true},
      {"N*X.045", "NODELIST.045", true},
      {"NODELIST.0*5", "NODELIST.041", true},
      {"*.0*", "NODELIST.145", false},
      // A-Z without regard to case; other bytes exactly.
      {"nodelist.*", "NODELIST.045", true},
      {"NODELIST.ZIP", "nodelist.zip", true},
      {"NODELIST.ZIp", "NODELIST.ZIP", true},
      {"\x8e.TXT", "\x84.TXT", false},
      {"\x8e.TXT", "\x8e.txt", true},
      {"[.TXT", "{.TXT", false},
      // Pattern parts longer than 8 and 3 are cut.
      {"NODELISTXYZ.0456", "NODELIST.045", true},
      {"NODELISTXYZ.*", "NODELIST.ZIP", true},
      {"", "A", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(Matches83(c.pattern, c.name), c.matches);
  }
}

// "A.B.C" and "NODELIST.04 " have parts of allowed length, so only the checks for a second "." and
// for a space can reject them.
TEST(IsValid83NameTest, EightThreeNames) {
  const struct {
    const char* name;
    bool valid;
  } kCases[] = {
      {"NODELIST.045", true},
      {"A", true},
      {"A.B", true},
      {"ABCDEFGH.IJK", true},
      {"nodelist", true},
      {"NODE-1_2.$$$", true},
      {"ABCDEFGHI", false},
      {"ABCDEFGHI.TXT", false},
      {"A.BCDE", false},
      {"A.", false},
      {".A", false},
      {".045", false},
      {"", false},
      {".", false},
      {"..", false},
      {"A.B.C", false},
      {"A..B", false},
      {"NODE LST.TXT", false},
      {"NODELIST.04 ", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValid83Name(c.name), c.valid);
  }
}

// Every name of one search, then one more Next that must stay empty.
std::vector<std::string> AllMatches(DirectorySearch& search,
                                    const std::string& pattern) {
  std::vector<std::string> names;
  // The empty text ends the loop; it cannot be a match, since an empty name is not a valid 8.3
  // name.
  for (std::string name = search.First(pattern); !name.empty();
       name = search.Next()) {
    names.push_back(name);
  }
  // The position stays at the end of the list, so further calls keep giving the empty text.
  EXPECT_EQ(search.Next(), "");
  return names;
}

using Names = std::vector<std::string>;

class DirectorySearchTest : public testing::Test {
 protected:
  // The order of the calls is the listing order the tests expect. In "nl" four entries can be
  // found: NODELIST.ZIP, NODELIST.045, nodelist.052 and NODELIST. Each of the others fails one
  // rule: a directory, a name part over 8, an extension over 3, a space, a leading dot, a device.
  // The last two files lie in the current directory and in the root, to tell those two apart.
  DirectorySearchTest() {
    fs_.AddFile("nl/NODELIST.ZIP", "");
    fs_.AddFile("nl/NODELIST.045", "");
    fs_.AddDirectory("nl/SUBDIR.046");
    fs_.AddFile("nl/LONGNODELIST.047", "");
    fs_.AddFile("nl/NODELIST.1234", "");
    fs_.AddFile("nl/NODE LST.048", "");
    fs_.AddFile("nl/.049", "");
    fs_.AddDevice("nl/NODELIST.DEV");
    fs_.AddFile("nl/nodelist.052", "");
    fs_.AddFile("nl/NODELIST", "");
    fs_.AddFile("NODELIST.001", "");
    fs_.AddFile("/NODELIST.002", "");
  }
  FakeFileSystem fs_;
  // Declared after fs_, because the search keeps a pointer to it and must be destroyed first.
  DirectorySearch search_{&fs_};
};

// "NL" reaches the directory "nl" through the lookup without regard to case. "NL\\*" finds only
// NODELIST, since a pattern without "." has an empty extension part. In the last three rows the
// directory part names no directory, so the listing fails and the search is empty.
TEST_F(DirectorySearchTest, RegularEightThreeFilesInDirectoryOrder) {
  const Names kAll = {"NODELIST.ZIP", "NODELIST.045", "nodelist.052",
                      "NODELIST"};
  const struct {
    const char* pattern;
    Names names;
  } kCases[] = {
      {"NL\\NODELIST.*", kAll},
      {"nl\\*.*", kAll},
      {"NL\\", kAll},  // as if "*.*" followed
      {"nl/", kAll},
      {"NL\\NODELIST.0*", {"NODELIST.045", "nodelist.052"}},
      {"NL\\*", {"NODELIST"}},
      {"NODELIST.*", {"NODELIST.001"}},    // the current directory
      {"\\NODELIST.*", {"NODELIST.002"}},  // the root
      // The directory part is taken literally and must exist.
      {"N?\\NODELIST.*", {}},
      {"NONE\\*.*", {}},
      {"NL\\NODELIST.045\\*.*", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(AllMatches(search_, c.pattern), c.names);
  }
}

TEST_F(DirectorySearchTest, FirstStartsANewSearch) {
  EXPECT_EQ(search_.First("NL\\NODELIST.*"), "NODELIST.ZIP");
  // Three matches of the first search are still unread here; First replaces the list, so none of
  // them may appear in the Next that follows.
  EXPECT_EQ(search_.First("NODELIST.*"), "NODELIST.001");
  EXPECT_EQ(search_.Next(), "");
  EXPECT_EQ(search_.First("NL\\NODELIST.0*"), "NODELIST.045");
  EXPECT_EQ(search_.Next(), "nodelist.052");
}

// Each match carries its entry's time; after the last match there is none.
TEST_F(DirectorySearchTest, ModifiedIsTheTimeOfTheLastMatch) {
  // Set after the fixture added the files, so these values replace the times given by the fake's
  // clock.
  fs_.SetModified("nl/NODELIST.045", 45);
  fs_.SetModified("nl/nodelist.052", 52);
  EXPECT_EQ(search_.First("NL\\NODELIST.0*"), "NODELIST.045");
  EXPECT_EQ(search_.Modified(), 45);
  EXPECT_EQ(search_.Next(), "nodelist.052");
  EXPECT_EQ(search_.Modified(), 52);
  EXPECT_EQ(search_.Next(), "");
  EXPECT_EQ(search_.Modified(), 0);
}

// The Windows host's listing is checked by the file system contract test.
#ifndef _WIN32
// On a real directory the order is whatever the directory gives, so only the
// set of names is checked.
class PosixDirectorySearchTest : public testing::Test {
 protected:
  // Members are initialized in the order of their declaration: the directory comes first because
  // root_ takes its path, and fs_ comes before search_, which keeps the raw pointer.
  PosixDirectorySearchTest()
      : root_(dir_.path()), fs_(NewPosixFileSystem()), search_(fs_.get()) {}

  void Touch(const std::string& name) {
    const int fd = open((root_ + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
    // A failed ASSERT leaves only Touch, not the calling test, which runs on and is reported as
    // failed.
    ASSERT_GE(fd, 0) << name;
    close(fd);
  }
  // The target is stored as given and need not exist; a relative one is resolved from the
  // directory that holds the link.
  void Link(const std::string& name, const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), (root_ + "/" + name).c_str()), 0);
  }
  Names SortedMatches(const std::string& pattern) {
    Names names = AllMatches(search_, pattern);
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_{"search"};
  const std::string root_;
  std::unique_ptr<FileSystem> fs_;
  DirectorySearch search_;
};

// A link counts as what it leads to: LINK.047 reaches a regular file and is listed, while
// DIRLINK.048 leads to a directory and GONE.049 to nothing. NODELIST.0455 is a regular file but
// its extension has four characters. In kAll the lower case name stands last because the sort
// compares bytes.
TEST_F(PosixDirectorySearchTest, ListsOnlyRegularEightThreeFiles) {
  Touch("NODELIST.045");
  Touch("nodelist.052");
  Touch("NODELIST.ZIP");
  Touch(".NODELIST");
  Touch(".045");
  Touch("NODELIST.0455");
  ASSERT_EQ(mkdir((root_ + "/SUB.046").c_str(), 0755), 0);
  Link("LINK.047", "NODELIST.045");
  Link("DIRLINK.048", "SUB.046");
  Link("GONE.049", "nowhere");
  const Names kAll = {"LINK.047", "NODELIST.045", "NODELIST.ZIP",
                      "nodelist.052"};
  EXPECT_EQ(SortedMatches(root_ + "/*.*"), kAll);
  EXPECT_EQ(SortedMatches(root_ + "/"), kAll);
  EXPECT_EQ(SortedMatches(root_ + "\\NODELIST.0??"),
            (Names{"NODELIST.045", "nodelist.052"}));
  EXPECT_EQ(SortedMatches(root_ + "/missing/*.*"), Names{});
}

// Only the directory part goes through the case lookup; the file name is matched by the pattern.
// On a host that ignores case itself, "NL" already exists as written and the result is the same.
TEST_F(PosixDirectorySearchTest, DirectoryPartIsFoundWithoutRegardToCase) {
  ASSERT_EQ(mkdir((root_ + "/nl").c_str(), 0755), 0);
  Touch("nl/NODELIST.045");
  EXPECT_EQ(SortedMatches(root_ + "\\NL\\NODELIST.*"), Names{"NODELIST.045"});
}

#endif  // _WIN32

}  // namespace
}  // namespace netsift
