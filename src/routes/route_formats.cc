#include "routes/route_formats.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>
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

// A number of one to five decimal digits in its plain form: without the
// leading zeros, "0" for zero.
std::string_view PlainNumber(std::string_view digits) {
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  return digits;
}

std::uint32_t NumberOf(std::string_view digits) {
  std::uint32_t number = 0;
  for (char c : digits) number = number * 10 + static_cast<unsigned>(c - '0');
  return number;
}

bool IsShortNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Writes `number` in decimal at `out`; returns the digits. Two digits at a
// time, since every held pattern takes this path.
std::size_t PutNumber(std::uint32_t number, char* out) {
  static constexpr char kPairs[] =
      "000102030405060708091011121314151617181920212223242526272829303132333435"
      "36373839"
      "404142434445464748495051525354555657585960616263646566676869707172737475"
      "76777879"
      "8081828384858687888990919293949596979899";
  std::size_t digits = 1;
  for (std::uint64_t limit = 10; number >= limit; limit *= 10) ++digits;
  std::size_t at = digits;
  while (number >= 100) {
    const std::uint32_t pair = number % 100 * 2;
    number /= 100;
    out[--at] = kPairs[pair + 1];
    out[--at] = kPairs[pair];
  }
  if (number >= 10) {
    out[--at] = kPairs[number * 2 + 1];
    out[--at] = kPairs[number * 2];
  } else {
    out[--at] = static_cast<char>('0' + number);
  }
  return digits;
}

void AppendNumber(std::uint32_t number, std::string* text) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  text->append(digits, end);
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
  const std::string_view parts[] = {
      TrimmedField(via.zone), TrimmedField(via.net), TrimmedField(via.node)};
  std::string text;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) text += i == 1 ? ':' : '/';
    text += IsShortNumber(parts[i]) ? PlainNumber(parts[i]) : parts[i];
  }
  std::string_view point = TrimmedField(via.point);
  if (IsShortNumber(point)) point = PlainNumber(point);
  if (!point.empty() && point != "0") {
    text += '.';
    text += point;
  }
  return text;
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

void ShapedRouteWriter::StartZone(std::string_view zone) {
  zone_ = IsShortNumber(zone) ? NumberOf(zone) : kNoNumber;
  zoneMetBefore_ = false;
  if (zone_ != kNoNumber) {
    if (zonesMet_.empty()) zonesMet_.resize((kNodesPerNet + 63) / 64);
    std::uint64_t& word = zonesMet_[zone_ >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (zone_ & 63);
    zoneMetBefore_ = (word & bit) != 0;
    word |= bit;
  }
  zoneText_.clear();
  if (zone_ != kNoNumber) AppendNumber(zone_, &zoneText_);
  zoneText_ += ':';
  zoneVia_ = -1;
  zoneWhole_ = true;
  zoneSplit_ = false;
  nets_.clear();
  netState_ = nullptr;
}

void ShapedRouteWriter::StartNet(std::string_view net) {
  net_ = IsShortNumber(net) ? NumberOf(net) : kNoNumber;
  netState_ = &nets_[net_];
  netHeldFrom_ = held_.size();
  netStart_[0] = ' ';
  zoneText_.copy(netStart_ + 1, zoneText_.size());
  netStartSize_ = 1 + zoneText_.size();
  netStartSize_ += PutNumber(net_, netStart_ + netStartSize_);
  netStart_[netStartSize_++] = '/';
  netKey_ = std::uint64_t{zone_} << 20 | net_;
  nodes_ = nullptr;
}

// Taken at the first pattern of a stay in the net, so that only nets that
// wrote patterns count among the remembered ones.
ShapedRouteWriter::NodeSet* ShapedRouteWriter::NodesOfNet() {
  for (NodeSet& set : nodeSets_) {
    if (set.key == netKey_) {
      nodes_ = &set;
      nodes_->lastUse = ++uses_;
      return nodes_;
    }
  }
  NodeSet* set = nullptr;
  if (nodeSets_.size() < kRememberedNets) {
    // Grown once up to its size, so that the pointers stay valid.
    if (nodeSets_.capacity() < kRememberedNets) {
      nodeSets_.reserve(kRememberedNets);
    }
    set = &nodeSets_.emplace_back();
    set->bits.resize((kNodesPerNet + 63) / 64);
  } else {
    set = &*std::min_element(nodeSets_.begin(), nodeSets_.end(),
                             [](const NodeSet& a, const NodeSet& b) {
                               return a.lastUse < b.lastUse;
                             });
    set->Clear();
  }
  set->key = netKey_;
  set->lastUse = ++uses_;
  nodes_ = set;
  return nodes_;
}

std::int32_t ShapedRouteWriter::ViaNumber(const NetAddress& via) {
  if (lastViaNumber_ >= 0 && via == lastVia_) return lastViaNumber_;
  std::string text = ShortViaText(via);
  const auto [at, isNew] =
      viaNumbers_.try_emplace(text, static_cast<std::int32_t>(vias_.size()));
  if (isNew) vias_.push_back(std::move(text));
  lastVia_ = via;
  lastViaNumber_ = at->second;
  return lastViaNumber_;
}

void ShapedRouteWriter::TakeHeader(const NodelistCursor& cursor,
                                   const RouteBlockState& state) {
  if (cursor.header == HeaderKind::kZone) {
    WriteHeld(true);
    StartZone(cursor.zone);
  }
  // A Hub line stays in its net.
  if (cursor.header != HeaderKind::kHub || netState_ == nullptr) {
    StartNet(cursor.net);
  }
  if (!state.active) {
    LeaveNetUnwhole();
    return;
  }
  const std::int32_t via = ViaNumber(state.currentVia);
  if (state.opened) {
    if (holds_) {
      held_.push_back({static_cast<std::uint32_t>(via), kBlockItem});
    } else {
      blockVia_ = via;
      blockBegun_ = false;
    }
  }
  if (netState_->via < 0) {
    netState_->via = via;
  } else if (netState_->via != via) {
    netState_->whole = false;
  }
  if (zoneVia_ < 0) {
    zoneVia_ = via;
  } else if (zoneVia_ != via) {
    zoneWhole_ = false;
  }
  // A Zone line that opens a block routes the zone's coordinators first,
  // zone:0/0.*, one of the zone's net 0 patterns.
  if (state.opened && cursor.header == HeaderKind::kZone) {
    StartNet("0");
    if (NodesOfNet()->TestAndSet(0)) {
      if (holds_) {
        held_.push_back({0, 0});
      } else {
        Write(NetStart(), "0");
      }
    }
    StartNet(cursor.net);
  }
}

void ShapedRouteWriter::BeginHeldBlock() {
  BeginBlock(vias_[static_cast<std::size_t>(blockVia_)]);
  blockBegun_ = true;
}

void ShapedRouteWriter::Write(std::string_view start, std::string_view node) {
  CountPattern();
  WritePattern(start, node);
}

void ShapedRouteWriter::WriteHeld(bool zoneEnds) {
  // A zone listed again may hold nets whose node patterns its earlier
  // listing wrote, so it writes node patterns only; and what an earlier zone
  // or net pattern covers is not written again, so that no later pattern
  // lies inside an earlier one of another via.
  const bool byNets = shape_ == PatternShape::kNets && !zoneMetBefore_;
  const bool wholeZone = zoneEnds && byNets && zoneWhole_ && !zoneSplit_ &&
                         zone_ != kNoNumber && zoneVia_ >= 0;
  const bool zoneCovered = writtenZones_.count(zone_) != 0;
  bool zoneWritten = false;
  std::uint32_t lastNet = kBlockItem;
  NetState* state = nullptr;
  bool asNet = false;       // the items of `state` make one net pattern
  bool netCovered = false;  // its net pattern was written before
  // " zone:net/" stays while the net does.
  char pattern[32] = {' '};
  std::size_t netEnd = 0;
  char node[12];
  // Part way, the current net's items stay held while they are few, so
  // that the net may still become one pattern.
  std::size_t end = held_.size();
  const bool keepNet = !zoneEnds && netState_ != nullptr && netState_->whole &&
                       held_.size() - netHeldFrom_ < kMaxHeldItems / 2;
  if (keepNet) end = netHeldFrom_;
  bool netWrittenBefore = false;  // items of the current net among them
  for (const Item& item : std::span<const Item>(held_).first(end)) {
    if (item.node == kBlockItem) {
      blockVia_ = static_cast<std::int32_t>(item.net);
      blockBegun_ = false;
      continue;
    }
    if (zoneCovered) continue;
    if (wholeZone) {
      if (!zoneWritten && writtenZones_.insert(zone_).second) {
        Write(" " + zoneText_, {});
      }
      zoneWritten = true;
      continue;
    }
    if (item.net != lastNet) {
      lastNet = item.net;
      state = &nets_[item.net];
      zoneText_.copy(pattern + 1, zoneText_.size());
      netEnd = 1 + zoneText_.size();
      netEnd += PutNumber(item.net, pattern + netEnd);
      pattern[netEnd++] = '/';
      // The zone pattern zone:0/0.* stands for the zone's coordinators, not
      // for a net 0 of its own.
      asNet = byNets && state->whole && item.net != 0 &&
              (zoneEnds || state != netState_);
      netCovered =
          writtenNets_.count(std::uint64_t{zone_} << 20 | item.net) != 0;
    }
    if (asNet) {
      if (!state->written && !netCovered) {
        writtenNets_.insert(std::uint64_t{zone_} << 20 | item.net);
        Write(std::string_view(pattern, netEnd), {});
      }
      state->written = true;
      netCovered = true;
      continue;
    }
    if (netCovered) continue;
    if (state == netState_) netWrittenBefore = true;
    Write(std::string_view(pattern, netEnd),
          std::string_view(node, PutNumber(item.node, node)));
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(end));
  netHeldFrom_ = 0;
  if (!zoneEnds) {
    // What is written stays: the zone gets no zone pattern, and a net whose
    // lines were written one by one no net pattern.
    zoneSplit_ = true;
    if (netState_ != nullptr && (!keepNet || netWrittenBefore)) {
      netState_->whole = false;
    }
  }
}

void ShapedRouteWriter::Finish() {
  WriteHeld(true);
  EndFile();
}

WrappingRouteWriter::WrappingRouteWriter(const RouteFormatRow& row,
                                         RouteFlavour flavour,
                                         PatternShape shape,
                                         std::string_view nodelistPath,
                                         const KeptLines& kept, RouteFile* file)
    : ShapedRouteWriter(shape),
      file_(file),
      verb_(HeadOf(row, flavour)),
      lineEnd_(LineEndOf(row, kept)),
      after_(kept.after) {
  starSize_ = std::min(row.star.size(), sizeof star_);
  row.star.copy(star_, starSize_);
  tail_[0] = '.';
  CopyBytes(tail_ + 1, star_, starSize_);
  tailSize_ = 1 + starSize_;
  file_->AppendOld(kept.before);
  file_->Append(CommentLine(row.comment, nodelistPath, lineEnd_));
}

void WrappingRouteWriter::StartLine() {
  ++written_.routeLines;
  if (lineSize_ == 0) {
    file_->Append(std::string_view(lineStart_).substr(lineEnd_.size()));
  } else {
    file_->Append(lineStart_);
  }
  lineSize_ = headSize_;
}

void WrappingRouteWriter::BeginBlock(std::string_view via) {
  lineStart_.assign(lineEnd_);
  lineStart_ += verb_;
  lineStart_ += via;
  headSize_ = lineStart_.size() - lineEnd_.size();
  StartLine();
}

void WrappingRouteWriter::WritePattern(std::string_view start,
                                       std::string_view node) {
  Append(start, node,
         node.empty() ? std::string_view(star_, starSize_)
                      : std::string_view(tail_, tailSize_));
}

void WrappingRouteWriter::EndFile() {
  if (lineSize_ != 0) file_->Append(lineEnd_);
  lineSize_ = 0;
  file_->AppendOld(after_);
}

SbbsechoWriter::SbbsechoWriter(const RouteFormatRow& row, PatternShape shape,
                               std::string_view nodelistPath,
                               const KeptLines& kept, RouteFile* file)
    : ShapedRouteWriter(shape),
      file_(file),
      lineEnd_(LineEndOf(row, kept)),
      star_(row.star),
      after_(kept.after) {
  file_->AppendOld(kept.before);
  file_->Append(CommentLine(row.comment, nodelistPath, lineEnd_));
}

void SbbsechoWriter::BeginBlock(std::string_view via) { via_ = via; }

void SbbsechoWriter::WritePattern(std::string_view start,
                                  std::string_view node) {
  ++written_.routeLines;
  file_->Append(lineEnd_);
  file_->Append("[node:");
  file_->Append(start.substr(1));
  file_->Append(node);
  if (!node.empty()) file_->Append(".");
  file_->Append(star_);
  file_->Append("]");
  file_->Append(lineEnd_);
  file_->Append("Route = ");
  file_->Append(via_);
  file_->Append(lineEnd_);
}

void SbbsechoWriter::EndFile() { file_->AppendOld(after_); }

}  // namespace netsift
