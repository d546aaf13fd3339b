#include "routes/route_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/error_stop.h"
#include "platform/fake_platform.h"
#include "testing.h"

namespace netsift {
namespace {

// One nodelist line as route activation leaves it: a header ('Z' for a Zone
// line, 'H' for a Host line) with the via of the block it opens (none when
// `via` is null), or a node line ('n').
struct Step {
  char kind;
  const char* number;  // the net of a header, the node of a node line
  const char* via;
};

// Drives the writer with hand-made cursors, as the route builder would.
struct Writing {
  FakeFileSystem fs;
  StringSink out, err;
  RouteBlockState state;
  NodelistCursor cursor;
  std::uint64_t unsafeNodes = 0;
  std::unique_ptr<RouteFile> file;

  Writing() {
    std::unique_ptr<OutputFile> output;
    EXPECT_EQ(fs.OpenForWriting("R", {}, &output), 0);
    file = std::make_unique<RouteFile>(std::move(output), "R");
  }

  void Take(const Step& step, RouteWriter* writer, Console* console) {
    ++cursor.lineNumber;
    cursor.header = step.kind == 'Z'   ? HeaderKind::kZone
                    : step.kind == 'H' ? HeaderKind::kHost
                                       : HeaderKind::kNone;
    if (cursor.IsHeaderLine()) {
      if (step.kind == 'Z') cursor.zone = step.number;
      cursor.net = step.number;
      cursor.node = "0";
      state.active = step.via != nullptr;
      state.opened = state.active;
      if (state.active) ParseNetAddress(step.via, &state.currentVia);
    } else {
      cursor.node = step.number;
    }
    WriteRoutePatterns(cursor, state, writer, console, &unsafeNodes);
  }
};

TEST(RouteWriterTest, RouteLinesPatternsAndSkippedNodes) {
  struct Case {
    const char* name;
    RouteVerb verb;
    std::vector<Step> steps;
    const char* routeFile;  // line ends shown as <CR> and <LF>
    int marks;
    const char* diagnostics;
    RouteCounts counts;  // the zone pattern is a pattern without a mark
  };
  const Case kCases[] = {
      {"blocks, a repeated node, a header without a route",
       RouteVerb::kRouteTo,
       {{'n', "1", nullptr},  // no block open: nothing
        {'Z', "2", "2:240/1"},
        {'n', "1", nullptr},
        {'n', "1", nullptr},  // a line that repeats the node
        {'H', "241", nullptr},
        {'n', "2", nullptr},
        {'H', "241", "2:240/5.5"},
        {'n', "1", nullptr}},
       " <CR><LF>route-to 2:240/1.0  2:0/0.* 2:2/0.* 2:2/1.* 2:2/1.*"
       " <CR><LF>route-to 2:240/5.5  2:241/0.* 2:241/1.*",
       5,
       "",
       {2, 6}},
      {"mcm writes nrm",
       RouteVerb::kNrm,
       {{'Z', "1", nullptr}, {'H', "5", "1:5/0"}},
       " <CR><LF>nrm 1:5/0.0  1:5/0.*",
       1,
       "",
       {1, 1}},
      // A node number from the nodelist that is not one to five decimal
      // digits could break its pattern out of its field or confuse the
      // mail processor's parser: it is skipped with a message, and the
      // block goes on.
      {"unsafe node numbers are skipped",
       RouteVerb::kRouteTo,
       {{'Z', "2", nullptr},
        {'H', "240", "2:240/1"},
        {'n', "1 route-to 9:9/9.0 *", nullptr},  // 3
        {'n', "", nullptr},
        {'n', "3", nullptr},
        {'n', "$(id)", nullptr},  // 6
        {'n', "\"a\"", nullptr},
        {'n', "<b>|&", nullptr},
        {'n', "-1", nullptr},
        {'n', "0x10", nullptr},  // 10
        {'n', "12345678901234567890", nullptr},
        {'n', "123456", nullptr},
        {'n', "1\x1b[2J", nullptr},
        {'n', "\x81", nullptr},
        {'n', "1.5", nullptr},  // 15
        {'n', "65535", nullptr}},
       " <CR><LF>route-to 2:240/1.0  2:240/0.* 2:240/3.* 2:240/65535.*",
       3,
       "\nSkipped unsafe node number in nodelist line 3\n"
       "Skipped unsafe node number in nodelist line 4\n"
       "\nSkipped unsafe node number in nodelist line 6\n"
       "Skipped unsafe node number in nodelist line 7\n"
       "Skipped unsafe node number in nodelist line 8\n"
       "Skipped unsafe node number in nodelist line 9\n"
       "Skipped unsafe node number in nodelist line 10\n"
       "Skipped unsafe node number in nodelist line 11\n"
       "Skipped unsafe node number in nodelist line 12\n"
       "Skipped unsafe node number in nodelist line 13\n"
       "Skipped unsafe node number in nodelist line 14\n"
       "Skipped unsafe node number in nodelist line 15\n",
       {1, 3}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Writing w;
    RouteCounts written;
    {
      Console console(&w.out, &w.err);
      RouteToWriter writer(c.verb, w.file.get());
      for (const Step& step : c.steps) w.Take(step, &writer, &console);
      w.file->Commit();
      written = writer.written();
    }
    EXPECT_EQ(ShowLineEnds(w.fs.ContentOf("R")), c.routeFile);
    std::string marks;
    for (int i = 0; i < c.marks; ++i) marks += "\u25A0";
    EXPECT_EQ(w.out.text, marks);
    EXPECT_EQ(w.err.text, c.diagnostics);
    EXPECT_EQ(written.routeLines, c.counts.routeLines);
    EXPECT_EQ(written.patterns, c.counts.patterns);
  }
}

TEST(RouteWriterTest, AFullDiskStopsWith61) {
  Writing w;
  w.fs.FailWritesAfter(10);
  w.file->Append(std::string(100, 'x'));
  ExpectErrorStop(kDiskFull, [&] { w.file->Commit(); });
  w.file.reset();
  EXPECT_FALSE(w.fs.HasFile("R"));
}

// A route block of any size is one route line, however the buffer drains.
TEST(RouteWriterTest, AHugeBlockIsOneLine) {
  Writing w;
  const int kLines = 300000;
  {
    StringSink out, err;
    Console console(&out, &err);
    RouteToWriter writer(RouteVerb::kRouteTo, w.file.get());
    w.Take({'Z', "2", nullptr}, &writer, &console);
    w.Take({'H', "5", "2:5/1"}, &writer, &console);
    for (int i = 1; i < kLines; ++i) {
      const std::string node = std::to_string(i % 100000);
      w.Take({'n', node.c_str(), nullptr}, &writer, &console);
    }
    w.file->Commit();
  }
  std::string content = w.fs.ContentOf("R");
  EXPECT_EQ(content.find("\r\n"), 1u);
  EXPECT_EQ(content.find("\r\n", 2), std::string::npos);
  EXPECT_TRUE(content.ends_with(" 2:5/99999.*"));
  std::size_t patterns = 0;
  for (std::size_t p = 0; (p = content.find(".*", p)) != std::string::npos;
       p += 2) {
    ++patterns;
  }
  EXPECT_EQ(patterns, static_cast<std::size_t>(kLines));
}

}  // namespace
}  // namespace netsift
