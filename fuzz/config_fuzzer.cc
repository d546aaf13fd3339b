// Fuzzes the configuration reader on the in-memory file system.
//
// Properties:
// - it never crashes, and the only stops are 6 (a field taken from a line
//   with more than 255 fields), 9 (a 1001st route of one kind) and 15 (a
//   line over 32750 characters), each exactly where a small model of the
//   reader expects it;
// - without a stop, the settings and the route counts are the model's, and
//   every unknown keyword and every route line whose target or via is not
//   made of parts of one to five digits gave one invalid-line message;
// - a byte order mark before the first line is passed over;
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

#include "base/console.h"
#include "base/error_stop.h"
#include "config/config_reader.h"
#include "config/route_table.h"
#include "config/run_config.h"
#include "fuzz_support.h"
#include "platform/fake_platform.h"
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
  std::string nodediffPath;
  std::string routeFileName;
  bool mcm = false;
  std::array<std::size_t, kRouteKinds> counts{};
  std::size_t invalidLines = 0;
};

// One to five decimal digits once the spaces at both ends are gone.
bool IsPartModel(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty() || s.size() > 5) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The parts of zone:net/node.point, cut at the first ":", the first "/"
// after it and the first "." after that; `count` is how many there are.
struct PartsModel {
  std::size_t count = 1;
  std::string_view part[4];
};

PartsModel CutModel(std::string_view s) {
  PartsModel p;
  p.part[0] = s;
  const char separators[3] = {':', '/', '.'};
  for (char separator : separators) {
    const std::size_t at = p.part[p.count - 1].find(separator);
    if (at == std::string_view::npos) break;
    const std::string_view whole = p.part[p.count - 1];
    p.part[p.count - 1] = whole.substr(0, at);
    p.part[p.count++] = whole.substr(at + 1);
  }
  return p;
}

// A route line is taken when its target begins with the parts its kind
// compares (zone 1, region and host 2, hub 3) and its via has zone, net and
// node and perhaps a point, each part well formed.
bool IsRouteModel(std::size_t kind, std::string_view target,
                  std::string_view via) {
  constexpr std::size_t kCompared[kRouteKinds] = {1, 2, 2, 3};
  const PartsModel t = CutModel(target);
  if (t.count < kCompared[kind]) return false;
  for (std::size_t i = 0; i < kCompared[kind]; ++i) {
    // A list older than zones: a region, net or hub target with no zone.
    const bool zoneless =
        i == 0 && kCompared[kind] >= 2 &&
        t.part[0].find_first_not_of(' ') == std::string_view::npos;
    if (!zoneless && !IsPartModel(t.part[i])) return false;
  }
  const PartsModel v = CutModel(via);
  if (v.count < 3) return false;
  for (std::size_t i = 0; i < v.count; ++i) {
    if (!IsPartModel(v.part[i])) return false;
  }
  return true;
}

// A "format", "flavour", "patterns", "crc" or "block" line that names what
// its keyword takes: a format, flavour, patterns or crc name, trimmed and in
// any case, or a block name of 1 to 32 letters, digits, "-", "_" or ".".
bool IsNamedSettingModel(std::string_view keyword, std::string_view value) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  const std::string name = AsciiLower(value);
  if (keyword == "format") {
    return name == "route-to" || name == "hpt" || name == "squish" ||
           name == "sbbsecho";
  }
  if (keyword == "flavour") {
    return name == "normal" || name == "hold" || name == "crash" ||
           name == "direct";
  }
  if (keyword == "patterns") return name == "nets" || name == "nodes";
  if (keyword == "crc") {
    return name == "check" || name == "note" || name == "off";
  }
  if (name.empty() || name.size() > 32) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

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
  bool first = true;
  for (std::string_view line : LinesOf(content)) {
    if (line.size() > 32750) {
      m.stop = 15;
      return m;
    }
    if (first && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    first = false;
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
    } else if (keyword == "nodediff") {
      // Folder and name as for the nodelist; a line without a name is
      // invalid.
      if (tooManyFields) {
        m.stop = 6;
        return m;
      }
      std::string directory(field(2));
      while (!directory.empty() && directory.back() == '\\') {
        directory.pop_back();
      }
      if (field(3).empty()) {
        ++m.invalidLines;
      } else if (directory.size() + 1 + field(3).size() > 32750) {
        m.stop = 15;
        return m;
      } else {
        m.nodediffPath = directory + "\\" + std::string(field(3));
      }
    } else if (keyword == "mcm") {
      m.mcm = true;
    } else if (keyword == "nested") {
      // valid whatever follows
    } else if (keyword == "format" || keyword == "flavour" ||
               keyword == "patterns" || keyword == "crc" ||
               keyword == "block") {
      if (tooManyFields) {
        m.stop = 6;
        return m;
      }
      if (!IsNamedSettingModel(keyword, field(2))) ++m.invalidLines;
    } else if (!keyword.empty()) {
      bool isRoute = false;
      for (const Route& route : kRoutes) {
        if (keyword != route.keyword) continue;
        if (tooManyFields) {
          m.stop = 6;
          return m;
        }
        isRoute = IsRouteModel(route.kind, field(2), field(3));
        if (!isRoute) break;
        ++m.counts[route.kind];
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

  FUZZ_CHECK(
      whole.stop == 0 || whole.stop == 6 || whole.stop == 9 || whole.stop == 15,
      whole.stopMessage);
  FUZZ_CHECK(whole.stop == model.stop,
             "stop " + std::to_string(whole.stop) + ", model " +
                 std::to_string(model.stop) + ": " + whole.stopMessage);
  if (whole.stop != 0) {
    FUZZ_CHECK(whole.stopMessage.starts_with("Error " +
                                             std::to_string(whole.stop) + ":"),
               whole.stopMessage);
  } else {
    FUZZ_CHECK(whole.config.nodelistDirectory == model.nodelistDirectory,
               Show(whole.config.nodelistDirectory));
    FUZZ_CHECK(whole.config.nodelistPath == model.nodelistPath,
               Show(whole.config.nodelistPath));
    FUZZ_CHECK(whole.config.nodediffPath == model.nodediffPath,
               Show(whole.config.nodediffPath));
    FUZZ_CHECK(whole.config.routeFileName == model.routeFileName,
               Show(whole.config.routeFileName));
    FUZZ_CHECK((whole.config.verb == netsift::RouteVerb::kNrm) == model.mcm,
               "mcm");
    for (std::size_t k = 0; k < netsift::kRouteKinds; ++k) {
      FUZZ_CHECK(whole.counts[k] == model.counts[k],
                 "kind " + std::to_string(k) + ": " +
                     std::to_string(whole.counts[k]) + " routes, model " +
                     std::to_string(model.counts[k]));
    }
    FUZZ_CHECK(static_cast<std::size_t>(whole.config.invalidLines) ==
                   model.invalidLines,
               Show(whole.diagnostics));
    // Each message has its detail line, which may itself hold the words.
    FUZZ_CHECK(
        CountOf(whole.diagnostics, "Invalid line #") >= model.invalidLines,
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
