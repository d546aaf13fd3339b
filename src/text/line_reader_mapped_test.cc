// The line reader on a list that the host maps and hands out as views: the
// same lines as when it is read, and the end at a cut that another program
// made while the list was mapped.
#include <fcntl.h>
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
#include "text/crc16.h"
#include "text/line_reader.h"

namespace netsift {
namespace {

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

std::vector<std::string> LinesOf(InputFile* file, NodelistCrc* crc = nullptr) {
  std::vector<std::string> lines;
  LineReader reader(file, "LIST", crc);
  reader.ForEachLine([&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

TEST(LineReaderMappedTest, TheSameLinesAndCrcMappedAsRead) {
  TempDir dir("mapped");
  // Lines across every view and window edge, a CR LF pair cut by an edge
  // somewhere, a long line, and byte 26 before a tail that is not read.
  std::string content = NumberedLines(9 * 1024 * 1024 + 777);
  content += "\r\n" + std::string(30000, 'x') + "\rlast\n";
  content += kEndOfFileChar;
  content += "not read\r\n";
  WriteFile(dir / "LIST", content);
  auto read = Open(dir / "LIST", posix::InputReading::kCopied);
  auto mapped = Open(dir / "LIST", posix::InputReading::kMapped);
  NodelistCrc readCrc;
  NodelistCrc mappedCrc;
  const std::vector<std::string> expected = LinesOf(read.get(), &readCrc);
  const std::vector<std::string> lines = LinesOf(mapped.get(), &mappedCrc);
  ASSERT_GT(expected.size(), 100000u);
  EXPECT_EQ(expected.back(), "last");
  EXPECT_TRUE(lines == expected)
      << lines.size() << " lines against " << expected.size();
  EXPECT_EQ(mappedCrc.value(), readCrc.value());
  EXPECT_EQ(mappedCrc.complete(), readCrc.complete());
}

// A list cut while it is mapped: the reader ends at the cut, every line but
// the last is the list's own, and the file reports the change (72).
TEST(LineReaderMappedTest, AListCutWhileMappedEndsThereAndIsChanged) {
  const struct {
    const char* what;
    std::size_t linesFirst;  // read before the list is cut
    off_t cutTo;
  } cases[] = {
      {"cut inside the mapped window", 1, 200 * 1000},
      {"cut to nothing after a few thousand lines", 5000, 0},
  };
  TempDir dir("mapped");
  const std::string content = NumberedLines(2 * 1024 * 1024);
  WriteFile(dir / "LIST", content);
  std::vector<std::string> whole;
  {
    auto read = Open(dir / "LIST", posix::InputReading::kCopied);
    whole = LinesOf(read.get());
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "LIST", content);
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
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      ASSERT_EQ(lines[i], whole[i]) << "line " << i;
    }
    EXPECT_EQ(file->CheckUnchanged(), kIoError);
  }
}

}  // namespace
}  // namespace netsift
