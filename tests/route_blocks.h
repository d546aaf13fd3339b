// Reads route files back into what they route, for the format tests: the
// (via, pattern) pairs of a route-to file, and those of the hpt, Squish and
// SBBSecho files, each checked for its own shape.
#ifndef NETSIFT_TESTS_ROUTE_BLOCKS_H_
#define NETSIFT_TESTS_ROUTE_BLOCKS_H_

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace netsift::testing {

// One pattern and the via that its mail goes through, both as route-to
// writes them ("2:240/1.0", "2:240/101.*").
using RoutePair = std::pair<std::string, std::string>;

inline std::vector<std::string_view> SplitAt(std::string_view text,
                                             std::string_view separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + separator.size());
  }
  parts.push_back(text);
  return parts;
}

// The blank-separated words of a line; empty words (two blanks) kept.
inline std::vector<std::string_view> WordsOf(std::string_view line) {
  return SplitAt(line, " ");
}

// The pairs of a route-to file, or an error text in *error.
inline std::vector<RoutePair> RouteToPairs(std::string_view file,
                                           std::string* error) {
  std::vector<RoutePair> pairs;
  if (file.empty()) return pairs;
  if (!file.starts_with(" \r\n")) {
    *error = "no separator at the start";
    return pairs;
  }
  file.remove_prefix(3);
  for (std::string_view line : SplitAt(file, " \r\n")) {
    // verb, via, the empty word of the double blank, then the patterns
    const std::vector<std::string_view> words = WordsOf(line);
    if (words.size() < 4 || !words[2].empty()) {
      *error = "route line: " + std::string(line);
      return pairs;
    }
    for (std::size_t i = 3; i < words.size(); ++i) {
      pairs.emplace_back(std::string(words[1]), std::string(words[i]));
    }
  }
  return pairs;
}

// The via as the formats other than route-to write it: without a point of
// "0" or none.
inline std::string ShortVia(std::string_view via) {
  if (via.ends_with(".0")) via.remove_suffix(2);
  if (via.ends_with(".")) via.remove_suffix(1);
  return std::string(via);
}

// The pattern with its final "*" written as `star`.
inline std::string WithStar(std::string_view pattern, std::string_view star) {
  std::string text(pattern);
  if (text.ends_with("*")) text.replace(text.size() - 1, 1, star);
  return text;
}

// What the route-to pairs become in the format `format` ("hpt", "squish",
// "sbbsecho") with one pattern for each node: vias without ".0", "*"
// spelled as the format spells it, and only the first pair of each
// pattern. The numbers are taken to be plain already.
inline std::vector<RoutePair> ExpectedPairs(const std::vector<RoutePair>& pairs,
                                            std::string_view format) {
  const std::string_view star = format == "hpt"      ? "*"
                                : format == "squish" ? "All"
                                                     : "ALL";
  std::vector<RoutePair> expected;
  std::set<std::string> seen;
  for (const RoutePair& p : pairs) {
    std::string pattern = WithStar(p.second, star);
    if (!seen.insert(pattern).second) continue;
    expected.emplace_back(ShortVia(p.first), std::move(pattern));
  }
  return expected;
}

// The pairs of an hpt or Squish file whose generated lines start at its
// first byte: the comment line `comment`, then route lines "VERB FLAVOUR
// VIA PATTERN..." each within 79 bytes or with one pattern. Sets *error on
// a line of another shape.
inline std::vector<RoutePair> WrappedPairs(
    std::string_view file, std::string_view comment, std::string_view verb,
    std::string_view flavour, std::string_view lineEnd, std::string* error) {
  std::vector<RoutePair> pairs;
  if (!file.ends_with(lineEnd)) {
    *error = "no line end at the end";
    return pairs;
  }
  file.remove_suffix(lineEnd.size());
  std::vector<std::string_view> lines = SplitAt(file, lineEnd);
  if (lines.empty() || lines[0] != comment) {
    *error = "no comment line: " + std::string(lines.empty() ? "" : lines[0]);
    return pairs;
  }
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    const std::vector<std::string_view> words = WordsOf(line);
    if (words.size() < 4 || words[0] != verb || words[1] != flavour ||
        (line.size() > 79 && words.size() != 4) ||
        line.find('\n') != std::string_view::npos) {
      *error = "route line: " + std::string(line);
      return pairs;
    }
    for (std::size_t i = 3; i < words.size(); ++i) {
      if (words[i].empty()) {
        *error = "empty pattern: " + std::string(line);
        return pairs;
      }
      pairs.emplace_back(std::string(words[2]), std::string(words[i]));
    }
  }
  return pairs;
}

// The pairs of an SBBSecho file: the comment line, then for each pattern a
// blank line, "[node:PATTERN]" and "Route = VIA".
inline std::vector<RoutePair> SbbsechoPairs(std::string_view file,
                                            std::string_view comment,
                                            std::string_view lineEnd,
                                            std::string* error) {
  std::vector<RoutePair> pairs;
  if (!file.ends_with(lineEnd)) {
    *error = "no line end at the end";
    return pairs;
  }
  file.remove_suffix(lineEnd.size());
  std::vector<std::string_view> lines = SplitAt(file, lineEnd);
  if (lines[0] != comment || lines.size() % 3 != 1) {
    *error = "no comment line, or a section of another shape";
    return pairs;
  }
  for (std::size_t n = 1; n < lines.size(); n += 3) {
    const std::string_view section = lines[n + 1];
    const std::string_view route = lines[n + 2];
    if (!lines[n].empty() || !section.starts_with("[node:") ||
        !section.ends_with("]") || !route.starts_with("Route = ")) {
      *error = "section: " + std::string(section);
      return pairs;
    }
    pairs.emplace_back(std::string(route.substr(8)),
                       std::string(section.substr(6, section.size() - 7)));
  }
  return pairs;
}

}  // namespace netsift::testing

#endif  // NETSIFT_TESTS_ROUTE_BLOCKS_H_
