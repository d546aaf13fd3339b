/*
 * Groups each table's slots by target text, so that a header finds its routes with one hash
 * lookup, and turns each header line into a change of the open route block. ActivateRoutes gets a
 * header's own routes from Matches, which also marks them, so UnmatchedSlots gives its final
 * answer only after the last header. With nested routes, RouteBlockState carries the vias from one
 * call to the next, so headers have to come in nodelist order with the same state.
 */
#include "routes/route_activation.h"

#include <algorithm>

#include "base/console.h"
#include "text/text_fields.h"

namespace netsift {

// On false the key holds just the fields before the overlong one, so it must not be looked up.
bool RouteIndex::MakeKey(RouteKind kind, std::string_view zone,
                         std::string_view net, std::string_view node,
                         Key* key) {
  const std::string_view fields[3] = {zone, net, node};
  const int compared = ComparedParts(kind);
  key->clear();
  for (int i = 0; i < compared; ++i) {
    if (fields[i].size() > kFieldWidth) return false;
    key->push_back(static_cast<char>(fields[i].size()));
    key->append(fields[i]);
  }
  return true;
}

// Groups the slots by target in two passes, one to count the slots of each
// target and one to lay them out in ascending order, so that building needs
// no allocation per route.
RouteIndex::RouteIndex(const RouteTables& tables) : tables_(tables) {
  for (RouteKind kind : kAllRouteKinds) {
    const RouteTable& table = tables.Of(kind);
    KindIndex& index = kinds_[static_cast<int>(kind)];
    if (table.count == 0) continue;
    index.groupOf.reserve(table.count);
    std::vector<std::uint32_t> groupOfSlot(table.count + 1u);
    for (std::uint16_t i = 1; i <= table.count; ++i) {
      const NetAddress& target = table.slots[i].target;
      Key key;
      MakeKey(kind, TrimmedField(target.zone), TrimmedField(target.net),
              TrimmedField(target.node), &key);
      // The next group number is offered for every slot, but a target seen before keeps the number
      // it got first.
      const auto [at, isNew] = index.groupOf.try_emplace(
          key, static_cast<std::uint32_t>(index.groups.size()));
      if (isNew) index.groups.emplace_back();
      groupOfSlot[i] = at->second;
      ++index.groups[groupOfSlot[i]].count;
    }
    // Counts become start offsets: groups of 2, 1 and 3 slots begin at 0, 2 and 3. The count
    // restarts at zero because the next pass uses it as the fill position and so brings it back to
    // its value.
    std::uint32_t begin = 0;
    for (Group& group : index.groups) {
      group.begin = begin;
      begin += group.count;
      group.count = 0;
    }
    index.slots.resize(table.count);
    for (std::uint16_t i = 1; i <= table.count; ++i) {
      Group& group = index.groups[groupOfSlot[i]];
      index.slots[group.begin + group.count++] = i;
    }
  }
}

// The span views the index's own slots, which stay unchanged after construction, so later calls
// leave it valid as long as the index lives.
std::span<const std::uint16_t> RouteIndex::Matches(RouteKind kind,
                                                   std::string_view zone,
                                                   std::string_view net,
                                                   std::string_view node) {
  KindIndex& index = kinds_[static_cast<int>(kind)];
  Key key;
  if (index.groups.empty() || !MakeKey(kind, zone, net, node, &key)) return {};
  const auto found = index.groupOf.find(key);
  if (found == index.groupOf.end()) return {};
  Group& g = index.groups[found->second];
  g.matched = true;
  return std::span<const std::uint16_t>(index.slots).subspan(g.begin, g.count);
}

std::vector<std::uint16_t> RouteIndex::UnmatchedSlots(RouteKind kind) const {
  const KindIndex& index = kinds_[static_cast<int>(kind)];
  std::vector<std::uint16_t> slots;
  for (const Group& g : index.groups) {
    if (g.matched) continue;
    slots.insert(slots.end(), index.slots.begin() + g.begin,
                 index.slots.begin() + g.begin + g.count);
  }
  // Groups stand in the order their targets first appear: slots 1 and 3 with one target and slot 2
  // with another arrive here as 1, 3, 2.
  std::sort(slots.begin(), slots.end());
  return slots;
}

namespace {

// The progress line of a route of `kind` whose target has these numbers
// (the node for hubs only).
void PrintProgressLine(RouteKind kind, std::string_view zone,
                       std::string_view net, std::string_view node,
                       Console* console) {
  switch (kind) {
    case RouteKind::kZone:
      console->Print("netsifting zone-routing for zone ");
      console->PrintLine(zone);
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
  console->Print(zone);
  console->Print(":");
  console->Print(net);
  if (kind == RouteKind::kHub) {
    console->Print("/");
    console->Print(node);
  }
  console->NewLine();
}

}  // namespace

void ActivateRoutes(const NodelistCursor& cursor, RouteIndex* index,
                    RouteBlockState* state, Console* console, Nesting nesting) {
  const bool wasActive = state->active;
  const NetAddress before = state->currentVia;
  // Closed first, so that a return below that opens nothing leaves no block open.
  state->active = false;
  state->opened = false;
  const RouteKind kind = RouteKindOf(cursor.header);
  const RouteTable& table = index->tables().Of(kind);
  bool own = false;
  std::uint16_t ownSlot = 0;
  for (std::uint16_t slot :
       index->Matches(kind, cursor.zone, cursor.net, cursor.node)) {
    if (!own && wasActive) console->PrintLine(" - DONE!");
    own = true;
    PrintProgressLine(kind, cursor.zone, cursor.net, cursor.node, console);
    // Each match overwrites the one before: when slots 1 and 3 match, slot 3 gives the via and is
    // the one passed on.
    state->currentVia = table.slots[slot].via;
    ownSlot = slot;
  }
  if (own) {
    state->active = true;
    state->opened = true;
  }
  if (nesting == Nesting::kFlat) {
    if (!own && wasActive) console->PrintLine(" - DONE!");
    return;
  }

  // What this header passes on, and what it takes from its enclosing one.
  RouteBlockState::PassedVia passed;
  if (own) {
    passed = {true, state->currentVia, kind, ownSlot};
  } else {
    switch (cursor.header) {
      case HeaderKind::kZone:
        break;
      case HeaderKind::kRegion:
        passed = state->zoneVia;
        break;
      case HeaderKind::kHost:
        // A Region without a route has already taken over the zone's via, so its own entry is
        // enough here.
        passed = state->inRegion ? state->regionVia : state->zoneVia;
        break;
      case HeaderKind::kHub:
      case HeaderKind::kNone:
        passed = state->netVia;
        break;
    }
  }
  switch (cursor.header) {
    case HeaderKind::kZone:
      state->zoneVia = passed;
      state->regionVia = {};
      // A Hub that follows before any Region or Host takes its via from here; without this the
      // last net of the zone before would still apply.
      state->netVia = passed;
      state->inRegion = false;
      break;
    case HeaderKind::kRegion:
      state->regionVia = passed;
      state->netVia = passed;
      state->inRegion = true;
      break;
    case HeaderKind::kHost:
      state->netVia = passed;
      break;
    case HeaderKind::kHub:
    case HeaderKind::kNone:
      break;
  }
  if (own) return;
  if (passed.set) {
    // Only a header whose own route matched has texts that a configured
    // target vouches for.
    const bool safe =
        cursor.net.IsNodeNumber() &&
        (cursor.header != HeaderKind::kHub || cursor.node.IsNodeNumber());
    if (!safe) {
      if (wasActive) console->PrintLine(" - DONE!");
      ReportUnsafeNode(cursor.lineNumber, &state->unsafeNodes, console);
      return;
    }
    state->active = true;
    state->currentVia = passed.via;
    // currentVia outlives a closed block, so an equal via continues the block only if one was
    // open; otherwise it opens anew with its own progress line.
    if (wasActive && passed.via == before) return;
    state->opened = true;
  }
  if (wasActive) console->PrintLine(" - DONE!");
  // The line names the route's target and not the header: Host 2:240 under a route for zone 2
  // prints zone 2.
  if (state->opened) {
    const NetAddress& target =
        index->tables().Of(passed.kind).slots[passed.slot].target;
    PrintProgressLine(passed.kind, TrimmedField(target.zone),
                      TrimmedField(target.net), TrimmedField(target.node),
                      console);
  }
}

}  // namespace netsift
