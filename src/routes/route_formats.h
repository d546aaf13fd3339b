// The route file formats of today's mail processors besides route-to:
// fidoconfig route lines (hpt), a Squish ROUTE.CFG and SBBSecho node
// sections; and the choice of the run's format from its configuration.
#ifndef NETSIFT_ROUTES_ROUTE_FORMATS_H_
#define NETSIFT_ROUTES_ROUTE_FORMATS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/compiler.h"
#include "base/console.h"
#include "base/copy_bytes.h"
#include "config/run_config.h"
#include "nodelist/nodelist_cursor.h"
#include "routes/marked_block.h"
#include "routes/route_file.h"
#include "routes/route_writer.h"
#include "text/net_address.h"

namespace netsift {

// How a format's writer lays out its blocks.
enum class WriterKind {
  kRouteTo,   // the route-to lines
  kWrapping,  // "VERB FLAVOUR VIA pattern..." lines, wrapped
  kSections,  // SBBSecho node sections
};

// The facts of one route file format, in one place.
struct RouteFormatRow {
  RouteFormat format;
  std::string_view name;  // as a "format" line names it
  // The comment line that opens the generated lines starts with this and
  // " from "; empty for route-to, which writes none.
  std::string_view comment;
  // The comment character of the marker lines that this program suggests
  // ('\0' for route-to, which keeps no block). Marker lines of either
  // character are read in every format.
  char marker;
  std::string_view lineEnd;  // outside a marked block
  WriterKind writer;
  std::string_view verb;  // of a wrapped route line; empty otherwise
  std::string_view star;  // what a pattern's "*" is written as
  bool capitalFlavour;    // "Hold" instead of "hold"
};

inline constexpr RouteFormatRow kRouteFormatRows[] = {
    {RouteFormat::kRouteTo, "route-to", "", '\0', "\r\n", WriterKind::kRouteTo,
     "", "*", false},
    {RouteFormat::kHpt, "hpt", "# Route lines written by netsift", '#', "\n",
     WriterKind::kWrapping, "route", "*", false},
    {RouteFormat::kSquish, "squish", "; Route lines written by netsift", ';',
     "\r\n", WriterKind::kWrapping, "Route", "All", true},
    {RouteFormat::kSbbsecho, "sbbsecho", "; Node sections written by netsift",
     ';', "\n", WriterKind::kSections, "", "ALL", false},
};

// The row of `format`.
const RouteFormatRow& RowOf(RouteFormat format);

// The longest route line that takes a second pattern, line end not counted.
inline constexpr std::size_t kRouteLineLimit = 79;

// The via as these formats show it: zone:net/node, and ".point" only when
// the point is not 0.
std::string ShortViaText(const NetAddress& via);

// The comment line that opens the generated lines: `lead` with the nodelist
// path, whose control bytes are shown as "^X" so that the line stays one
// line, and the line end.
std::string CommentLine(std::string_view lead, std::string_view nodelistPath,
                        std::string_view lineEnd);

// The blocks of the formats other than route-to, whose readers compare
// numbers: every number of a pattern or via in its plain form (no leading
// zeros), no pattern written twice, and, with PatternShape::kNets, a net
// whose every line went through one via (no node skipped) written as one
// net pattern "zone:net/*", a zone whose every net did as "zone:*". A net
// is the lines from a Zone, Region or Host line up to the next of them; a
// net number met twice in a zone is one net. A net or zone pattern stands
// where the first pattern of that net or zone would have stood; a block
// left without patterns writes no line. A zone's patterns wait in a
// compact list until the zone ends (or the list reaches kMaxHeldItems,
// when those held so far are written as they stand, but for the current
// net's while they are few: the zone keeps its net patterns but no longer
// gets a zone pattern).
//
// What is written stays, and the first pattern wins: a net or zone pattern
// also covers the lines of its net or zone that the list gives later (a
// net met again after its pattern was written part way, a zone listed
// twice), which then write nothing; a zone whose number was met before
// gets node patterns only, since its earlier listing may have written
// node patterns of its nets. So no pattern lies inside an earlier one of
// another via.
//
// Node patterns are kept apart exactly within one stay of a net (its
// lines up to the next Zone, Region or Host line) and across stays while
// the net is among the kRememberedNets nets most recently entered with a
// pattern; a net listed again after that many other nets with patterns may
// write a node pattern that it wrote before. Exactness there would cost
// memory in step with the list. Each pattern written still stands for a
// line of its own that is not an empty line (an empty line repeats the
// line before, within its stay), so the file grows at most in step with
// the list, whatever the list repeats.
class ShapedRouteWriter : public RouteWriter {
 public:
  static constexpr std::size_t kMaxHeldItems = std::size_t{1} << 15;

  void TakeHeader(const NodelistCursor& cursor,
                  const RouteBlockState& state) override;

  NETSIFT_ALWAYS_INLINE void AppendPattern(std::string_view node) override {
    if (TakeNode(&node)) Write(NetStart(), node);
  }

  void SkipPattern() override { LeaveNetUnwhole(); }

  void Finish() override;

 protected:
  explicit ShapedRouteWriter(PatternShape shape)
      : shape_(shape), holds_(shape == PatternShape::kNets) {}

  // The node pattern of the current line: true when it is to be written
  // now, with *node in its plain form; false for a pattern written before
  // or one that waits for its net to end.
  NETSIFT_ALWAYS_INLINE bool TakeNode(std::string_view* node) {
    std::uint32_t number = 0;
    for (char c : *node) {
      number = number * 10 + static_cast<unsigned>(c - '0');
    }
    NodeSet* nodes = nodes_ != nullptr ? nodes_ : NodesOfNet();
    if (number >= kNodesPerNet || !nodes->TestAndSet(number)) return false;
    if (!holds_) {
      while (node->size() > 1 && (*node)[0] == '0') node->remove_prefix(1);
      return true;
    }
    held_.push_back({net_, number});
    if (held_.size() >= kMaxHeldItems) WriteHeld(false);
    return false;
  }

  // " zone:net/" of the current net.
  std::string_view NetStart() const {
    return std::string_view(netStart_, netStartSize_);
  }

  // Before a pattern is written: the head of its block, once.
  // Stops: with the number of a failed write.
  NETSIFT_ALWAYS_INLINE void CountPattern() {
    if (!blockBegun_) BeginHeldBlock();
    ++written_.patterns;
  }

  // Begins a block of patterns through `via` (plain form, point only when
  // it is not 0); called before the block's first pattern.
  // Stops: with the number of a failed write.
  virtual void BeginBlock(std::string_view via) = 0;
  // Writes one pattern: `start` with a blank before it (" 2:240/", " 2:")
  // and, for a node pattern, its node number and ".", then the format's
  // spelling of "*".
  // Stops: with the number of a failed write.
  virtual void WritePattern(std::string_view start, std::string_view node) = 0;
  // After the last pattern.
  // Stops: with the number of a failed write.
  virtual void EndFile() = 0;

 private:
  static constexpr std::uint32_t kNodesPerNet = 100000;
  static constexpr std::uint32_t kNoNumber = 0xFFFFF;  // empty or no number
  static constexpr std::uint32_t kBlockItem = 0xFFFFFFFF;

  // A held item: a node pattern (net, node), or the start of a block with
  // the via's number in `net` (node == kBlockItem).
  struct Item {
    std::uint32_t net;
    std::uint32_t node;
  };
  struct NetState {
    std::int32_t via = -1;  // of its lines so far; -1 before the first
    bool whole = true;      // every line so far through that via
    bool written = false;   // its net pattern is written
  };
  // The node numbers written for one net, one bit each, and the words in
  // use, so that giving the set to another net clears only those.
  struct NodeSet {
    std::uint64_t key = ~std::uint64_t{0};
    std::uint64_t lastUse = 0;
    std::vector<std::uint64_t> bits;
    std::vector<std::uint32_t> usedWords;
    bool TestAndSet(std::uint32_t node) {
      std::uint64_t& word = bits[node >> 6];
      const std::uint64_t bit = std::uint64_t{1} << (node & 63);
      if (word & bit) return false;
      if (word == 0) usedWords.push_back(node >> 6);
      word |= bit;
      return true;
    }
    void Clear() {
      for (std::uint32_t w : usedWords) bits[w] = 0;
      usedWords.clear();
    }
  };
  // The nets whose written nodes are remembered, the one least recently
  // entered with a pattern given up for a new net.
  static constexpr std::size_t kRememberedNets = 64;

  void StartZone(std::string_view zone);
  void StartNet(std::string_view net);
  // The written nodes of the current net.
  NodeSet* NodesOfNet();
  void LeaveNetUnwhole() {
    netState_->whole = false;
    zoneWhole_ = false;
  }
  std::int32_t ViaNumber(const NetAddress& via);
  // Writes the held items: at the zone's end (`zoneEnds`), or part way
  // when the list is full.
  void WriteHeld(bool zoneEnds);
  void Write(std::string_view start, std::string_view node);
  void BeginHeldBlock();

  const PatternShape shape_;
  // Whether patterns wait for their net and zone to end; with one pattern
  // for each node they are written as they come.
  const bool holds_;
  std::vector<Item> held_;
  std::unordered_map<std::uint32_t, NetState> nets_;  // of the current zone
  std::uint32_t zone_ = kNoNumber;
  std::string zoneText_ = ":";  // plain, with the ":"
  std::int32_t zoneVia_ = -1;
  bool zoneWhole_ = true;
  bool zoneSplit_ = false;  // some of its items were written part way
  // The zone numbers met so far, one bit each (five digits at most, as
  // node numbers), and whether the current zone's number was among them.
  std::vector<std::uint64_t> zonesMet_;
  bool zoneMetBefore_ = false;
  std::uint32_t net_ = kNoNumber;
  std::size_t netHeldFrom_ = 0;  // the current net's first held item
  char netStart_[24] = {};       // " zone:net/" of the current net
  std::size_t netStartSize_ = 0;
  NetState* netState_ = nullptr;
  std::uint64_t netKey_ = 0;  // zone << 20 | net
  NodeSet* nodes_ = nullptr;  // of the current net, once it has a pattern
  std::vector<NodeSet> nodeSets_;
  std::uint64_t uses_ = 0;
  // The vias met so far, plain, and the last one asked for.
  std::vector<std::string> vias_;
  std::unordered_map<std::string, std::int32_t> viaNumbers_;
  NetAddress lastVia_;
  std::int32_t lastViaNumber_ = -1;
  // Net and zone patterns written so far.
  std::unordered_set<std::uint64_t> writtenNets_;
  std::unordered_set<std::uint32_t> writtenZones_;
  // The block whose head is next to write.
  std::int32_t blockVia_ = -1;
  bool blockBegun_ = false;
};

// Route lines "HEAD pattern pattern ..." that wrap before the 80th byte and
// repeat their head, as the hpt and Squish formats write them (fidoconfig
// "route FLAVOUR VIA MASK..." lines for an include from the hpt
// configuration; Squish ROUTE.CFG "Route Flavour VIA ..." lines with "All"
// for "*"). The kept lines' `before` goes first, then the comment line;
// Finish writes `after`. *file must outlive the writer.
class WrappingRouteWriter final : public ShapedRouteWriter {
 public:
  WrappingRouteWriter(const RouteFormatRow& row, RouteFlavour flavour,
                      PatternShape shape, std::string_view nodelistPath,
                      const KeptLines& kept, RouteFile* file);

  NETSIFT_ALWAYS_INLINE void AppendPattern(std::string_view node) final {
    if (!TakeNode(&node)) return;
    CountPattern();
    Append(NetStart(), node, std::string_view(tail_, tailSize_));
  }

 private:
  void BeginBlock(std::string_view via) override;
  void WritePattern(std::string_view start, std::string_view node) override;
  void EndFile() override;

  // Ends the open line, if any, and writes the head of a new one: the line
  // end and the head in one piece, `lineStart_`.
  void StartLine();

  // Appends `start` (with its blank), `node` and `tail` on the open line
  // while it stays within the limit (or holds no pattern yet), else on a
  // new line with the head.
  // Stops: with the number of a failed write.
  NETSIFT_ALWAYS_INLINE void Append(std::string_view start,
                                    std::string_view node,
                                    std::string_view tail) {
    const std::size_t size = start.size() + node.size() + tail.size();
    if (lineSize_ + size > kRouteLineLimit && lineSize_ > headSize_) {
      StartLine();
    }
    lineSize_ += size;
    char* out = file_->Extend(size);
    CopyBytes(out, start.data(), start.size());
    out += start.size();
    CopyBytes(out, node.data(), node.size());
    CopyBytes(out + node.size(), tail.data(), tail.size());
  }

  RouteFile* const file_;
  const std::string verb_;  // "route normal "
  const std::string lineEnd_;
  char star_[4] = {};  // what stands for "*", padded
  std::size_t starSize_ = 0;
  char tail_[5] = {};  // "." and the star
  std::size_t tailSize_ = 0;
  const OldBytes after_;
  std::string lineStart_;     // line end, verb and via of the open block
  std::size_t headSize_ = 0;  // of the head alone, without the line end
  std::size_t lineSize_ = 0;  // 0 while no line is open
};

// SBBSecho node sections: for each pattern a blank line, "[node:PATTERN]"
// with "ALL" for "*", and "Route = VIA". Each section counts as one route
// line.
class SbbsechoWriter final : public ShapedRouteWriter {
 public:
  SbbsechoWriter(const RouteFormatRow& row, PatternShape shape,
                 std::string_view nodelistPath, const KeptLines& kept,
                 RouteFile* file);

 private:
  void BeginBlock(std::string_view via) override;
  void WritePattern(std::string_view start, std::string_view node) override;
  void EndFile() override;

  RouteFile* const file_;
  const std::string lineEnd_;
  const std::string star_;  // "ALL"
  const OldBytes after_;
  std::string via_;
};

// Calls body(&writer) with the writer of the configured format, so that the
// body is built once for each writer class.
// Stops: with the number of a failed write.
template <class Body>
void WithRouteWriter(const RunConfig& config, std::string_view nodelistPath,
                     const KeptLines& kept, RouteFile* file, Body&& body) {
  const RouteFormatRow& row = RowOf(config.format);
  switch (row.writer) {
    case WriterKind::kWrapping: {
      WrappingRouteWriter writer(row, config.flavour, config.patterns,
                                 nodelistPath, kept, file);
      body(&writer);
      return;
    }
    case WriterKind::kSections: {
      SbbsechoWriter writer(row, config.patterns, nodelistPath, kept, file);
      body(&writer);
      return;
    }
    case WriterKind::kRouteTo:
      break;
  }
  RouteToWriter writer(config.verb, file);
  body(&writer);
}

}  // namespace netsift

#endif  // NETSIFT_ROUTES_ROUTE_FORMATS_H_
