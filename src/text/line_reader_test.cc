#include "text/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/error_stop.h"
#include "platform/fake_platform.h"
#include "testing.h"
#include "text/text_fields.h"

namespace netsift {
namespace {

using namespace std::literals;

using Lines = std::vector<std::string>;

// The lines of a file, taken one call at a time or all in one loop, read
// ahead or not. *crc, when given, is fed by the reader.
Lines ReadLines(InputFile* file, bool inOneLoop,
                ReadAhead readAhead = ReadAhead::kNever,
                NodelistCrc* crc = nullptr) {
  LineReader reader(file, "F", crc, readAhead);
  Lines lines;
  std::string_view line;
  if (inOneLoop) {
    reader.ForEachLine([&](std::string_view l) { lines.emplace_back(l); });
  } else {
    while (reader.NextLine(&line)) lines.emplace_back(line);
  }
  EXPECT_FALSE(reader.NextLine(&line));
  // Each line is counted once, whichever way it was taken.
  EXPECT_EQ(reader.lineNumber(), lines.size());
  return lines;
}

constexpr ReadAhead kBothReads[] = {ReadAhead::kNever, ReadAhead::kAlways};

std::string NameOf(ReadAhead readAhead) {
  return readAhead == ReadAhead::kAlways ? "read ahead" : "read in turn";
}

// Every way of reading must give the same lines, and read nothing after
// the file's end.
Lines LinesOf(const std::string& content) {
  FakeFileSystem fs;
  fs.AddFile("f", content);
  Lines first;
  bool firstTaken = false;
  for (ReadAhead readAhead : kBothReads) {
    for (bool oneLoop : {false, true}) {
      SCOPED_TRACE(NameOf(readAhead) + (oneLoop ? ", in one loop" : ""));
      std::unique_ptr<InputFile> file;
      EXPECT_EQ(fs.OpenForReading("f", &file), 0);
      Lines lines = ReadLines(file.get(), oneLoop, readAhead);
      if (!firstTaken) {
        first = lines;
        firstTaken = true;
      }
      EXPECT_EQ(lines, first);
    }
  }
  EXPECT_EQ(fs.ReadsAfterEnd(), 0);
  return first;
}

TEST(LineReaderTest, SplitsAtCrCrLfAndLf) {
  static const std::pair<std::string_view, Lines> kCases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      // Byte 26 ends the file, also in the middle of a line.
      {"a\r\n\x1a", {"a"}},
      {"a\r\n\x1a"
       "b\r\n",
       {"a"}},
      {"ab\x1a"
       "cd",
       {"ab"}},
      {"\x1a", {}},
      {"a\0b\r\n"sv, {"a\0b"s}},
  };
  for (const auto& [content, lines] : kCases) {
    SCOPED_TRACE(ShowLineEnds(content));
    EXPECT_EQ(LinesOf(std::string(content)), lines);
  }
}

// Blocks are read in pieces: lines and CR LF pairs that straddle a block
// boundary come out whole.
TEST(LineReaderTest, LinesAcrossBlockBoundaries) {
  std::string content;
  Lines expected;
  for (int i = 0; content.size() < 3 * 256 * 1024; ++i) {
    std::string line(static_cast<std::size_t>(i % 997),
                     static_cast<char>('a' + i % 26));
    expected.push_back(line);
    content += line;
    content += (i % 3 == 0) ? "\r\n" : (i % 3 == 1) ? "\r" : "\n";
  }
  EXPECT_EQ(LinesOf(content), expected);
}

// Hands out a text in pieces of the given sizes, over and over.
class PieceFile final : public InputFile {
 public:
  PieceFile(std::string text, std::vector<std::size_t> pieces)
      : text_(std::move(text)), pieces_(std::move(pieces)) {}
  HostResult Read(char* buffer, std::size_t capacity,
                  std::size_t* count) override {
    std::size_t n = std::min(
        {capacity, text_.size() - at_, pieces_[next_++ % pieces_.size()]});
    text_.copy(buffer, n, at_);
    at_ += n;
    *count = n;
    return 0;
  }
  FileIdentity Identity() const override { return {}; }
  // How far the file was read.
  std::size_t given() const { return at_; }

 private:
  std::string text_;
  std::vector<std::size_t> pieces_;
  std::size_t at_ = 0;
  std::size_t next_ = 0;
};

// The lines as the reading rules define them, one byte at a time.
Lines ReferenceLines(const std::string& text) {
  Lines lines;
  std::size_t i = 0;
  while (i < text.size() && text[i] != '\x1a') {
    std::string line;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n' &&
           text[i] != '\x1a') {
      line += text[i++];
    }
    lines.push_back(line);
    if (i < text.size() && text[i] == '\r') {
      ++i;
      if (i < text.size() && text[i] == '\n') ++i;
    } else if (i < text.size() && text[i] == '\n') {
      ++i;
    }
  }
  return lines;
}

// Reads that stop anywhere, also between a CR and its LF, give the same
// lines as one read of the whole file.
TEST(LineReaderTest, ReadsOfAnySizeGiveTheSameLines) {
  std::mt19937 random(7);
  const char alphabet[] = {'a', ',', ' ', '\r', '\n', '\r', '\n', '\0'};
  for (int round = 0; round < 60; ++round) {
    std::string text;
    // Some files are larger than the reader's buffer, read in large pieces.
    const bool large = round % 10 == 9;
    std::size_t size = large ? 300000 + random() % 100000 : random() % 3000;
    for (std::size_t i = 0; i < size; ++i)
      text += alphabet[random() % sizeof alphabet];
    if (round % 5 == 0)
      text +=
          "\x1a"
          "after";
    std::vector<std::size_t> pieces;
    for (int i = 0; i < 7; ++i) {
      pieces.push_back(1 + random() % (large ? 100000 : round % 2 ? 3 : 200));
    }
    const Lines expected = ReferenceLines(text);
    NodelistCrc wholeCrc;
    wholeCrc.Feed(text.data(), text.size());
    wholeCrc.End();
    for (ReadAhead readAhead : kBothReads) {
      for (bool oneLoop : {false, true}) {
        SCOPED_TRACE(NameOf(readAhead) +
                     (oneLoop ? ", in one loop" : ", one call a line"));
        PieceFile file(text, pieces);
        NodelistCrc crc;
        Lines lines = ReadLines(&file, oneLoop, readAhead, &crc);
        ASSERT_EQ(lines, expected) << ShowLineEnds(text.substr(0, 200));
        // The CRC saw the bytes up to byte 26 or the end, each once.
        ASSERT_TRUE(crc.complete());
        EXPECT_EQ(crc.value(), wholeCrc.value());
      }
    }
  }
}

// The line rule is decided twice: in ForEachLine's loop over the marks and
// in NextLine, which that loop falls back on at the end of the bytes read.
// Both must cut the same lines as the rule written out byte by byte, with
// every tricky line end placed at and around the end of a read (where the
// loop hands over to NextLine, and where a CR's LF may come only with the
// next read), and in random texts.
TEST(LineReaderTest, BothWaysCutTheSameLinesAtReadEdges) {
  static const std::string_view kTricky[] = {
      "\r",     "\n",       "\r\n",       "\r\r\n", "\n\r",       "\r\r",
      "\n\n",   "\r\n\r\n", "\x1a",       "a\x1a",  "\r\x1a",     "\r\n\x1a",
      "\n\x1a", "\x1a\r\n", "a\x1a\r\nb", "",       "\r\n\r\r\n", "\r\n\n\r",
  };
  // A text without a final line end, and one with a lone CR at its end.
  static const std::string_view kEndings[] = {"", "z", "\r", "z\r\n"};
  for (const std::string_view tricky : kTricky) {
    for (const std::string_view ending : kEndings) {
      for (const std::size_t lead : {0u, 1u, 63u, 64u, 65u, 200u}) {
        const std::string text = std::string(lead, 'x') + std::string(tricky) +
                                 "y" + std::string(tricky) +
                                 std::string(ending);
        const Lines expected = ReferenceLines(text);
        // A read ends at every byte of the first tricky part and next to it.
        for (std::size_t cut = lead > 0 ? lead - 1 : 0;
             cut <= lead + tricky.size() + 1; ++cut) {
          for (ReadAhead readAhead : kBothReads) {
            for (bool oneLoop : {false, true}) {
              SCOPED_TRACE(ShowLineEnds(text) + " read up to " +
                           std::to_string(cut) + ", " + NameOf(readAhead) +
                           (oneLoop ? ", in one loop" : ", one call a line"));
              PieceFile file(text, {cut == 0 ? 1 : cut, 1, 2, 64});
              ASSERT_EQ(ReadLines(&file, oneLoop, readAhead), expected);
            }
          }
        }
      }
    }
  }
  // Random texts, byte 26 now and then, read in random pieces; some larger
  // than the reader's buffer.
  std::mt19937 random(23);
  const char alphabet[] = {'a', ',', '\r', '\n', '\r', '\n', '\0', ' '};
  for (int round = 0; round < 200; ++round) {
    const bool large = round % 20 == 19;
    const std::size_t size =
        large ? 200000 + random() % 200000 : random() % 400;
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
      text +=
          random() % 500 == 0 ? '\x1a' : alphabet[random() % sizeof alphabet];
    }
    std::vector<std::size_t> pieces;
    for (int i = 0; i < 5; ++i) {
      pieces.push_back(1 + random() % (large ? 70000 : 1 + round % 40));
    }
    const Lines expected = ReferenceLines(text);
    for (ReadAhead readAhead : kBothReads) {
      for (bool oneLoop : {false, true}) {
        SCOPED_TRACE(NameOf(readAhead) +
                     (oneLoop ? ", in one loop" : ", one call a line"));
        PieceFile file(text, pieces);
        ASSERT_EQ(ReadLines(&file, oneLoop, readAhead), expected)
            << ShowLineEnds(text.substr(0, 200));
      }
    }
  }
}

TEST(LineReaderTest, LongestLineIs32750) {
  std::string longest(kMaxTextLength, 'x');
  EXPECT_EQ(LinesOf(longest + "\r\nz"), (Lines{longest, "z"}));
  EXPECT_EQ(LinesOf(longest), (Lines{longest}));
  for (ReadAhead readAhead : kBothReads) {
    SCOPED_TRACE(NameOf(readAhead));
    for (const std::string& text :
         {"a\r\n" + longest + "x\r\n", std::string(1 << 20, 'x')}) {
      PieceFile file(text, {100000});
      ExpectErrorStop(kTextTooLong, [&] { ReadLines(&file, true, readAhead); });
    }
  }
}

// Hands out a text in small pieces, then fails: with an error number, or
// by raising a stop itself, as the member of a damaged archive does.
class FailingFile final : public InputFile {
 public:
  FailingFile(std::string text, bool raises)
      : text_(std::move(text)), raises_(raises) {}
  HostResult Read(char* buffer, std::size_t capacity,
                  std::size_t* count) override {
    *count = std::min({capacity, text_.size() - at_, std::size_t{3000}});
    if (*count == 0) {
      if (raises_) ErrorStop(kIoError, "the member is cut short", "F.ZIP");
      return HostResult(kIoError, "the disk failed");
    }
    text_.copy(buffer, *count, at_);
    at_ += *count;
    return 0;
  }
  FileIdentity Identity() const override { return {}; }

 private:
  std::string text_;
  const bool raises_;
  std::size_t at_ = 0;
};

// A read that fails stops the reader once the lines before it are taken,
// with the same stop whether the file was read ahead or not; the line cut
// short by the failure is not one of them.
TEST(LineReaderTest, AFailedReadStopsAfterTheLinesBeforeIt) {
  std::string text;
  Lines complete;
  for (int i = 0; text.size() < 400000; ++i) {
    complete.push_back("," + std::to_string(i) + ",Node");
    text += complete.back() + "\r\n";
  }
  text += ",cut";
  for (bool raises : {false, true}) {
    std::string stopInTurn;
    for (ReadAhead readAhead : kBothReads) {
      SCOPED_TRACE(NameOf(readAhead) + (raises ? ", raised" : ", returned"));
      FailingFile file(text, raises);
      LineReader reader(&file, "F", nullptr, readAhead);
      Lines lines;
      const std::string stop = ErrorStopLine(kIoError, [&] {
        reader.ForEachLine([&](std::string_view l) { lines.emplace_back(l); });
      });
      EXPECT_EQ(lines, complete);
      EXPECT_NE(stop.find(raises ? "cut short" : "the disk failed"),
                std::string::npos)
          << stop;
      if (readAhead == ReadAhead::kNever) stopInTurn = stop;
      EXPECT_EQ(stop, stopInTurn);
    }
  }
}

// A reader left before the end (a stop in the walk) ends its thread, which
// reads no more than its few blocks ahead of the lines taken.
TEST(LineReaderTest, AReaderLeftEarlyReadsLittleAhead) {
  const std::string text(8u << 20, '\n');
  PieceFile file(text, {65536});
  {
    LineReader reader(&file, "F", nullptr, ReadAhead::kAlways);
    std::string_view line;
    ASSERT_TRUE(reader.NextLine(&line));
  }
  EXPECT_GT(file.given(), 0u);
  EXPECT_LE(file.given(), 2u << 20);
}

TEST(LineReaderTest, MarksEveryLineEndAndNothingElse) {
  std::mt19937 random(11);
  for (std::size_t size : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 1000u, 4096u}) {
    std::string text(size, 'x');
    for (char& c : text) {
      int r = static_cast<int>(random() % 8);
      c = r == 0   ? '\r'
          : r == 1 ? '\n'
          : r == 2 ? '\x1a'
                   : static_cast<char>(random());
    }
    std::vector<std::uint64_t> words((size + 63) / 64, ~std::uint64_t{0});
    MarkLineEnds(text.data(), size, words.data());
    for (std::size_t i = 0; i < size; ++i) {
      bool marked = (words[i / 64] >> (i % 64)) & 1;
      bool end = text[i] == '\r' || text[i] == '\n' || text[i] == '\x1a';
      ASSERT_EQ(marked, end) << "byte " << i << " of " << size;
    }
    if (size % 64 != 0) {
      EXPECT_EQ(words.back() >> (size % 64), 0u);
    }
  }
}

}  // namespace
}  // namespace netsift
