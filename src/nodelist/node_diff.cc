#include "nodelist/node_diff.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "base/error_stop.h"
#include "text/crc16.h"

namespace netsift {
namespace {

// The new list leaves the applier in blocks of about this size.
constexpr std::size_t kBlockSize = 256 * 1024;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct Command {
  char letter = 0;
  std::uint64_t count = 0;
};

// "A12", "C3", "D250": a capital A, C or D and a decimal count above 0. A
// count too large for 64 bits stays at the largest, which runs past the end
// of any file.
std::optional<Command> ParseCommand(std::string_view line) {
  if (line.size() < 2) return std::nullopt;
  const char letter = line.front();
  if (letter != 'A' && letter != 'C' && letter != 'D') return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t count = 0;
  for (char c : line.substr(1)) {
    if (!IsDigit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    count = count > (kMax - digit) / 10 ? kMax : count * 10 + digit;
  }
  if (count == 0) return std::nullopt;
  return Command{letter, count};
}

// One application: the two files read in step, the new list built in a
// block that goes to the sink when it is full.
class Applier {
 public:
  Applier(LineReader* list, std::string_view listName, LineReader* diff,
          std::string_view diffName, NewListSink* sink)
      : list_(list),
        listName_(listName),
        diff_(diff),
        diffName_(diffName),
        sink_(sink) {
    block_.reserve(kBlockSize + 512);
  }

  DiffOutcome Run();

 private:
  [[noreturn]] void Damaged(const std::string& what, std::uint64_t line) const {
    ErrorStop(kIoError, "difference file damaged: " + what,
              std::string(diffName_) + " line " + std::to_string(line));
  }

  bool NextListLine(std::string_view* line);
  // Runs one command. Returns false when the sink wants no new list.
  bool Execute(const Command& command);
  // Adds a line to the new list. Returns false when the sink wants none.
  bool Emit(std::string_view line);
  void PassBlock();

  LineReader* const list_;
  const std::string_view listName_;
  LineReader* const diff_;
  const std::string_view diffName_;
  NewListSink* const sink_;

  std::uint64_t diffLine_ = 1;  // lines of the difference file read
  std::uint64_t listLine_ = 0;  // lines of the list taken
  std::uint64_t commandLine_ = 0;
  std::string_view pendingFirstLine_;  // the list's first line, not taken
  bool firstLinePending_ = true;

  bool started_ = false;
  std::uint64_t firstLineCommand_ = 0;
  std::uint32_t expectedCrc_ = 0;
  std::uint16_t crc_ = 0;
  std::string block_;
  std::size_t crcFrom_ = 0;  // the block's bytes before this are not summed
};

bool Applier::NextListLine(std::string_view* line) {
  if (firstLinePending_) {
    firstLinePending_ = false;
    *line = pendingFirstLine_;
  } else {
    // A line too long for the reader names the list, not the difference.
    if (!AtLineOf(listName_, *list_, [&] { return list_->NextLine(line); })) {
      return false;
    }
  }
  ++listLine_;
  return true;
}

void Applier::PassBlock() {
  crc_ = Crc16(crc_, block_.data() + crcFrom_, block_.size() - crcFrom_);
  crcFrom_ = 0;
  sink_->Append(block_);
  block_.clear();
}

bool Applier::Emit(std::string_view line) {
  if (!started_) {
    // The first line names the new list and carries its CRC: without one
    // the result could not be checked, and a damaged list would be written.
    if (!StatedCrc(line, &expectedCrc_)) {
      Damaged("the new list's first line carries no CRC", commandLine_);
    }
    started_ = true;
    firstLineCommand_ = commandLine_;
    if (!sink_->Start(line, commandLine_)) return false;
    block_.append(line);
    block_.append("\r\n");
    crcFrom_ = block_.size();
    return true;
  }
  block_.append(line);
  block_.append("\r\n");
  if (block_.size() >= kBlockSize) PassBlock();
  return true;
}

bool Applier::Execute(const Command& command) {
  std::string_view line;
  switch (command.letter) {
    case 'A':
      for (std::uint64_t i = 0; i < command.count; ++i) {
        if (!diff_->NextLine(&line)) {
          Damaged("it ends inside the lines that A" +
                      std::to_string(command.count) + " adds",
                  commandLine_);
        }
        ++diffLine_;
        if (!Emit(line)) return false;
      }
      return true;
    case 'C':
    case 'D':
      for (std::uint64_t i = 0; i < command.count; ++i) {
        if (!NextListLine(&line)) {
          Damaged(
              std::string(1, command.letter) + std::to_string(command.count) +
                  " runs past the end of the list " + std::string(listName_),
              commandLine_);
        }
        if (command.letter == 'C' && !Emit(line)) return false;
      }
      return true;
    default:
      return true;
  }
}

DiffOutcome Applier::Run() {
  std::string_view diffFirst;
  if (!diff_->NextLine(&diffFirst)) return DiffOutcome::kNotForThisList;
  // The two views live until their own reader reads again.
  if (!list_->NextLine(&pendingFirstLine_) || pendingFirstLine_ != diffFirst) {
    return DiffOutcome::kNotForThisList;
  }
  return AtLineOf(diffName_, *diff_, [&] {
    std::string_view line;
    while (diff_->NextLine(&line)) {
      commandLine_ = ++diffLine_;
      const std::optional<Command> command = ParseCommand(line);
      if (!command) Damaged("not a command (Annn, Cnnn or Dnnn)", commandLine_);
      if (!Execute(*command)) return DiffOutcome::kListExists;
    }
    if (!started_) Damaged("it leaves no list", diffLine_);
    crc_ = Crc16(crc_, block_.data() + crcFrom_, block_.size() - crcFrom_);
    if (crc_ != expectedCrc_) {
      Damaged("the new list's CRC " + CrcText(crc_) + " computed, " +
                  CrcText(expectedCrc_) + " in its first line",
              firstLineCommand_);
    }
    block_.push_back(kEndOfFileChar);
    sink_->Append(block_);
    block_.clear();
    return DiffOutcome::kApplied;
  });
}

}  // namespace

std::optional<int> DayNumberOfFirstLine(std::string_view line) {
  constexpr std::string_view kWords = "day number";
  for (std::size_t at = 0; at + kWords.size() <= line.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; i < kWords.size() && same; ++i) {
      char c = line[at + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == kWords[i];
    }
    if (!same) continue;
    std::size_t from = at + kWords.size();
    while (from < line.size() && line[from] == ' ') ++from;
    std::size_t to = from;
    while (to < line.size() && to - from < 4 && IsDigit(line[to])) ++to;
    if (to == from || to - from > 3) return std::nullopt;
    int day = 0;
    for (std::size_t i = from; i < to; ++i) day = day * 10 + (line[i] - '0');
    return day;
  }
  return std::nullopt;
}

DiffOutcome ApplyNodeDiff(LineReader* list, std::string_view listName,
                          LineReader* diff, std::string_view diffName,
                          NewListSink* sink) {
  Applier applier(list, listName, diff, diffName, sink);
  return applier.Run();
}

}  // namespace netsift
