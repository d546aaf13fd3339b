// Fuzzes the DOS name rules: IsValid83Name, Matches83 and the directory
// search over the fake. The input is split at its first NUL byte
// into a pattern and a name; without a NUL both are the whole input.
//
// Properties:
// - nothing crashes;
// - IsValid83Name and Matches83 agree with the rules as worded, written
//   out here as regular expressions (Matches83's built from the pattern and
//   matched against the name as the eleven bytes of a directory entry);
// - for every valid 8.3 name: "*.*" and "????????.???" match it, the name
//   matches itself as a pattern, "*" (and "*.") match it exactly when it
//   has no extension;
// - both are blind to the case of A-Z, on either side;
// - a pattern with one more "?" in place of a character matches at least
//   what it matched before;
// - a directory search with the pattern over a folder that holds the name
//   finds it exactly when it is a valid 8.3 name, does not begin with "."
//   and matches.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz_support.h"
#include "platform/directory_search.h"
#include "platform/fake_platform.h"

namespace netsift::fuzz {
namespace {

// The rules written as regular expressions, not as the product's steps.

// Any byte, line ends included (ECMAScript's "." leaves them out).
constexpr char kAnyByte[] = "[\\s\\S]";

// A byte as a regular expression that matches exactly it.
std::string Literal(char c) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02X",
                static_cast<unsigned char>(c));
  return escape;
}

// A valid name: 1 to 8 bytes that are neither "." nor a space, then
// optionally "." and 1 to 3 such bytes.
bool ModelValid(std::string_view name) {
  static const std::regex kValid("[^ .]{1,8}(\\.[^ .]{1,3})?");
  return std::regex_match(name.begin(), name.end(), kValid);
}

// A pattern part as a regular expression over its name part written out
// to `width` bytes with spaces: the part is cut to its width; "?" is any
// byte (a filling space too); the first "*" is any bytes to the end of the
// part; a letter A-Z is itself in either case; any other byte is itself;
// where the pattern part ends the name must go on with spaces only.
std::string PartExpression(std::string_view part, std::size_t width) {
  std::string expression;
  std::size_t i = 0;
  for (; i < width && i < part.size(); ++i) {
    const char c = part[i];
    if (c == '*')
      return expression + kAnyByte + "{" + std::to_string(width - i) + "}";
    if (c == '?') {
      expression += kAnyByte;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      const char upper = static_cast<char>(c & ~0x20);
      expression +=
          "[" + std::string(1, upper) + static_cast<char>(upper | 0x20) + "]";
    } else {
      expression += Literal(c);
    }
  }
  if (i < width) expression += " {" + std::to_string(width - i) + "}";
  return expression;
}

// The text before its first "." and the text after it ("" without one).
std::pair<std::string_view, std::string_view> Split(std::string_view text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return {text, {}};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

// Matches83 as its rule reads: the name written out as the eleven bytes of
// a directory entry (name part filled to 8, extension to 3, with spaces)
// against the expression built from the pattern.
bool ModelMatches(std::string_view pattern, std::string_view name) {
  const auto [patternName, patternExtension] = Split(pattern);
  const auto [nameName, nameExtension] = Split(name);
  if (nameName.size() > 8 || nameExtension.size() > 3) return false;
  std::string entry(nameName);
  entry.resize(8, ' ');
  entry += nameExtension;
  entry.resize(11, ' ');
  const std::regex expression(PartExpression(patternName, 8) +
                              PartExpression(patternExtension, 3));
  return std::regex_match(entry, expression);
}

char Fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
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
  const bool expected =
      IsValid83Name(name) && name[0] != '.' && Matches83(pattern, name);
  const bool subdirMatches = Matches83(pattern, "SUBDIR");
  const std::string what =
      Show(pattern, 40) + " in D holding " + Show(name, 40);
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
