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

// The line end of the formats other than route-to on this host.
#ifdef _WIN32
inline constexpr std::string_view kHostLineEnd = "\r\n";
#else
inline constexpr std::string_view kHostLineEnd = "\n";
#endif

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
// repeat their head, as the hpt and Squish formats write them. The kept
// lines' `before` goes first, then the comment line; Finish writes `after`.
// *file must outlive the writer.
class WrappingRouteWriter : public RouteWriter {
 public:
  void BeginRouteLine(const NodelistCursor& cursor,
                      const NetAddress& via) override;

  NETSIFT_ALWAYS_INLINE void AppendPattern(std::string_view node) override {
    Append(prefix_, node);
  }

  void Finish() override;

 protected:
  // `head` is the verb and flavour with a blank after them ("route normal
  // "), `star` what stands for "*" in a pattern.
  WrappingRouteWriter(std::string head, std::string_view star,
                      std::string_view lineEnd, std::string_view comment,
                      const KeptLines& kept, RouteFile* file);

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
    if (lineSize_ == 0) {
      file_->Append(std::string_view(lineStart_).substr(lineEnd_.size()));
    } else {
      file_->Append(lineStart_);
    }
    lineSize_ = headSize_;
  }

  RouteFile* const file_;
  const std::string verb_;  // "route normal "
  const std::string_view lineEnd_;
  const OldBytes after_;
  char tail_[4] = {};  // "." and the star, padded
  std::size_t tailSize_ = 0;
  std::string lineStart_;     // line end, verb and via of the open block
  std::size_t headSize_ = 0;  // of the head alone, without the line end
  std::string prefix_;        // " zone:net/" of the open block
  std::size_t lineSize_ = 0;  // 0 while no line is open
  NetAddress lastVia_;
  std::string lastViaText_;
};

// fidoconfig "route FLAVOUR VIA MASK..." lines, for an include from the
// hpt configuration; patterns as route-to writes them.
class HptWriter final : public WrappingRouteWriter {
 public:
  HptWriter(RouteFlavour flavour, std::string_view nodelistPath,
            const KeptLines& kept, RouteFile* file);
};

// Squish ROUTE.CFG "Route FLAVOUR VIA ..." lines with CR LF line ends and
// "All" for "*".
class SquishWriter final : public WrappingRouteWriter {
 public:
  SquishWriter(RouteFlavour flavour, std::string_view nodelistPath,
               const KeptLines& kept, RouteFile* file);
};

// SBBSecho node sections: for each pattern a blank line, "[node:PATTERN]"
// with "ALL" for "*", and "Route = VIA". A pattern is written for its first
// block only.
class SbbsechoWriter final : public RouteWriter {
 public:
  SbbsechoWriter(std::string_view nodelistPath, const KeptLines& kept,
                 RouteFile* file);

  void BeginRouteLine(const NodelistCursor& cursor,
                      const NetAddress& via) override;
  void AppendPattern(std::string_view node) override;
  void Finish() override;

 private:
  void AppendSection(std::string pattern);

  RouteFile* const file_;
  const OldBytes after_;
  std::string via_;
  std::string prefix_;  // "zone:net/" of the open block
  std::unordered_set<std::string> written_;
};

// Calls body(&writer) with the writer of the configured format, so that the
// body is built once for each format.
// Stops: with the number of a failed write.
template <class Body>
void WithRouteWriter(const RunConfig& config, std::string_view nodelistPath,
                     const KeptLines& kept, RouteFile* file, Body&& body) {
  switch (config.format) {
    case RouteFormat::kHpt: {
      HptWriter writer(config.flavour, nodelistPath, kept, file);
      body(&writer);
      return;
    }
    case RouteFormat::kSquish: {
      SquishWriter writer(config.flavour, nodelistPath, kept, file);
      body(&writer);
      return;
    }
    case RouteFormat::kSbbsecho: {
      SbbsechoWriter writer(nodelistPath, kept, file);
      body(&writer);
      return;
    }
    case RouteFormat::kRouteTo:
      break;
  }
  RouteToWriter writer(config.verb, file);
  body(&writer);
}

}  // namespace netsift

#endif  // NETSIFT_ROUTES_ROUTE_FORMATS_H_
