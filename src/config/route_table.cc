#include "config/route_table.h"

#include <new>

#include "base/error_stop.h"

namespace netsift {

RouteTable& RouteTables::Of(RouteKind kind) {
  switch (kind) {
    case RouteKind::kZone: return *zoneroute;
    case RouteKind::kRegion: return *regioroute;
    case RouteKind::kHost: return *hostroute;
    case RouteKind::kHub: break;
  }
  return *hubroute;
}

const RouteTable& RouteTables::Of(RouteKind kind) const {
  return const_cast<RouteTables*>(this)->Of(kind);
}

RouteTables CreateRouteTables() {
  RouteTables tables;
  try {
    tables.zoneroute = std::make_unique<RouteTable>();
    tables.regioroute = std::make_unique<RouteTable>();
    tables.hostroute = std::make_unique<RouteTable>();
    tables.hubroute = std::make_unique<RouteTable>();
  } catch (const std::bad_alloc&) {
    ErrorStop(kOutOfMemory, "no memory for the route tables");
  }
  return tables;
}

void StoreRoute(std::string_view target, std::string_view via,
                RouteTable* table) {
  if (table->count == 0 || table->count > kRoutesPerKind) {
    ErrorStop(kIndexOutOfRange, "more than 1000 routes of one kind");
  }
  RouteEntry& entry = table->slots[table->count];
  ParseNetAddress(target, &entry.target);
  ParseNetAddress(via, &entry.via);
}

}  // namespace netsift
