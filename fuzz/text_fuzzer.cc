// Fuzzes the text operations and the network address record.
// The first input byte is a field number, the second a delimiter, the rest
// the text.
//
// Properties:
// - nothing crashes;
// - FieldOf: its result views its input and is never longer; it is the
//   n-th piece between delimiters, trimmed (the text split at every
//   delimiter, not the product's steps); with n >= 2 it stops with 6
//   exactly when the text holds more than 254 delimiters, and it never
//   stops for n = 0 or 1;
// - TrimSpaces, TextBefore, TextAfter, ReverseText, IsPlainNumber (never a
//   stop), LowerCase and StripTrailingBackslashes do what their rules say;
// - ParseNetAddress stores, byte for byte, what the address rule read one
//   byte at a time gives (zone, net, node, point);
//   FormatNetAddress gives at most 43 characters; parsing its text again
//   gives the same trimmed fields, and formatting that gives the same text;
//   any withPoint other than 1 leaves out exactly the last ".point".

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_stop.h"
#include "fuzz_support.h"
#include "text/net_address.h"
#include "text/text_fields.h"

namespace netsift::fuzz {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// TextBefore and TextAfter, as their steps read.
std::string_view Before(std::string_view s, char d) {
  return Trim(s.substr(0, s.find(d)));
}
std::string_view After(std::string_view s, char d) {
  const std::size_t p = s.find(d);
  return Trim(p == std::string_view::npos ? s : s.substr(p + 1));
}

struct FieldResult {
  bool stops = false;
  std::string_view field;
};

// The pieces of the text between its delimiters: one more than there are
// delimiters.
std::vector<std::string_view> Pieces(std::string_view text, char d) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == d) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

// FieldOf as its rule reads, without its steps: field n is the n-th piece
// between delimiters, trimmed; field 0 the first byte as it is. A field
// beyond the first needs a line of at most 255 pieces.
FieldResult ModelFieldOf(std::string_view text, unsigned n, char d) {
  if (n == 0) return {false, text.substr(0, text.empty() ? 0 : 1)};
  const std::vector<std::string_view> pieces = Pieces(text, d);
  if (n >= 2 && pieces.size() > 255) return {true, {}};
  if (n > pieces.size()) return {false, {}};
  return {false, Trim(pieces[n - 1])};
}

void CheckFieldOf(std::string_view text, unsigned n, char d) {
  const FieldResult expected = ModelFieldOf(text, n, d);
  int stop = 0;
  std::string_view field;
  try {
    field = FieldOf(text, static_cast<std::uint8_t>(n), d);
  } catch (const RunStop& s) {
    stop = s.number;
  }
  const std::string what = "FieldOf(" + Show(text, 60) + ", " +
                           std::to_string(n) + ", " + Show({&d, 1}) + ")";
  FUZZ_CHECK(stop == (expected.stops ? kOverflow : 0),
             what + " stopped with " + std::to_string(stop));
  if (stop != 0) return;
  FUZZ_CHECK(field.size() <= text.size(), what);
  if (!field.empty()) {
    FUZZ_CHECK(field.data() >= text.data() &&
                   field.data() + field.size() <= text.data() + text.size(),
               what + " does not view its input");
  }
  FUZZ_CHECK(field == expected.field,
             what + " = " + Show(field) + ", expected " + Show(expected.field));
}

// ParseNetAddress as its rule reads, one byte at a time: the bytes up to
// the first ":" are the zone, then up to the next "/" the net, then up to
// the next "." the node, and the rest is the point; a separator met once its
// part is done is an ordinary byte of the part it falls in. Each part is
// trimmed, a part that was never reached is "0", and a text without ":" is
// the zone as it stands. A field keeps the first ten bytes, filled with
// spaces.
NetAddress ModelParse(std::string_view text) {
  constexpr char kSeparators[] = {':', '/', '.'};
  std::array<std::string, 4> parts;
  std::size_t reached = 0;
  for (const char c : text) {
    if (reached < 3 && c == kSeparators[reached]) {
      ++reached;
    } else {
      parts[reached] += c;
    }
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > reached) {
      parts[i] = "0";
    } else if (reached > 0) {
      parts[i] = std::string(Trim(parts[i]));
    }
  }
  NetAddress a;
  AddressField* const fields[] = {&a.zone, &a.net, &a.node, &a.point};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string stored = parts[i].substr(0, kFieldWidth);
    stored.resize(kFieldWidth, ' ');
    std::copy(stored.begin(), stored.end(), fields[i]->begin());
  }
  return a;
}

bool SameTrimmed(const NetAddress& a, const NetAddress& b) {
  return TrimmedField(a.zone) == TrimmedField(b.zone) &&
         TrimmedField(a.net) == TrimmedField(b.net) &&
         TrimmedField(a.node) == TrimmedField(b.node) &&
         TrimmedField(a.point) == TrimmedField(b.point);
}

void CheckAddress(std::string_view text, std::uint8_t withPoint) {
  NetAddress parsed;
  ParseNetAddress(text, &parsed);
  FUZZ_CHECK(parsed == ModelParse(text), "ParseNetAddress(" + Show(text) + ")");

  const std::string formatted = FormatNetAddress(parsed, 1);
  FUZZ_CHECK(formatted.size() <= 4 * kFieldWidth + 3, Show(formatted));
  NetAddress again;
  ParseNetAddress(formatted, &again);
  FUZZ_CHECK(SameTrimmed(again, parsed),
             Show(text) + " formatted " + Show(formatted));
  FUZZ_CHECK(FormatNetAddress(again, 1) == formatted, Show(formatted));

  const std::string withoutPoint = FormatNetAddress(parsed, 0);
  FUZZ_CHECK(
      withoutPoint + "." + std::string(TrimmedField(parsed.point)) == formatted,
      Show(withoutPoint));
  if (withPoint != 1) {
    FUZZ_CHECK(FormatNetAddress(parsed, withPoint) == withoutPoint,
               "withPoint " + std::to_string(withPoint));
  }
}

bool ModelIsPlainNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  if (!std::all_of(text.begin(), text.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  if (text.size() > 1 && text[0] == '0') return false;
  return std::stoul(std::string(text)) <= 65535;
}

void CheckSmallOperations(std::string_view text, char d) {
  FUZZ_CHECK(TrimSpaces(text) == Trim(text), Show(text));
  FUZZ_CHECK(TextAfter(text, d) == After(text, d), Show(text));
  if (text.find(d) != std::string_view::npos) {
    FUZZ_CHECK(TextBefore(text, d) == Before(text, d), Show(text));
  }
  const std::string reversed = ReverseText(text);
  FUZZ_CHECK(std::string(reversed.rbegin(), reversed.rend()) == text,
             Show(text));

  bool plain = false;
  int stop = 0;
  try {
    plain = IsPlainNumber(text);
  } catch (const RunStop& s) {
    stop = s.number;
  }
  FUZZ_CHECK(stop == 0, "IsPlainNumber stopped: " + Show(text));
  FUZZ_CHECK(plain == ModelIsPlainNumber(text), Show(text));

  const std::string lower = LowerCase(text);
  FUZZ_CHECK(lower.size() == text.size(), Show(text));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    unsigned char want = c;
    if (c >= 'A' && c <= 'Z') want = static_cast<unsigned char>(c + 32);
    switch (c) {
      case 142:
        want = 132;
        break;
      case 153:
        want = 148;
        break;
      case 154:
        want = 129;
        break;
      case 144:
        want = 130;
        break;
      case 165:
        want = 164;
        break;
      case 143:
        want = 134;
        break;
      case 128:
        want = 135;
        break;
      default:
        break;
    }
    FUZZ_CHECK(static_cast<unsigned char>(lower[i]) == want, Show(text));
  }

  std::string path(text);
  const std::string stripped = StripTrailingBackslashes(&path);
  FUZZ_CHECK(stripped == path, Show(text));
  FUZZ_CHECK(!stripped.ends_with('\\'), Show(text));
  FUZZ_CHECK(text.starts_with(stripped) &&
                 text.find_first_not_of('\\', stripped.size()) ==
                     std::string_view::npos,
             Show(text));
}

}  // namespace
}  // namespace netsift::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace netsift::fuzz;  // NOLINT(google-build-using-namespace)
  if (size < 2) return 0;
  const unsigned n = data[0];
  // The callers pass only one-character delimiters other than the space
  // (",", ":", "/", "."); for the space its TextAfter would collapse runs
  // of delimiters, which no caller meets.
  char d = static_cast<char>(data[1]);
  if (d == ' ') d = ',';
  // A view of the input itself: a read past its end is caught.
  const std::string_view text(reinterpret_cast<const char*>(data + 2),
                              size - 2);

  CheckFieldOf(text, n, d);
  for (unsigned k : {0u, 1u, 2u, 3u, 255u}) CheckFieldOf(text, k, ',');
  CheckAddress(text, static_cast<std::uint8_t>(n));
  CheckSmallOperations(text, d);
  return 0;
}
