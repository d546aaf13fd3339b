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
// Region, Host and Hub lines raise their flag. The flags must be clear.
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

// Reads every line of the nodelist. Comment lines (first character ";") are
// dropped; every other line updates the cursor and is handed to
// `handleLine(const NodelistCursor&)`.
//
// While `wantsNodeLines()` is false, node lines are passed over: `node`
// keeps its value and the handler does not see them. That suits a handler
// that does nothing with a node line at such times and reads `node` only
// from a header line on, which sets it anew (every Zone, Region, Host and
// Hub line does). Such a line still stops the run when it has too many
// fields.
// Stops: as LineReader::NextLine and ScanNodelistLine.
template <typename LineHandler, typename NodeLinesWanted>
void WalkNodelist(LineReader* reader, NodelistCursor* cursor,
                  LineHandler&& handleLine, NodeLinesWanted&& wantsNodeLines) {
  // Inlined, so that the per-line work shares the reader's loop.
  reader->ForEachLine([&](std::string_view line) NETSIFT_ALWAYS_INLINE {
    ++cursor->lineNumber;
    if (!line.empty()) {
      if (line[0] == ';') return;
      if (line[0] == ',' && !wantsNodeLines()) {
        if (line.size() > kMaxDelimiters) internal::CheckFieldCount(line, ',');
        return;
      }
    }
    ScanNodelistLine(line, cursor);
    handleLine(static_cast<const NodelistCursor&>(*cursor));
    cursor->ClearFlags();
  });
}

template <typename LineHandler>
void WalkNodelist(LineReader* reader, NodelistCursor* cursor,
                  LineHandler&& handleLine) {
  WalkNodelist(reader, cursor, handleLine, [] { return true; });
}

}  // namespace netsift

#endif  // NETSIFT_NODELIST_NODELIST_SCANNER_H_
