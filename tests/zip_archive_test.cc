// Weekly archives read in place, on archives made by zip_maker.h: which
// member is read, what a damaged or cut archive does, and the kinds of file
// that are refused by their first bytes.
#include "nodelist/zip_archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error_number.h"
#include "platform/fake_platform.h"
#include "testing.h"
#include "text/crc16.h"
#include "zip_maker.h"

namespace netsift {
namespace {

using testing::MakeZip;
using testing::ZipEntryToMake;

// A list whose first line states the CRC of the rest; `net` tells lists
// apart by their routes.
std::string List(int net) {
  std::string body =
      "Zone,2,Europe,Town,Sysop,-Unpublished-,300,CM\r\n"
      "Host," +
      std::to_string(net) + ",Net,Town,Sysop,-Unpublished-,300,CM\r\n";
  for (int node = 1; node <= 40; ++node) {
    body += "," + std::to_string(node) +
            ",Some_System,Town,Sysop,-Unpublished-,300,CM,XA\r\n";
  }
  return ";A Test Nodelist -- Day number 299 : " +
         CrcText(Crc16Bitwise(0, body.data(), body.size())) + "\r\n" + body +
         "\x1a";
}

std::string RoutesOf(int net) {
  std::string routes =
      " \r\nroute-to 2:1/1.0  2:" + std::to_string(net) + "/0.*";
  for (int node = 1; node <= 40; ++node) {
    routes += " 2:" + std::to_string(net) + "/" + std::to_string(node) + ".*";
  }
  return routes;
}

struct Ran {
  RunResult result;
  std::string routeFile;
};

// A run over NL\NODELIST.* or the name given, with the files of `files`
// in NL, each one second newer than the one before.
Ran RunOn(const std::vector<std::pair<std::string, std::string>>& files,
          const std::string& name = "NODELIST.*", int net = 0) {
  FakeFileSystem fs;
  for (const auto& [file, content] : files) fs.AddFile("NL/" + file, content);
  fs.AddFile("ROUTE.CFG", "old");
  std::string routes;
  for (int n : {240, 241, 242, 243}) {
    if (net == 0 || n == net) {
      routes += "hostroute,2:" + std::to_string(n) + ",2:1/1\r\n";
    }
  }
  fs.AddFile("CFG.NSC",
             "nodelist,NL," + name + "\r\noutput,ROUTE.CFG\r\n" + routes);
  Ran ran;
  ran.result = RunOnFake("CFG.NSC", &fs);
  ran.routeFile = fs.ContentOf("ROUTE.CFG");
  return ran;
}

// The member read: by the archive's name part and a numbered extension,
// the one ending in the archive's two digits first, else the only member;
// stored and deflated alike, in a folder of the archive too.
TEST(ZipArchiveTest, TheMemberRead) {
  const struct {
    const char* name;
    std::vector<ZipEntryToMake> entries;
    int net;  // of the list read
  } kCases[] = {
      {"a deflated member", {{"NODELIST.299", List(240)}}, 240},
      {"a stored member", {{"NODELIST.299", List(241), false}}, 241},
      {"the list among other members",
       {{"README.TXT", "read me\r\n"},
        {"NODELIST.299", List(242)},
        {"NODEDIFF.299", "diff\r\n"}},
       242},
      {"the day number of the archive's name first",
       {{"NODELIST.292", List(240)}, {"nodelist.299", List(243)}},
       243},
      {"another day number when none ends so",
       {{"NODELIST.TXT", "text"}, {"NODELIST.292", List(241)}},
       241},
      {"a member in a folder", {{"fidonet/NODELIST.299", List(242)}}, 242},
      {"the only member, whatever its name", {{"WEEKLY.LST", List(243)}}, 243},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Ran ran = RunOn({{"NODELIST.Z99", MakeZip(c.entries)}});
    EXPECT_EQ(ran.result.status, 0) << ran.result.diagnostics;
    EXPECT_EQ(ran.routeFile, RoutesOf(c.net));
    EXPECT_NE(ran.result.output.find("Using nodelist: NL\\NODELIST.Z99\n"),
              std::string::npos);
    EXPECT_NE(ran.result.diagnostics.find("Note: the list is "),
              std::string::npos);
  }
}

// The newest of the qualifying names, archives among them: an archive
// newer than the plain list is read, an older one is passed over; a name
// like an archive's that is no archive does not count.
TEST(ZipArchiveTest, AnArchiveCountsInTheSearch) {
  const std::string zip = MakeZip({{"NODELIST.299", List(241)}});
  EXPECT_EQ(
      RunOn({{"NODELIST.292", List(240)}, {"NODELIST.Z99", zip}}).routeFile,
      RoutesOf(241));
  EXPECT_EQ(
      RunOn({{"NODELIST.Z99", zip}, {"NODELIST.292", List(240)}}).routeFile,
      RoutesOf(240));
  const Ran text = RunOn(
      {{"NODELIST.292", List(240)}, {"NODELIST.A01", "not an archive\r\n"}});
  EXPECT_EQ(text.routeFile, RoutesOf(240));
  // And by its own name, without a search.
  EXPECT_EQ(RunOn({{"FSXNET.Z33", MakeZip({{"FSXNET.233", List(242)}})}},
                  "FSXNET.Z33")
                .routeFile,
            RoutesOf(242));
}

// What is refused, with 75 and a cause that says what to do, the route
// file kept: every other kind of archive and UTF-16 text by their first
// bytes, and what of a ZIP archive netsift does not read.
TEST(ZipArchiveTest, RefusedWithACause) {
  const struct {
    const char* name;
    std::string file;
    const char* cause;
  } kCases[] = {
      {"ARC", std::string("\x1a\x08NODELIST.299\0", 15), "an ARC archive"},
      {"ARJ", "\x60\xea\x29\x00\x1e\x06", "an ARJ archive"},
      {"LHA", "\x2c\x9a-lh5-\x10\x00", "an LHA archive"},
      {"RAR", "Rar!\x1a\x07\x01\x00", "a RAR archive"},
      {"7-Zip", "7z\xbc\xaf\x27\x1c\x00\x04", "a 7-Zip archive"},
      {"gzip", "\x1f\x8b\x08\x08", "a gzip file"},
      {"UTF-16, little-endian", std::string("\xff\xfe;\0A\0", 6), "UTF-16"},
      {"UTF-16, big-endian", std::string("\xfe\xff\0;\0A", 6), "UTF-16"},
      {"an encrypted member", MakeZip({{"NODELIST.299", List(240), true, 1}}),
       "encrypted"},
      {"a method other than deflate",
       MakeZip({{"NODELIST.299", List(240), true, 0, 12}}), "method 12"},
      {"no list among several members",
       MakeZip({{"README.TXT", "a"}, {"FILES.BBS", "b"}}), "without the list"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // UTF-16 text under an archive's name is no archive and no candidate.
    const bool text = std::string_view(c.cause) == "UTF-16";
    const Ran ran = RunOn({{text ? "NODELIST.299" : "NODELIST.Z99", c.file}});
    EXPECT_EQ(ran.result.status, kFileAccess) << ran.result.diagnostics;
    EXPECT_NE(ran.result.diagnostics.find(c.cause), std::string::npos)
        << ran.result.diagnostics;
    EXPECT_EQ(ran.routeFile, "old");
    // Named exactly, and as a plain name, the same.
    EXPECT_EQ(RunOn({{"NODELIST.299", c.file}}, "NODELIST.299").result.status,
              kFileAccess);
  }
}

// A damaged member (its CRC-32, its size) and an archive cut short at any
// byte end the run with 72 and keep the route file; so does a member whose
// list fails its own CRC.
TEST(ZipArchiveTest, DamagedOrCutArchives) {
  for (const bool deflate : {true, false}) {
    SCOPED_TRACE(deflate ? "deflated" : "stored");
    const Ran crc32 =
        RunOn({{"NODELIST.Z99",
                MakeZip({{"NODELIST.299", List(240), deflate, 0, 0, 0x10}})}});
    EXPECT_EQ(crc32.result.status, kIoError);
    EXPECT_NE(crc32.result.diagnostics.find("CRC-32 of NODELIST.299"),
              std::string::npos)
        << crc32.result.diagnostics;
    EXPECT_EQ(crc32.routeFile, "old");

    const std::string good = MakeZip({{"NODELIST.299", List(241), deflate}});
    for (std::size_t size = 4; size < good.size(); ++size) {
      SCOPED_TRACE(size);
      const Ran cut = RunOn({{"NODELIST.Z99", good.substr(0, size)}});
      ASSERT_EQ(cut.result.status, kIoError) << cut.result.diagnostics;
      ASSERT_EQ(cut.routeFile, "old");
    }

    std::string list = List(242);
    list.replace(list.find("Some_System"), 4, "Any_");
    const Ran edited =
        RunOn({{"NODELIST.Z99", MakeZip({{"NODELIST.299", list, deflate}})}});
    EXPECT_EQ(edited.result.status, kIoError);
    EXPECT_NE(edited.result.diagnostics.find("nodelist damaged: CRC"),
              std::string::npos);
  }
}

// A member's bytes in a changed archive: the member's file tells, as the
// archive's does.
TEST(ZipArchiveTest, TheMemberWatchesTheArchive) {
  FakeFileSystem fs;
  const std::string zip = MakeZip({{"NODELIST.299", List(240)}});
  fs.AddFile("A.Z99", zip);
  std::unique_ptr<InputFile> first;
  ASSERT_EQ(fs.OpenForReading("A.Z99", &first), 0);
  const ZipMember member = ChooseZipMember(first.get(), 0, "A.Z99");
  EXPECT_EQ(member.name, "NODELIST.299");
  EXPECT_EQ(member.size, List(240).size());
  std::unique_ptr<InputFile> archive;
  ASSERT_EQ(fs.OpenForReading("A.Z99", &archive), 0);
  const FileIdentity identity = archive->Identity();
  std::unique_ptr<InputFile> file =
      OpenZipMember(std::move(archive), member, "A.Z99");
  std::string read(100000, '\0');
  std::size_t count = 0;
  ASSERT_EQ(file->Read(read.data(), read.size(), &count), 0);
  EXPECT_EQ(read.substr(0, count), List(240).substr(0, count));
  EXPECT_EQ(file->Identity(), identity);
  EXPECT_EQ(file->CheckUnchanged(), 0);
  fs.AddFile("A.Z99", zip + "more");
  EXPECT_EQ(file->CheckUnchanged(), kIoError);
}

// Read in small pieces, a deflated member comes out whole: inflate may
// hold output after it has taken the last input.
TEST(ZipArchiveTest, SmallReadsOfADeflatedMember) {
  std::string big;
  for (int net = 240; net < 260; ++net) big += List(net);
  for (const std::string& list :
       {std::string("\x0c\x00\xff\x02\x02\xff\xff\xff\xff\x68\x00"),
        std::string("Zone,2\r\n"), big + std::string(5000, 'x')}) {
    for (std::size_t pieceSize = 1; pieceSize <= 10; pieceSize += 3) {
      SCOPED_TRACE(list.size());
      SCOPED_TRACE(pieceSize);
      FakeFileSystem fs;
      fs.AddFile("A.Z99", MakeZip({{"A.299", list}}));
      std::unique_ptr<InputFile> file;
      ASSERT_EQ(fs.OpenForReading("A.Z99", &file), 0);
      const ZipMember member = ChooseZipMember(file.get(), 0, "A.Z99");
      ASSERT_EQ(fs.OpenForReading("A.Z99", &file), 0);
      file = OpenZipMember(std::move(file), member, "A.Z99");
      std::string read;
      char piece[10];
      for (std::size_t count = 1; count > 0;) {
        ASSERT_EQ(file->Read(piece, pieceSize, &count), 0);
        read.append(piece, count);
      }
      EXPECT_EQ(read, list);
    }
  }
}

TEST(ZipArchiveTest, KindsAndNames) {
  EXPECT_EQ(KindOfFile("PK\x03\x04\x14\x00"), FileKind::kZip);
  EXPECT_EQ(KindOfFile(";A FidoNe"), FileKind::kText);
  EXPECT_EQ(KindOfFile("\x1a"), FileKind::kText);  // an empty list
  EXPECT_EQ(KindOfFile(""), FileKind::kText);
  EXPECT_EQ(KindOfFile("PK"), FileKind::kText);
  for (const char* name : {"NODELIST.Z99", "fsxnet.z33", "NL/NODELIST.A01"}) {
    EXPECT_TRUE(IsArchiveName(name)) << name;
  }
  for (const char* name : {"NODELIST.299", "NODELIST.ZIP", "NODELIST.Z9",
                           "NODELIST", "NODELIST.9Z9"}) {
    EXPECT_FALSE(IsArchiveName(name)) << name;
  }
}

}  // namespace
}  // namespace netsift
