#include "config/config_reader.h"

#include <cstdint>
#include <string>

#include "base/console.h"
#include "base/error_stop.h"
#include "platform/dos_path.h"
#include "text/file_name.h"
#include "text/line_reader.h"
#include "text/net_address.h"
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

// "nodediff,DIR,NAME": the difference files, folder and name as "nodelist"
// takes them. Returns false, with nothing taken, when NAME is empty.
bool TakeNodediff(std::string_view line, RunConfig* config, Console* console) {
  std::string directory(FieldOf(line, 2, ','));
  std::string_view fileName = FieldOf(line, 3, ',');
  if (fileName.empty()) return false;
  StripTrailingBackslashes(&directory);
  CheckTextLength(directory.size() + 1 + fileName.size());
  config->nodediffPath = directory + "\\";
  config->nodediffPath += fileName;
  console->Print("Nodediff: ");
  console->PrintLine(config->nodediffPath);
  return true;
}

// Why a route line would not write a working route statement, or empty
// when it would: its target must hold the parts its kind compares and its
// via must be a whole address, each part one to five digits. A typo such as
// a missing via, a tab or a comment after the via would otherwise write
// routes that send mail nowhere.
std::string_view WhyRouteIsBroken(RouteKind kind, std::string_view target,
                                  std::string_view via) {
  if (!HasWellFormedParts(target, ComparedParts(kind))) {
    switch (ComparedParts(kind)) {
      case 1:
        return "the target is not a zone number";
      case 2:
        return "the target is not zone:net";
      default:
        return "the target is not zone:net/node";
    }
  }
  if (!IsWellFormedAddress(via)) return "the via is not zone:net/node";
  return {};
}

// Returns the reason, with nothing counted, shown or stored, for a route
// that is not well formed; empty once the route is taken. The console line
// goes out between raising the count and storing, so a route beyond the
// capacity is still shown before the run stops.
std::string_view TakeRoute(std::string_view line, std::int32_t lineNumber,
                           const RouteKeyword& route, RouteTables* tables,
                           Console* console) {
  const std::string_view target = FieldOf(line, 2, ',');
  const std::string_view via = FieldOf(line, 3, ',');
  const std::string_view broken = WhyRouteIsBroken(route.kind, target, via);
  if (!broken.empty()) return broken;
  RouteTable& table = tables->Of(route.kind);
  ++table.count;
  console->Print(route.word);
  console->Print(target);
  console->Print(
      " \x81"
      "ber ");
  console->PrintLine(via);
  StoreRoute(target, via, &table);
  table.lineNumbers[table.count] = lineNumber;
  return {};
}

// One name that a "format", "flavour" or "crc" line may give.
template <typename Choice>
struct ChoiceName {
  std::string_view name;
  Choice choice;
};

constexpr ChoiceName<RouteFormat> kFormatNames[] = {
    {"route-to", RouteFormat::kRouteTo},
    {"hpt", RouteFormat::kHpt},
    {"squish", RouteFormat::kSquish},
    {"sbbsecho", RouteFormat::kSbbsecho},
};

constexpr ChoiceName<RouteFlavour> kFlavourNames[] = {
    {"normal", RouteFlavour::kNormal},
    {"hold", RouteFlavour::kHold},
    {"crash", RouteFlavour::kCrash},
    {"direct", RouteFlavour::kDirect},
};

constexpr ChoiceName<PatternShape> kPatternNames[] = {
    {"nets", PatternShape::kNets},
    {"nodes", PatternShape::kNodes},
};

constexpr ChoiceName<CrcCheck> kCrcNames[] = {
    {"check", CrcCheck::kCheck},
    {"note", CrcCheck::kNote},
    {"off", CrcCheck::kOff},
};

// A "format,NAME", "flavour,NAME", "patterns,NAME" or "crc,NAME" line: NAME,
// trimmed and lower-cased, sets *choice. Returns false, with *choice
// unchanged, for a NAME that is not among `names`.
template <typename Choice, std::size_t kCount>
bool TakeChoice(std::string_view line,
                const ChoiceName<Choice> (&names)[kCount], Choice* choice) {
  const std::string name = LowerCase(TrimSpaces(FieldOf(line, 2, ',')));
  for (const ChoiceName<Choice>& n : names) {
    if (name == n.name) {
      *choice = n.choice;
      return true;
    }
  }
  return false;
}

// The message names the line; the detail line below it shows the line as
// read, so that a tab or a stray byte can be seen, and why it was not
// taken.
void ReportInvalidLine(std::int32_t lineNumber, std::string_view line,
                       std::string_view configName, RunConfig* config,
                       Console* console,
                       std::string_view reason = "unknown name") {
  ++config->invalidLines;
  console->Print("Invalid line #", Channel::kDiagnostic);
  console->PrintNumber(lineNumber, Channel::kDiagnostic);
  console->Print("in file ", Channel::kDiagnostic);
  console->Print(configName, Channel::kDiagnostic);
  console->NewLine(Channel::kDiagnostic);
  console->Print("  ", Channel::kDiagnostic);
  console->Print(line, Channel::kDiagnostic);
  console->Print("  (" + std::string(reason) + ")", Channel::kDiagnostic);
  console->NewLine(Channel::kDiagnostic);
}

// A "block,NAME" line: NAME, trimmed and lower-cased, names the run's
// block. Returns false, with the block unchanged, for a name that is not
// 1 to 32 letters, digits, "-", "_" or ".".
bool TakeBlock(std::string_view line, RunConfig* config) {
  const std::string_view name = TrimSpaces(FieldOf(line, 2, ','));
  if (!IsBlockName(name)) return false;
  config->blockName = LowerCase(name);
  return true;
}

// Some editors begin a file with a UTF-8 byte order mark; the configuration
// is read as if it were not there.
void SkipByteOrderMark(std::string_view* firstLine) {
  if (firstLine->starts_with("\xEF\xBB\xBF")) firstLine->remove_prefix(3);
}

}  // namespace

void SetConfigDefaults(RunConfig* config, RouteTables* tables) {
  config->verb = RouteVerb::kRouteTo;
  config->format = RouteFormat::kRouteTo;
  config->flavour = RouteFlavour::kNormal;
  config->nested = false;
  config->patterns = PatternShape::kNets;
  config->crc = CrcCheck::kCheck;
  config->blockName.clear();
  config->invalidLines = 0;
  for (RouteKind kind : kAllRouteKinds) tables->Of(kind).count = 0;
}

namespace {

// The configuration's lines in their order.
void ReadConfigurationLines(LineReader* reader, std::string_view configName,
                            RunConfig* config, RouteTables* tables,
                            Console* console) {
  std::int32_t lineNumber = 0;
  std::string_view line;
  bool firstLine = true;
  while (reader->NextLine(&line)) {
    if (firstLine) SkipByteOrderMark(&line);
    firstLine = false;
    // The count wraps like the 32-bit counter it is instead of overflowing.
    lineNumber =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(lineNumber) + 1);
    std::string keyword;
    if (FieldOf(line, 0, ',') != ";")
      keyword = LowerCase(FieldOf(line, 1, ','));

    if (keyword == "nodelist") {
      TakeNodelist(line, config, console);
    } else if (keyword == "nodediff") {
      if (!TakeNodediff(line, config, console)) {
        ReportInvalidLine(lineNumber, line, configName, config, console,
                          "no file name");
      }
    } else if (keyword == "output") {
      config->routeFileName = std::string(FieldOf(line, 2, ','));
    } else if (keyword == "defaultzone") {
      FieldOf(line, 2, ',');  // taken, and not used
    } else if (keyword == "mcm") {
      config->verb = RouteVerb::kNrm;
    } else if (keyword == "format") {
      if (!TakeChoice(line, kFormatNames, &config->format)) {
        ReportInvalidLine(lineNumber, line, configName, config, console,
                          "unknown format name");
      }
    } else if (keyword == "nested") {
      config->nested = true;
    } else if (keyword == "patterns") {
      if (!TakeChoice(line, kPatternNames, &config->patterns)) {
        ReportInvalidLine(lineNumber, line, configName, config, console,
                          "patterns are nets or nodes");
      }
    } else if (keyword == "flavour") {
      if (!TakeChoice(line, kFlavourNames, &config->flavour)) {
        ReportInvalidLine(lineNumber, line, configName, config, console,
                          "unknown flavour name");
      }
    } else if (keyword == "block") {
      if (!TakeBlock(line, config)) {
        ReportInvalidLine(lineNumber, line, configName, config, console,
                          "a block name is 1 to 32 letters, digits, - _ .");
      }
    } else if (keyword == "crc") {
      if (!TakeChoice(line, kCrcNames, &config->crc)) {
        ReportInvalidLine(lineNumber, line, configName, config, console,
                          "unknown crc setting");
      }
    } else if (keyword.empty()) {
      // comments, empty lines and lines that begin with a comma
    } else {
      std::string_view reason = "unknown keyword";
      for (const RouteKeyword& route : kRouteKeywords) {
        if (keyword == route.keyword) {
          reason = TakeRoute(line, lineNumber, route, tables, console);
          break;
        }
      }
      if (!reason.empty()) {
        ReportInvalidLine(lineNumber, line, configName, config, console,
                          reason);
      }
    }
  }
}

}  // namespace

void ReadConfiguration(InputFile* file, std::string_view configName,
                       RunConfig* config, RouteTables* tables,
                       Console* console) {
  LineReader reader(file, std::string(configName));
  AtLineOf(configName, reader, [&] {
    ReadConfigurationLines(&reader, configName, config, tables, console);
  });
}

RunConfig ReadConfigurationFile(std::string_view configName, FileSystem* fs,
                                RouteTables* tables, Console* console) {
  StopIfBadNameToOpen(configName);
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
