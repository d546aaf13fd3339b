// The same cases against the real file system in a fresh temporary directory
// and against the in-memory fake, so that the two cannot drift apart.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error_number.h"
#include "gtest/gtest.h"
#include "platform/fake_platform.h"
#include "platform/file_system.h"
#ifdef _WIN32
#include "platform/windows_file_system.h"
#else
#include "platform/posix_file_system.h"
#endif
#include "testing.h"

namespace netsift {
namespace {

#ifndef _WIN32

// A fresh temporary directory, removed with everything in it.
class PosixHost {
 public:
  PosixHost() : fs_(NewPosixFileSystem()) {}

  FileSystem& fs() { return *fs_; }
  std::string Path(const std::string& name) const { return dir_ / name; }

  void AddFile(const std::string& name, const std::string& content,
               bool readOnly = false) {
    const int fd = open(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(write(fd, content.data(), content.size()),
              static_cast<ssize_t>(content.size()));
    close(fd);
    if (readOnly) chmod(Path(name).c_str(), 0444);
  }
  void AddDirectory(const std::string& name) {
    ASSERT_EQ(mkdir(Path(name).c_str(), 0755), 0) << name;
  }
  void SetModified(const std::string& name, std::int64_t nanoseconds) {
    const struct timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(nanoseconds / 1000000000),
         static_cast<long>(nanoseconds % 1000000000)}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path(name).c_str(), times, 0), 0) << name;
  }
  bool Exists(const std::string& name) const {
    struct stat st;
    return lstat(Path(name).c_str(), &st) == 0;
  }
  std::string ContentOf(const std::string& name) const {
    return ReadFile(Path(name));
  }
  // Another program saves the file as an editor does: a new file renamed
  // over the name.
  bool RenameOver(const std::string& name, const std::string& content) {
    AddFile(name + ".saving", content);
    return rename(Path(name + ".saving").c_str(), Path(name).c_str()) == 0;
  }
  // The superuser writes any file: a refused access is shown by a user to
  // whom the permission bits apply.
  static void AsUnprivilegedUser(const std::function<void()>& body) {
    RunUnprivileged(body);
  }
  static constexpr bool kListsInInsertionOrder = false;

 private:
  TempDir dir_{"contract"};
  std::unique_ptr<FileSystem> fs_;
};

#else
// A fresh temporary directory, removed with everything in it.
class WindowsHost {
 public:
  WindowsHost() : fs_(NewWindowsFileSystem()) {}

  FileSystem& fs() { return *fs_; }
  std::string Path(const std::string& name) const {
    return dir_.path() + "\\" + name;
  }

  void AddFile(const std::string& name, const std::string& content,
               bool readOnly = false) {
    {
      std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
      out << content;
      ASSERT_TRUE(out.good()) << name;
    }
    if (readOnly) {
      ASSERT_TRUE(SetFileAttributesW(WidePathOf(Path(name)).c_str(),
                                     FILE_ATTRIBUTE_READONLY));
    }
  }
  void AddDirectory(const std::string& name) {
    ASSERT_TRUE(std::filesystem::create_directory(Path(name))) << name;
  }
  // In the host's steps of 100 ns since 1601.
  void SetModified(const std::string& name, std::int64_t nanoseconds) {
    const HANDLE file = CreateFileW(
        WidePathOf(Path(name)).c_str(), FILE_WRITE_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    const std::uint64_t steps =
        static_cast<std::uint64_t>(nanoseconds / 100) + 116444736000000000;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(steps);
    time.dwHighDateTime = static_cast<DWORD>(steps >> 32);
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time)) << name;
    CloseHandle(file);
  }
  bool Exists(const std::string& name) const {
    std::error_code error;
    return std::filesystem::exists(Path(name), error);
  }
  std::string ContentOf(const std::string& name) const {
    return ReadFile(Path(name));
  }
  // Windows may refuse it while the run holds the file open.
  bool RenameOver(const std::string& name, const std::string& content) {
    AddFile(name + ".saving", content);
    const bool moved =
        MoveFileExW(WidePathOf(Path(name + ".saving")).c_str(),
                    WidePathOf(Path(name)).c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!moved) DeleteFileW(WidePathOf(Path(name + ".saving")).c_str());
    return moved;
  }
  static void AsUnprivilegedUser(const std::function<void()>& body) { body(); }
  static constexpr bool kListsInInsertionOrder = false;

 private:
  TempDir dir_{"contract"};
  std::unique_ptr<FileSystem> fs_;
};
#endif

class FakeHost {
 public:
  FakeHost() { fs_.AddDirectory("work"); }

  FileSystem& fs() { return fs_; }
  std::string Path(const std::string& name) const { return "work/" + name; }

  void AddFile(const std::string& name, const std::string& content,
               bool readOnly = false) {
    fs_.AddFile(Path(name), content, readOnly);
  }
  void AddDirectory(const std::string& name) { fs_.AddDirectory(Path(name)); }
  void SetModified(const std::string& name, std::int64_t nanoseconds) {
    fs_.SetModified(Path(name), nanoseconds);
  }
  bool Exists(const std::string& name) { return fs_.Exists(Path(name)); }
  std::string ContentOf(const std::string& name) const {
    return fs_.ContentOf(Path(name));
  }
  bool RenameOver(const std::string& name, const std::string& content) {
    fs_.RenameOver(Path(name), content);
    return true;
  }
  static void AsUnprivilegedUser(const std::function<void()>& body) { body(); }
  static constexpr bool kListsInInsertionOrder = true;

 private:
  FakeFileSystem fs_;
};

template <typename Host>
class FileSystemContractTest : public testing::Test {
 protected:
  Host host_;
};

#ifdef _WIN32
using DiskHost = WindowsHost;
constexpr const char* kDiskHostName = "Windows";
#else
using DiskHost = PosixHost;
constexpr const char* kDiskHostName = "Posix";
#endif
class HostNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, FakeHost> ? "Fake" : kDiskHostName;
  }
};

using Hosts = testing::Types<DiskHost, FakeHost>;
TYPED_TEST_SUITE(FileSystemContractTest, Hosts, HostNames);

std::string ReadInChunks(InputFile& file, std::size_t chunk) {
  std::string content;
  std::vector<char> buffer(chunk);
  for (;;) {
    std::size_t count = 99;
    EXPECT_EQ(file.Read(buffer.data(), chunk, &count), 0);
    EXPECT_LE(count, chunk);
    if (count == 0 || count > chunk) return content;
    content.append(buffer.data(), count);
  }
}

TYPED_TEST(FileSystemContractTest, ReadsTheWholeFileInSmallReads) {
  std::string content = "Zone,2,Europe\r\nHost,24,Net\r\n";
  for (int i = 0; i < 200; ++i) content += static_cast<char>('a' + i % 26);
  content += std::string("\0\x1a\xff", 3);
  this->host_.AddFile("nodelist.045", content);
  std::unique_ptr<InputFile> file;
  ASSERT_EQ(
      this->host_.fs().OpenForReading(this->host_.Path("nodelist.045"), &file),
      0);
  EXPECT_EQ(ReadInChunks(*file, 7), content);
  EXPECT_TRUE(file->Identity().known);
}

TYPED_TEST(FileSystemContractTest, FailedOpensForReading) {
  this->host_.AddFile("file.txt", "x");
  this->host_.AddDirectory("dir");
  const struct {
    const char* name;  // below the host's directory; "" is the empty path
    int number;
  } kCases[] = {
      {"missing.txt", kFileNotFound},
      {"dir/missing.txt", kFileNotFound},
      {"nodir/x.txt", kPathNotFound},
      {"nodir/sub/x.txt", kPathNotFound},
      {"file.txt/x", kPathNotFound},
      {"dir", kFileAccess},
      {"", kBadFileName},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = *c.name ? this->host_.Path(c.name) : "";
    std::unique_ptr<InputFile> file;
    EXPECT_EQ(this->host_.fs().OpenForReading(path, &file), c.number);
    EXPECT_EQ(file, nullptr);
  }
}

TYPED_TEST(FileSystemContractTest, FailedOpensForWritingTouchNothing) {
  this->host_.AddFile("file.txt", "x");
  this->host_.AddDirectory("dir");
  const struct {
    const char* name;
    int number;
  } kCases[] = {
      {"nodir/x.txt", kPathNotFound},
      {"file.txt/x", kPathNotFound},
      {"dir", kFileAccess},
      {"dir/..", kFileAccess},
      {"..", kFileAccess},
      {"", kBadFileName},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = *c.name ? this->host_.Path(c.name) : "";
    std::unique_ptr<OutputFile> file;
    EXPECT_EQ(this->host_.fs().OpenForWriting(path, {}, &file), c.number);
    EXPECT_EQ(file, nullptr);
  }
  EXPECT_FALSE(this->host_.Exists("nodir"));
  EXPECT_EQ(this->host_.ContentOf("file.txt"), "x");
}

// Readers of the route file see the old content until the new one is
// complete.
TYPED_TEST(FileSystemContractTest, CommitReplacesTheTarget) {
  this->host_.AddFile("route.txt", "old routes\r\n");
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(
      this->host_.fs().OpenForWriting(this->host_.Path("route.txt"), {}, &out),
      0);
  ASSERT_EQ(out->Write("Route-To 2:24/0 ", 16), 0);
  ASSERT_EQ(out->Write("2:24/*\r\n", 8), 0);
  EXPECT_EQ(this->host_.ContentOf("route.txt"), "old routes\r\n");
  ASSERT_EQ(out->Commit(), 0);
  out.reset();
  EXPECT_EQ(this->host_.ContentOf("route.txt"), "Route-To 2:24/0 2:24/*\r\n");
}

TYPED_TEST(FileSystemContractTest, CommitCreatesAMissingTarget) {
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(
      this->host_.fs().OpenForWriting(this->host_.Path("new.txt"), {}, &out),
      0);
  ASSERT_EQ(out->Write("abc", 3), 0);
  EXPECT_FALSE(this->host_.Exists("new.txt"));
  ASSERT_EQ(out->Commit(), 0);
  out.reset();
  EXPECT_EQ(this->host_.ContentOf("new.txt"), "abc");
}

std::string ReadOldWhole(OutputFile& file, std::uint64_t from = 0) {
  std::string content;
  char buffer[3];
  for (;;) {
    std::size_t count = 99;
    EXPECT_EQ(
        file.ReadOld(from + content.size(), buffer, sizeof buffer, &count), 0);
    if (count == 0 || count > sizeof buffer) return content;
    content.append(buffer, count);
  }
}

// The old content comes through the open itself: a file saved over the
// name meanwhile is not what is read, and the commit then replaces
// nothing (72, with a cause), so the other program's file stays. (A host
// that lets no one replace a file while it is open keeps the old one, and
// the commit goes ahead.)
TYPED_TEST(FileSystemContractTest, OldContentIsReadThroughTheOpen) {
  this->host_.AddFile("route.txt", "old routes\r\n");
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(
      this->host_.fs().OpenForWriting(this->host_.Path("route.txt"), {}, &out),
      0);
  EXPECT_EQ(out->Old(), OldRouteFile::kRegularFile);
  const bool saved =
      this->host_.RenameOver("route.txt", "saved by an editor\n");
  EXPECT_EQ(ReadOldWhole(*out), "old routes\r\n");
  EXPECT_EQ(ReadOldWhole(*out, 4), "routes\r\n");
  ASSERT_EQ(out->Write("new", 3), 0);
  if (!saved) {
    EXPECT_EQ(out->Commit(), 0);
    out.reset();
    EXPECT_EQ(this->host_.ContentOf("route.txt"), "new");
    return;
  }
  const HostResult committed = out->Commit();
  EXPECT_EQ(committed, kIoError);
  EXPECT_EQ(committed.cause(), "the route file changed during the run");
  out.reset();
  EXPECT_EQ(this->host_.ContentOf("route.txt"), "saved by an editor\n");
}

// A route file that was new at the open has no old content, and a file
// that another program made under its name meanwhile is not replaced.
TYPED_TEST(FileSystemContractTest, ANameTakenMeanwhileIsNotReplaced) {
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(
      this->host_.fs().OpenForWriting(this->host_.Path("new.txt"), {}, &out),
      0);
  EXPECT_EQ(out->Old(), OldRouteFile::kNone);
  EXPECT_EQ(ReadOldWhole(*out), "");
  this->host_.AddFile("new.txt", "made meanwhile");
  ASSERT_EQ(out->Write("new", 3), 0);
  EXPECT_EQ(out->Commit(), kIoError);
  out.reset();
  EXPECT_EQ(this->host_.ContentOf("new.txt"), "made meanwhile");
}

// Kept bytes of the old file are copied into the new one around what is
// written, also a range that runs to the old file's end.
TYPED_TEST(FileSystemContractTest, CopyOldKeepsRangesOfTheOldFile) {
  this->host_.AddFile("route.txt", "above\n# begin\nold\n# end\nbelow\n");
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(
      this->host_.fs().OpenForWriting(this->host_.Path("route.txt"), {}, &out),
      0);
  ASSERT_EQ(out->CopyOld(0, 14), 0);
  ASSERT_EQ(out->Write("new\n", 4), 0);
  ASSERT_EQ(out->CopyOld(18, UINT64_MAX), 0);
  ASSERT_EQ(out->Commit(), 0);
  out.reset();
  EXPECT_EQ(this->host_.ContentOf("route.txt"),
            "above\n# begin\nnew\n# end\nbelow\n");
}

// A new file of many MiB, written in the route file's pieces of 256 KiB
// with kept ranges of the old file copied between them, is committed byte
// for byte (the host may hand the written pieces to the disk early).
TYPED_TEST(FileSystemContractTest, ALargeFileIsCommittedWhole) {
  std::string old = "above\n# begin\n";
  const std::size_t keptAbove = old.size();
  old += "old\n# end\n";
  const std::size_t endLine = keptAbove + 4;
  while (old.size() < (3u << 20)) old += "below, kept\n";
  this->host_.AddFile("route.txt", old);
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(
      this->host_.fs().OpenForWriting(this->host_.Path("route.txt"), {}, &out),
      0);
  ASSERT_EQ(out->CopyOld(0, keptAbove), 0);
  std::string expected = old.substr(0, keptAbove);
  std::string piece(256 * 1024, '\0');
  for (int i = 0; i < 80; ++i) {
    for (std::size_t at = 0; at < piece.size(); ++at) {
      piece[at] =
          static_cast<char>('a' + (at + static_cast<std::size_t>(i)) % 26);
    }
    piece.back() = '\n';
    ASSERT_EQ(out->Write(piece.data(), piece.size()), 0);
    expected += piece;
  }
  ASSERT_EQ(out->CopyOld(endLine, UINT64_MAX), 0);
  expected += old.substr(endLine);
  ASSERT_EQ(out->Commit(), 0);
  out.reset();
  EXPECT_TRUE(this->host_.ContentOf("route.txt") == expected);
}

// A run that ends before the commit leaves the route file as it was.
TYPED_TEST(FileSystemContractTest, WithoutCommitTheTargetStaysAsItWas) {
  this->host_.AddFile("route.txt", "old");
  for (const char* name : {"route.txt", "new.txt"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<OutputFile> out;
    ASSERT_EQ(this->host_.fs().OpenForWriting(this->host_.Path(name), {}, &out),
              0);
    ASSERT_EQ(out->Write("partial", 7), 0);
  }
  EXPECT_EQ(this->host_.ContentOf("route.txt"), "old");
  EXPECT_FALSE(this->host_.Exists("new.txt"));
}

// Neither the open nodelist nor the configuration can be the route file.
TYPED_TEST(FileSystemContractTest, AProtectedFileCannotBeTheTarget) {
  this->host_.AddFile("nodelist.045", "Zone,2\r\n");
  this->host_.AddFile("netsift.cfg", "output,x\r\n");
  this->host_.AddFile("other.txt", "other");
  std::unique_ptr<InputFile> input;
  std::unique_ptr<InputFile> again;
  std::unique_ptr<InputFile> config;
  std::unique_ptr<InputFile> other;
  FileSystem& fs = this->host_.fs();
  ASSERT_EQ(fs.OpenForReading(this->host_.Path("nodelist.045"), &input), 0);
  ASSERT_EQ(fs.OpenForReading(this->host_.Path("nodelist.045"), &again), 0);
  ASSERT_EQ(fs.OpenForReading(this->host_.Path("netsift.cfg"), &config), 0);
  ASSERT_EQ(fs.OpenForReading(this->host_.Path("other.txt"), &other), 0);
  EXPECT_EQ(input->Identity(), again->Identity());
  EXPECT_NE(input->Identity(), other->Identity());

  const FileIdentity protectedFiles[] = {input->Identity(), config->Identity()};
  for (const char* name : {"nodelist.045", "netsift.cfg"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<OutputFile> out;
    EXPECT_EQ(fs.OpenForWriting(this->host_.Path(name), {protectedFiles}, &out),
              kFileAlreadyOpen);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(this->host_.ContentOf("nodelist.045"), "Zone,2\r\n");
  EXPECT_EQ(this->host_.ContentOf("netsift.cfg"), "output,x\r\n");
  std::unique_ptr<OutputFile> out;
  EXPECT_EQ(
      fs.OpenForWriting(this->host_.Path("other.txt"), {protectedFiles}, &out),
      0);
}

// The error stop gives up the new file: the target stays as it was and
// nothing is left to name.
TYPED_TEST(FileSystemContractTest, DiscardKeepsTheTargetAndLeavesNothing) {
  this->host_.AddFile("route.txt", "old");
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(
      this->host_.fs().OpenForWriting(this->host_.Path("route.txt"), {}, &out),
      0);
  ASSERT_EQ(out->Write("partial", 7), 0);
  EXPECT_EQ(out->Discard(), "");
  EXPECT_EQ(out->Discard(), "");
  EXPECT_EQ(this->host_.ContentOf("route.txt"), "old");
}

// A file written in place while it is open is a changed file; one that is
// left alone is not.
TYPED_TEST(FileSystemContractTest, AnInputWrittenMeanwhileIsChanged) {
  this->host_.AddFile("nodelist.045", "Zone,2\r\n");
  this->host_.AddFile("other.txt", "other");
  std::unique_ptr<InputFile> changed;
  std::unique_ptr<InputFile> kept;
  FileSystem& fs = this->host_.fs();
  ASSERT_EQ(fs.OpenForReading(this->host_.Path("nodelist.045"), &changed), 0);
  ASSERT_EQ(fs.OpenForReading(this->host_.Path("other.txt"), &kept), 0);
  EXPECT_EQ(changed->CheckUnchanged(), 0);
  this->host_.AddFile("nodelist.045", "Zone,2\r\n,1,appended\r\n");
  EXPECT_EQ(changed->CheckUnchanged(), kIoError);
  EXPECT_EQ(kept->CheckUnchanged(), 0);
}

TYPED_TEST(FileSystemContractTest, ReadOnlyTargetIs75) {
  this->host_.AddFile("route.txt", "old", /*readOnly=*/true);
  TypeParam::AsUnprivilegedUser([this] {
    std::unique_ptr<OutputFile> out;
    EXPECT_EQ(this->host_.fs().OpenForWriting(this->host_.Path("route.txt"), {},
                                              &out),
              kFileAccess);
    EXPECT_EQ(this->host_.ContentOf("route.txt"), "old");
  });
}

TYPED_TEST(FileSystemContractTest, ListsEntriesWithTheirKind) {
  this->host_.AddDirectory("list");
  this->host_.AddFile("list/NODELIST.052", "");
  this->host_.AddDirectory("list/SUB");
  this->host_.AddFile("list/.hidden", "");
  this->host_.AddFile("list/NODELIST.045", "");
  using Entry = std::tuple<std::string, bool, bool>;
  std::vector<Entry> expected = {
      {"NODELIST.052", true, false},
      {"SUB", false, true},
      {".hidden", true, false},
      {"NODELIST.045", true, false},
  };
  std::vector<DirectoryEntry> entries(1);  // stale content is replaced
  ASSERT_EQ(this->host_.fs().ListDirectory(this->host_.Path("list"), &entries),
            0);
  std::vector<Entry> listed;
  for (const DirectoryEntry& e : entries) {
    listed.emplace_back(e.name, e.isRegularFile, e.isDirectory);
  }
  if (!TypeParam::kListsInInsertionOrder) {
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
  }
  EXPECT_EQ(listed, expected);
}

// A read of anything but a regular file could wait for ever (a pipe).
TYPED_TEST(FileSystemContractTest, TellsRegularFilesFromTheRest) {
  this->host_.AddDirectory("dir");
  this->host_.AddFile("dir/file", "x");
  FileSystem& fs = this->host_.fs();
  EXPECT_TRUE(fs.IsRegularFile(this->host_.Path("dir/file")));
  EXPECT_FALSE(fs.IsRegularFile(this->host_.Path("dir")));
  EXPECT_FALSE(fs.IsRegularFile(this->host_.Path("dir/missing")));
  EXPECT_FALSE(fs.IsRegularFile(""));
}

// Each entry's last modification in nanoseconds since 1970, the same value
// on every host (Windows keeps steps of 100 ns), whatever the order in which
// the files were made.
TYPED_TEST(FileSystemContractTest, ListsTheLastModificationOfEachFile) {
  constexpr std::int64_t k2019 = std::int64_t{1546300800} * 1000000000;
  constexpr std::int64_t k2021 =
      std::int64_t{1609459200} * 1000000000 + 123456700;
  this->host_.AddDirectory("list");
  this->host_.AddFile("list/NODELIST.001", "");
  this->host_.AddFile("list/NODELIST.365", "");
  this->host_.SetModified("list/NODELIST.001", k2021);
  this->host_.SetModified("list/NODELIST.365", k2019);
  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(this->host_.fs().ListDirectory(this->host_.Path("list"), &entries),
            0);
  std::vector<std::pair<std::string, std::int64_t>> listed;
  for (const DirectoryEntry& e : entries)
    listed.emplace_back(e.name, e.modified);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::int64_t>>{
                        {"NODELIST.001", k2021}, {"NODELIST.365", k2019}}));
}

TYPED_TEST(FileSystemContractTest, ListingAMissingDirectoryFails) {
  std::vector<DirectoryEntry> entries(1);
  EXPECT_EQ(this->host_.fs().ListDirectory(this->host_.Path("nodir"), &entries),
            kPathNotFound);
  EXPECT_TRUE(entries.empty());
}

#ifdef _WIN32
// What only the Windows host shows: hidden new files, other programs that
// hold the route file, and names that are not plain ASCII.
class WindowsFileSystemTest : public testing::Test {
 protected:
  WindowsHost host_;
};

TEST_F(WindowsFileSystemTest, NewFileIsHiddenUntilTheCommit) {
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(host_.fs().OpenForWriting(host_.Path("route.cfg"), {}, &out), 0);
  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(host_.fs().ListDirectory(host_.Path(""), &entries), 0);
  ASSERT_EQ(entries.size(), 1u);
  const DWORD attributes =
      GetFileAttributesW(WidePathOf(host_.Path(entries[0].name)).c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << entries[0].name;
  ASSERT_EQ(out->Write("a\r\n", 3), 0);
  ASSERT_EQ(out->Commit(), 0);
  EXPECT_EQ(GetFileAttributesW(WidePathOf(host_.Path("route.cfg")).c_str()) &
                FILE_ATTRIBUTE_HIDDEN,
            0u);
  EXPECT_EQ(host_.ContentOf("route.cfg"), "a\r\n");
}

// A mail processor that holds the route file without letting it be
// replaced makes the commit wait: when it lets go in time the commit goes
// through, otherwise the commit fails with 75 and the old file stays. A
// holder that shares deletion does not hold up a host that replaces such
// a file (Windows 10 1607 and later); elsewhere it is waited for as well.
TEST_F(WindowsFileSystemTest, ARouteFileHeldByAnotherProgram) {
  const std::wstring target = WidePathOf(host_.Path("route.cfg"));
  const bool replacesHeldFiles =
      ReplacesFilesHeldWithDeleteSharing(host_.Path(""));
  const struct {
    const char* name;
    DWORD share;
  } kShares[] = {
      {"read", FILE_SHARE_READ},
      {"read|write", FILE_SHARE_READ | FILE_SHARE_WRITE},
      {"read|write|delete",
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
  };
  const struct {
    const char* name;
    int heldMs;
  } kHolds[] = {{"let go after a second", 1000}, {"held throughout", 6500}};
  for (const auto& share : kShares) {
    for (const auto& hold : kHolds) {
      SCOPED_TRACE(std::string(share.name) + ", " + hold.name);
      const bool atOnce =
          replacesHeldFiles && (share.share & FILE_SHARE_DELETE) != 0;
      const bool replaced = atOnce || hold.heldMs < 5000;
      host_.AddFile("route.cfg", "old");
      const HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, share.share,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
      std::unique_ptr<OutputFile> out;
      ASSERT_EQ(host_.fs().OpenForWriting(host_.Path("route.cfg"), {}, &out),
                0);
      ASSERT_EQ(out->Write("new", 3), 0);
      std::thread holder([held, ms = hold.heldMs] {
        Sleep(static_cast<DWORD>(ms));
        CloseHandle(held);
      });
      const auto start = std::chrono::steady_clock::now();
      const HostResult committed = out->Commit();
      EXPECT_EQ(committed, replaced ? 0 : kFileAccess);
      const auto waited = std::chrono::steady_clock::now() - start;
      if (atOnce) {
        EXPECT_LT(waited, std::chrono::milliseconds(900));
      } else if (replaced) {
        EXPECT_GE(waited, std::chrono::milliseconds(900));
      } else {
        EXPECT_EQ(committed.cause(), "in use by another program");
        EXPECT_GE(waited, std::chrono::seconds(4));
      }
      holder.join();
      out.reset();
      EXPECT_EQ(host_.ContentOf("route.cfg"), replaced ? "new" : "old");
      std::vector<DirectoryEntry> entries;
      ASSERT_EQ(host_.fs().ListDirectory(host_.Path(""), &entries), 0);
      EXPECT_EQ(entries.size(), 1u);
    }
  }
}

// A route file that was made read-only during the run is refused at the
// commit at once, not waited for as a file in use, also while another
// program holds it (wine, unlike Windows, replaces a read-only file that
// nobody holds).
TEST_F(WindowsFileSystemTest, ARouteFileMadeReadOnlyIsNotWaitedFor) {
  host_.AddFile("route.cfg", "old");
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(host_.fs().OpenForWriting(host_.Path("route.cfg"), {}, &out), 0);
  ASSERT_EQ(out->Write("new", 3), 0);
  const std::wstring target = WidePathOf(host_.Path("route.cfg"));
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
  const HANDLE held =
      CreateFileW(target.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto start = std::chrono::steady_clock::now();
  const HostResult committed = out->Commit();
  EXPECT_EQ(committed, kFileAccess);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // Nothing waited: the number's own cause.
  EXPECT_EQ(committed.cause(), CauseOf(kFileAccess));
  CloseHandle(held);
  out.reset();
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(host_.ContentOf("route.cfg"), "old");
  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(host_.fs().ListDirectory(host_.Path(""), &entries), 0);
  EXPECT_EQ(entries.size(), 1u);
}

// Messages show Windows paths with backslashes, whichever separator the
// configuration wrote; a new file given up leaves nothing behind.
TEST_F(WindowsFileSystemTest, PathsShownWithBackslashes) {
  EXPECT_EQ(host_.fs().ShownPath("C:/FIDO/NOLISTS/NODELIST.*"),
            "C:\\FIDO\\NOLISTS\\NODELIST.*");
  EXPECT_EQ(host_.fs().ShownPath("nl\\sub/NODELIST.*"), "nl\\sub\\NODELIST.*");
  EXPECT_EQ(ShownPathOf(L"\\\\?\\C:\\FIDO/route.cfg"), "C:\\FIDO\\route.cfg");
  EXPECT_EQ(ShownPathOf(L"\\\\?\\UNC\\server\\fido\\route.cfg"),
            "\\\\server\\fido\\route.cfg");
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(host_.fs().OpenForWriting(host_.Path("route.cfg"), {}, &out), 0);
  ASSERT_EQ(out->Write("new", 3), 0);
  EXPECT_EQ(out->Discard(), "");
  EXPECT_EQ(out->Discard(), "");
  EXPECT_FALSE(host_.Exists("route.cfg"));
  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(host_.fs().ListDirectory(host_.Path(""), &entries), 0);
  EXPECT_TRUE(entries.empty());
}

// A name is taken as UTF-8 when it is valid UTF-8, else as code page 437:
// both spell the same file "Grüße".
TEST_F(WindowsFileSystemTest, NamesInUtf8AndCodePage437) {
  const std::string utf8 =
      "Gr\xC3\xBC\xC3\x9F"
      "e.txt";
  const std::string dos =
      "Gr\x81\xE1"
      "e.txt";
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(host_.fs().OpenForWriting(host_.Path(dos), {}, &out), 0);
  ASSERT_EQ(out->Write("x", 1), 0);
  ASSERT_EQ(out->Commit(), 0);
  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(host_.fs().ListDirectory(host_.Path(""), &entries), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, utf8);
  std::unique_ptr<InputFile> in;
  EXPECT_EQ(host_.fs().OpenForReading(host_.Path(utf8), &in), 0);
}

// Paths past the old limit of 260 characters work like any other.
TEST_F(WindowsFileSystemTest, LongPaths) {
  std::string path;
  for (int i = 0; i < 6; ++i) {
    path += std::string(50, static_cast<char>('a' + i));
    ASSERT_TRUE(
        CreateDirectoryW(WidePathOf(host_.Path(path)).c_str(), nullptr));
    path += "\\";
  }
  path += "route.cfg";
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(host_.fs().OpenForWriting(host_.Path(path), {}, &out), 0);
  ASSERT_EQ(out->Write("x", 1), 0);
  ASSERT_EQ(out->Commit(), 0);
  std::unique_ptr<InputFile> in;
  ASSERT_EQ(host_.fs().OpenForReading(host_.Path(path), &in), 0);
  char byte = 0;
  std::size_t count = 0;
  ASSERT_EQ(in->Read(&byte, 1, &count), 0);
  EXPECT_EQ(byte, 'x');
}
#endif

// The fake's own tools, which the tests above the platform rely on.
TEST(FakeFileSystemTest, LogsOpensAndCountsOpenFiles) {
  FakeFileSystem fs;
  fs.AddFile("cfg/route.cfg", "x");
  std::unique_ptr<InputFile> in;
  std::unique_ptr<InputFile> missing;
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(fs.OpenForReading("cfg/route.cfg", &in), 0);
  ASSERT_EQ(fs.OpenForReading("cfg/none.cfg", &missing), kFileNotFound);
  ASSERT_EQ(fs.OpenForWriting("./route.txt", {}, &out), 0);
  EXPECT_EQ(fs.OpenFileCount(), 2);
  ASSERT_EQ(out->Commit(), 0);
  out.reset();
  EXPECT_EQ(fs.OpenFileCount(), 1);
  EXPECT_TRUE(fs.HasFile("route.txt"));
  EXPECT_EQ(fs.Log(),
            (std::vector<std::string>{"read cfg/route.cfg", "write ./route.txt",
                                      "commit ./route.txt"}));
  char buffer[8];
  std::size_t count = 0;
  ASSERT_EQ(in->Read(buffer, sizeof buffer, &count), 0);
  ASSERT_EQ(in->Read(buffer, sizeof buffer, &count), 0);
  ASSERT_EQ(count, 0u);
  EXPECT_EQ(fs.ReadsAfterEnd(), 0);
  ASSERT_EQ(in->Read(buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(fs.ReadsAfterEnd(), 1);
  in.reset();
  EXPECT_EQ(fs.OpenFileCount(), 0);
}

TEST(FakeFileSystemTest, ARemovalThatFailsNamesTheFileLeft) {
  FakeFileSystem fs;
  fs.AddFile("routes/route.cfg", "old");
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(fs.OpenForWriting("routes/route.cfg", {}, &out), 0);
  fs.FailNextRemoval();
  EXPECT_EQ(out->Discard(), "routes/.route.cfg.netsift-new");
  EXPECT_EQ(out->Discard(), "");
  EXPECT_EQ(fs.ContentOf("routes/route.cfg"), "old");
}

TEST(FakeFileSystemTest, InjectedFailures) {
  FakeFileSystem fs;
  fs.AddFile("nodelist.045", "x");
  std::unique_ptr<InputFile> in;
  std::unique_ptr<OutputFile> out;
  fs.FailNextOpen(kTooManyFiles);
  EXPECT_EQ(fs.OpenForReading("nodelist.045", &in), kTooManyFiles);
  EXPECT_EQ(fs.OpenForReading("nodelist.045", &in), 0);  // only the next one
  fs.FailNextOpen(kIoError);
  EXPECT_EQ(fs.OpenForWriting("route.txt", {}, &out), kIoError);
  EXPECT_EQ(fs.Log(), std::vector<std::string>{"read nodelist.045"});

  fs.FailWritesAfter(5);
  ASSERT_EQ(fs.OpenForWriting("route.txt", {}, &out), 0);
  EXPECT_EQ(out->Write("abc", 3), 0);
  EXPECT_EQ(out->Write("defg", 4), kDiskFull);
  EXPECT_EQ(out->Write("h", 1), kDiskFull);
  ASSERT_EQ(out->Commit(), 0);
  EXPECT_EQ(fs.ContentOf("route.txt"), "abcde");
}

TEST(FakeFileSystemTest, DevicesAndReadOnlyDirectoriesAreWrittenInPlace) {
  FakeFileSystem fs;
  fs.AddDevice("/dev/null");
  fs.AddDirectory("ro", /*readOnly=*/true);
  fs.AddFile("ro/route.txt", "old");
  std::unique_ptr<OutputFile> device;
  std::unique_ptr<OutputFile> inPlace;
  std::unique_ptr<OutputFile> created;
  ASSERT_EQ(fs.OpenForWriting("/dev/null", {}, &device), 0);
  ASSERT_EQ(fs.OpenForWriting("ro/route.txt", {}, &inPlace), 0);
  EXPECT_EQ(fs.OpenForWriting("ro/new.txt", {}, &created), kFileAccess);
  // Emptied only when the first bytes come: a check run, or a run that
  // stops before it writes, leaves the old content.
  EXPECT_EQ(fs.ContentOf("ro/route.txt"), "old");
  ASSERT_EQ(device->Write("ab", 2), 0);
  ASSERT_EQ(inPlace->Write("new", 3), 0);
  EXPECT_EQ(fs.ContentOf("/dev/null"), "ab");
  EXPECT_EQ(fs.ContentOf("ro/route.txt"), "new");
  device.reset();
  inPlace.reset();
  EXPECT_EQ(fs.ContentOf("/dev/null"), "ab");
  EXPECT_EQ(fs.ContentOf("ro/route.txt"), "new");
}

}  // namespace
}  // namespace netsift
