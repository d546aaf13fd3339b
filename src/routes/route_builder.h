// Turns the walked nodelist into route lines: the route index, the state of
// the open block and the writer, behind the one call per nodelist line.
#ifndef NETSIFT_ROUTES_ROUTE_BUILDER_H_
#define NETSIFT_ROUTES_ROUTE_BUILDER_H_

#include <cstdint>

#include "base/compiler.h"
#include "base/console.h"
#include "config/route_table.h"
#include "nodelist/nodelist_cursor.h"
#include "routes/route_activation.h"
#include "routes/route_writer.h"

namespace netsift {

// Built for each format class, so that the writer's calls on every line are
// direct. The tables, *writer and *console must outlive the builder.
template <class Writer>
class RouteBuilder {
 public:
  RouteBuilder(const RouteTables& tables, Writer* writer, Console* console,
               Nesting nesting = Nesting::kFlat)
      : index_(tables), writer_(writer), console_(console), nesting_(nesting) {}
  RouteBuilder(const RouteBuilder&) = delete;
  RouteBuilder& operator=(const RouteBuilder&) = delete;

  // Outside a route block a node line changes nothing that the run reads
  // and writes nothing: the header line that opens the next block sets the
  // node itself.
  bool WantsNodeLines() const { return state_.active; }

  // One nodelist line that is not a comment: the header step on a header
  // line, then the line's pattern while a block is open.
  // Stops: with the number of a failed write.
  NETSIFT_ALWAYS_INLINE void TakeLine(const NodelistCursor& cursor) {
    if (cursor.IsHeaderLine())
      ActivateRoutes(cursor, &index_, &state_, console_, nesting_);
    WriteRoutePatterns(cursor, state_, writer_, console_, &state_.unsafeNodes);
  }

  // After the walk: which routes matched no header.
  const RouteIndex& index() const { return index_; }
  // The node numbers skipped as unsafe.
  std::uint64_t unsafeNodes() const { return state_.unsafeNodes; }

 private:
  RouteIndex index_;
  RouteBlockState state_;
  Writer* const writer_;
  Console* const console_;
  const Nesting nesting_;
};

}  // namespace netsift

#endif  // NETSIFT_ROUTES_ROUTE_BUILDER_H_
