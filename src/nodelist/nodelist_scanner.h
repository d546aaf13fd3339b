// Walks the nodelist line by line and keeps the NodelistCursor.
#ifndef NETSIFT_NODELIST_NODELIST_SCANNER_H_
#define NETSIFT_NODELIST_NODELIST_SCANNER_H_

#include <string_view>

#include "nodelist/nodelist_cursor.h"
#include "text/line_reader.h"

namespace netsift {

// Updates the cursor for one line that is not a comment: a node line (first
// character ",") and a Hold, Down or Pvt line carry a node number; Zone,
// Region, Host and Hub lines raise their flag. The flags must be clear.
// Stops: 6 when a field beyond the first is taken from a line with more than
// 255 fields.
inline void ScanNodelistLine(std::string_view line, NodelistCursor* cursor);

// ScanNodelistLine for a line that is not a node line.
void ScanKeywordLine(std::string_view line, NodelistCursor* cursor);

inline void ScanNodelistLine(std::string_view line, NodelistCursor* cursor) {
  if (!line.empty() && line[0] == ',') {
    // A node line: its keyword is empty, so nothing more changes.
    cursor->node = FieldOf(line, 2, ',');
    return;
  }
  ScanKeywordLine(line, cursor);
}

// Reads every line of the nodelist. Comment lines (first character ";") are
// dropped; every other line updates the cursor and is handed to
// `handleLine(const NodelistCursor&)`.
// Stops: as LineReader::NextLine and ScanNodelistLine.
template <typename LineHandler>
void WalkNodelist(LineReader* reader, NodelistCursor* cursor,
                  LineHandler&& handleLine) {
  reader->ForEachLine([&](std::string_view line) {
    ++cursor->lineNumber;
    if (!line.empty() && line[0] == ';') return;
    ScanNodelistLine(line, cursor);
    handleLine(static_cast<const NodelistCursor&>(*cursor));
    cursor->ClearFlags();
  });
}

}  // namespace netsift

#endif  // NETSIFT_NODELIST_NODELIST_SCANNER_H_
