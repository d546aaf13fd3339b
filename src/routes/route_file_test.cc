/*
 * Checks that a route file opens beside an open nodelist with its old bytes kept, and that each
 * refused name stops with its own error number. Both tests go through one helper, which opens the
 * nodelist first and passes its identity on to the opening of the route file.
 */
#include "routes/route_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/console.h"
#include "base/error_stop.h"
#include "nodelist/nodelist_locator.h"
#include "platform/fake_platform.h"
#include "testing.h"

namespace netsift {
namespace {

// Opens the nodelist and then the route file, as the run does: the route
// file must not be the open nodelist.
std::unique_ptr<RouteFile> OpenAfterTheNodelist(
    FakeFileSystem* fs, const std::string& routeFileName, Nodelist* nodelist) {
  RunConfig config;
  config.nodelistPath = "NL\\NODELIST.045";
  config.routeFileName = routeFileName;
  StringSink out, err;
  Console console(&out, &err);
  EXPECT_TRUE(OpenNodelist(config, fs, &console, "/home/sysop", nodelist));
  // A named local, since the list passed on holds its address; it can only be taken once the
  // nodelist is open.
  const FileIdentity identity = nodelist->file->Identity();
  return OpenRouteFile(config.routeFileName, {{&identity, 1}}, fs);
}

TEST(RouteFileTest, OpensBesideTheOpenNodelist) {
  FakeFileSystem fs;
  fs.AddFile("NL/NODELIST.045", "Zone,2\r\n");
  fs.AddFile("ROUTE.CFG", "old routes");
  Nodelist nodelist;
  std::unique_ptr<RouteFile> routeFile =
      OpenAfterTheNodelist(&fs, "ROUTE.CFG", &nodelist);
  ASSERT_NE(routeFile, nullptr);
  EXPECT_EQ(fs.OpenFileCount(), 2);
  // Opening alone must not empty the file.
  EXPECT_EQ(fs.ContentOf("ROUTE.CFG"), "old routes");
}

TEST(RouteFileTest, OpenFailuresStopWithTheirNumbers) {
  struct Case {
    const char* name;
    std::string routeFile;
    int number;
  };
  // The last name differs from the nodelist's path only in letter case, so a byte-by-byte
  // comparison of names would miss it.
  const Case kCases[] = {
      {"no output line", "", kBadFileName},
      {"route file in a missing directory", "XX\\R", kPathNotFound},
      {"read-only route file", "RO", kFileAccess},
      {"route file is the nodelist", "nl\\nodelist.045", kFileAlreadyOpen},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    fs.AddFile("NL/NODELIST.045", "Zone,2\r\n");
    fs.AddFile("RO", "kept", /*readOnly=*/true);
    ExpectErrorStop(c.number, [&] {
      Nodelist nodelist;
      OpenAfterTheNodelist(&fs, c.routeFile, &nodelist);
    });
    EXPECT_EQ(fs.ContentOf("NL/NODELIST.045"), "Zone,2\r\n");
    EXPECT_EQ(fs.ContentOf("RO"), "kept");
    // "XX\\R" must not end up as "R" with its directory dropped.
    EXPECT_FALSE(fs.HasFile("R"));
  }
}

}  // namespace
}  // namespace netsift
