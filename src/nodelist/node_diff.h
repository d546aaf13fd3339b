// Applies a difference file to a nodelist: the weekly file that turns last
// week's list into this week's, streamed line by line.
#ifndef NETSIFT_NODELIST_NODE_DIFF_H_
#define NETSIFT_NODELIST_NODE_DIFF_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/line_reader.h"

namespace netsift {

// The day number that a list's first line gives ("... Day number 003 :"),
// 1 to 3 digits; nothing when the line gives none.
std::optional<int> DayNumberOfFirstLine(std::string_view line);

// Where the new list goes.
class NewListSink {
 public:
  NewListSink() = default;
  NewListSink(const NewListSink&) = delete;
  NewListSink& operator=(const NewListSink&) = delete;
  virtual ~NewListSink() = default;

  // The new list's first line, without its line end, before any byte of
  // the list; `commandLine` is the line of the difference file whose
  // command gave it. Returns false when the new list need not be made (it
  // exists already): the apply ends there.
  virtual bool Start(std::string_view firstLine, std::uint64_t commandLine) = 0;

  // The next bytes of the new list, its first line first, every line ended
  // with CR LF, and byte 26 last.
  virtual void Append(std::string_view bytes) = 0;
};

enum class DiffOutcome {
  kNotForThisList,  // the first lines differ: nothing was done
  kApplied,         // the whole new list went to the sink, its CRC checked
  kListExists,      // the sink's Start returned false
};

// Reads the first line of `diff` and of `list`; when they are equal byte for
// byte, applies the difference: `Annn` adds the next nnn lines of the
// difference file, `Cnnn` copies the next nnn lines of the list (its first
// line included), `Dnnn` skips them; nnn is decimal and greater than 0. The
// new list goes to *sink as it is made, so memory stays flat; its CRC is
// checked against the one its first line carries after the last command.
// Line numbers in the causes count the difference file's first line as 1.
// Stops: 72 (a line that is no such command, a count past the end of either
// file, a new list that is empty, whose first line carries no CRC or whose
// CRC differs; the cause names `diffName` and the line), 15 (a line longer
// than 32750 characters), a failed read with its number, whatever the sink
// stops with.
DiffOutcome ApplyNodeDiff(LineReader* list, std::string_view listName,
                          LineReader* diff, std::string_view diffName,
                          NewListSink* sink);

}  // namespace netsift

#endif  // NETSIFT_NODELIST_NODE_DIFF_H_
