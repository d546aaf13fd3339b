#include "config/route_table.h"

#include <cstdlib>
#include <type_traits>

#include "base/error_stop.h"

namespace netsift {

void RouteTables::Free::operator()(RouteTable* tables) const {
  std::free(tables);
}

// A table is an aggregate of bytes and counts, so the zero bytes that
// calloc returns are the tables with every character NUL and every count 0.
RouteTables CreateRouteTables() {
  static_assert(std::is_trivially_destructible_v<RouteTable>);
  RouteTables tables;
  tables.byKind.reset(
      static_cast<RouteTable*>(std::calloc(kRouteKinds, sizeof(RouteTable))));
  if (tables.byKind == nullptr) {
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
