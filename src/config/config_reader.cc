#include "config/config_reader.h"

#include <cstdint>
#include <string>

#include "base/console.h"
#include "base/error_stop.h"
#include "platform/dos_path.h"
#include "text/line_reader.h"
#include "text/text_fields.h"

namespace netsift {
namespace {

struct RouteKeyword {
  std::string_view keyword;
  RouteKind kind;
  std::string_view word;  // starts the console line
};

// In the order the keywords are tested.
constexpr RouteKeyword kRouteKeywords[] = {
    {"regioroute", RouteKind::kRegion, "Region "},
    {"zoneroute", RouteKind::kZone, "Zone "},
    {"hubroute", RouteKind::kHub, "Hub "},
    {"hostroute", RouteKind::kHost, "Host "},
};

void TakeNodelist(std::string_view line, RunConfig* config, Console* console) {
  std::string directory(FieldOf(line, 2, ','));
  std::string_view fileName = FieldOf(line, 3, ',');
  config->nodelistDirectory = StripTrailingBackslashes(&directory);
  CheckTextLength(directory.size() + 1 + fileName.size());
  config->nodelistPath = directory + "\\";
  config->nodelistPath += fileName;
  console->Print("Nodeliste: ");
  console->PrintLine(config->nodelistPath);
}

// The console line goes out between raising the count and storing, so a
// route beyond the capacity is still shown before the run stops.
void TakeRoute(std::string_view line, const RouteKeyword& route,
               RouteTables* tables, Console* console) {
  RouteTable& table = tables->Of(route.kind);
  ++table.count;
  console->Print(route.word);
  std::string_view target = FieldOf(line, 2, ',');
  console->Print(target);
  console->Print(" \x81" "ber ");
  std::string_view via = FieldOf(line, 3, ',');
  console->PrintLine(via);
  StoreRoute(target, via, &table);
}

// The value of a "format" or "flavour" line, trimmed and lower-cased.
std::string ChoiceOf(std::string_view line) {
  return LowerCase(TrimSpaces(FieldOf(line, 2, ',')));
}

// A "format,NAME" line. Returns false, with *config unchanged, for a NAME
// that is no format.
bool TakeFormat(std::string_view line, RunConfig* config) {
  struct Name {
    std::string_view name;
    RouteFormat format;
  };
  static constexpr Name kNames[] = {
      {"route-to", RouteFormat::kRouteTo},
      {"hpt", RouteFormat::kHpt},
      {"squish", RouteFormat::kSquish},
      {"sbbsecho", RouteFormat::kSbbsecho},
  };
  const std::string name = ChoiceOf(line);
  for (const Name& n : kNames) {
    if (name == n.name) {
      config->format = n.format;
      return true;
    }
  }
  return false;
}

// A "flavour,NAME" line. Returns false, with *config unchanged, for a NAME
// that is no flavour.
bool TakeFlavour(std::string_view line, RunConfig* config) {
  struct Name {
    std::string_view name;
    RouteFlavour flavour;
  };
  static constexpr Name kNames[] = {
      {"normal", RouteFlavour::kNormal},
      {"hold", RouteFlavour::kHold},
      {"crash", RouteFlavour::kCrash},
      {"direct", RouteFlavour::kDirect},
  };
  const std::string name = ChoiceOf(line);
  for (const Name& n : kNames) {
    if (name == n.name) {
      config->flavour = n.flavour;
      return true;
    }
  }
  return false;
}

void ReportInvalidLine(std::int32_t lineNumber, std::string_view configName,
                       Console* console) {
  console->Print("Invalid line #", Channel::kDiagnostic);
  console->PrintNumber(lineNumber, Channel::kDiagnostic);
  console->Print("in file ", Channel::kDiagnostic);
  console->Print(configName, Channel::kDiagnostic);
  console->NewLine(Channel::kDiagnostic);
}

}  // namespace

void SetConfigDefaults(RunConfig* config, RouteTables* tables) {
  config->verb = RouteVerb::kRouteTo;
  config->format = RouteFormat::kRouteTo;
  config->flavour = RouteFlavour::kNormal;
  for (RouteKind kind : kAllRouteKinds) tables->Of(kind).count = 0;
}

void ReadConfiguration(InputFile* file, std::string_view configName,
                       RunConfig* config, RouteTables* tables,
                       Console* console) {
  LineReader reader(file, std::string(configName));
  std::int32_t lineNumber = 0;
  std::string_view line;
  while (reader.NextLine(&line)) {
    // The count wraps like the 32-bit counter it is instead of overflowing.
    lineNumber = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(lineNumber) + 1);
    std::string keyword;
    if (FieldOf(line, 0, ',') != ";") keyword = LowerCase(FieldOf(line, 1, ','));

    if (keyword == "nodelist") {
      TakeNodelist(line, config, console);
    } else if (keyword == "output") {
      config->routeFileName = std::string(FieldOf(line, 2, ','));
    } else if (keyword == "defaultzone") {
      FieldOf(line, 2, ',');  // taken, and not used
    } else if (keyword == "mcm") {
      config->verb = RouteVerb::kNrm;
    } else if (keyword == "format") {
      if (!TakeFormat(line, config)) {
        ReportInvalidLine(lineNumber, configName, console);
      }
    } else if (keyword == "flavour") {
      if (!TakeFlavour(line, config)) {
        ReportInvalidLine(lineNumber, configName, console);
      }
    } else if (keyword.empty()) {
      // comments, empty lines and lines that begin with a comma
    } else {
      bool isRoute = false;
      for (const RouteKeyword& route : kRouteKeywords) {
        if (keyword == route.keyword) {
          TakeRoute(line, route, tables, console);
          isRoute = true;
          break;
        }
      }
      if (!isRoute) ReportInvalidLine(lineNumber, configName, console);
    }
  }
}

RunConfig ReadConfigurationFile(std::string_view configName, FileSystem* fs,
                                RouteTables* tables, Console* console) {
  StopIfError(CheckNameToOpen(configName), configName);
  std::unique_ptr<InputFile> file;
  StopIfError(fs->OpenForReading(HostPathOf(configName, *fs), &file),
              configName);
  RunConfig config;
  config.configIdentity = file->Identity();
  SetConfigDefaults(&config, tables);
  ReadConfiguration(file.get(), configName, &config, tables, console);
  return config;
}

}  // namespace netsift
