// The DOS find-first / find-next pair over a wildcard name, on a FileSystem.
#ifndef NETSIFT_PLATFORM_DIRECTORY_SEARCH_H_
#define NETSIFT_PLATFORM_DIRECTORY_SEARCH_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace netsift {

// A valid 8.3 name: 1 to 8 characters, optionally "." and 1 to 3 characters,
// no further ".", no space.
bool IsValid83Name(std::string_view name);

// Matches a name against the last component of a pattern by the DOS rules:
// name part (8) and extension part (3) split at the first "."; a pattern part
// longer than its width is cut; "*" fills the rest of its part with "?";
// both sides padded with spaces; "?" matches any character, the pad space
// included; other characters match without regard to the case of A-Z.
bool Matches83(std::string_view pattern, std::string_view name);

// One search at a time. *fs must outlive the search.
class DirectorySearch {
 public:
  explicit DirectorySearch(FileSystem* fs) : fs_(fs) {}

  // Starts a search for a DOS pattern (directory part taken literally,
  // wildcards in the last component; a pattern ending in ":" or "\" is
  // searched as if "*.*" followed it). Returns the first matching regular
  // file's bare name, or the empty text when there is none or the directory
  // cannot be read. Dot files and names that are not valid 8.3 names are
  // never returned.
  std::string First(std::string_view dosPattern);

  // The next match of the most recent search, or the empty text.
  std::string Next();

  // The modification time (DirectoryEntry::modified) of the match that
  // First or Next returned last; 0 after the empty text.
  std::int64_t Modified() const { return modified_; }

 private:
  FileSystem* const fs_;
  std::vector<DirectoryEntry> entries_;
  std::size_t position_ = 0;
  std::string namePattern_;
  std::int64_t modified_ = 0;
};

}  // namespace netsift

#endif  // NETSIFT_PLATFORM_DIRECTORY_SEARCH_H_
