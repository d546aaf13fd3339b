/*
 * Checks NewListPath against a table of list paths and first lines: folder, name part and letter
 * case stay as given, and only the extension changes.
 */
#include "nodelist/nodelist_update.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace netsift {
namespace {

TEST(NodelistUpdateTest, NewListPath) {
  constexpr std::string_view kLine = ";A x -- Day number 003 : 02616";
  struct Case {
    std::string_view list;
    std::string_view firstLine;
    std::optional<std::string> path;
  };
  // The cases include a one-digit day padded to 007, a list without an extension, and a line
  // without a day number, which gives nullopt.
  const Case kCases[] = {
      {"NL\\NODELIST.362", kLine, "NL\\NODELIST.003"},
      {"NODELIST.362", kLine, "NODELIST.003"},
      {"c:\\fido\\nl\\nodelist.362", kLine, "c:\\fido\\nl\\nodelist.003"},
      {"NL\\FSXNET.Z33", ";A x -- Day number 240 : 00000", "NL\\FSXNET.240"},
      {"NL\\NODELIST.362", ";A x -- Day number 7 : 00000", "NL\\NODELIST.007"},
      {"NL\\NODELIST", kLine, "NL\\NODELIST.003"},
      {"NL\\NODELIST.362", ";A x : 02616", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.list) + " " + std::string(c.firstLine));
    EXPECT_EQ(NewListPath(c.list, c.firstLine), c.path);
  }
}

}  // namespace
}  // namespace netsift
