#include "routes/route_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_platform.h"
#include "base/console.h"
#include "base/error_stop.h"
#include "testing.h"

namespace netsift {
namespace {

TEST(RouteWriterTest, SafeNodeNumbers) {
  for (std::string_view safe : {"1", "100", "007", "5A", "x-y", "\x81"}) {
    EXPECT_TRUE(IsSafeNodeNumber(safe)) << safe;
  }
  for (std::string_view unsafe :
       {"", "1 2", "1;", "*", "1?", "2:3", "3/4", "5.6", "a@b", "\t", "\x7f",
        "1\r", "1\x1b[2J"}) {
    EXPECT_FALSE(IsSafeNodeNumber(unsafe)) << ShowLineEnds(unsafe);
  }
}

// Drives the writer with hand-made cursors, as route activation would leave
// them.
struct Writing {
  FakeFileSystem fs;
  std::unique_ptr<OutputFile> file;
  StringSink out, err;
  RouteBlockState state;
  NodelistCursor cursor;
  bool mcm = false;

  Writing() { EXPECT_EQ(fs.OpenForWriting("R", {}, &file), 0); }

  void Line(const char* kind, std::string node, RouteFileWriter* writer,
            Console* console) {
    cursor.ClearFlags();
    ++cursor.lineNumber;
    cursor.node = std::move(node);
    std::string_view k = kind;
    cursor.zoneLine = k == "zone";
    cursor.hostLine = k == "host";
    WriteRoutePatterns(cursor, state, mcm, writer, console);
  }
};

TEST(RouteWriterTest, RouteLinesAndPatterns) {
  Writing w;
  {
    Console console(&w.out, &w.err);
    RouteFileWriter writer(w.file.get(), "R");
    w.cursor.zone = "2";
    w.cursor.net = "2";
    w.Line("", "1", &writer, &console);  // no block open: nothing
    ParseNetAddress("2:240/1", &w.state.currentVia);
    w.state.active = true;
    w.Line("zone", "0", &writer, &console);
    w.Line("", "1", &writer, &console);
    w.Line("", "1", &writer, &console);  // a line that repeats the node
    w.state.active = false;
    w.cursor.net = "241";
    w.Line("host", "0", &writer, &console);  // a header without a route
    w.Line("", "2", &writer, &console);
    ParseNetAddress("2:240/5.5", &w.state.currentVia);
    w.state.active = true;
    w.Line("host", "0", &writer, &console);
    w.Line("", "1", &writer, &console);
    writer.Commit();
  }
  EXPECT_EQ(ShowLineEnds(w.fs.ContentOf("R")),
            " <CR><LF>route-to 2:240/1.0  2:0/0.* 2:2/0.* 2:2/1.* 2:2/1.*"
            " <CR><LF>route-to 2:240/5.5  2:241/0.* 2:241/1.*");
  EXPECT_EQ(w.out.text, "\u25A0\u25A0\u25A0\u25A0\u25A0");
}

TEST(RouteWriterTest, McmWritesNrm) {
  Writing w;
  w.mcm = true;
  {
    Console console(&w.out, &w.err);
    RouteFileWriter writer(w.file.get(), "R");
    w.cursor.zone = "1";
    w.cursor.net = "5";
    w.state.active = true;
    ParseNetAddress("1:5/0", &w.state.currentVia);
    w.Line("host", "0", &writer, &console);
    writer.Commit();
  }
  EXPECT_EQ(ShowLineEnds(w.fs.ContentOf("R")), " <CR><LF>nrm 1:5/0.0  1:5/0.*");
}

// A node number from the nodelist that would break its pattern out of its
// field is skipped with a message; the block goes on.
TEST(RouteWriterTest, UnsafeNodeNumbersAreSkipped) {
  Writing w;
  {
    Console console(&w.out, &w.err);
    RouteFileWriter writer(w.file.get(), "R");
    w.cursor.zone = "2";
    w.cursor.net = "240";
    w.state.active = true;
    ParseNetAddress("2:240/1", &w.state.currentVia);
    w.Line("host", "0", &writer, &console);
    w.Line("", "1 route-to 9:9/9.0 *", &writer, &console);
    w.Line("", "", &writer, &console);
    w.Line("", "3", &writer, &console);
    writer.Commit();
  }
  EXPECT_EQ(ShowLineEnds(w.fs.ContentOf("R")),
            " <CR><LF>route-to 2:240/1.0  2:240/0.* 2:240/3.*");
  EXPECT_EQ(w.err.text,
            "\nSkipped unsafe node number in nodelist line 2\n"
            "Skipped unsafe node number in nodelist line 3\n");
  EXPECT_EQ(w.out.text, "\u25A0\u25A0");
}

TEST(RouteWriterTest, AFullDiskStopsWith61) {
  Writing w;
  w.fs.FailWritesAfter(10);
  RouteFileWriter writer(w.file.get(), "R");
  writer.Append(std::string(100, 'x'));
  ExpectErrorStop(kDiskFull, [&] { writer.Commit(); });
  EXPECT_FALSE(w.fs.HasFile("R"));
}

// A route block of any size is one route line, however the buffer drains.
TEST(RouteWriterTest, AHugeBlockIsOneLine) {
  Writing w;
  const int kLines = 300000;
  {
    StringSink out, err;
    Console console(&out, &err);
    RouteFileWriter writer(w.file.get(), "R");
    w.cursor.zone = "2";
    w.cursor.net = "5";
    w.state.active = true;
    ParseNetAddress("2:5/1", &w.state.currentVia);
    w.Line("host", "0", &writer, &console);
    for (int i = 1; i < kLines; ++i) w.Line("", std::to_string(i), &writer, &console);
    writer.Commit();
  }
  std::string content = w.fs.ContentOf("R");
  EXPECT_EQ(content.find("\r\n"), 1u);
  EXPECT_EQ(content.find("\r\n", 2), std::string::npos);
  EXPECT_TRUE(content.ends_with(" 2:5/299999.*"));
  std::size_t patterns = 0;
  for (std::size_t p = 0; (p = content.find(".*", p)) != std::string::npos; p += 2) {
    ++patterns;
  }
  EXPECT_EQ(patterns, static_cast<std::size_t>(kLines));
}

}  // namespace
}  // namespace netsift
