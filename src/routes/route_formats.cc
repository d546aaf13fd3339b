#include "routes/route_formats.h"

#include <algorithm>
#include <utility>

namespace netsift {
namespace {

std::string_view FlavourWord(RouteFlavour flavour) {
  switch (flavour) {
    case RouteFlavour::kHold:
      return "hold";
    case RouteFlavour::kCrash:
      return "crash";
    case RouteFlavour::kDirect:
      return "direct";
    case RouteFlavour::kNormal:
      break;
  }
  return "normal";
}

std::string Capitalised(std::string_view word) {
  std::string text(word);
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
  }
  return text;
}

// "zone:net/" of the header that opens a block, after `lead`; zone and net
// change only on header lines, and every header line ends the block.
void SetPatternStart(const NodelistCursor& cursor, std::string_view lead,
                     std::string* start) {
  start->assign(lead);
  *start += cursor.zone.view();
  *start += ':';
  *start += cursor.net.view();
  *start += '/';
}

std::string PatternStart(const NodelistCursor& cursor) {
  std::string start(cursor.zone.view());
  start += ':';
  start += cursor.net.view();
  start += '/';
  return start;
}

// The line end of the generated lines: the begin marker's inside a marked
// block, else the format's.
std::string_view LineEndOf(const RouteFormatRow& row, const KeptLines& kept) {
  return kept.lineEnd.empty() ? row.lineEnd : std::string_view(kept.lineEnd);
}

std::string HeadOf(const RouteFormatRow& row, RouteFlavour flavour) {
  std::string head(row.verb);
  head += ' ';
  head += row.capitalFlavour ? Capitalised(FlavourWord(flavour))
                             : std::string(FlavourWord(flavour));
  head += ' ';
  return head;
}

}  // namespace

const RouteFormatRow& RowOf(RouteFormat format) {
  for (const RouteFormatRow& row : kRouteFormatRows) {
    if (row.format == format) return row;
  }
  return kRouteFormatRows[0];
}

std::string ShortViaText(const NetAddress& via) {
  const std::string_view point = TrimmedField(via.point);
  return FormatNetAddress(via, point.empty() || point == "0" ? 0 : 1);
}

std::string CommentLine(std::string_view lead, std::string_view nodelistPath,
                        std::string_view lineEnd) {
  std::string line(lead);
  line += " from ";
  for (char c : nodelistPath) {
    if (IsControlByte(c)) {
      line += '^';
      line += CaretLetterOf(c);
    } else {
      line += c;
    }
  }
  line += "; do not edit.";
  line += lineEnd;
  return line;
}

WrappingRouteWriter::WrappingRouteWriter(const RouteFormatRow& row,
                                         RouteFlavour flavour,
                                         std::string_view nodelistPath,
                                         const KeptLines& kept, RouteFile* file)
    : file_(file),
      verb_(HeadOf(row, flavour)),
      lineEnd_(LineEndOf(row, kept)),
      after_(kept.after) {
  tail_[0] = '.';
  row.star.copy(tail_ + 1, sizeof tail_ - 1);
  tailSize_ = 1 + std::min(row.star.size(), sizeof tail_ - 1);
  file_->Append(kept.before);
  file_->Append(CommentLine(row.comment, nodelistPath, lineEnd_));
}

void WrappingRouteWriter::BeginRouteLine(const NodelistCursor& cursor,
                                         const NetAddress& via) {
  if (!(via == lastVia_) || lastViaText_.empty()) {
    lastVia_ = via;
    lastViaText_ = ShortViaText(via);
  }
  lineStart_.assign(lineEnd_);
  lineStart_ += verb_;
  lineStart_ += lastViaText_;
  headSize_ = lineStart_.size() - lineEnd_.size();
  StartLine();
  if (cursor.header == HeaderKind::kZone) {
    prefix_.assign(" ");
    prefix_ += cursor.zone.view();
    prefix_ += ":0/";
    Append(prefix_, "0");
  }
  SetPatternStart(cursor, " ", &prefix_);
}

void WrappingRouteWriter::Finish() {
  if (lineSize_ != 0) file_->Append(lineEnd_);
  lineSize_ = 0;
  file_->Append(after_);
}

SbbsechoWriter::SbbsechoWriter(const RouteFormatRow& row,
                               std::string_view nodelistPath,
                               const KeptLines& kept, RouteFile* file)
    : file_(file),
      lineEnd_(LineEndOf(row, kept)),
      star_(row.star),
      after_(kept.after) {
  file_->Append(kept.before);
  file_->Append(CommentLine(row.comment, nodelistPath, lineEnd_));
}

void SbbsechoWriter::BeginRouteLine(const NodelistCursor& cursor,
                                    const NetAddress& via) {
  via_ = ShortViaText(via);
  prefix_ = PatternStart(cursor);
  if (cursor.header == HeaderKind::kZone) {
    AppendSection(std::string(cursor.zone.view()) + ":0/0." + star_);
  }
}

void SbbsechoWriter::AppendPattern(std::string_view node) {
  std::string pattern = prefix_;
  pattern += node;
  pattern += '.';
  pattern += star_;
  AppendSection(std::move(pattern));
}

void SbbsechoWriter::AppendSection(std::string pattern) {
  const auto [at, isNew] = sections_.insert(std::move(pattern));
  if (!isNew) return;
  ++written_.routeLines;
  ++written_.patterns;
  file_->Append(lineEnd_);
  file_->Append("[node:");
  file_->Append(*at);
  file_->Append("]");
  file_->Append(lineEnd_);
  file_->Append("Route = ");
  file_->Append(via_);
  file_->Append(lineEnd_);
}

void SbbsechoWriter::Finish() { file_->Append(after_); }

}  // namespace netsift
