#include "routes/marked_block.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/error_stop.h"
#include "routes/route_file.h"
#include "routes/route_formats.h"
#include "text/text_fields.h"

namespace netsift {
namespace {

constexpr std::size_t kChunkSize = 256 * 1024;
constexpr std::uint64_t kNone = UINT64_MAX;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The first "#" or ";" in data[from, size), or `size`: 64 bytes at a
// time, since the lines between the markers are most of a large old file.
std::size_t FindLeadByte(const char* data, std::size_t from, std::size_t size) {
  std::size_t at = from;
#if defined(__SSE2__)
  const __m128i hash = _mm_set1_epi8('#');
  const __m128i semicolon = _mm_set1_epi8(';');
  const auto leads = [&](std::size_t offset) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + offset));
    return _mm_or_si128(_mm_cmpeq_epi8(v, hash), _mm_cmpeq_epi8(v, semicolon));
  };
  for (; at + 64 <= size; at += 64) {
    const __m128i any =
        _mm_or_si128(_mm_or_si128(leads(at), leads(at + 16)),
                     _mm_or_si128(leads(at + 32), leads(at + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
  for (; at + 16 <= size; at += 16) {
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(leads(at)));
    if (mask != 0) return at + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  for (; at < size; ++at) {
    if (data[at] == '#' || data[at] == ';') return at;
  }
  return size;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Takes `word` from the start of *text, letters in any case.
bool TakeWord(std::string_view* text, std::string_view word) {
  if (text->size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (LowerCaseChar((*text)[i]) != word[i]) return false;
  }
  text->remove_prefix(word.size());
  return true;
}

// Takes one or more blanks from the start of *text.
bool TakeBlanks(std::string_view* text) {
  if (text->empty() || !IsBlank(text->front())) return false;
  while (!text->empty() && IsBlank(text->front())) text->remove_prefix(1);
  return true;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerCaseChar(a[i]) != LowerCaseChar(b[i])) return false;
  }
  return true;
}

// Whether `line` (its line end removed) is the comment line that this
// program writes first in a file of the format `row`, for any nodelist.
bool IsCommentLineOf(const RouteFormatRow& row, std::string_view line) {
  if (row.comment.empty()) return false;
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line.starts_with(row.comment) &&
         line.substr(row.comment.size()).starts_with(" from ") &&
         line.ends_with("; do not edit.");
}

// The longest marker line once its runs of blanks are one blank each and
// its leading blanks are gone: "; netsift begin " and a name of 32, with
// room for a CR.
constexpr std::size_t kMarkerLineLimit = 64;
// The longest first line that is looked at for a comment line: the
// longest nodelist path and the texts around it.
constexpr std::size_t kFirstLineLimit = kMaxTextLength + 128;

// One pass over the old route file, fed in pieces, that finds the run's
// begin line, the end line after it, and what the guard needs: whether any
// line is a marker, and the first line. Memory stays small whatever the
// file: of each line only what a marker line can hold is looked at, and a
// line that cannot be one is skipped to its end.
class MarkerScan {
 public:
  MarkerScan(std::string_view blockName, bool wantsAnyMarker)
      : blockName_(blockName), wantsAnyMarker_(wantsAnyMarker) {}

  // Whether the rest of the file can change nothing that was found.
  bool Done() const {
    return secondBegin || end != kNone || (wantsAnyMarker_ && anyMarker);
  }

  void Feed(const char* data, std::size_t size) {
    TakeFirstLine(data, size);
    std::size_t i = 0;
    while (i < size && !Done()) {
      if (skipping_) {
        i = NextLeadLineEnd(data, i, size);
        if (i == size) break;
      }
      for (; i < size && !skipping_ && data[i] != '\n'; ++i) TakeByte(data[i]);
      if (i < size && data[i] == '\n') {
        const bool crlf = (i > 0 ? data[i - 1] : lastByte_) == '\r';
        EndLine(offset_ + i + 1, crlf);
        ++i;
      }
    }
    if (size > 0) lastByte_ = data[size - 1];
    offset_ += size;
  }

  // After the last piece: the last line, when it has no line end.
  void Finish() {
    if (!Done() && offset_ > lineStart_) EndLine(offset_, false);
    if (!firstLineOver_) firstLineWhole = true;
  }

  bool Empty() const { return offset_ == 0; }

  std::uint64_t afterBegin = kNone;  // just after the run's begin line
  std::uint64_t end = kNone;         // the first byte of its end line
  bool beginCrlf = false;            // the begin line ends in CR LF
  bool secondBegin = false;          // a begin line again before the end
  bool anyMarker = false;            // a marker line of any block
  std::string firstLine;             // up to its LF, at most the limit
  bool firstLineWhole = false;       // its LF, or the file's end, was seen

 private:
  void TakeFirstLine(const char* data, std::size_t size) {
    if (firstLineWhole || firstLineOver_) return;
    const void* lf = std::memchr(data, '\n', size);
    const std::size_t n =
        lf == nullptr
            ? size
            : static_cast<std::size_t>(static_cast<const char*>(lf) - data);
    if (firstLine.size() + n > kFirstLineLimit) {
      firstLineOver_ = true;
      firstLine.clear();
      return;
    }
    firstLine.append(data, n);
    firstLineWhole = lf != nullptr;
  }

  // Skipping the rest of a line that is no marker: the LF before the next
  // line that may be one (its first byte after blanks is "#" or ";"), or
  // the last LF of the piece when only blanks follow it, or `size` when
  // no line of the rest of the piece can be a marker. The lines in
  // between cannot be markers, so only the lead bytes are searched for,
  // not every LF.
  static std::size_t NextLeadLineEnd(const char* data, std::size_t from,
                                     std::size_t size) {
    for (std::size_t at = from;; ++at) {
      at = FindLeadByte(data, at, size);
      if (at == size) break;
      std::size_t j = at;
      while (j > from && IsBlank(data[j - 1])) --j;
      if (j > from && data[j - 1] == '\n') return j - 1;
    }
    // A line that starts in this piece with blanks only, and may go on as
    // a marker in the next piece.
    std::size_t j = size;
    while (j > from && IsBlank(data[j - 1])) --j;
    return j > from && data[j - 1] == '\n' ? j - 1 : size;
  }

  // A byte of the line before its LF: runs of blanks become one blank,
  // leading blanks go; a line that cannot be a marker is skipped.
  void TakeByte(char c) {
    if (IsBlank(c)) {
      if (line_.empty() || line_.back() == ' ') return;
      c = ' ';
    } else if (line_.empty() && c != '#' && c != ';') {
      skipping_ = true;
      return;
    }
    line_ += c;
    if (line_.size() > kMarkerLineLimit) skipping_ = true;
  }

  void EndLine(std::uint64_t next, bool crlf) {
    if (!skipping_) {
      std::string_view line = line_;
      if (line.ends_with('\r')) line.remove_suffix(1);
      TakeMarker(MarkerLineOf(line), next, crlf);
    }
    line_.clear();
    skipping_ = false;
    lineStart_ = next;
  }

  void TakeMarker(const MarkerLine& marker, std::uint64_t next, bool crlf) {
    if (marker.kind == MarkerKind::kNone) return;
    anyMarker = true;
    if (!SameName(marker.name, blockName_)) return;
    if (marker.kind == MarkerKind::kBegin) {
      if (afterBegin == kNone) {
        afterBegin = next;
        beginCrlf = crlf;
      } else {
        secondBegin = true;
      }
    } else if (afterBegin != kNone) {
      end = lineStart_;
    }
  }

  const std::string_view blockName_;
  const bool wantsAnyMarker_;
  std::string line_;  // the line so far, its blanks folded
  bool skipping_ = false;
  bool firstLineOver_ = false;
  char lastByte_ = 0;
  std::uint64_t offset_ = 0;     // of the next byte fed
  std::uint64_t lineStart_ = 0;  // of the line being fed
};

// The old route file as one stream, read through the route file's open.
class OldContent final : public InputFile {
 public:
  explicit OldContent(RouteFile* file) : file_(file) {}

  HostResult Read(char* buffer, std::size_t capacity,
                  std::size_t* count) override {
    const HostResult r = file_->ReadOld(offset_, buffer, capacity, count);
    offset_ += *count;
    return r;
  }

  FileIdentity Identity() const override { return {}; }

 private:
  RouteFile* const file_;
  std::uint64_t offset_ = 0;
};

void ScanMarkers(InputFile* file, std::string_view dosName, MarkerScan* scan) {
  // Not filled: of a small old file only the pages that the read fills
  // are touched.
  const std::unique_ptr<char[]> chunk(new char[kChunkSize]);
  while (!scan->Done()) {
    std::size_t count = 0;
    StopIfError(file->Read(chunk.get(), kChunkSize, &count), dosName);
    if (count == 0) break;
    scan->Feed(chunk.get(), count);
  }
  scan->Finish();
}

// The marker lines that this program asks for, as the cause shows them.
std::string MarkerPair(const RouteFormatRow& row, std::string_view blockName) {
  const std::string name =
      blockName.empty() ? std::string() : " " + std::string(blockName);
  const std::string lead = std::string(1, row.marker) + " netsift ";
  return "\"" + lead + "begin" + name + "\" and \"" + lead + "end" + name +
         "\"";
}

// The guard: a file that this program may not have written is never
// replaced whole. Stops with 75, before anything is written, and a cause
// that says what to do.
void StopUnlessReplaceable(const MarkerScan& scan, const RouteFormatRow& row,
                           std::string_view blockName,
                           std::string_view dosName) {
  if (scan.Empty()) return;
  if (row.writer == WriterKind::kRouteTo) {
    bool otherFormat = false;
    for (const RouteFormatRow& other : kRouteFormatRows) {
      otherFormat = otherFormat || (scan.firstLineWhole &&
                                    IsCommentLineOf(other, scan.firstLine));
    }
    if (scan.anyMarker || otherFormat) {
      ErrorStop(kFileAccess,
                "route file holds marker lines or the lines of another "
                "format, and the configuration asks for route-to: a format "
                "line is missing or misspelt",
                dosName);
    }
    return;
  }
  if (scan.firstLineWhole && IsCommentLineOf(row, scan.firstLine)) return;
  ErrorStop(
      kFileAccess,
      "route file holds lines that netsift did not write and no " +
          std::string(blockName.empty() ? "marked block"
                                        : "block " + std::string(blockName)) +
          ": add the lines " + MarkerPair(row, blockName) +
          " where the routes go, or remove the file",
      dosName);
}

}  // namespace

MarkerLine MarkerLineOf(std::string_view line) {
  MarkerLine marker;
  std::string_view rest = TrimBlanks(line);
  if (rest.empty() || (rest.front() != '#' && rest.front() != ';')) {
    return marker;
  }
  rest.remove_prefix(1);
  TakeBlanks(&rest);
  if (!TakeWord(&rest, "netsift") || !TakeBlanks(&rest)) return marker;
  MarkerKind kind = MarkerKind::kNone;
  if (TakeWord(&rest, "begin")) {
    kind = MarkerKind::kBegin;
  } else if (TakeWord(&rest, "end")) {
    kind = MarkerKind::kEnd;
  } else {
    return marker;
  }
  if (!rest.empty()) {
    if (!TakeBlanks(&rest) || !IsBlockName(rest)) return marker;
    marker.name = rest;
  }
  marker.kind = kind;
  return marker;
}

KeptLines ReadKeptLines(RouteFile* routeFile, RouteFormat format,
                        std::string_view blockName) {
  const RouteFormatRow& row = RowOf(format);
  const std::string& dosName = routeFile->dosName();
  // A device or pipe holds no operator's lines, and reading it could wait
  // for ever: the formats with a marked block refused one at the open.
  if (routeFile->Old() != OldRouteFile::kRegularFile) return {};
  OldContent file(routeFile);
  const bool routeTo = row.writer == WriterKind::kRouteTo;
  MarkerScan scan(blockName, routeTo);
  ScanMarkers(&file, dosName, &scan);
  if (scan.secondBegin) {
    ErrorStop(kFileAccess,
              "route file has a second begin marker before the end marker",
              dosName);
  }
  if (scan.afterBegin == kNone || routeTo) {
    StopUnlessReplaceable(scan, row, blockName, dosName);
    return {};
  }
  if (scan.end == kNone) {
    ErrorStop(kFileAccess, "route file has no end marker", dosName);
  }
  KeptLines kept;
  kept.before = {0, scan.afterBegin};
  kept.after = {scan.end, kOldFileEnd};
  kept.lineEnd = scan.beginCrlf ? "\r\n" : "\n";
  return kept;
}

}  // namespace netsift
