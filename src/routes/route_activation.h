// Decides at every header line of the nodelist whether a route block opens,
// and through which system its mail goes.
#ifndef NETSIFT_ROUTES_ROUTE_ACTIVATION_H_
#define NETSIFT_ROUTES_ROUTE_ACTIVATION_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/route_table.h"
#include "nodelist/nodelist_cursor.h"
#include "text/net_address.h"

namespace netsift {

class Console;

struct RouteBlockState {
  bool active = false;
  NetAddress currentVia;  // all NUL until the first block opens
};

// For each kind, the slots whose targets match a header, found without a
// pass over the table. Built once from the finished tables; the tables
// must outlive it and stay unchanged.
class RouteIndex {
 public:
  explicit RouteIndex(const RouteTables& tables);
  RouteIndex(const RouteIndex&) = delete;
  RouteIndex& operator=(const RouteIndex&) = delete;

  // The matching slots of one kind in ascending order, as a pass from slot 1
  // to the count would meet them. `node` is looked at for hubs only, `net`
  // for every kind but zones.
  const std::vector<std::uint16_t>& Matches(RouteKind kind,
                                            std::string_view zone,
                                            std::string_view net,
                                            std::string_view node);

  const RouteTables& tables() const { return tables_; }

 private:
  // The compared fields of a target, each at most as long as a stored
  // field, with the unused bytes zero.
  struct Key {
    std::array<std::uint8_t, 3> sizes{};
    std::array<char, 3 * kFieldWidth> bytes{};
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  // False when a field is longer than a stored field can be, so that it
  // matches no target.
  static bool MakeKey(RouteKind kind, std::string_view zone,
                      std::string_view net, std::string_view node, Key* key);

  const RouteTables& tables_;
  std::array<std::unordered_map<Key, std::vector<std::uint16_t>, KeyHash>,
             kRouteKinds>
      byKey_;
  const std::vector<std::uint16_t> none_;
};

// The header step for the header kind of the cursor's line.
void ActivateHeader(const NodelistCursor& cursor, RouteIndex* index,
                    RouteBlockState* state, Console* console);

// Ends the open block on a header line and opens a new one when a route of
// the header's kind matches; prints the progress lines and " - DONE!".
// Every other line changes nothing.
inline void ActivateRoutes(const NodelistCursor& cursor, RouteIndex* index,
                           RouteBlockState* state, Console* console) {
  if (cursor.IsHeaderLine()) ActivateHeader(cursor, index, state, console);
}

}  // namespace netsift

#endif  // NETSIFT_ROUTES_ROUTE_ACTIVATION_H_
