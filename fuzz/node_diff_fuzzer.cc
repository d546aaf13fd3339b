// Fuzzes the applier of difference files against a model that splits both
// files into lines first and applies the commands to the lines.
// Input: a mode byte, the list, NUL, the difference file. Mode bit 0: the
// CRC in the new first line is set to the model's before the run, when the
// line carries one and comes from the difference file, so that whole
// applications are reached; bit 1: the sink declines the new list.
//
// Properties:
// - nothing crashes, and the only stops are 72 (with the cause naming the
//   difference file and the line the model names) and 15;
// - the outcome is the model's: another list, applied with the model's
//   bytes (every line ended with CR LF, byte 26 at the end, the first
//   line's CRC that of the rest, computed bit by bit here), or declined;
// - the sink hears the first line once, before any byte, and nothing after
//   it declines; the files are read in pieces of every size.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_stop.h"
#include "fuzz_support.h"
#include "nodelist/node_diff.h"
#include "platform/fake_platform.h"
#include "text/crc16.h"
#include "text/line_reader.h"

namespace netsift::fuzz {
namespace {

struct Line {
  std::string_view text;
  std::size_t offset;  // where it starts in its file
};

// The lines as the line reader cuts them: at CR, CR LF and LF; byte 26
// ends the file.
std::vector<Line> SplitLines(std::string_view s) {
  std::vector<Line> lines;
  std::size_t i = 0;
  while (i < s.size() && s[i] != kEndOfFileChar) {
    std::size_t j = i;
    while (j < s.size() && s[j] != '\r' && s[j] != '\n' &&
           s[j] != kEndOfFileChar) {
      ++j;
    }
    lines.push_back({s.substr(i, j - i), i});
    if (j == s.size() || s[j] == kEndOfFileChar) break;
    if (s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n') ++j;
    i = j + 1;
  }
  return lines;
}

std::uint16_t BitwiseCrc(std::string_view bytes) {
  std::uint16_t crc = 0;
  for (char c : bytes) {
    crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021
                                                           : crc << 1);
    }
  }
  return crc;
}

struct Model {
  enum Kind { kOther, kApplied, kDeclined, kStop } kind = kOther;
  std::string bytes;
  std::uint64_t stopLine = 0;
  // The new first line's place in the difference file, when an A gave it.
  std::optional<std::size_t> headerIndex;
  std::uint16_t crc = 0;  // of the lines after the first
};

std::optional<std::uint64_t> CountOf(std::string_view line) {
  if (line.size() < 2 || (line[0] != 'A' && line[0] != 'C' && line[0] != 'D'))
    return std::nullopt;
  std::uint64_t count = 0;
  for (char c : line.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    count = count > 1000000000 ? count : count * 10 + (c - '0');
  }
  if (count == 0) return std::nullopt;
  return count;
}

Model Apply(const std::vector<Line>& list, const std::vector<Line>& diff,
            bool declines) {
  Model m;
  if (diff.empty() || list.empty() || list[0].text != diff[0].text) return m;
  std::vector<std::string_view> out;
  std::uint64_t headerCommand = 0;
  std::size_t li = 0;
  std::size_t di = 1;
  auto stop = [&m](std::uint64_t line) {
    m.kind = Model::kStop;
    m.stopLine = line;
    return m;
  };
  while (di < diff.size()) {
    const std::uint64_t command = di + 1;
    const std::string_view text = diff[di].text;
    const std::optional<std::uint64_t> count = CountOf(text);
    ++di;
    if (!count) return stop(command);
    for (std::uint64_t k = 0; k < *count; ++k) {
      std::string_view line;
      if (text[0] == 'A') {
        if (di >= diff.size()) return stop(command);
        line = diff[di].text;
        if (out.empty()) m.headerIndex = di;
        ++di;
      } else {
        if (li >= list.size()) return stop(command);
        line = list[li++].text;
        if (text[0] == 'D') continue;
      }
      if (out.empty()) {
        std::uint32_t stated = 0;
        if (!StatedCrc(line, &stated)) return stop(command);
        headerCommand = command;
        if (declines) {
          m.kind = Model::kDeclined;
          return m;
        }
      }
      out.push_back(line);
    }
  }
  if (out.empty()) return stop(diff.size());
  std::string rest;
  for (std::size_t i = 1; i < out.size(); ++i) {
    rest += out[i];
    rest += "\r\n";
  }
  m.crc = BitwiseCrc(rest);
  std::uint32_t stated = 0;
  StatedCrc(out[0], &stated);
  if (m.crc != stated) return stop(headerCommand);
  m.kind = Model::kApplied;
  m.bytes = std::string(out[0]) + "\r\n" + rest + "\x1a";
  return m;
}

struct Sink final : NewListSink {
  bool Start(std::string_view line, std::uint64_t) override {
    FUZZ_CHECK(starts == 0 && bytes.empty(), Show(line));
    ++starts;
    return !declines;
  }
  void Append(std::string_view part) override {
    FUZZ_CHECK(starts == 1 && !declines, Show(part));
    bytes += part;
  }
  bool declines = false;
  int starts = 0;
  std::string bytes;
};

std::string Digits5(std::uint16_t value) {
  std::string text = std::to_string(value);
  return std::string(5 - text.size(), '0') + text;
}

}  // namespace
}  // namespace netsift::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace netsift;
  using namespace netsift::fuzz;
  if (size < 1 || size > 30000) return 0;  // no line reaches the length limit
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const unsigned mode = static_cast<unsigned char>(input[0]);
  const std::string_view rest = input.substr(1);
  const std::size_t nul = rest.find('\0');
  if (nul == std::string_view::npos) return 0;
  const std::string list(rest.substr(0, nul));
  std::string diff(rest.substr(nul + 1));
  const bool declines = (mode & 2) != 0;

  const std::vector<Line> listLines = SplitLines(list);
  Model model = Apply(listLines, SplitLines(diff), declines);
  if ((mode & 1) != 0 && model.kind == Model::kStop && model.headerIndex) {
    const std::vector<Line> diffLines = SplitLines(diff);
    const Line& header = diffLines[*model.headerIndex];
    std::uint32_t stated = 0;
    // Only digits at the very end are set; blanks may follow them.
    if (StatedCrc(header.text, &stated) && header.text.back() >= '0' &&
        header.text.back() <= '9') {
      diff.replace(header.offset + header.text.size() - 5, 5,
                   Digits5(model.crc));
      model = Apply(listLines, SplitLines(diff), declines);
    }
  }

  FakeFileSystem fs;
  fs.AddFile("list", list);
  fs.AddFile("diff", diff);
  std::unique_ptr<InputFile> listFile;
  std::unique_ptr<InputFile> diffFile;
  FUZZ_CHECK(fs.OpenForReading("list", &listFile) == 0, "");
  FUZZ_CHECK(fs.OpenForReading("diff", &diffFile) == 0, "");
  ChunkedInputFile chunkedList(std::move(listFile), SeedOf(list));
  ChunkedInputFile chunkedDiff(std::move(diffFile), SeedOf(diff) + 1);
  LineReader listReader(&chunkedList, "NL\\NODELIST.362");
  LineReader diffReader(&chunkedDiff, "NL\\NODEDIFF.003");
  Sink sink;
  sink.declines = declines;
  const std::string detail = Show(list) + " / " + Show(diff);
  try {
    const DiffOutcome outcome =
        ApplyNodeDiff(&listReader, "NL\\NODELIST.362", &diffReader,
                      "NL\\NODEDIFF.003", &sink);
    switch (outcome) {
      case DiffOutcome::kNotForThisList:
        FUZZ_CHECK(model.kind == Model::kOther, detail);
        FUZZ_CHECK(sink.starts == 0, detail);
        break;
      case DiffOutcome::kListExists:
        FUZZ_CHECK(model.kind == Model::kDeclined, detail);
        break;
      case DiffOutcome::kApplied:
        FUZZ_CHECK(model.kind == Model::kApplied, detail);
        FUZZ_CHECK(sink.bytes == model.bytes,
                   Show(sink.bytes) + " vs " + Show(model.bytes));
        break;
    }
  } catch (const RunStop& stop) {
    FUZZ_CHECK(stop.number == kIoError, stop.message);
    FUZZ_CHECK(model.kind == Model::kStop, stop.message + " / " + detail);
    FUZZ_CHECK(stop.message.ends_with(": NL\\NODEDIFF.003 line " +
                                      std::to_string(model.stopLine)),
               stop.message + " / " + detail);
  }
  return 0;
}
