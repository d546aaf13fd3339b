// Fuzzes the DOS name rules: IsValid83Name, Matches83 and the directory
// search over the fake. The input is split at its first NUL byte
// into a pattern and a name; without a NUL both are the whole input.
//
// Properties:
// - nothing crashes;
// - IsValid83Name and Matches83 agree with the rules as worded, written
//   out here on their own;
// - for every valid 8.3 name: "*.*" and "????????.???" match it, the name
//   matches itself as a pattern, "*" (and "*.") match it exactly when it
//   has no extension;
// - both are blind to the case of A-Z, on either side;
// - a pattern with one more "?" in place of a character matches at least
//   what it matched before;
// - a directory search with the pattern over a folder that holds the name
//   finds it exactly when it is a valid 8.3 name, does not begin with "."
//   and matches.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/directory_search.h"
#include "platform/fake_platform.h"

namespace netsift::fuzz {
namespace {

// A valid name: 1 to 8 characters, then optionally "." and 1 to 3 characters, no
// further ".", no space.
bool ModelValid(std::string_view name) {
  if (name.find(' ') != std::string_view::npos) return false;
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > 8) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view ext = name.substr(dot + 1);
  return !ext.empty() && ext.size() <= 3 &&
         ext.find('.') == std::string_view::npos;
}

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The matching of one part: the pattern part cut to its width, "*" fills
// the rest with "?", both padded with spaces; "?" matches anything.
bool ModelPart(std::string_view pattern, std::string_view name,
              std::size_t width) {
  if (name.size() > width) return false;
  std::array<char, 8> p{};
  p.fill(' ');
  for (std::size_t i = 0; i < width && i < pattern.size(); ++i) {
    if (pattern[i] == '*') {
      for (std::size_t j = i; j < width; ++j) p[j] = '?';
      break;
    }
    p[i] = pattern[i];
  }
  for (std::size_t i = 0; i < width; ++i) {
    const char c = i < name.size() ? name[i] : ' ';
    if (p[i] != '?' && Fold(p[i]) != Fold(c)) return false;
  }
  return true;
}

bool ModelMatches(std::string_view pattern, std::string_view name) {
  const std::size_t pd = pattern.find('.');
  const std::size_t nd = name.find('.');
  const std::string_view pExt =
      pd == std::string_view::npos ? std::string_view() : pattern.substr(pd + 1);
  const std::string_view nExt =
      nd == std::string_view::npos ? std::string_view() : name.substr(nd + 1);
  return ModelPart(pattern.substr(0, pd), name.substr(0, nd), 8) &&
         ModelPart(pExt, nExt, 3);
}

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return u;
}

std::string Lower(std::string_view s) {
  std::string l(s);
  for (char& c : l) c = Fold(c);
  return l;
}

void CheckPair(std::string_view pattern, std::string_view name) {
  const std::string what = Show(pattern, 40) + " ~ " + Show(name, 40);
  const bool valid = IsValid83Name(name);
  FUZZ_CHECK(valid == ModelValid(name), what);
  FUZZ_CHECK(IsValid83Name(Upper(name)) == valid, what);
  FUZZ_CHECK(IsValid83Name(Lower(name)) == valid, what);

  const bool matches = Matches83(pattern, name);
  if (valid) FUZZ_CHECK(matches == ModelMatches(pattern, name), what);
  FUZZ_CHECK(Matches83(Upper(pattern), name) == matches, what);
  FUZZ_CHECK(Matches83(Lower(pattern), name) == matches, what);
  FUZZ_CHECK(Matches83(pattern, Upper(name)) == matches, what);
  FUZZ_CHECK(Matches83(Lower(pattern), Upper(name)) == matches, what);

  // One more "?" never narrows a pattern; "*" and "." change its shape and
  // stay as they are.
  const std::size_t at = pattern.find_first_not_of("*.?");
  if (matches && at != std::string_view::npos) {
    std::string wider(pattern);
    wider[at] = '?';
    FUZZ_CHECK(Matches83(wider, name), what + " but not " + Show(wider));
  }

  if (valid) {
    FUZZ_CHECK(Matches83("*.*", name), what);
    FUZZ_CHECK(Matches83("????????.???", name), what);
    FUZZ_CHECK(Matches83(name, name), what);
    FUZZ_CHECK(Matches83(Upper(name), Lower(name)), what);
    const bool hasExtension = name.find('.') != std::string_view::npos;
    FUZZ_CHECK(Matches83("*", name) == !hasExtension, what);
    FUZZ_CHECK(Matches83("*.", name) == !hasExtension, what);
  }
}

// The search over a fake folder that holds the name as a regular file,
// next to a directory and a file that the pattern must not reach.
void CheckSearch(std::string_view pattern, std::string_view name) {
  // An empty pattern, or one ending in ":", is searched as "*.*".
  if (pattern.empty() || name.empty() || name == "." || name == ".." ||
      name.find('/') != std::string_view::npos ||
      pattern.find_first_of("/\\") != std::string_view::npos ||
      pattern.ends_with(':')) {
    return;
  }
  FakeFileSystem fs;
  fs.AddDirectory("D/SUBDIR");
  fs.AddFile("D/" + std::string(name), "x");
  fs.AddFile("OTHER/" + std::string(name), "x");
  DirectorySearch search(&fs);
  const std::string first = search.First("D\\" + std::string(pattern));
  const bool expected = IsValid83Name(name) && name[0] != '.' &&
                        Matches83(pattern, name);
  const bool subdirMatches = Matches83(pattern, "SUBDIR");
  const std::string what = Show(pattern, 40) + " in D holding " + Show(name, 40);
  if (expected) {
    FUZZ_CHECK(first == name, what + " found " + Show(first));
    FUZZ_CHECK(search.Next().empty(), what);
  } else {
    // The directory SUBDIR is never listed, whatever the pattern.
    FUZZ_CHECK(first.empty(), what + " found " + Show(first) +
                                  (subdirMatches ? " (SUBDIR matches)" : ""));
  }
}

}  // namespace
}  // namespace netsift::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace netsift::fuzz;  // NOLINT(google-build-using-namespace)
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view pattern = input.substr(0, nul);
  const std::string_view name =
      nul == std::string_view::npos ? input : input.substr(nul + 1);
  CheckPair(pattern, name);
  // Each text also as the other's pattern.
  CheckPair(name, pattern);  // NOLINT(readability-suspicious-call-argument)
  CheckSearch(pattern, name);
  return 0;
}
