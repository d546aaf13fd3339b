// Finds the nodelist file, also by a wildcard name, and opens it.
#ifndef NETSIFT_NODELIST_NODELIST_LOCATOR_H_
#define NETSIFT_NODELIST_NODELIST_LOCATOR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/run_config.h"
#include "platform/directory_search.h"
#include "platform/file_system.h"
#include "text/crc16.h"

namespace netsift {

class Console;

// True when a found name counts as a numbered nodelist: its last three
// characters are decimal digits (all of a shorter name's characters).
bool IsNumberedName(std::string_view name);

// A name that a wildcard search found and that qualifies as a list.
struct FoundList {
  std::string name;
  std::int64_t modified = 0;  // as DirectoryEntry::modified
};

// The names that a wildcard pattern matches and that qualify, in directory
// order: numbered names and, when `fs` is given, archive names
// (IsArchiveName) of files that are archives by their first bytes.
std::vector<FoundList> QualifyingMatches(std::string_view pattern,
                                         DirectorySearch* search,
                                         FileSystem* fs = nullptr);

// The one of `lists` with the newest modification time; of equal times the
// first. REQUIRES: lists is not empty.
const FoundList& NewestOf(const std::vector<FoundList>& lists);

// The bare name of the nodelist that a wildcard pattern selects: the newest
// qualifying match (of equal times the first in directory order), or the
// empty text when none qualifies.
std::string FindNodelist(std::string_view pattern, DirectorySearch* search,
                         FileSystem* fs = nullptr);

// The nodelist of the run, open for reading.
struct Nodelist {
  std::unique_ptr<InputFile> file;
  std::string path;  // as printed and opened
};

// Resolves a wildcard nodelist name, prints "Using nodelist: " with the path
// (and a note naming the other qualifying lists the search found) and opens
// the nodelist. Returns false, with nothing opened, after "Unable to find
// nodelist; aborting" and a line that names what was searched and, for a
// relative name, `workingDirectory` (when it is known).
// Stops: 64 (no nodelist line, a wildcard name that is not searched, a
// control byte in the name), 53, 76, 75 and the other numbers of a failed
// open.
bool OpenNodelist(const RunConfig& config, FileSystem* fs, Console* console,
                  std::string_view workingDirectory, Nodelist* nodelist);

// Opens nodelist->path for reading into nodelist->file: a text file as it
// is, a ZIP archive through its member (with a note on `console`, when not
// null, that names the member).
// Stops: 53, 76, 75 and the other numbers of a failed open; 75 for another
// kind of archive, UTF-16 text or an archive that is refused; 72 for a
// damaged archive or one that changed meanwhile.
void OpenListFile(FileSystem* fs, Console* console, Nodelist* nodelist);

// Closes the nodelist after the walk. What was read may be a part of two
// lists when another program wrote the nodelist meanwhile.
// Stops: 72 when the nodelist changed while it was read.
void CloseNodelist(Nodelist* nodelist);

// What the CRC of the first line came to.
enum class CrcFinding {
  kMatched,
  kNotComputed,  // crc,off
  kNoCrc,        // the first line states none
  kMismatchNoted,
};

// Compares the CRC computed over the whole nodelist with the one its first
// line states. Under crc,note a mismatch is a note.
// Stops: 72 on a mismatch under crc,check.
CrcFinding CheckNodelistCrc(const NodelistCrc& crc, CrcCheck check,
                            std::string_view dosName, Console* console);

// Reads the whole nodelist for its CRC alone, before a route file that the
// first write empties is touched, and opens it anew for the walk.
// Stops: as CheckNodelistCrc, a failed read or open with its number, 72 when
// the file changed meanwhile.
CrcFinding CheckNodelistFirst(const RunConfig& config, FileSystem* fs,
                              Console* console, Nodelist* nodelist);

}  // namespace netsift

#endif  // NETSIFT_NODELIST_NODELIST_LOCATOR_H_
