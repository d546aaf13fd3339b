// The mapped reading of large files: views that carry the unread bytes
// over, and a file that another program shortens while it is mapped.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "base/error_number.h"
#include "gtest/gtest.h"
#include "platform/posix_internal.h"
#include "testing.h"

namespace netsift {
namespace {

constexpr std::size_t kView = 128 * 1024;

// Numbered CR LF lines of uneven length, `size` bytes in all (the last one
// cut to fit).
std::string NumberedLines(std::size_t size) {
  std::string text;
  text.reserve(size + 128);
  for (int i = 0; text.size() < size; ++i) {
    char head[32];
    std::snprintf(head, sizeof head, ",%d,", i);
    text += head;
    text.append(static_cast<std::size_t>(i * 7919 % 97),
                static_cast<char>('a' + i % 26));
    text += "\r\n";
  }
  text.resize(size);
  return text;
}

void WriteFile(const std::string& path, const std::string& content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, content.data(), content.size()),
            static_cast<ssize_t>(content.size()));
  close(fd);
}

std::unique_ptr<InputFile> Open(const std::string& path,
                                posix::InputReading reading) {
  std::unique_ptr<InputFile> file;
  EXPECT_EQ(posix::OpenInputFile(path, &file, reading), 0) << path;
  return file;
}

TEST(PosixMappedInputTest, ViewsHandOutTheWholeFileAndCarryTheUnreadOver) {
  const struct {
    const char* what;
    std::size_t size;
    bool viewed;
  } cases[] = {
      {"below the smallest mapped size: read instead", 256 * 1024 - 1, false},
      {"the smallest mapped size", 256 * 1024, true},
      {"across the end of the first mapped window", 9 * 1024 * 1024 + 12345,
       true},
  };
  TempDir dir("mapped");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string content = NumberedLines(c.size);
    WriteFile(dir / "LIST", content);
    auto file = Open(dir / "LIST", posix::InputReading::kMapped);
    ASSERT_NE(file, nullptr);
    const char* data = nullptr;
    std::size_t count = 0;
    ASSERT_EQ(file->View(0, kView, &data, &count), 0);
    if (!c.viewed) {
      EXPECT_EQ(data, nullptr);
      continue;
    }
    ASSERT_NE(data, nullptr);
    // Each view begins with the bytes the previous one ended with, as many
    // as asked for (a varying tail, as the lines fall).
    std::string seen(data, count);
    std::size_t unread = 0;
    for (int round = 0; round < 1000; ++round) {
      unread = (count * 31 + static_cast<std::size_t>(round)) % 4000;
      if (unread > count) unread = count;
      const std::string tail = seen.substr(seen.size() - unread);
      ASSERT_EQ(file->View(unread, kView, &data, &count), 0);
      ASSERT_GE(count, unread);
      ASSERT_EQ(std::string_view(data, unread), tail) << "view " << round;
      seen.append(data + unread, count - unread);
      if (count == unread) break;  // the end of the file
    }
    EXPECT_EQ(seen.size(), content.size());
    EXPECT_TRUE(seen == content);
    EXPECT_EQ(file->CheckUnchanged(), 0);
  }
}

// Another program shortens the list while it is mapped: the views end at
// the cut or read past it as the zeros of the cut page and then byte 26
// (the pages past the new end fault, and the handler puts byte 26 there),
// nothing crashes, and the file reports the change, which stops the run
// with 72.
TEST(PosixMappedInputTest, AFileShortenedWhileMappedEndsAndReportsTheChange) {
  const struct {
    const char* what;
    int viewsFirst;  // taken before the file is cut
    off_t cutTo;
    bool readsPastTheCut;  // a view then still holds bytes past it
  } cases[] = {
      {"cut to nothing before the first view", 0, 0, false},
      {"cut inside the first window", 1, 200 * 1000, true},
      {"cut to nothing inside the window", 3, 0, true},
      {"cut on a page edge", 1, 64 * 4096, true},
  };
  TempDir dir("mapped");
  const std::string content = NumberedLines(2 * 1024 * 1024);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "LIST", content);
    auto file = Open(dir / "LIST", posix::InputReading::kMapped);
    const char* data = nullptr;
    std::size_t count = 0;
    std::string seen;
    for (int i = 0; i < c.viewsFirst; ++i) {
      ASSERT_EQ(file->View(0, kView, &data, &count), 0);
      seen.append(data, count);
    }
    ASSERT_EQ(truncate((dir / "LIST").c_str(), c.cutTo), 0);
    for (int round = 0; round < 100; ++round) {
      ASSERT_EQ(file->View(0, kView, &data, &count), 0);
      ASSERT_NE(data, nullptr);
      if (count == 0) break;
      seen.append(data, count);  // touches every byte
    }
    ASSERT_LE(seen.size(), content.size());
    const std::size_t kept = static_cast<std::size_t>(c.cutTo);
    std::size_t past = 0;  // bytes of 26 past the cut
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (i < kept || i < kView * static_cast<std::size_t>(c.viewsFirst)) {
        ASSERT_EQ(seen[i], content[i]) << "byte " << i;
      } else {
        ASSERT_TRUE(seen[i] == 0 || seen[i] == 26) << "byte " << i;
        past += seen[i] == 26;
      }
    }
    EXPECT_EQ(past > 0, c.readsPastTheCut);
    EXPECT_EQ(file->CheckUnchanged(), kIoError);
  }
  // A file mapped after them, in a slot that one of them had, is not taken
  // for changed.
  WriteFile(dir / "LIST", content);
  auto file = Open(dir / "LIST", posix::InputReading::kMapped);
  const char* data = nullptr;
  std::size_t count = 0;
  std::size_t total = 0;
  do {
    ASSERT_EQ(file->View(0, kView, &data, &count), 0);
    total += count;
  } while (count > 0);
  EXPECT_EQ(total, content.size());
  EXPECT_EQ(file->CheckUnchanged(), 0);
}

// The bus error handler takes only the faults of its own mapped files: a
// fault in another mapping still ends the process, by the action that was
// there before. The child starts afresh (so that the handler is installed
// in it) with the default action (a sanitizer's own would report the fault
// it is meant to have).
TEST(PosixMappedInputDeathTest, ABusErrorElsewhereStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir("mapped");
  WriteFile(dir / "LIST", NumberedLines(1024 * 1024));
  WriteFile(dir / "OTHER", NumberedLines(64 * 1024));
  EXPECT_EXIT(
      {
        signal(SIGBUS, SIG_DFL);
        auto file = Open(dir / "LIST", posix::InputReading::kMapped);
        const char* data = nullptr;
        std::size_t count = 0;
        file->View(0, kView, &data, &count);  // maps, with the handler
        const int fd = open((dir / "OTHER").c_str(), O_RDONLY);
        void* map = mmap(nullptr, 64 * 1024, PROT_READ, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED || truncate((dir / "OTHER").c_str(), 0) != 0) {
          _exit(3);
        }
        const volatile char* other = static_cast<const char*>(map);
        _exit(other[8192] == 26 ? 4 : 5);
      },
      testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
}  // namespace netsift
