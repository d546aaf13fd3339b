// Walks the nodelist line by line and keeps the NodelistCursor.
#ifndef NETSIFT_NODELIST_NODELIST_SCANNER_H_
#define NETSIFT_NODELIST_NODELIST_SCANNER_H_

#include <bit>
#include <string_view>

#include "base/byte_masks.h"
#include "base/compiler.h"
#include "nodelist/nodelist_cursor.h"
#include "text/line_reader.h"
#include "text/text_fields.h"

namespace netsift {

// ScanNodelistLine for a line that is not a node line.
void ScanKeywordLine(std::string_view line, NodelistCursor* cursor);

// FieldOf(line, 2, ',') of a node line (one that begins with a comma).
// The number is nearly always short and unpadded, and then found with one
// vector compare instead of a loop whose end the processor cannot guess.
inline std::string_view NodeNumberOf(std::string_view line) {
  if (line.size() > 16 && line.size() <= kMaxDelimiters) {
    const unsigned commas = EqualByteMask16(line.data() + 1, ',');
    if (commas != 0) {
      const std::string_view number = line.substr(1, std::countr_zero(commas));
      if (number.empty() || (number.front() != ' ' && number.back() != ' ')) {
        return number;
      }
    }
  }
  return FieldOf(line, 2, ',');
}

// Updates the cursor for one line that is not a comment: a node line (first
// character ",") and a Hold, Down or Pvt line carry a node number; Zone,
// Region, Host and Hub lines set the header kind, which must be kNone.
// Stops: 6 when a field beyond the first is taken from a line with more than
// 255 fields.
inline void ScanNodelistLine(std::string_view line, NodelistCursor* cursor) {
  if (!line.empty() && line[0] == ',') {
    // A node line: its keyword is empty, so nothing more changes.
    cursor->node = NodeNumberOf(line);
    return;
  }
  ScanKeywordLine(line, cursor);
}

// The walk over the nodelist, the heart of the run. Every line is numbered
// (comments included); comment lines (first character ";") are dropped;
// every other line updates the cursor and goes to `handler->TakeLine(const
// NodelistCursor&)`.
//
// While `handler->WantsNodeLines()` is false, node lines are passed over:
// `node` keeps its value and the handler does not see them. That suits a
// handler that does nothing with a node line at such times and reads `node`
// only from a header line on, which sets it anew (every Zone, Region, Host
// and Hub line does). Such a line still stops the run when it has too many
// fields.
//
// The reader cuts the lines; its fast path keeps its state in registers and
// this loop body is inlined into it.
// Stops: as LineReader::NextLine and ScanNodelistLine, or as the handler.
template <typename LineHandler>
void WalkNodelist(LineReader* reader, NodelistCursor* cursor,
                  LineHandler* handler) {
  reader->ForEachLine([&](std::string_view line) NETSIFT_ALWAYS_INLINE {
    cursor->lineNumber = reader->lineNumber();
    if (!line.empty()) {
      if (line[0] == ';') return;
      if (line[0] == ',' && !handler->WantsNodeLines()) {
        CheckFieldCount(line, ',');
        return;
      }
    }
    ScanNodelistLine(line, cursor);
    handler->TakeLine(static_cast<const NodelistCursor&>(*cursor));
    cursor->header = HeaderKind::kNone;
  });
}

}  // namespace netsift

#endif  // NETSIFT_NODELIST_NODELIST_SCANNER_H_
