// The route file formats of today's mail processors besides route-to:
// fidoconfig route lines (hpt), a Squish ROUTE.CFG and SBBSecho node
// sections; and the choice of the run's format from its configuration.
#ifndef NETSIFT_ROUTES_ROUTE_FORMATS_H_
#define NETSIFT_ROUTES_ROUTE_FORMATS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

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

// Route lines "HEAD pattern pattern ..." that wrap before the 80th byte and
// repeat their head, as the hpt and Squish formats write them (fidoconfig
// "route FLAVOUR VIA MASK..." lines for an include from the hpt
// configuration; Squish ROUTE.CFG "Route Flavour VIA ..." lines with "All"
// for "*"). The kept lines' `before` goes first, then the comment line;
// Finish writes `after`. *file must outlive the writer.
class WrappingRouteWriter final : public RouteWriter {
 public:
  WrappingRouteWriter(const RouteFormatRow& row, RouteFlavour flavour,
                      std::string_view nodelistPath, const KeptLines& kept,
                      RouteFile* file);

  void BeginRouteLine(const NodelistCursor& cursor,
                      const NetAddress& via) override;

  NETSIFT_ALWAYS_INLINE void AppendPattern(std::string_view node) override {
    Append(prefix_, node);
  }

  void Finish() override;

 private:
  // Appends the pattern `start` `node` "." star, `start` with the blank
  // before it (" zone:net/"): on the open line while it stays within the
  // limit (or holds no pattern yet), else on a new line with the head.
  NETSIFT_ALWAYS_INLINE void Append(std::string_view start,
                                    std::string_view node) {
    const std::size_t size = start.size() + node.size() + tailSize_;
    if (lineSize_ + size > kRouteLineLimit && lineSize_ > headSize_) {
      StartLine();
    }
    ++written_.patterns;
    lineSize_ += size;
    if (size > RouteFile::kBufferSize) {
      file_->Append(start);
      file_->Append(node);
      file_->Append(std::string_view(tail_, tailSize_));
      return;
    }
    char* out = file_->Extend(size);
    CopyBytes(out, start.data(), start.size());
    out += start.size();
    CopyBytes(out, node.data(), node.size());
    CopyBytes(out + node.size(), tail_, tailSize_);
  }

  // Ends the open line, if any, and writes the head of a new one: the line
  // end and the head in one piece, `lineStart_`.
  void StartLine() {
    ++written_.routeLines;
    if (lineSize_ == 0) {
      file_->Append(std::string_view(lineStart_).substr(lineEnd_.size()));
    } else {
      file_->Append(lineStart_);
    }
    lineSize_ = headSize_;
  }

  RouteFile* const file_;
  const std::string verb_;  // "route normal "
  const std::string lineEnd_;
  const std::string after_;
  char tail_[4] = {};  // "." and the star, padded
  std::size_t tailSize_ = 0;
  std::string lineStart_;     // line end, verb and via of the open block
  std::size_t headSize_ = 0;  // of the head alone, without the line end
  std::string prefix_;        // " zone:net/" of the open block
  std::size_t lineSize_ = 0;  // 0 while no line is open
  NetAddress lastVia_;
  std::string lastViaText_;
};

// SBBSecho node sections: for each pattern a blank line, "[node:PATTERN]"
// with "ALL" for "*", and "Route = VIA". A pattern is written for its first
// block only. Each section counts as one route line.
class SbbsechoWriter final : public RouteWriter {
 public:
  SbbsechoWriter(const RouteFormatRow& row, std::string_view nodelistPath,
                 const KeptLines& kept, RouteFile* file);

  void BeginRouteLine(const NodelistCursor& cursor,
                      const NetAddress& via) override;
  void AppendPattern(std::string_view node) override;
  void Finish() override;

 private:
  void AppendSection(std::string pattern);

  RouteFile* const file_;
  const std::string lineEnd_;
  const std::string star_;  // "ALL"
  const std::string after_;
  std::string via_;
  std::string prefix_;                        // "zone:net/" of the open block
  std::unordered_set<std::string> sections_;  // the patterns written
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
      WrappingRouteWriter writer(row, config.flavour, nodelistPath, kept, file);
      body(&writer);
      return;
    }
    case WriterKind::kSections: {
      SbbsechoWriter writer(row, nodelistPath, kept, file);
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
