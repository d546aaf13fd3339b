#include "platform/dos_path.h"

#include <string>

#include "base/error_number.h"
#include "gtest/gtest.h"
#include "platform/fake_platform.h"

namespace netsift {
namespace {

TEST(SlashPathTest, OnlyBackslashesChange) {
  const struct {
    std::string dos;
    std::string host;
  } kCases[] = {
      {"C:\\NL\\NODELIST.045", "C:/NL/NODELIST.045"},
      {"\\FIDO\\ROUTE.CFG", "/FIDO/ROUTE.CFG"},
      {"nl\\\\x\\", "nl//x/"},
      {"a/b\\c", "a/b/c"},
      {"NODELIST.*", "NODELIST.*"},
      {"", ""},
      {std::string("a\\\x8e\0b", 5), std::string("a/\x8e\0b", 5)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(SlashPath(c.dos), c.host);
  }
}

TEST(CheckNameToOpenTest, WildcardsNulAndEmptyAreBadNames) {
  const struct {
    std::string name;
    int number;
  } kCases[] = {
      {"", kBadFileName},
      {"*", kBadFileName},
      {"NODELIST.*", kBadFileName},
      {"C:\\NL\\NODELIST.?45", kBadFileName},
      {"NL*\\NODELIST.045", kBadFileName},
      {std::string("ROUTE\0.TXT", 10), kBadFileName},
      {"C:\\NL\\NODELIST.045", kNoError},
      {" ", kNoError},
      {"route.txt", kNoError},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckNameToOpen(c.name), c.number);
  }
}

// DOS names ignore the case of A-Z, so a name written in any case finds the
// file that the directory holds.
TEST(HostPathOfTest, FindsComponentsWithoutRegardToCase) {
  FakeFileSystem fs;
  fs.AddFile("nl/nodelist.045", "");
  fs.AddFile("nl/Sub/Deep.Txt", "");
  fs.AddFile("order/Nodelist.052", "");
  fs.AddFile("order/NODELIST.052", "");
  fs.AddFile("order/nodelist.052", "");
  fs.AddFile("cp/\x84.txt", "");  // code page 437 small a with diaeresis
  fs.AddFile("/abs/File.txt", "");
  fs.AddFile("c:/fido/route.txt", "");
  const struct {
    std::string dos;
    std::string host;
  } kCases[] = {
      {"NL\\NODELIST.045", "nl/nodelist.045"},
      {"nl\\nodelist.045", "nl/nodelist.045"},
      {"NL\\SUB\\deep.txt", "nl/Sub/Deep.Txt"},
      // The first match in directory order wins ...
      {"ORDER\\nODELIST.052", "order/Nodelist.052"},
      // ... unless the name exists as written.
      {"ORDER\\NODELIST.052", "order/NODELIST.052"},
      {"order\\nodelist.052", "order/nodelist.052"},
      // A component without a match stays as written, and so does the rest.
      {"NL\\NODELIST.999", "nl/NODELIST.999"},
      {"NONE\\NODELIST.045", "NONE/NODELIST.045"},
      {"NL\\NONE\\SUB", "nl/NONE/SUB"},
      // Only A-Z fold: capital A with diaeresis is not its small letter.
      {"CP\\\x8e.TXT", "cp/\x8e.TXT"},
      {"CP\\\x84.TXT", "cp/\x84.txt"},
      // A leading slash, "." and a drive prefix are kept as they stand.
      {"\\ABS\\FILE.TXT", "/abs/File.txt"},
      {".\\NL\\NODELIST.045", "./nl/nodelist.045"},
      {"NL\\.\\NODELIST.045", "nl/./nodelist.045"},
      {"C:\\FIDO\\ROUTE.TXT", "c:/fido/route.txt"},
      {"D:\\FIDO\\ROUTE.TXT", "D:/FIDO/ROUTE.TXT"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(HostPathOf(c.dos, fs), c.host);
  }
}

}  // namespace
}  // namespace netsift
