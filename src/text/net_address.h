// One network address, zone:net/node.point, as four fixed text fields.
#ifndef NETSIFT_TEXT_NET_ADDRESS_H_
#define NETSIFT_TEXT_NET_ADDRESS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace netsift {

inline constexpr std::size_t kFieldWidth = 10;

// A field holds exactly kFieldWidth characters: a stored text is cut to its
// first ten or filled with spaces on the right. NetAddress{} holds NUL
// characters throughout and so equals no address text.
using AddressField = std::array<char, kFieldWidth>;

struct NetAddress {
  AddressField zone{};
  AddressField net{};
  AddressField node{};
  AddressField point{};
  friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

// Stores a text into a field by the cut-or-fill rule.
void StoreField(std::string_view text, AddressField* field);

// All ten characters of a field, filling included.
inline std::string_view FieldText(const AddressField& field) {
  return std::string_view(field.data(), field.size());
}

// The field with its spaces at both ends removed.
std::string_view TrimmedField(const AddressField& field);

// Reads zone:net/node.point into *address. Only the first ":", the first "/"
// after it and the first "." after that separate; missing parts become "0";
// a text without ":" goes whole into the zone.
void ParseNetAddress(std::string_view text, NetAddress* address);

// True when the text, with spaces removed at both ends, is one to five
// decimal digits: a part of an address that a route line may carry.
bool IsWellFormedPart(std::string_view text);

// True when the text begins with its first `parts` parts, cut as
// ParseNetAddress cuts them, each well formed: 1 the zone, 2 zone ":" net,
// 3 zone ":" net "/" node. What follows them is not looked at. With 2 or
// 3 parts the zone may be empty (only blanks before the ":"), as the
// targets of a list older than zones are: ":10", ":107/2".
// REQUIRES: parts is 1, 2 or 3.
bool HasWellFormedParts(std::string_view text, int parts);

// True when the text is zone ":" net "/" node, optionally "." point, each
// part well formed.
bool IsWellFormedAddress(std::string_view text);

// zone:net/node, each field trimmed, with ".point" added when withPoint is
// exactly 1.
std::string FormatNetAddress(const NetAddress& address, std::uint8_t withPoint);

}  // namespace netsift

#endif  // NETSIFT_TEXT_NET_ADDRESS_H_
