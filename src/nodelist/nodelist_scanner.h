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
void ScanNodelistLine(std::string_view line, NodelistCursor* cursor);

// Reads every line of the nodelist. Comment lines (first character ";") are
// dropped; every other line updates the cursor and is handed to
// `handleLine(const NodelistCursor&)`.
// Stops: as LineReader::NextLine and ScanNodelistLine.
template <typename LineHandler>
void WalkNodelist(LineReader* reader, NodelistCursor* cursor,
                  LineHandler&& handleLine) {
  std::string_view line;
  for (;;) {
    cursor->ClearFlags();
    if (!reader->NextLine(&line)) return;
    ++cursor->lineNumber;
    if (!line.empty() && line[0] == ';') continue;
    ScanNodelistLine(line, cursor);
    handleLine(static_cast<const NodelistCursor&>(*cursor));
  }
}

}  // namespace netsift

#endif  // NETSIFT_NODELIST_NODELIST_SCANNER_H_
