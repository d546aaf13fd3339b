// The four route tables: for each kind, the routes of the configuration in
// file order, in fixed slots 1 to 1000.
#ifndef NETSIFT_CONFIG_ROUTE_TABLE_H_
#define NETSIFT_CONFIG_ROUTE_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "text/net_address.h"

namespace netsift {

inline constexpr std::size_t kRoutesPerKind = 1000;

struct RouteEntry {
  NetAddress target;
  NetAddress via;
};

// Slot 0 is never used; slots above `count` stay all NUL.
struct RouteTable {
  std::array<RouteEntry, kRoutesPerKind + 1> slots{};
  // The configuration line of each stored route, for the notes at the end.
  std::array<std::int32_t, kRoutesPerKind + 1> lineNumbers{};
  std::uint16_t count = 0;
};

enum class RouteKind { kZone, kRegion, kHost, kHub };
inline constexpr std::size_t kRouteKinds = 4;

inline constexpr RouteKind kAllRouteKinds[kRouteKinds] = {
    RouteKind::kZone, RouteKind::kRegion, RouteKind::kHost, RouteKind::kHub};

// How many parts of its target a route of this kind compares with a header:
// the zone; zone and net; zone, net and node.
inline int ComparedParts(RouteKind kind) {
  switch (kind) {
    case RouteKind::kZone:
      return 1;
    case RouteKind::kRegion:
    case RouteKind::kHost:
      return 2;
    case RouteKind::kHub:
      break;
  }
  return 3;
}

// The tables of zoneroute, regioroute, hostroute and hubroute lines, by kind.
struct RouteTables {
  struct Free {
    void operator()(RouteTable* tables) const;
  };
  // The four tables in one zero-filled block from the system, whose pages
  // are touched only where routes are stored.
  std::unique_ptr<RouteTable[], Free> byKind;

  RouteTable& Of(RouteKind kind) {
    return byKind[static_cast<std::size_t>(kind)];
  }
  const RouteTable& Of(RouteKind kind) const {
    return byKind[static_cast<std::size_t>(kind)];
  }
};

// Makes the four tables at their full size, every character NUL.
// Stops: 7 when the memory cannot be had.
RouteTables CreateRouteTables();

// Stores a route into the slot `table->count`, which the caller has just
// raised. Stops: 9 when that slot lies beyond the last one.
void StoreRoute(std::string_view target, std::string_view via,
                RouteTable* table);

}  // namespace netsift

#endif  // NETSIFT_CONFIG_ROUTE_TABLE_H_
