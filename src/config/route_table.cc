#include "config/route_table.h"

#include <new>

#include "base/error_stop.h"

namespace netsift {

RouteTables CreateRouteTables() {
  RouteTables tables;
  try {
    for (std::unique_ptr<RouteTable>& table : tables.byKind) {
      table = std::make_unique<RouteTable>();
    }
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
