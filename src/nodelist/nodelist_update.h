// Brings the run's nodelist up to date with the weekly difference files
// that a "nodediff" line names, before the walk reads it.
#ifndef NETSIFT_NODELIST_NODELIST_UPDATE_H_
#define NETSIFT_NODELIST_NODELIST_UPDATE_H_

#include <optional>
#include <string>
#include <string_view>

#include "config/run_config.h"
#include "nodelist/nodelist_locator.h"
#include "platform/file_system.h"

namespace netsift {

class Console;

// The name of the list that a difference makes from the list `listPath`:
// the same folder and name part, and the day number of the new first line
// as its extension ("NL\NODELIST.362" and "... Day number 003 : 02616" give
// "NL\NODELIST.003"); nothing when the line gives no day number.
std::optional<std::string> NewListPath(std::string_view listPath,
                                       std::string_view newFirstLine);

// Applies every difference file that config.nodediffPath finds (wildcards
// allowed) whose first line equals the list's first line, and makes the
// result the list, so that the next one may apply to it in turn: missed
// weeks chain, in any directory order. Each new list is written beside the
// old one under NewListPath, as a new file that replaces nothing; a list
// of that name that is there already with the same first line is taken as
// the result instead. With `writeLists` false (a check run) the new lists
// are made in memory and nothing is written. Notes name each difference
// applied, the list written and the difference files that were for another
// list. Afterwards *nodelist is the newest list, open at its start, and
// "Using nodelist: " names it when it is another one. Without a nodediff
// line nothing happens.
// Stops: 72 (a damaged difference file, as ApplyNodeDiff; a new first line
// without a day number; the list changed while it was read), 75 (another
// list of the new name is in the way), 64, and the numbers of a failed
// open, read, write or commit.
void UpdateNodelist(const RunConfig& config, bool writeLists, FileSystem* fs,
                    Console* console, Nodelist* nodelist);

}  // namespace netsift

#endif  // NETSIFT_NODELIST_NODELIST_UPDATE_H_
