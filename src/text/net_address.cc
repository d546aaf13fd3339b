/*
 * Turns address texts into four fixed-width fields and back, and tests whether a text is digits in
 * the right places. Parsing and both address tests cut the text with the same helper, so they
 * agree on where each part begins. The tests look at the parts before any cut to ten characters,
 * while parsing stores them padded or cut. Formatting trims the fields again, so padding does not
 * show in its result.
 */
#include "text/net_address.h"

#include <algorithm>

#include "base/copy_bytes.h"
#include "text/text_fields.h"

namespace netsift {

void StoreField(std::string_view text, AddressField* field) {
  std::size_t n = std::min(text.size(), kFieldWidth);
  // The fill comes first so that no character of an earlier, longer value stays behind: "5" over
  // "240" leaves "5" and nine spaces.
  field->fill(' ');
  CopyBytes(field->data(), text.data(), n);
}

// The result views `field`, so the field must outlive it.
std::string_view TrimmedField(const AddressField& field) {
  return TrimSpaces(FieldText(field));
}

namespace {

// The parts of an address text: only the first ":", the first "/" after it
// and the first "." after that separate; `parts` says how many of them the
// text holds (a "." before the "/" stays in the net).
struct AddressParts {
  int parts = 1;
  std::string_view zone, net, node, point;
};

AddressParts CutAddress(std::string_view text) {
  AddressParts a;
  // Without a ":" the zone keeps its outer spaces; the parts cut below come out trimmed.
  a.zone = text;
  if (text.find(':') == std::string_view::npos) return a;
  a.parts = 2;
  a.zone = TextBefore(text, ':');
  std::string_view rest = TextAfter(text, ':');
  a.net = rest;
  if (rest.find('/') == std::string_view::npos) return a;
  a.parts = 3;
  a.net = TextBefore(rest, '/');
  rest = TextAfter(rest, '/');
  a.node = rest;
  if (rest.find('.') == std::string_view::npos) return a;
  a.parts = 4;
  a.node = TextBefore(rest, '.');
  a.point = TextAfter(rest, '.');
  return a;
}

}  // namespace

void ParseNetAddress(std::string_view text, NetAddress* address) {
  const AddressParts a = CutAddress(text);
  StoreField(a.zone, &address->zone);
  StoreField(a.parts >= 2 ? a.net : "0", &address->net);
  StoreField(a.parts >= 3 ? a.node : "0", &address->node);
  StoreField(a.parts >= 4 ? a.point : "0", &address->point);
}

bool IsWellFormedPart(std::string_view text) {
  const std::string_view part = TrimSpaces(text);
  // The length counts after trimming, so " 99999 " passes and "123456" does not.
  if (part.empty() || part.size() > 5) return false;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool HasWellFormedParts(std::string_view text, int parts) {
  const AddressParts a = CutAddress(text);
  if (a.parts < parts) return false;
  // A list older than zones routes its regions and nets with no zone.
  const bool zoneless = parts >= 2 && a.zone.empty();
  if (!zoneless && !IsWellFormedPart(a.zone)) return false;
  if (parts >= 2 && !IsWellFormedPart(a.net)) return false;
  return parts < 3 || IsWellFormedPart(a.node);
}

bool IsWellFormedAddress(std::string_view text) {
  const AddressParts a = CutAddress(text);
  // The whole text counts here: "2:240/1.5.7" fails because its point is "5.7".
  return a.parts >= 3 && IsWellFormedPart(a.zone) && IsWellFormedPart(a.net) &&
         IsWellFormedPart(a.node) &&
         (a.parts == 3 || IsWellFormedPart(a.point));
}

std::string FormatNetAddress(const NetAddress& address,
                             std::uint8_t withPoint) {
  const std::string_view zone = TrimmedField(address.zone);
  const std::string_view net = TrimmedField(address.net);
  const std::string_view node = TrimmedField(address.node);
  const std::string_view point =
      withPoint == 1 ? TrimmedField(address.point) : std::string_view();
  // The 2 stands for ":" and "/"; 2:240/1.5 needs 1 + 3 + 1 + 2 + 2 = 9 characters. Filling with
  // ":" puts the first separator in place, and the copies below overwrite the rest.
  std::string text(zone.size() + net.size() + node.size() + 2 +
                       (withPoint == 1 ? point.size() + 1 : 0),
                   ':');
  char* out = text.data();
  out = std::copy(zone.begin(), zone.end(), out) + 1;  // ':'
  out = std::copy(net.begin(), net.end(), out);
  *out++ = '/';
  out = std::copy(node.begin(), node.end(), out);
  if (withPoint == 1) {
    *out++ = '.';
    std::copy(point.begin(), point.end(), out);
  }
  return text;
}

}  // namespace netsift
