// Fuzzes the configuration reader on the in-memory file system.
//
// Properties:
// - it never crashes, and the only stops are 6 (a field taken from a line
//   with more than 255 fields), 9 (a 1001st route of one kind) and 15 (a
//   line over 32750 characters), each exactly where a small model of the
//   reader expects it;
// - without a stop, the settings and the route counts are the model's, and
//   every unknown keyword gave one invalid-line message;
// - reading the file in small pieces of every size gives the same result as
//   reading it whole;
// - the console output is valid UTF-8 and no screen line exceeds 80 columns.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_reader.h"
#include "config/route_table.h"
#include "config/run_config.h"
#include "fuzz_support.h"
#include "platform/fake_platform.h"
#include "base/console.h"
#include "base/error_stop.h"
#include "text/net_address.h"

namespace netsift::fuzz {
namespace {

constexpr char kConfigName[] = "CFG.NSC";

struct Outcome {
  int stop = 0;
  std::string stopMessage;
  RunConfig config;
  std::array<std::uint16_t, kRouteKinds> counts{};
  std::string slots;  // every stored target and via, as bytes
  std::string output;
  std::string diagnostics;
  std::string screen;
};

Outcome ReadOnce(const std::string& content, bool chunked) {
  FakeFileSystem fs;
  fs.AddFile(kConfigName, content);
  std::unique_ptr<InputFile> file;
  FUZZ_CHECK(fs.OpenForReading(kConfigName, &file) == 0, "open");
  if (chunked) {
    file = std::make_unique<ChunkedInputFile>(std::move(file), SeedOf(content));
  }
  Outcome outcome;
  ScreenSink output(&outcome.screen);
  ScreenSink diagnostics(&outcome.screen);
  RouteTables tables = CreateRouteTables();
  {
    Console console(&output, &diagnostics);
    SetConfigDefaults(&outcome.config, &tables);
    try {
      ReadConfiguration(file.get(), kConfigName, &outcome.config, &tables,
                        &console);
    } catch (const RunStop& stop) {
      outcome.stop = stop.number;
      outcome.stopMessage = stop.message;
    }
    console.Flush();
  }
  constexpr RouteKind kKinds[] = {RouteKind::kZone, RouteKind::kRegion,
                                  RouteKind::kHost, RouteKind::kHub};
  for (std::size_t k = 0; k < kRouteKinds; ++k) {
    const RouteTable& table = tables.Of(kKinds[k]);
    outcome.counts[k] = table.count;
    for (std::size_t i = 1; i <= table.count && i <= kRoutesPerKind; ++i) {
      const RouteEntry& e = table.slots[i];
      for (const AddressField* f :
           {&e.target.zone, &e.target.net, &e.target.node, &e.target.point,
            &e.via.zone, &e.via.net, &e.via.node, &e.via.point}) {
        outcome.slots.append(FieldText(*f));
      }
    }
  }
  outcome.output = output.text;
  outcome.diagnostics = diagnostics.text;
  return outcome;
}

// What the reader must do, from the configuration rules alone.
struct Model {
  int stop = 0;
  std::string nodelistDirectory;
  std::string nodelistPath;
  std::string routeFileName;
  bool mcm = false;
  std::array<std::size_t, kRouteKinds> counts{};
  std::size_t invalidLines = 0;
};

Model ModelOf(std::string_view content) {
  // Keywords in the reader's order; the index is the kind's index in
  // Outcome::counts (zone, region, host, hub).
  struct Route {
    std::string_view keyword;
    std::size_t kind;
  };
  constexpr Route kRoutes[] = {
      {"regioroute", 1}, {"zoneroute", 0}, {"hubroute", 3}, {"hostroute", 2}};
  Model m;
  for (std::string_view line : LinesOf(content)) {
    if (line.size() > 32750) {
      m.stop = 15;
      return m;
    }
    if (!line.empty() && line[0] == ';') continue;
    const std::vector<std::string_view> fields = FieldsOf(line);
    const std::string keyword = AsciiLower(fields[0]);
    const bool tooManyFields = fields.size() > 255;
    const auto field = [&](std::size_t n) {
      return n <= fields.size() ? fields[n - 1] : std::string_view();
    };
    if (keyword == "nodelist" || keyword == "output" ||
        keyword == "defaultzone") {
      if (tooManyFields) {
        m.stop = 6;
        return m;
      }
      if (keyword == "nodelist") {
        std::string directory(field(2));
        while (!directory.empty() && directory.back() == '\\') {
          directory.pop_back();
        }
        if (directory.size() + 1 + field(3).size() > 32750) {
          m.stop = 15;
          return m;
        }
        m.nodelistDirectory = directory;
        m.nodelistPath = directory + "\\" + std::string(field(3));
      } else if (keyword == "output") {
        m.routeFileName = std::string(field(2));
      }
    } else if (keyword == "mcm") {
      m.mcm = true;
    } else if (!keyword.empty()) {
      bool isRoute = false;
      for (const Route& route : kRoutes) {
        if (keyword != route.keyword) continue;
        isRoute = true;
        ++m.counts[route.kind];
        if (tooManyFields) {
          m.stop = 6;
          return m;
        }
        if (m.counts[route.kind] > kRoutesPerKind) {
          m.stop = 9;
          return m;
        }
      }
      if (!isRoute) ++m.invalidLines;
    }
  }
  return m;
}

std::size_t CountOf(std::string_view text, std::string_view piece) {
  std::size_t n = 0;
  for (std::size_t p = text.find(piece); p != std::string_view::npos;
       p = text.find(piece, p + piece.size())) {
    ++n;
  }
  return n;
}

}  // namespace
}  // namespace netsift::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace netsift::fuzz;  // NOLINT(google-build-using-namespace)
  const std::string content(reinterpret_cast<const char*>(data), size);
  const Outcome whole = ReadOnce(content, false);
  const Model model = ModelOf(content);

  FUZZ_CHECK(whole.stop == 0 || whole.stop == 6 || whole.stop == 9 ||
                 whole.stop == 15,
             whole.stopMessage);
  FUZZ_CHECK(whole.stop == model.stop,
             "stop " + std::to_string(whole.stop) + ", model " +
                 std::to_string(model.stop) + ": " + whole.stopMessage);
  if (whole.stop != 0) {
    FUZZ_CHECK(whole.stopMessage.starts_with(
                   "Error " + std::to_string(whole.stop) + ":"),
               whole.stopMessage);
  } else {
    FUZZ_CHECK(whole.config.nodelistDirectory == model.nodelistDirectory,
               Show(whole.config.nodelistDirectory));
    FUZZ_CHECK(whole.config.nodelistPath == model.nodelistPath,
               Show(whole.config.nodelistPath));
    FUZZ_CHECK(whole.config.routeFileName == model.routeFileName,
               Show(whole.config.routeFileName));
    FUZZ_CHECK((whole.config.verb == netsift::RouteVerb::kNrm) == model.mcm, "mcm");
    for (std::size_t k = 0; k < netsift::kRouteKinds; ++k) {
      FUZZ_CHECK(whole.counts[k] == model.counts[k],
                 "kind " + std::to_string(k) + ": " +
                     std::to_string(whole.counts[k]) + " routes, model " +
                     std::to_string(model.counts[k]));
    }
    FUZZ_CHECK(CountOf(whole.diagnostics, "Invalid line #") ==
                   model.invalidLines,
               Show(whole.diagnostics));
  }
  CheckConsole(whole.output, whole.diagnostics, whole.screen);

  const Outcome chunked = ReadOnce(content, true);
  FUZZ_CHECK(chunked.stop == whole.stop, chunked.stopMessage);
  FUZZ_CHECK(chunked.config.nodelistPath == whole.config.nodelistPath, "path");
  FUZZ_CHECK(chunked.config.routeFileName == whole.config.routeFileName,
             "route file name");
  FUZZ_CHECK(chunked.config.verb == whole.config.verb, "mcm");
  FUZZ_CHECK(chunked.counts == whole.counts, "counts");
  FUZZ_CHECK(chunked.slots == whole.slots, "slots");
  FUZZ_CHECK(chunked.screen == whole.screen, Show(chunked.screen));
  return 0;
}
