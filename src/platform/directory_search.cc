/*
 * Answers a DOS wildcard search from one snapshot of a directory, filtered on demand. First splits
 * the pattern into a directory and a name pattern, loads the directory's entries and hands over to
 * Next. Next walks on from the shared position until a regular file passes both the 8.3 check and
 * the wildcard match. Next therefore depends on what the latest First stored, and files added to
 * the directory later do not show up until First is called again.
 */
#include "platform/directory_search.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/dos_path.h"

namespace netsift {

namespace {

constexpr std::size_t kNameWidth = 8;
constexpr std::size_t kExtensionWidth = 3;

char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The name and extension parts of a name or pattern, split at its first ".".
struct Parts {
  // Both views point into the text that was split, which must outlive them.
  std::string_view name;
  std::string_view extension;
};

Parts SplitAtFirstDot(std::string_view text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return {text, {}};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

// Brings a pattern part to its fixed width: cut when longer, "*" turns the
// rest into "?", spaces pad the end.
template <std::size_t kWidth>
std::array<char, kWidth> ExpandPattern(std::string_view part) {
  std::array<char, kWidth> out;
  out.fill(' ');
  for (std::size_t i = 0; i < kWidth && i < part.size(); ++i) {
    if (part[i] == '*') {
      for (std::size_t j = i; j < kWidth; ++j) out[j] = '?';
      break;
    }
    out[i] = part[i];
  }
  return out;
}

template <std::size_t kWidth>
bool PartMatches(std::string_view patternPart, std::string_view namePart) {
  // Only patterns are cut. A name part that is too long fails even against "*", so "NODELIST1"
  // never matches.
  if (namePart.size() > kWidth) return false;
  const std::array<char, kWidth> pattern = ExpandPattern<kWidth>(patternPart);
  for (std::size_t i = 0; i < kWidth; ++i) {
    const char c = i < namePart.size() ? namePart[i] : ' ';
    if (pattern[i] != '?' && FoldAscii(pattern[i]) != FoldAscii(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsValid83Name(std::string_view name) {
  if (name.find(' ') != std::string_view::npos) return false;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) {
    return !name.empty() && name.size() <= kNameWidth;
  }
  // "A.B.C" splits into "A" and "B.C"; that extension has an allowed length of 3, so only the
  // search for a second "." rejects it.
  const Parts parts = SplitAtFirstDot(name);
  return !parts.name.empty() && parts.name.size() <= kNameWidth &&
         !parts.extension.empty() &&
         parts.extension.size() <= kExtensionWidth &&
         parts.extension.find('.') == std::string_view::npos;
}

bool Matches83(std::string_view pattern, std::string_view name) {
  const Parts p = SplitAtFirstDot(pattern);
  const Parts n = SplitAtFirstDot(name);
  return PartMatches<kNameWidth>(p.name, n.name) &&
         PartMatches<kExtensionWidth>(p.extension, n.extension);
}

std::string DirectorySearch::First(std::string_view dosPattern) {
  entries_.clear();
  position_ = 0;
  std::string path = SlashPath(dosPattern);
  if (!path.empty() && (path.back() == ':' || path.back() == '/')) {
    path += "*.*";
  }
  const std::size_t slash = path.rfind('/');
  std::string directory;
  if (slash == std::string::npos) {
    directory = ".";
    namePattern_ = path;
  } else {
    // For "/X" the text before the slash is empty, so the root has to be named explicitly.
    directory = slash == 0 ? "/" : path.substr(0, slash);
    namePattern_ = path.substr(slash + 1);
  }
  // A directory that cannot be read is a search without matches.
  if (fs_->ListDirectory(HostPathOf(directory, *fs_), &entries_) != 0) {
    entries_.clear();
  }
  return Next();
}

std::string DirectorySearch::Next() {
  while (position_ < entries_.size()) {
    // The position moves on before the tests, so the next call resumes behind the entry returned
    // here.
    const DirectoryEntry& entry = entries_[position_++];
    if (entry.isRegularFile && IsValid83Name(entry.name) &&
        entry.name[0] != '.' && Matches83(namePattern_, entry.name)) {
      modified_ = entry.modified;
      return entry.name;
    }
  }
  modified_ = 0;
  return {};
}

}  // namespace netsift
