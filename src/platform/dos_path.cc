/*
 * Turns DOS file names into host paths and rejects names that cannot be opened. HostPathOf first
 * slashes the name with SlashPath and returns it if it exists; otherwise it walks the components
 * from the left, and each directory it lists is the one already resolved for the components before
 * it. The file system is only queried, never changed.
 */
#include "platform/dos_path.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_number.h"

namespace netsift {

namespace {

// DOS folds only the letters A-Z; code page 437 letters keep their case.
char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// Empty components are kept, so joining the parts with "/" gives back the same path: "/a//b"
// becomes "", "a", "", "b".
std::vector<std::string> SplitAtSlashes(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      parts.emplace_back(path.substr(start));
      return parts;
    }
    parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

}  // namespace

std::string SlashPath(std::string_view dosName) {
  std::string path(dosName);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string HostPathOf(std::string_view dosName, FileSystem& fs) {
  std::string path = SlashPath(dosName);
  if (path.empty() || fs.Exists(path)) return path;

  // The path is rebuilt component by component; separators, empty
  // components, "." and ".." stay exactly as written.
  const std::vector<std::string> parts = SplitAtSlashes(path);
  std::string result;
  bool parentExists = true;
  std::vector<DirectoryEntry> entries;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    // Taken before the separator is added. An empty result after the first component means that
    // the path began with "/", so the parent is the root.
    const std::string directory = i == 0 ? "." : result.empty() ? "/" : result;
    if (i > 0) result += '/';
    if (part.empty() || part == "." || part == ".." || !parentExists) {
      result += part;
      continue;
    }
    const std::string asWritten = result + part;
    // An exact name wins over an earlier entry that differs only in case.
    if (fs.Exists(asWritten)) {
      result = asWritten;
      continue;
    }
    const std::string* match = nullptr;
    if (fs.ListDirectory(directory, &entries) == 0) {
      for (const DirectoryEntry& entry : entries) {
        if (EqualIgnoringAsciiCase(entry.name, part)) {
          // Points into entries, so the name must be copied into the result before the next
          // listing replaces them.
          match = &entry.name;
          break;
        }
      }
    }
    if (match == nullptr) {
      // Nothing below a missing component can exist; the rest stays as
      // written.
      parentExists = false;
      result = asWritten;
    } else {
      result += *match;
    }
  }
  return result;
}

int CheckNameToOpen(std::string_view dosName) {
  // The length 3 is needed: without it the set would end before its NUL byte and names holding a
  // NUL would pass.
  if (dosName.empty() || dosName.find_first_of(std::string_view("*?\0", 3)) !=
                             std::string_view::npos) {
    return kBadFileName;
  }
  return kNoError;
}

}  // namespace netsift
