/*
 * Checks the header step and the route index on tables filled by hand, through the console text,
 * the state left behind and the slots found. Activation keeps tables, state and sinks across runs,
 * while each Run builds a new index and console over them, so routes have to be added before Run
 * is called. One test goes through RouteBuilder down to the bytes of the route file, and the last
 * one holds the index against a plain pass over random tables.
 */
#include "routes/route_activation.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/console.h"
#include "platform/fake_platform.h"
#include "routes/route_builder.h"
#include "routes/route_file.h"
#include "text/text_fields.h"

namespace netsift {
namespace {

// The count goes up first, because StoreRoute is handed only the table and no slot number.
void Add(RouteTable* table, std::string_view target, std::string_view via) {
  ++table->count;
  StoreRoute(target, via, table);
}

// Adding 1 to the kind is the reverse of RouteKindOf, so the line looks up routes of exactly this
// kind. A node line cannot be made this way; its header has to be set to kNone afterwards.
NodelistCursor Header(RouteKind kind, std::string zone, std::string net,
                      std::string node) {
  NodelistCursor c;
  c.zone = std::move(zone);
  c.net = std::move(net);
  c.node = std::move(node);
  c.header = static_cast<HeaderKind>(static_cast<int>(kind) + 1);
  return c;
}

// The lookup as a plain pass over the table, slot 1 to the count.
std::vector<std::uint16_t> LinearMatches(const RouteTable& table,
                                         RouteKind kind, std::string_view zone,
                                         std::string_view net,
                                         std::string_view node) {
  std::vector<std::uint16_t> matches;
  for (std::uint16_t i = 1; i <= table.count; ++i) {
    const NetAddress& t = table.slots[i].target;
    // A text too long for a stored field equals no target here, which is the result the index
    // reaches by refusing to make a key.
    bool match = TrimmedField(t.zone) == zone;
    if (kind != RouteKind::kZone) match = match && TrimmedField(t.net) == net;
    if (kind == RouteKind::kHub) match = match && TrimmedField(t.node) == node;
    if (match) matches.push_back(i);
  }
  return matches;
}

struct Activation {
  RouteTables tables = CreateRouteTables();
  RouteBlockState state;
  StringSink out, err;
  std::string Run(const std::vector<NodelistCursor>& lines) {
    RouteIndex index(tables);
    {
      // The console ends with this scope, before the text is read, so the result includes whatever
      // its destruction still writes.
      Console console(&out, &err);
      for (const NodelistCursor& line : lines) {
        ActivateRoutes(line, &index, &state, &console);
      }
    }
    return out.text;
  }
};

TEST(RouteActivationTest, EveryMatchPrintsAndTheLastViaWins) {
  Activation a;
  Add(&a.tables.Of(RouteKind::kHub), "2:240/100", "2:240/1");
  Add(&a.tables.Of(RouteKind::kHub), "2:241/100", "2:241/1");
  // Spaces and the point number do not take part in the comparison, so slot 3 has the same target
  // as slot 1.
  Add(&a.tables.Of(RouteKind::kHub), " 2 : 240 / 100 . 7 ", "2:240/9.3");
  EXPECT_EQ(a.Run({Header(RouteKind::kHub, "2", "240", "100")}),
            "netsifting hub-routing for hub: 2:240/100\n"
            "netsifting hub-routing for hub: 2:240/100\n");
  EXPECT_TRUE(a.state.active);
  // Slots 1 and 3 match in that order, so 2:240/9.3 replaces the 2:240/1 of slot 1.
  EXPECT_EQ(FormatNetAddress(a.state.currentVia, 1), "2:240/9.3");
}

TEST(RouteActivationTest, KindsAndComparedFields) {
  Activation a;
  Add(&a.tables.Of(RouteKind::kZone), "2:240",
      "1:1/1");  // a zone route ignores its net
  Add(&a.tables.Of(RouteKind::kRegion), "2:24", "1:1/2");
  Add(&a.tables.Of(RouteKind::kHost), "2:241", "1:1/3");
  Add(&a.tables.Of(RouteKind::kHub), "2:240/100", "1:1/4");
  Add(&a.tables.Of(RouteKind::kRegion), ":30", "1:1/5");
  struct Case {
    NodelistCursor line;
    bool opens;
  };
  // Each header meets all five routes, but only those of its kind count: 2:241 opens a block as a
  // Host and none as a Region.
  const Case kCases[] = {
      {Header(RouteKind::kZone, "2", "2", "0"), true},
      {Header(RouteKind::kZone, "02", "02", "0"), false},  // texts, not numbers
      {Header(RouteKind::kRegion, "2", "24", "0"), true},
      {Header(RouteKind::kHost, "2", "24", "0"), false},  // region route only
      {Header(RouteKind::kHost, "2", "241", "0"), true},
      {Header(RouteKind::kRegion, "2", "241", "0"), false},
      {Header(RouteKind::kHub, "2", "240", "100"), true},
      {Header(RouteKind::kHub, "2", "241", "100"),
       false},  // another host's hub
      {Header(RouteKind::kRegion, "", "30", "0"),
       true},  // before any Zone line
      {Header(RouteKind::kRegion, "", "24", "0"), false},
      {Header(RouteKind::kZone, "22222222222", "2", "0"), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.line.zone) + ":" + std::string(c.line.net) +
                 "/" + std::string(c.line.node));
    // Set by hand so that each case starts with an open block, even after a case that closed it;
    // without one no " - DONE!" would be printed.
    a.state.active = true;
    // Run returns all text collected so far, so the lines of the case before have to go.
    a.out.text.clear();
    std::string shown = a.Run({c.line});
    EXPECT_EQ(a.state.active, c.opens);
    // The open block ends whether or not the header has a route.
    EXPECT_TRUE(shown.starts_with(" - DONE!\n")) << shown;
  }
}

// Only a header line takes the header step: a node line neither opens nor
// ends a block.
TEST(RouteBuilderTest, NodeLinesTakeNoHeaderStep) {
  RouteTables tables = CreateRouteTables();
  Add(&tables.Of(RouteKind::kZone), "2", "1:1/1");
  FakeFileSystem fs;
  std::unique_ptr<OutputFile> output;
  ASSERT_EQ(fs.OpenForWriting("R", {}, &output), 0);
  RouteFile file(std::move(output), "R");
  StringSink out, err;
  {
    Console console(&out, &err);
    RouteToWriter writer(RouteVerb::kRouteTo, &file);
    RouteBuilder builder(tables, &writer, &console);
    NodelistCursor node = Header(RouteKind::kZone, "2", "2", "5");
    node.header = HeaderKind::kNone;
    // No block is open yet, so this line must leave no pattern in the file.
    builder.TakeLine(node);
    EXPECT_FALSE(builder.WantsNodeLines());
    builder.TakeLine(Header(RouteKind::kZone, "2", "2", "0"));
    builder.TakeLine(node);
    builder.TakeLine(node);
    EXPECT_TRUE(builder.WantsNodeLines());
    // The route lines may still sit in the file's buffer; the commit drains it and puts the file
    // in place before its content is read.
    file.Commit();
  }
  EXPECT_EQ(out.text, "netsifting zone-routing for zone 2\n\u25A0\u25A0\u25A0");
  // The zone line accounts for 2:0/0.* and 2:2/0.*, and each of the two node lines after it for
  // one 2:2/5.*.
  EXPECT_EQ(fs.ContentOf("R"),
            " \r\nroute-to 1:1/1.0  2:0/0.* 2:2/0.* 2:2/5.* 2:2/5.*");
}

// The index must give the same slots as a pass over the table would, for
// many tables with duplicates, spaces and odd bytes in their targets.
TEST(RouteActivationTest, IndexAgreesWithALinearPass) {
  // The fixed seed lets a failing round come back on the next run of the same build.
  std::mt19937 random(42);
  // With 13 pieces, 200 zone routes are bound to repeat targets. " 2" and "2 " meet "2" once
  // trimmed, while "02" stays a target of its own.
  const std::string_view pieces[] = {
      "1",   "2",   "02", " 2", "2 ",         "",           "24",
      "240", "100", "\t", "A",  "1234567890", "12345678901"};
  auto piece = [&] { return pieces[random() % std::size(pieces)]; };
  for (int round = 0; round < 20; ++round) {
    RouteTables tables = CreateRouteTables();
    for (RouteKind kind : {RouteKind::kZone, RouteKind::kRegion,
                           RouteKind::kHost, RouteKind::kHub}) {
      for (int i = 0; i < 200; ++i) {
        std::string target = std::string(piece()) + ":" + std::string(piece()) +
                             "/" + std::string(piece());
        Add(&tables.Of(kind), target, "1:1/1");
      }
    }
    RouteIndex index(tables);
    // Filled from the plain pass and not from the index, so that the check of the unmatched slots
    // does not rest on the code it tests.
    std::set<std::uint16_t> matched[kRouteKinds];
    for (int probe = 0; probe < 300; ++probe) {
      // Matches takes its texts as they are and trims only the stored targets, so an untrimmed "
      // 2" would find nothing.
      std::string zone(TrimSpaces(piece())), net(TrimSpaces(piece())),
          node(TrimSpaces(piece()));
      for (RouteKind kind : {RouteKind::kZone, RouteKind::kRegion,
                             RouteKind::kHost, RouteKind::kHub}) {
        std::span<const std::uint16_t> found =
            index.Matches(kind, zone, net, node);
        const std::vector<std::uint16_t> linear =
            LinearMatches(tables.Of(kind), kind, zone, net, node);
        // Comparing whole vectors checks the ascending order and the duplicates as well as which
        // slots were found.
        EXPECT_EQ(std::vector<std::uint16_t>(found.begin(), found.end()),
                  linear);
        matched[static_cast<int>(kind)].insert(linear.begin(), linear.end());
      }
    }
    // Every route that no probe found, and only those, is left unmatched.
    for (RouteKind kind : kAllRouteKinds) {
      std::vector<std::uint16_t> unmatched;
      for (std::uint16_t i = 1; i <= tables.Of(kind).count; ++i) {
        if (matched[static_cast<int>(kind)].count(i) == 0)
          unmatched.push_back(i);
      }
      EXPECT_EQ(index.UnmatchedSlots(kind), unmatched);
    }
  }
}

}  // namespace
}  // namespace netsift
