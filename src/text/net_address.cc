#include "text/net_address.h"

#include <algorithm>

#include "text/text_fields.h"

namespace netsift {

void StoreField(std::string_view text, AddressField* field) {
  std::size_t n = std::min(text.size(), kFieldWidth);
  std::copy_n(text.data(), n, field->data());
  std::fill(field->begin() + static_cast<std::ptrdiff_t>(n), field->end(), ' ');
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
  std::string text(TrimmedField(address.zone));
  text += ':';
  text += TrimmedField(address.net);
  text += '/';
  text += TrimmedField(address.node);
  if (withPoint == 1) {
    text += '.';
    text += TrimmedField(address.point);
  }
  return text;
}

}  // namespace netsift
