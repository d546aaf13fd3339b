#include "text/crc16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace netsift {
namespace {

std::uint16_t Bitwise(std::string_view text) {
  return Crc16Bitwise(0, text.data(), text.size());
}

// The published check value of CRC-16/XMODEM, and a few that the tables
// and the folding could get wrong: empty, one byte, the start value
// carried on.
TEST(Crc16Test, KnownValues) {
  EXPECT_EQ(Bitwise("123456789"), 0x31C3);
  EXPECT_EQ(Bitwise(""), 0);
  EXPECT_EQ(Bitwise("A"), 0x58E5);
  EXPECT_EQ(Crc16Bitwise(Bitwise("12345"), "6789", 4), 0x31C3);
}

// The sliced and the folded forms against the definition, at every length
// up to a few folding blocks and at every alignment, from random start
// values, also on bytes that are all ones or zeros.
TEST(Crc16Test, FastFormsAgreeWithTheDefinition) {
  std::mt19937 random(7);
  std::string data(2048 + 64, '\0');
  for (char& c : data) c = static_cast<char>(random());
  for (const char fill : {'\0', '\xFF'}) {
    const std::string same(1000, fill);
    EXPECT_EQ(Crc16(0, same.data(), same.size()),
              Crc16Bitwise(0, same.data(), same.size()));
  }
  for (std::size_t size = 0; size <= 700; ++size) {
    for (std::size_t offset : {0, 1, 3, 8, 15}) {
      const auto start = static_cast<std::uint16_t>(random());
      const char* p = data.data() + offset;
      const std::uint16_t expected = Crc16Bitwise(start, p, size);
      ASSERT_EQ(Crc16Sliced(start, p, size), expected) << size;
      ASSERT_EQ(Crc16(start, p, size), expected) << size << " " << offset;
    }
  }
  EXPECT_EQ(Crc16(1, data.data(), data.size()),
            Crc16Bitwise(1, data.data(), data.size()));
}

// What the nodelist's CRC covers, in the plainest terms: the text after
// the first line up to byte 26, every line end made CR LF.
std::uint16_t ModelNodelistCrc(std::string_view file) {
  file = file.substr(0, file.find('\x1a'));
  const std::size_t firstEnd = file.find_first_of("\r\n");
  if (firstEnd == std::string_view::npos) return 0;
  std::size_t at = firstEnd + 1;
  if (file[firstEnd] == '\r' && at < file.size() && file[at] == '\n') ++at;
  std::string body;
  for (; at < file.size(); ++at) {
    if (file[at] == '\r' || file[at] == '\n') {
      body += "\r\n";
      if (file[at] == '\r' && at + 1 < file.size() && file[at + 1] == '\n') {
        ++at;
      }
    } else {
      body += file[at];
    }
  }
  return Bitwise(body);
}

std::uint16_t FedInPieces(std::string_view file, std::size_t piece) {
  NodelistCrc crc;
  for (std::size_t at = 0; at < file.size(); at += piece) {
    const std::string copy(file.substr(at, piece));  // no byte before it
    crc.Feed(copy.data(), copy.size());
  }
  crc.End();
  EXPECT_TRUE(crc.complete());
  return crc.value();
}

// A list in many forms, fed whole and in pieces of every size that splits
// a CR from its LF somewhere: the value is the model's, and a list whose
// line ends were converted has the value of its CR LF original.
TEST(NodelistCrcTest, LineEndsCountAsCrLf) {
  std::string lines;
  for (int i = 0; i < 300; ++i) {
    lines += ",";
    lines += std::to_string(i);
    lines += ",Some_System,Town,Sysop_Name,-Unpublished-,300,CM,XA";
    lines += "\r\n";
  }
  const std::string first =
      ";A Test Nodelist for Friday -- Day number 003 : 12345";
  const std::string crlf = first + "\r\n" + lines + "\x1a";
  auto converted = [&](std::string_view to) {
    std::string text = first + std::string(to);
    for (std::size_t at = 0; at < lines.size(); ++at) {
      if (lines[at] == '\r') {
        text += to;
        ++at;
      } else {
        text += lines[at];
      }
    }
    return text;
  };
  const std::uint16_t original = ModelNodelistCrc(crlf);
  EXPECT_EQ(original, Bitwise(lines));
  const struct {
    const char* name;
    std::string file;
    bool sameAsOriginal;
  } kCases[] = {
      {"CR LF and byte 26", crlf, true},
      {"CR LF without byte 26", first + "\r\n" + lines, true},
      {"LF alone", converted("\n"), true},
      {"CR alone", converted("\r"), true},
      {"mixed line ends",
       first + "\n,1,a\r,2,b\n\n\r\r\n,3\r\n\r" + lines + "\r", false},
      {"text after byte 26 is not counted", crlf + "junk\r\n,9,x\n", true},
      {"byte 26 in the middle", first + "\r\n,1,a\r\n\x1a,2,b\r\n", false},
      {"a CR right before byte 26", first + "\r\n,1,a\r\x1a", false},
      {"the first line alone", first, false},
      {"the first line ending in a lone CR", first + "\r,1\n", false},
      {"nothing", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::uint16_t expected = ModelNodelistCrc(c.file);
    if (c.sameAsOriginal) {
      EXPECT_EQ(expected, original);
    }
    for (std::size_t piece : {c.file.size() + 1, std::size_t{1}, std::size_t{2},
                              std::size_t{63}, std::size_t{64}, std::size_t{65},
                              std::size_t{200}, std::size_t{4096}}) {
      if (piece == 0) continue;
      EXPECT_EQ(FedInPieces(c.file, piece), expected) << piece;
    }
  }
}

// A lone line end or byte 26 at any place of a long CR LF run, where the
// fast form folds whole blocks: the value stays the model's.
TEST(NodelistCrcTest, IrregularBytesAnywhereInALongRun) {
  std::string base = "first line : 00000\r\n";
  while (base.size() < 1200) base += ",1234,System_Name,Town,Sysop,300,CM\r\n";
  for (std::size_t at = 20; at < base.size(); ++at) {
    for (const char* change : {"\n", "\r", "x", "\x1a"}) {
      std::string file = base;
      file[at] = change[0];
      ASSERT_EQ(FedInPieces(file, file.size()), ModelNodelistCrc(file))
          << at << " " << static_cast<int>(change[0]);
    }
  }
}

TEST(NodelistCrcTest, KeepsTheFirstLine) {
  NodelistCrc crc;
  crc.Feed(";A list : 0", 11);
  crc.Feed("1234\r", 5);
  EXPECT_FALSE(crc.complete());
  crc.Feed("\n,1\r\n", 5);
  crc.End();
  EXPECT_EQ(crc.firstLine(), ";A list : 01234");
  EXPECT_EQ(crc.value(), Bitwise(",1\r\n"));
}

TEST(StatedCrcTest, TheNumberAtTheEndOfTheFirstLine) {
  const struct {
    std::string_view line;
    bool stated;
    std::uint32_t crc;
  } kCases[] = {
      {";A FidoNet Nodelist for Friday, January 3, 1997 -- Day number 003 : "
       "02616",
       true, 2616},
      {";A fsxNet Nodelist -- Day number 233 : 18117  ", true, 18117},
      {";A list :65535", true, 65535},
      {";A list : 99999", true, 99999},
      {";A list : 1234", false, 0},
      {";A list : 123456", false, 0},
      {";A list 12345", false, 0},
      {";A list : 12a45", false, 0},
      {";S segment of net 240", false, 0},
      {"12345", false, 0},
      {"", false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.line));
    std::uint32_t crc = 7;
    EXPECT_EQ(StatedCrc(c.line, &crc), c.stated);
    if (c.stated) {
      EXPECT_EQ(crc, c.crc);
    }
  }
  EXPECT_EQ(CrcText(587), "00587");
  EXPECT_EQ(CrcText(47145), "47145");
}

}  // namespace
}  // namespace netsift
