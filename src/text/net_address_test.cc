/*
 * Checks address parsing, formatting and the digit tests against tables of texts. Each row of the
 * first table is parsed once, compared field by field and then formatted with and without its
 * point. Separate tests look at the raw ten characters, which trimming would hide, and at a record
 * that was not parsed into. The last table asks the tests for one, two and three parts and the
 * whole-address test about the same text, since their answers can differ.
 */
#include "text/net_address.h"

#include <gtest/gtest.h>

#include <string>

namespace netsift {
namespace {

// One text with the fields and the formatted address expected from it. Missing parts are expected
// as "0", but a part that is present and empty stays empty, as the net of "2:" does.
struct AddressCase {
  std::string_view text;
  std::string_view zone, net, node, point;  // trimmed
  std::string_view formatted;               // with the point
};

TEST(NetAddressTest, ParseAndFormat) {
  static const AddressCase kCases[] = {
      {"2:240/1.5", "2", "240", "1", "5", "2:240/1.5"},
      {"2:240/1", "2", "240", "1", "0", "2:240/1.0"},
      {"2:240", "2", "240", "0", "0", "2:240/0.0"},
      {"2", "2", "0", "0", "0", "2:0/0.0"},
      {" 2 : 240 / 1 . 3 ", "2", "240", "1", "3", "2:240/1.3"},
      {" 2 ", "2", "0", "0", "0", "2:0/0.0"},
      {"240/1", "240/1", "0", "0", "0", "240/1:0/0.0"},
      {"2:240.5", "2", "240.5", "0", "0", "2:240.5/0.0"},
      {"2:240/1.5.7", "2", "240", "1", "5.7", "2:240/1.5.7"},
      {"2:24:0/1", "2", "24:0", "1", "0", "2:24:0/1.0"},
      {"2:", "2", "", "0", "0", "2:/0.0"},
      {":240/1", "", "240", "1", "0", ":240/1.0"},
      {"", "", "0", "0", "0", ":0/0.0"},
      {"ABCDEFGHIJK:5/1", "ABCDEFGHIJ", "5", "1", "0", "ABCDEFGHIJ:5/1.0"},
  };
  for (const AddressCase& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    NetAddress a;
    ParseNetAddress(c.text, &a);
    EXPECT_EQ(TrimmedField(a.zone), c.zone);
    EXPECT_EQ(TrimmedField(a.net), c.net);
    EXPECT_EQ(TrimmedField(a.node), c.node);
    EXPECT_EQ(TrimmedField(a.point), c.point);
    EXPECT_EQ(FormatNetAddress(a, 1), c.formatted);
    // The search for "." starts at the last "/", because a net may hold a "." of its own:
    // "2:240.5/0.0" must become "2:240.5/0", not "2:240".
    std::string withoutPoint(
        c.formatted.substr(0, c.formatted.find('.', c.formatted.rfind('/'))));
    EXPECT_EQ(FormatNetAddress(a, 0), withoutPoint);
    // Only the value 1 adds the point, so 2 must give the same text as 0.
    EXPECT_EQ(FormatNetAddress(a, 2), withoutPoint);
  }
}

// A text without ":" is stored whole, its spaces included, and filled up to
// ten characters.
TEST(NetAddressTest, FieldsAreCutOrFilledToTen) {
  NetAddress a;
  ParseNetAddress(" 2 ", &a);
  EXPECT_EQ(FieldText(a.zone), " 2        ");
  EXPECT_EQ(FieldText(a.net), "0         ");
  // The net has 14 digits, of which the first ten stay. Reusing `a` also shows that a second parse
  // replaces the earlier fields.
  ParseNetAddress("2:12345678901234/1", &a);
  EXPECT_EQ(FieldText(a.net), "1234567890");
}

TEST(NetAddressTest, EmptyRecordIsAllNul) {
  NetAddress a;
  for (char c : FieldText(a.zone)) EXPECT_EQ(c, '\0');
  // NUL is not a space, so trimming removes nothing: four fields of ten characters and the three
  // separators make 43.
  EXPECT_EQ(FormatNetAddress(a, 1).size(), 3 + 4 * kFieldWidth);
}

// A route line may carry only addresses whose parts are one to five digits,
// cut where ParseNetAddress cuts them, so that no route statement can name
// an address the mail processor reads differently.
TEST(NetAddressTest, WellFormedParts) {
  // The first three answers are for the leading one, two or three parts, the last for the whole
  // text. A later one can be true where an earlier one is false: ":240/1" has no zone of its own,
  // yet passes with two and three parts.
  struct Case {
    std::string_view text;
    bool zone, zoneNet, zoneNetNode, address;
  };
  static const Case kCases[] = {
      {"2:240/1", true, true, true, true},
      {" 2 : 240 / 1 . 5 ", true, true, true, true},
      {"2:240/1.0", true, true, true, true},
      {"99999:99999/99999.99999", true, true, true, true},
      {"2", true, false, false, false},
      {"2:240", true, true, false, false},
      {"2:241/0", true, true, true, true},
      {"2:240.5", true, false, false, false},  // the "." belongs to the net
      {"2x", false, false, false, false},
      {"one:240/1", false, false, false, false},
      {"", false, false, false, false},
      {":240/1", false, true, true, false},  // a list older than zones
      {" :10", false, true, false, false},
      {":", false, false, false, false},
      {"x:10", false, false, false, false},
      {"240/100", false, false, false, false},
      {"2:/1", true, false, false, false},
      {"2:240/", true, true, false, false},
      {"2:240/1.", true, true, true, false},
      {"2:240/1 ; my uplink", true, true, false, false},
      {"1:123/4567.1@fidonet.org", true, true, true, false},
      {"12345678901", false, false, false, false},
      {"123456:1/1", false, false, false, false},
      {"\t2:240/1", false, false, false, false},
      {"2:240/1\t", true, true, false, false},
      {"2:240/1.2.3", true, true, true, false},
      {"-1:240/1", false, false, false, false},
  };
  // The name of the row goes into the trace, so a failure shows which text caused it.
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(HasWellFormedParts(c.text, 1), c.zone);
    EXPECT_EQ(HasWellFormedParts(c.text, 2), c.zoneNet);
    EXPECT_EQ(HasWellFormedParts(c.text, 3), c.zoneNetNode);
    EXPECT_EQ(IsWellFormedAddress(c.text), c.address);
  }
}

}  // namespace
}  // namespace netsift
