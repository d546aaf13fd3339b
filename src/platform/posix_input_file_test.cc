// The mapped reading of large files: views that carry the unread bytes
// over, the line reader on them, and a file that another program shortens
// while it is mapped.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_number.h"
#include "gtest/gtest.h"
#include "platform/posix_internal.h"
#include "testing.h"
#include "text/line_reader.h"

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
    text.append(static_cast<std::size_t>(i * 7919 % 97), 'a' + i % 26);
    text += "\r\n";
  }
  text.resize(size);
  return text;
}

// The lines of NumberedLines(size): one for every line end, and the cut last
// one when the text does not end with a line end.
std::size_t NumberedLinesCount(const std::string& text) {
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines + (!text.empty() && text.back() != '\n');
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

std::vector<std::string> LinesOf(InputFile* file) {
  std::vector<std::string> lines;
  LineReader reader(file, "LIST");
  reader.ForEachLine([&](std::string_view line) { lines.emplace_back(line); });
  return lines;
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

TEST(PosixMappedInputTest, TheLineReaderReadsTheSameLinesMappedAsCopied) {
  TempDir dir("mapped");
  // Lines across every view and window edge, a CR LF pair among them cut
  // by an edge somewhere, a long line, and byte 26 before a tail that is
  // not read.
  std::string content = NumberedLines(9 * 1024 * 1024 + 777);
  content += "\r\n" + std::string(30000, 'x') + "\rlast\n";
  content += kEndOfFileChar;
  content += "not read\r\n";
  WriteFile(dir / "LIST", content);
  auto copied = Open(dir / "LIST", posix::InputReading::kCopied);
  auto mapped = Open(dir / "LIST", posix::InputReading::kMapped);
  const std::vector<std::string> expected = LinesOf(copied.get());
  const std::vector<std::string> lines = LinesOf(mapped.get());
  ASSERT_GT(expected.size(), 100000u);
  EXPECT_EQ(expected.back(), "last");
  EXPECT_TRUE(lines == expected)
      << lines.size() << " lines against " << expected.size();
}

// Another program shortens the list while it is mapped: the reader ends at
// the cut (the pages past the new end fault, and read as byte 26), and the
// file reports the change, which stops the run with 72.
TEST(PosixMappedInputTest, AFileShortenedWhileMappedEndsAndReportsTheChange) {
  const struct {
    const char* what;
    std::size_t linesFirst;  // read before the file is cut
    off_t cutTo;
  } cases[] = {
      {"cut to nothing before the first view", 0, 0},
      {"cut inside the first mapped window", 1, 200 * 1000},
      {"cut to nothing inside the window", 5000, 0},
      {"cut past the first view, on a page edge", 10, 64 * 4096},
  };
  TempDir dir("mapped");
  const std::string content = NumberedLines(2 * 1024 * 1024);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "LIST", content);
    std::vector<std::string> whole;
    {
      auto copied = Open(dir / "LIST", posix::InputReading::kCopied);
      whole = LinesOf(copied.get());
    }
    auto file = Open(dir / "LIST", posix::InputReading::kMapped);
    LineReader reader(file.get(), "LIST");
    std::vector<std::string> lines;
    std::string_view line;
    while (lines.size() < c.linesFirst && reader.NextLine(&line)) {
      lines.emplace_back(line);
    }
    ASSERT_EQ(truncate((dir / "LIST").c_str(), c.cutTo), 0);
    while (reader.NextLine(&line)) lines.emplace_back(line);

    EXPECT_LT(lines.size(), whole.size());
    // Every line but the last is the list's own; the last may be cut.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      ASSERT_EQ(lines[i], whole[i]) << "line " << i;
    }
    EXPECT_EQ(file->CheckUnchanged(), kIoError);
  }
  // A file mapped after them is not taken for changed.
  WriteFile(dir / "LIST", content);
  auto file = Open(dir / "LIST", posix::InputReading::kMapped);
  EXPECT_EQ(LinesOf(file.get()).size(), NumberedLinesCount(content));
  EXPECT_EQ(file->CheckUnchanged(), 0);
}

// The bus error handler takes only the faults of its own mapped files: a
// fault in another mapping still ends the process.
TEST(PosixMappedInputDeathTest, ABusErrorElsewhereStillEndsTheProcess) {
  TempDir dir("mapped");
  WriteFile(dir / "LIST", NumberedLines(1024 * 1024));
  WriteFile(dir / "OTHER", NumberedLines(64 * 1024));
  EXPECT_EXIT(
      {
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
