#include "text/net_address.h"

#include <algorithm>

#include "base/copy_bytes.h"
#include "text/text_fields.h"

namespace netsift {

void StoreField(std::string_view text, AddressField* field) {
  std::size_t n = std::min(text.size(), kFieldWidth);
  field->fill(' ');
  CopyBytes(field->data(), text.data(), n);
}

std::string_view TrimmedField(const AddressField& field) {
  return TrimSpaces(FieldText(field));
}

void ParseNetAddress(std::string_view text, NetAddress* address) {
  std::string_view zone = text;
  std::string_view net = "0";
  std::string_view node = "0";
  std::string_view point = "0";
  if (text.find(':') != std::string_view::npos) {
    zone = TextBefore(text, ':');
    std::string_view rest = TextAfter(text, ':');
    if (rest.find('/') == std::string_view::npos) {
      net = rest;
    } else {
      net = TextBefore(rest, '/');
      rest = TextAfter(rest, '/');
      if (rest.find('.') != std::string_view::npos) {
        node = TextBefore(rest, '.');
        point = TextAfter(rest, '.');
      } else {
        node = rest;
      }
    }
  }
  StoreField(zone, &address->zone);
  StoreField(net, &address->net);
  StoreField(node, &address->node);
  StoreField(point, &address->point);
}

std::string FormatNetAddress(const NetAddress& address,
                             std::uint8_t withPoint) {
  const std::string_view zone = TrimmedField(address.zone);
  const std::string_view net = TrimmedField(address.net);
  const std::string_view node = TrimmedField(address.node);
  const std::string_view point =
      withPoint == 1 ? TrimmedField(address.point) : std::string_view();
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
