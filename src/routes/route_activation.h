// Decides at every header line of the nodelist whether a route block opens,
// and through which system its mail goes.
#ifndef NETSIFT_ROUTES_ROUTE_ACTIVATION_H_
#define NETSIFT_ROUTES_ROUTE_ACTIVATION_H_

#include <array>
#include <cstdint>
#include <span>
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
  // The current header line opened the block (a route of its own, or with
  // nested routes a via that differs from the block before).
  bool opened = false;
  NetAddress currentVia;  // all NUL until the first block opens

  // With nested routes: the via that the last Zone, Region and net header
  // (Region or Host) pass on to the headers inside them, when they have one.
  // The route it comes from is kept, so that a block it opens further down
  // is shown on the console under that route.
  struct PassedVia {
    bool set = false;
    NetAddress via;
    RouteKind kind = RouteKind::kZone;
    std::uint16_t slot = 0;
  };
  PassedVia zoneVia, regionVia, netVia;
  bool inRegion = false;  // a Region line came after the last Zone line
  // The numbers skipped as unsafe so far, of node and header lines; only
  // the first ones are reported one by one.
  std::uint64_t unsafeNodes = 0;
};

// For each kind, the slots whose targets match a header, found without a
// pass over the table. Built once from the finished tables; the tables
// must outlive it and stay unchanged. The targets are looked up in a
// std::unordered_map. A hand-made open-addressing table in its place gained
// nothing clear: every header of a 64 MiB list looked up
// (bench/fast_paths_bench.cc, BM_RouteIndex_fast; GCC 12, -O3, x86-64, a
// shared machine, medians on three CPUs) took 163-198 us through it and
// 170-245 us through this map, at most some 50 us in a walk of several
// milliseconds; the bare map of BM_RouteIndex_standard, without the index's
// keys and marks, 99-186 us.
class RouteIndex {
 public:
  explicit RouteIndex(const RouteTables& tables);
  RouteIndex(const RouteIndex&) = delete;
  RouteIndex& operator=(const RouteIndex&) = delete;

  // The matching slots of one kind in ascending order, as a pass from slot 1
  // to the count would meet them. `node` is looked at for hubs only, `net`
  // for every kind but zones. The routes found are marked as matched.
  std::span<const std::uint16_t> Matches(RouteKind kind, std::string_view zone,
                                         std::string_view net,
                                         std::string_view node);

  // The slots of one kind, ascending, whose target no call of Matches has
  // found.
  std::vector<std::uint16_t> UnmatchedSlots(RouteKind kind) const;

  const RouteTables& tables() const { return tables_; }

 private:
  // The compared fields of a target, each at most as long as a stored
  // field and led by its length, so that no two targets share a key
  // whatever their bytes: "\1" "2" "\3" "240" for 2:240. Short enough to
  // stay inside the string for the usual targets.
  using Key = std::string;
  // The slots of one target: slots[begin] to slots[begin + count - 1].
  struct Group {
    std::uint32_t begin = 0;
    std::uint32_t count = 0;
    bool matched = false;
  };
  // One kind's targets: each key leads to its group in `groups`.
  struct KindIndex {
    std::unordered_map<Key, std::uint32_t> groupOf;
    std::vector<Group> groups;
    std::vector<std::uint16_t> slots;
  };

  // False when a field is longer than a stored field can be, so that it
  // matches no target.
  static bool MakeKey(RouteKind kind, std::string_view zone,
                      std::string_view net, std::string_view node, Key* key);

  const RouteTables& tables_;
  std::array<KindIndex, kRouteKinds> kinds_;
};

// The kind of route that a header of this kind opens.
// REQUIRES: header != HeaderKind::kNone.
inline RouteKind RouteKindOf(HeaderKind header) {
  static_assert(static_cast<int>(HeaderKind::kZone) - 1 ==
                    static_cast<int>(RouteKind::kZone) &&
                static_cast<int>(HeaderKind::kHub) - 1 ==
                    static_cast<int>(RouteKind::kHub));
  return static_cast<RouteKind>(static_cast<int>(header) - 1);
}

// The unsafe node numbers that are reported one by one; a hostile list
// cannot flood the operator's console or mail beyond them.
inline constexpr std::uint64_t kUnsafeNodesReported = 100;

// Reports a node number that is not one to five decimal digits, while
// fewer than kUnsafeNodesReported were reported; counts it in *unsafeNodes
// either way.
void ReportUnsafeNode(std::uint64_t lineNumber, std::uint64_t* unsafeNodes,
                      Console* console);

// After the walk: one note with how many unsafe node numbers were skipped
// without a line of their own, when there were any.
void NoteUnreportedUnsafeNodes(std::uint64_t unsafeNodes, Console* console);

// How headers without a route of their own are taken.
enum class Nesting {
  kFlat,    // they end the open block
  kNested,  // they continue the via of the nearest enclosing routed header
};

// The header step: ends the open block and opens a new one when a route of
// the header's kind matches; prints " - DONE!" and the progress lines. With
// nested routes a header without a route of its own takes the via that its
// enclosing header passes on (a Hub its net's, a Host its Region's or else
// its Zone's, a Region its Zone's): the block goes on while that via is the
// block's, and a new one opens where it differs, with the progress line of
// the route that the via comes from (the zone route again after a net of
// its zone had a route of its own). Such a header's numbers
// come from the nodelist alone, so a net (or a Hub's node) number that is
// not one to five decimal digits ends its share with the unsafe-number
// message.
// REQUIRES: cursor.IsHeaderLine().
void ActivateRoutes(const NodelistCursor& cursor, RouteIndex* index,
                    RouteBlockState* state, Console* console,
                    Nesting nesting = Nesting::kFlat);

}  // namespace netsift

#endif  // NETSIFT_ROUTES_ROUTE_ACTIVATION_H_
