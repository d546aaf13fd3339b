// What only the real host shows: errno mapping, links, devices, permission
// bits and the temporary file beside the route file.
#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/error_number.h"
#include "gtest/gtest.h"
#include "testing.h"

namespace netsift {
namespace {

// Runs the POSIX file system and the console sink against a real temporary directory and checks
// with plain system calls what they leave there. The fixture gives each test its own directory and
// FileSystem; its helpers make files, directories and links by name below that directory, and
// ContentOf and NamesIn read the result back. A route file is opened, written and committed, which
// WriteAndCommit does in one go; tests that look between these steps make the calls themselves.
// Comparing the names in a directory also shows that no temporary file stayed behind. Tests that
// give files to other users are skipped unless run as root.
class PosixFileSystemTest : public testing::Test {
 protected:
  PosixFileSystemTest() : root_(dir_.path()), fs_(NewPosixFileSystem()) {}

  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  // A failed ASSERT here leaves only this helper; the calling test records the failure and runs
  // on.
  void AddFile(const std::string& name, const std::string& content,
               mode_t mode = 0644) {
    const int fd = open(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(write(fd, content.data(), content.size()),
              static_cast<ssize_t>(content.size()));
    close(fd);
    // The mode given to open is cut by the umask and ignored for a file that already exists; chmod
    // sets exactly these bits. Under umask 022, 0666 would otherwise become 0644.
    ASSERT_EQ(chmod(Path(name).c_str(), mode), 0);
  }
  void AddDirectory(const std::string& name) {
    ASSERT_EQ(mkdir(Path(name).c_str(), 0755), 0) << name;
  }
  // The target is stored as it stands and need not exist; a relative one is resolved from the
  // link's own directory, not from root_.
  void AddLink(const std::string& name, const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), Path(name).c_str()), 0) << name;
  }

  std::string ContentOf(const std::string& name) const {
    std::string content;
    const int fd = open(Path(name).c_str(), O_RDONLY);
    // A marker instead of "", so that a missing file differs from an empty one. Any failure to
    // open gives it.
    if (fd < 0) return "<missing>";
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, n);
    close(fd);
    return content;
  }

  // The names in a directory, sorted, without "." and "..".
  std::vector<std::string> NamesIn(const std::string& name = "") const {
    std::vector<std::string> names;
    DIR* dir = opendir(name.empty() ? root_.c_str() : Path(name).c_str());
    if (dir == nullptr) return {"<unreadable>"};
    while (const struct dirent* entry = readdir(dir)) {
      const std::string n = entry->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
  }

  // Opens, writes and commits; returns the first error number.
  HostResult WriteAndCommit(const std::string& path,
                            const std::string& content) {
    std::unique_ptr<OutputFile> out;
    if (const HostResult r = fs_->OpenForWriting(path, {}, &out); !r.ok()) {
      return r;
    }
    if (const HostResult r = out->Write(content.data(), content.size());
        !r.ok()) {
      return r;
    }
    return out->Commit();
  }

  // Must stay ahead of root_: members are initialised in the order of declaration, and root_ takes
  // its value from dir_.
  TempDir dir_{"posix"};
  const std::string root_;
  std::unique_ptr<FileSystem> fs_;
};

// Needs lstat, since stat follows the link and would report the kind of its target.
bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST_F(PosixFileSystemTest, HostFailuresMapToErrorNumbers) {
  AddFile("notadir", "x");
  // A link to itself fails with ELOOP, which has no case in ErrorNumberOfErrno and so ends at the
  // default, kFileAccess.
  AddLink("loop", "loop");
  // Longer than the 255 bytes that common file systems allow for one name, so the host answers
  // ENAMETOOLONG.
  const std::string longName(300, 'n');
  const struct {
    std::string name;
    int reading;
    int writing;
  } kCases[] = {
      {"notadir/x", kPathNotFound, kPathNotFound},
      {longName, kBadFileName, kBadFileName},
      {"loop", kFileAccess, kFileAccess},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    std::unique_ptr<InputFile> in;
    std::unique_ptr<OutputFile> out;
    EXPECT_EQ(fs_->OpenForReading(Path(c.name), &in), c.reading);
    EXPECT_EQ(fs_->OpenForWriting(Path(c.name), {}, &out), c.writing);
  }
  // The refused openings for writing must not leave a temporary file either.
  EXPECT_EQ(NamesIn(), (std::vector<std::string>{"loop", "notadir"}));
}

// Before the commit the new content lies in a file without a name or, where
// the host has no such files, in a dot file, which no directory search
// lists; afterwards nothing but the route file is left.
TEST_F(PosixFileSystemTest, TheTemporaryFileIsADotFileAndGoesAway) {
  AddFile("route.txt", "old");
  {
    std::unique_ptr<OutputFile> out;
    ASSERT_EQ(fs_->OpenForWriting(Path("route.txt"), {}, &out), 0);
    const std::vector<std::string> during = NamesIn();
    ASSERT_GE(during.size(), 1u);
    ASSERT_LE(during.size(), 2u);
    if (during.size() == 2) {
      // The names are sorted and '.' comes before 'r', so of two names the temporary one is the
      // first.
      EXPECT_EQ(during[0][0], '.');
    }
    ASSERT_EQ(out->Write("new", 3), 0);
    ASSERT_EQ(out->Commit(), 0);
  }
  EXPECT_EQ(NamesIn(), std::vector<std::string>{"route.txt"});
  EXPECT_EQ(ContentOf("route.txt"), "new");
  for (const char* name : {"route.txt", "new.txt"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<OutputFile> out;
    ASSERT_EQ(fs_->OpenForWriting(Path(name), {}, &out), 0);
    // No commit follows: the file object is destroyed at the end of the pass and must discard its
    // bytes. route.txt then keeps "new", and new.txt never appears.
    ASSERT_EQ(out->Write("abandoned", 9), 0);
  }
  EXPECT_EQ(NamesIn(), std::vector<std::string>{"route.txt"});
  EXPECT_EQ(ContentOf("route.txt"), "new");
}

TEST_F(PosixFileSystemTest, FailedRenameRemovesTheNewFile) {
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(fs_->OpenForWriting(Path("route.txt"), {}, &out), 0);
  ASSERT_EQ(out->Write("new", 3), 0);
  // The directory takes the name only after the opening and the write have succeeded, so the
  // failure falls in the commit.
  AddDirectory("route.txt");
  AddFile("route.txt/keep", "");  // a non-empty directory cannot be replaced
  EXPECT_NE(out->Commit(), 0);
  // Only the directory remains, so the failed commit has removed its own file.
  EXPECT_EQ(NamesIn(), std::vector<std::string>{"route.txt"});
}

TEST_F(PosixFileSystemTest, WritingThroughALinkReplacesItsTarget) {
  AddDirectory("a");
  AddDirectory("b");
  const struct {
    const char* link;
    const char* linkText;
    const char* target;  // where the content must arrive
    bool targetExists;
  } kCases[] = {
      {"same", "real1.txt", "real1.txt", true},
      {"a/across", "../b/real2.txt", "b/real2.txt", true},
      {"dangling", "made.txt", "made.txt", false},
      {"a/dangling", "../b/made.txt", "b/made.txt", false},
  };
  for (const auto& c : kCases) {
    // The dangling links get no target here; writing through them has to create it.
    if (c.targetExists) AddFile(c.target, "old");
    AddLink(c.link, c.linkText);
  }
  // Two steps to the file: chain leads to same, and same to real1.txt.
  AddLink("chain", "same");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.link);
    // The link's name serves as the content, so each target shows which link it was written
    // through.
    ASSERT_EQ(WriteAndCommit(Path(c.link), c.link), 0);
    EXPECT_TRUE(IsLink(Path(c.link)));
    EXPECT_EQ(ContentOf(c.target), c.link);
  }
  ASSERT_EQ(WriteAndCommit(Path("chain"), "chained"), 0);
  EXPECT_TRUE(IsLink(Path("chain")));
  // The link in the middle of the chain must survive too, not only the one that was named.
  EXPECT_TRUE(IsLink(Path("same")));
  EXPECT_EQ(ContentOf("real1.txt"), "chained");
  // A link replaced by a file would keep its name, so this list cannot show that; it shows that no
  // stray file was left, as do the lists for a and b.
  EXPECT_EQ(NamesIn(),
            (std::vector<std::string>{"a", "b", "chain", "dangling", "made.txt",
                                      "real1.txt", "same"}));
  EXPECT_EQ(NamesIn("a"), (std::vector<std::string>{"across", "dangling"}));
  EXPECT_EQ(NamesIn("b"), (std::vector<std::string>{"made.txt", "real2.txt"}));
}

// A link is followed only when the user who runs or root made it, wherever
// it lies: in a shared sticky folder, in a folder of another user's inside
// it, in a plain folder. Not even the shared folder's owner is trusted.
TEST_F(PosixFileSystemTest, LinksAreFollowedOnlyWhenTheUserOrRootMadeThem) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser can give links away";
  // Two owners that are neither root nor each other. chown takes plain numbers, so no account has
  // to exist for them.
  constexpr uid_t kFolderOwner = 65534;
  constexpr uid_t kStranger = 1;
  AddDirectory("shared");
  ASSERT_EQ(chmod(Path("shared").c_str(), 01777), 0);
  ASSERT_EQ(chown(Path("shared").c_str(), kFolderOwner, kFolderOwner), 0);
  AddDirectory("shared/own");
  ASSERT_EQ(chown(Path("shared/own").c_str(), kStranger, kStranger), 0);
  AddDirectory("plain");
  const struct {
    const char* link;
    // The test runs as root, so owner 0 is both the running user and root; the two cannot be told
    // apart here.
    uid_t owner;
    bool followed;
  } kCases[] = {
      {"shared/mine", 0, true},
      {"plain/mine", 0, true},
      {"shared/folder-owners", kFolderOwner, false},
      {"shared/strangers", kStranger, false},
      {"shared/strangers-dangling", kStranger, false},
      {"shared/own/strangers", kStranger, false},
      {"plain/strangers", kStranger, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.link);
    const std::string target = std::string(c.link) + ".target";
    // Without a target the refusal has a second duty: it must not create the file the link names.
    if (!std::string(c.link).ends_with("dangling")) AddFile(target, "old");
    // The link text is the bare name, resolved in the link's folder: shared/mine gets the text
    // "mine.target" and leads to shared/mine.target.
    AddLink(c.link, target.substr(target.rfind('/') + 1));
    // lchown changes the link itself; chown would follow it, give away the target and fail on a
    // dangling link.
    ASSERT_EQ(lchown(Path(c.link).c_str(), c.owner, c.owner), 0);
    std::unique_ptr<OutputFile> out;
    const HostResult opened = fs_->OpenForWriting(Path(c.link), {}, &out);
    if (!c.followed) {
      EXPECT_EQ(opened, kFileAccess);
      // kFileAccess also covers ordinary permission failures, so the cause shows that the link's
      // owner was the reason.
      EXPECT_EQ(opened.cause(), "symbolic link of another user");
      EXPECT_EQ(ContentOf(target), std::string(c.link).ends_with("dangling")
                                       ? "<missing>"
                                       : "old");
      continue;
    }
    ASSERT_EQ(opened, 0);
    ASSERT_EQ(out->Write("new", 3), 0);
    ASSERT_EQ(out->Commit(), 0);
    EXPECT_EQ(ContentOf(target), "new");
    EXPECT_TRUE(IsLink(Path(c.link)));
  }
}

TEST_F(PosixFileSystemTest, TheOpenInputIsRefusedUnderAnyName) {
  AddFile("nodelist.045", "Zone,2\r\n");
  AddLink("link", "nodelist.045");
  ASSERT_EQ(link(Path("nodelist.045").c_str(), Path("hard").c_str()), 0);
  std::unique_ptr<InputFile> input;
  ASSERT_EQ(fs_->OpenForReading(Path("nodelist.045"), &input), 0);
  // The identity belongs to the file, not to the name it was opened under, so it has to match
  // through a symbolic link and through a second hard link.
  const FileIdentity identity = input->Identity();
  for (const char* name : {"link", "hard"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<OutputFile> out;
    // The identity is passed by pointer with a count of one, so it must stay alive during the
    // call.
    EXPECT_EQ(fs_->OpenForWriting(Path(name), {{&identity, 1}}, &out),
              kFileAlreadyOpen);
  }
  EXPECT_EQ(ContentOf("nodelist.045"), "Zone,2\r\n");
  EXPECT_EQ(NamesIn(),
            (std::vector<std::string>{"hard", "link", "nodelist.045"}));
}

// The superuser writes any directory: the run is made as a user to whom
// the directory's bits apply.
TEST_F(PosixFileSystemTest, ReadOnlyDirectoryWritesAWritableTargetInPlace) {
  AddDirectory("ro");
  AddFile("ro/route.txt", "old content", 0666);
  // Comes after the file is made, because a directory without write permission takes no new names
  // from an ordinary user.
  ASSERT_EQ(chmod(Path("ro").c_str(), 0555), 0);

  RunUnprivileged([this] {
    std::unique_ptr<OutputFile> out;
    ASSERT_EQ(fs_->OpenForWriting(Path("ro/route.txt"), {}, &out), 0);
    // Until the first write the old content stays.
    EXPECT_EQ(ContentOf("ro/route.txt"), "old content");
    ASSERT_EQ(out->Write("new", 3), 0);
    // The new bytes show before the commit, so they went into the file itself. The old tail must
    // be cut as well: "new" written over the start of "old content" would otherwise read "new
    // content".
    EXPECT_EQ(ContentOf("ro/route.txt"), "new");
    ASSERT_EQ(out->Commit(), 0);
    EXPECT_EQ(ContentOf("ro/route.txt"), "new");
    EXPECT_EQ(NamesIn("ro"), std::vector<std::string>{"route.txt"});

    // With no file to write into and no right to create one, neither way is open.
    std::unique_ptr<OutputFile> created;
    EXPECT_EQ(fs_->OpenForWriting(Path("ro/new.txt"), {}, &created),
              kFileAccess);
  });
}

TEST_F(PosixFileSystemTest, DevicesAreWrittenDirectly) {
  struct stat st;
  // Run as root, a replacement by rename could turn /dev/null into a regular file; the check for a
  // character device would notice it.
  ASSERT_EQ(WriteAndCommit("/dev/null", "routes"), 0);
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full";
  std::unique_ptr<OutputFile> out;
  ASSERT_EQ(fs_->OpenForWriting("/dev/full", {}, &out), 0);
  const int written = out->Write("routes", 6).number();
  const int committed = out->Commit().number();
  // /dev/full refuses every write with ENOSPC. The contract leaves open whether the bytes go out
  // in Write or in Commit, so the error may come from either.
  EXPECT_TRUE(written == kDiskFull || (written == 0 && committed == kDiskFull))
      << written << " " << committed;
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(PosixFileSystemTest, PipeIsWrittenDirectly) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  // The reader comes first, since opening a pipe for writing waits for one. O_NONBLOCK lets this
  // open return although there is no writer yet.
  const int reader = open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(WriteAndCommit(Path("pipe"), "Route-To"), 0);
  char buffer[32];
  // The eight bytes fit in the pipe's buffer, so the writer could finish before anything was read.
  EXPECT_EQ(read(reader, buffer, sizeof buffer), 8);
  EXPECT_EQ(std::string(buffer, 8), "Route-To");
  close(reader);
  EXPECT_EQ(NamesIn(), std::vector<std::string>{"pipe"});
  // Nothing may read it to look for lines to keep: that would wait.
  EXPECT_FALSE(fs_->IsRegularFile(Path("pipe")));
  EXPECT_FALSE(fs_->IsRegularFile("/dev/null"));
}

TEST_F(PosixFileSystemTest, ReplacementKeepsThePermissionBits) {
  for (const mode_t mode : {0600, 0640, 0604, 0755, 02750}) {
    SCOPED_TRACE(mode);
    // The mode changes on each pass although the file stays. Under umask 022 a new file would have
    // 0644, so bits such as 0600 or 0755 must come from the old file.
    AddFile("route.txt", "old", mode);
    ASSERT_EQ(WriteAndCommit(Path("route.txt"), "new"), 0);
    struct stat st;
    ASSERT_EQ(stat(Path("route.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(ContentOf("route.txt"), "new");
  }
}

TEST_F(PosixFileSystemTest, NewFileGetsTheDefaultBits) {
  for (const mode_t mask : {022, 027, 077}) {
    SCOPED_TRACE(mask);
    const mode_t saved = umask(mask);
    const HostResult result = WriteAndCommit(Path("route.txt"), "new");
    // The umask belongs to the whole process. It is put back before the ASSERT, which would leave
    // the test on failure and carry the mask into later ones.
    umask(saved);
    ASSERT_EQ(result, 0);
    struct stat st;
    ASSERT_EQ(stat(Path("route.txt").c_str(), &st), 0);
    // Mask 022 gives 0644, 027 gives 0640 and 077 gives 0600.
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    // The next pass needs a missing file again, as an existing one would pass on its own bits.
    ASSERT_EQ(unlink(Path("route.txt").c_str()), 0);
  }
}

TEST_F(PosixFileSystemTest, ReplacementKeepsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser can give files away";
  AddFile("route.txt", "old");
  ASSERT_EQ(chown(Path("route.txt").c_str(), 4321, 4322), 0);
  // Set after the chown, because a change of owner may clear the set-user-ID bit that 04640
  // contains.
  ASSERT_EQ(chmod(Path("route.txt").c_str(), 04640), 0);
  ASSERT_EQ(WriteAndCommit(Path("route.txt"), "new"), 0);
  struct stat st;
  ASSERT_EQ(stat(Path("route.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(st.st_mode & 07777, 04640u);
}

TEST_F(PosixFileSystemTest, LinksAreListedAsWhatTheyPointTo) {
  AddFile("file.txt", "");
  AddDirectory("dir");
  AddLink("to-file", "file.txt");
  AddLink("to-dir", "dir");
  // fstatat fails on this one, and the kind from readdir is a link, so it is listed as neither
  // file nor directory.
  AddLink("dangling", "nowhere");
  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(fs_->ListDirectory(root_, &entries), 0);
  std::vector<std::string> listed;
  for (const DirectoryEntry& e : entries) {
    listed.push_back(e.name + (e.isRegularFile ? " file" : "") +
                     (e.isDirectory ? " dir" : ""));
  }
  // The listing keeps the directory's own order, which differs between file systems.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed,
            (std::vector<std::string>{"dangling", "dir dir", "file.txt file",
                                      "to-dir dir", "to-file file"}));
  // The time is the target's as well, not the link's own.
  const struct timespec kFile[2] = {{0, UTIME_OMIT}, {1609459200, 5}};
  // The link gets a different time from its target, so the result tells which of the two was read.
  // UTIME_OMIT leaves the access time alone.
  const struct timespec kLink[2] = {{0, UTIME_OMIT}, {1546300800, 7}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("file.txt").c_str(), kFile, 0), 0);
  ASSERT_EQ(
      utimensat(AT_FDCWD, Path("to-file").c_str(), kLink, AT_SYMLINK_NOFOLLOW),
      0);
  ASSERT_EQ(fs_->ListDirectory(root_, &entries), 0);
  for (const DirectoryEntry& e : entries) {
    if (e.name == "to-file") {
      // Seconds become nanoseconds: 1609459200000000005. The final 5 shows that the fraction is
      // kept; the link's own time would end in 7.
      EXPECT_EQ(e.modified, std::int64_t{1609459200} * 1000000000 + 5);
    }
  }
  // Exists asks about the name itself, so the link counts although the file it points to does not.
  EXPECT_TRUE(fs_->Exists(Path("dangling")));
  EXPECT_FALSE(fs_->Exists(Path("nowhere")));
}

TEST_F(PosixFileSystemTest, ConsoleSinkDeliversEveryByte) {
  const std::string big(20000, 'x');
  // One pass looks at the file while the sink still lives, the other only after its end, so a sink
  // that held bytes back would have to deliver them in both cases.
  for (const bool flush : {true, false}) {
    SCOPED_TRACE(flush ? "flushed" : "destroyed");
    const int fd =
        open(Path("console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string expected;
    {
      std::unique_ptr<ConsoleSink> sink = NewFdConsoleSink(fd);
      // Many small writes, then one large and one of a single byte: 5000 + 20000 + 1 = 25001
      // bytes, in order.
      for (int i = 0; i < 1000; ++i) {
        sink->Write("Zone ", 5);
        expected += "Zone ";
      }
      sink->Write(big.data(), big.size());
      sink->Write("\n", 1);
      expected += big + "\n";
      if (flush) {
        sink->Flush();
        EXPECT_EQ(ContentOf("console"), expected);
      }
    }
    // The sink does not own the descriptor, so it is still open here and the test closes it.
    close(fd);
    EXPECT_EQ(ContentOf("console"), expected);
  }
}

// A closed pipe on the console neither kills nor stops the run: the bytes
// are dropped and later output still goes out.
TEST_F(PosixFileSystemTest, ConsoleSinkDropsWhatAClosedPipeRefuses) {
  struct sigaction ignore {};
  struct sigaction saved {};
  // By default SIGPIPE ends the process; when it is ignored, write returns EPIPE and the sink can
  // drop the bytes.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &saved), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // This was the only reading end, so the next write to the pipe fails.
  close(fds[0]);
  const int file = open(Path("console").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  {
    std::unique_ptr<ConsoleSink> sink = NewFdConsoleSink(fds[1]);
    sink->Write("lost", 4);
    sink->Flush();
    // The same descriptor now leads to a file.
    ASSERT_EQ(dup2(file, fds[1]), fds[1]);
    // The earlier error must not stick to the sink, and "lost" must not be sent again: the file
    // holds exactly "after".
    sink->Write("after", 5);
    sink->Flush();
  }
  close(fds[1]);
  close(file);
  // Signal handling is shared by the whole process, so later tests need the old setting back.
  sigaction(SIGPIPE, &saved, nullptr);
  EXPECT_EQ(ContentOf("console"), "after");
}

}  // namespace
}  // namespace netsift
