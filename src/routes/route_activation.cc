#include "routes/route_activation.h"

#include "run/console.h"
#include "text/text_fields.h"

namespace netsift {
namespace {

// How many target fields each kind compares: zone; zone and net; zone, net
// and node.
int ComparedFields(RouteKind kind) {
  switch (kind) {
    case RouteKind::kZone: return 1;
    case RouteKind::kRegion:
    case RouteKind::kHost: return 2;
    case RouteKind::kHub: break;
  }
  return 3;
}

// A key that two field lists share exactly when their fields are equal one
// by one: each field is preceded by its length. Returns false when a field
// is longer than a stored field can be, so that it matches nothing.
bool BuildKey(int fields, std::string_view zone, std::string_view net,
              std::string_view node, std::string* key) {
  const std::string_view parts[3] = {zone, net, node};
  key->clear();
  for (int i = 0; i < fields; ++i) {
    if (parts[i].size() > kFieldWidth) return false;
    key->push_back(static_cast<char>(parts[i].size()));
    key->append(parts[i]);
  }
  return true;
}

constexpr RouteKind kKinds[kRouteKinds] = {RouteKind::kZone, RouteKind::kRegion,
                                           RouteKind::kHost, RouteKind::kHub};

}  // namespace

RouteIndex::RouteIndex(const RouteTables& tables) : tables_(tables) {
  for (RouteKind kind : kKinds) {
    const RouteTable& table = tables.Of(kind);
    auto& byKey = byKey_[static_cast<int>(kind)];
    for (std::uint16_t i = 1; i <= table.count; ++i) {
      const NetAddress& target = table.slots[i].target;
      BuildKey(ComparedFields(kind), TrimmedField(target.zone),
               TrimmedField(target.net), TrimmedField(target.node), &key_);
      byKey[key_].push_back(i);
    }
  }
}

const std::vector<std::uint16_t>& RouteIndex::Matches(RouteKind kind,
                                                      std::string_view zone,
                                                      std::string_view net,
                                                      std::string_view node) {
  auto& byKey = byKey_[static_cast<int>(kind)];
  if (byKey.empty() || !BuildKey(ComparedFields(kind), zone, net, node, &key_)) {
    return none_;
  }
  auto found = byKey.find(key_);
  return found == byKey.end() ? none_ : found->second;
}

namespace {

void PrintProgressLine(RouteKind kind, const NodelistCursor& cursor,
                       Console* console) {
  switch (kind) {
    case RouteKind::kZone:
      console->Print("netsifting zone-routing for zone ");
      console->PrintLine(cursor.zone);
      return;
    case RouteKind::kRegion:
      console->Print("netsifting regio-routing for region ");
      break;
    case RouteKind::kHost:
      console->Print("netsifting host-routing for host: ");
      break;
    case RouteKind::kHub:
      console->Print("netsifting hub-routing for hub: ");
      break;
  }
  console->Print(cursor.zone);
  console->Print(":");
  console->Print(cursor.net);
  if (kind == RouteKind::kHub) {
    console->Print("/");
    console->Print(cursor.node);
  }
  console->NewLine();
}

void RunHeaderStep(RouteKind kind, const NodelistCursor& cursor,
                   RouteIndex* index, RouteBlockState* state,
                   Console* console) {
  if (state->active) {
    state->active = false;
    console->PrintLine(" - DONE!");
  }
  const RouteTable& table = index->tables().Of(kind);
  for (std::uint16_t slot :
       index->Matches(kind, cursor.zone, cursor.net, cursor.node)) {
    state->active = true;
    PrintProgressLine(kind, cursor, console);
    state->currentVia = table.slots[slot].via;
  }
}

}  // namespace

void ActivateHeader(const NodelistCursor& cursor, RouteIndex* index,
                    RouteBlockState* state, Console* console) {
  const bool flags[kRouteKinds] = {cursor.zoneLine, cursor.regionLine,
                                   cursor.hostLine, cursor.hubLine};
  for (RouteKind kind : kKinds) {
    if (flags[static_cast<int>(kind)]) {
      RunHeaderStep(kind, cursor, index, state, console);
    }
  }
}

}  // namespace netsift
