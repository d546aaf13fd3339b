#include "run/run.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/error_stop.h"
#include "config/config_reader.h"
#include "config/route_table.h"
#include "config/run_config.h"
#include "nodelist/nodelist_cursor.h"
#include "nodelist/nodelist_locator.h"
#include "nodelist/nodelist_scanner.h"
#include "nodelist/nodelist_update.h"
#include "routes/marked_block.h"
#include "routes/route_activation.h"
#include "routes/route_builder.h"
#include "routes/route_file.h"
#include "routes/route_formats.h"
#include "routes/route_writer.h"
#include "text/line_reader.h"
#include "text/net_address.h"
#include "text/text_fields.h"

namespace netsift {
namespace {

constexpr int kExitNoNodelist = 1;
// The configuration lost lines or the list failed its CRC under crc,note
// (a run), or a check run found an invalid line or a route that matched
// nothing.
constexpr int kExitFound = 2;

constexpr std::string_view kCheckOption = "--check ";

enum class RunMode { kWrite, kCheck };

void PrintBanner(Console* console) {
  console->NewLine();
  console->PrintLine("NETSIFT 0.9\xE1");
  console->PrintLine(
      "Use this software at your own risk / Benutzung auf eigene Gefahr");
  console->NewLine();
}

void PrintUsage(Console* console) {
  console->PrintLine("Usage / Aufruf:                Beispiel / Example:");
  console->NewLine();
  console->PrintLine(
      "NETSIFT <configfile>           NETSIFT x:\\mcm\\fido.nsc");
  console->NewLine();
  console->PrintLine(
      "Please read documentation carefully before using this tool! /");
  console->PrintLine(
      "Bitte vor Benutzung dieses Programmes sorgf\x84ltig die Dokumentation "
      "lesen!");
}

std::string_view TrimLeadingBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

bool WantsUsage(std::string_view name) {
  return name.empty() || name.find('?') != std::string_view::npos ||
         name == "-h" || name == "--help";
}

struct UnmatchedRoute {
  std::int32_t lineNumber;
  RouteKind kind;
  std::uint16_t slot;
};

constexpr std::string_view KeywordOf(RouteKind kind) {
  switch (kind) {
    case RouteKind::kZone:
      return "zoneroute";
    case RouteKind::kRegion:
      return "regioroute";
    case RouteKind::kHost:
      return "hostroute";
    case RouteKind::kHub:
      break;
  }
  return "hubroute";
}

// The parts of a target that its kind compares: "2", "2:240", "2:240/100".
std::string ComparedTarget(RouteKind kind, const NetAddress& target) {
  std::string text(TrimmedField(target.zone));
  if (ComparedParts(kind) >= 2) {
    text += ':';
    text += TrimmedField(target.net);
  }
  if (ComparedParts(kind) >= 3) {
    text += '/';
    text += TrimmedField(target.node);
  }
  return text;
}

// Every stored route whose target no header of the nodelist matched, in
// the order of the configuration: a net that no longer exists, or a typo.
std::vector<UnmatchedRoute> UnmatchedRoutesOf(const RouteTables& tables,
                                              const RouteIndex& index) {
  std::vector<UnmatchedRoute> unmatched;
  for (RouteKind kind : kAllRouteKinds) {
    for (std::uint16_t slot : index.UnmatchedSlots(kind)) {
      unmatched.push_back({tables.Of(kind).lineNumbers[slot], kind, slot});
    }
  }
  std::sort(unmatched.begin(), unmatched.end(),
            [](const UnmatchedRoute& a, const UnmatchedRoute& b) {
              return a.lineNumber < b.lineNumber;
            });
  return unmatched;
}

void NoteUnmatchedRoutes(const RouteTables& tables,
                         const std::vector<UnmatchedRoute>& unmatched,
                         Console* console) {
  for (const UnmatchedRoute& route : unmatched) {
    const NetAddress& target = tables.Of(route.kind).slots[route.slot].target;
    console->StartNewLine(Channel::kDiagnostic);
    console->PrintLine("Note: " + std::string(KeywordOf(route.kind)) + " " +
                           ComparedTarget(route.kind, target) + " in line " +
                           std::to_string(route.lineNumber) +
                           " matched no line of the nodelist",
                       Channel::kDiagnostic);
  }
}

std::size_t StoredRoutes(const RouteTables& tables) {
  std::size_t count = 0;
  for (RouteKind kind : kAllRouteKinds) count += tables.Of(kind).count;
  return count;
}

// What a normal end wrote, so that the operator sees it without opening
// the route file.
void NoteWritten(const RouteCounts& counts, std::string_view routeFileName,
                 Console* console) {
  constexpr Channel kDiag = Channel::kDiagnostic;
  console->StartNewLine(kDiag);
  console->Print("Note: wrote " + std::to_string(counts.routeLines) +
                     " route lines with " + std::to_string(counts.patterns) +
                     " patterns to ",
                 kDiag);
  console->PrintLine(routeFileName, kDiag);
}

void PrintCheckSummary(std::size_t routes, std::int32_t invalidLines,
                       std::size_t unmatched, const RouteCounts& counts,
                       CrcFinding crc, Console* console) {
  constexpr Channel kDiag = Channel::kDiagnostic;
  console->StartNewLine(kDiag);
  console->PrintLine("Check: " + std::to_string(routes) + " routes stored, " +
                         std::to_string(invalidLines) + " invalid lines, " +
                         std::to_string(unmatched) + " routes matched nothing",
                     kDiag);
  console->PrintLine(
      "  a run would write " + std::to_string(counts.routeLines) +
          " route lines with " + std::to_string(counts.patterns) + " patterns",
      kDiag);
  if (crc == CrcFinding::kNoCrc) {
    console->PrintLine("  the nodelist carries no CRC; it was not checked",
                       kDiag);
  }
}

// What the walk leaves for the end of the run.
struct Walked {
  std::vector<UnmatchedRoute> unmatched;
  RouteCounts counts;
  NodelistCrc crc;  // when the walk computed it
};

// The walk over the nodelist into the route file, in the configured format:
// the builder and the walk are made for the format's writer class, so that
// every call per line is direct.
Walked WalkIntoRouteFile(const RunConfig& config, const RouteTables& tables,
                         const Nodelist& nodelist, const KeptLines& kept,
                         bool computeCrc, RouteFile* routeFile,
                         Console* console) {
  Walked walked;
  WithRouteWriter(config, nodelist.path, kept, routeFile, [&](auto* writer) {
    RouteBuilder builder(tables, writer, console,
                         config.nested ? Nesting::kNested : Nesting::kFlat);
    LineReader reader(nodelist.file.get(), nodelist.path,
                      computeCrc ? &walked.crc : nullptr);
    NodelistCursor cursor;
    AtLineOf(nodelist.path, reader, [&] {
      WalkNodelist(&reader, &cursor, &builder);
      writer->Finish();
      walked.unmatched = UnmatchedRoutesOf(tables, builder.index());
      walked.counts = writer->written();
      NoteUnreportedUnsafeNodes(builder.unsafeNodes(), console);
    });
  });
  return walked;
}

// The run after the argument check, in its order: the configuration, the
// nodelist, the route file, the walk and the commit. Every failure leaves
// through ErrorStop. *routeFile is the caller's, so that an error stop
// discards the new route file only after the console has told why. A check
// run opens the route file for its checks and lets the new file go at once,
// unwritten.
int RunWithConfiguration(std::string_view configName, RunMode mode,
                         std::string_view workingDirectory, FileSystem* fs,
                         Console* console,
                         std::unique_ptr<RouteFile>* routeFile) {
  RouteTables tables = CreateRouteTables();
  const RunConfig config =
      ReadConfigurationFile(configName, fs, &tables, console);

  Nodelist nodelist;
  if (!OpenNodelist(config, fs, console, workingDirectory, &nodelist)) {
    return kExitNoNodelist;
  }
  // The week's difference files, applied before anything reads the list.
  UpdateNodelist(config, mode == RunMode::kWrite, fs, console, &nodelist);

  // The route file is opened once; the operator's lines around a marked
  // block (and what the guard looks at) are read through that open, so that
  // they come from the very file that the commit replaces.
  const FileIdentity protectedFiles[] = {nodelist.file->Identity(),
                                         config.configIdentity};
  *routeFile =
      OpenRouteFile(config.routeFileName,
                    {.protectedFiles = protectedFiles,
                     .readsOld = config.format != RouteFormat::kRouteTo,
                     .checkOnly = mode == RunMode::kCheck},
                    fs);
  const KeptLines kept =
      ReadKeptLines(routeFile->get(), config.format, config.blockName);
  if (mode == RunMode::kCheck) (*routeFile)->Discard();

  // The CRC is computed in the walk and checked before the commit; a route
  // file that its first write empties would lose its routes to a damaged
  // list, so the list is checked before the walk then.
  CrcFinding crc = CrcFinding::kNotComputed;
  const bool checkFirst =
      config.crc != CrcCheck::kOff && (*routeFile)->WritesInPlace();
  if (checkFirst) crc = CheckNodelistFirst(config, fs, console, &nodelist);
  const Walked walked = WalkIntoRouteFile(
      config, tables, nodelist, kept,
      config.crc != CrcCheck::kOff && !checkFirst, routeFile->get(), console);
  CloseNodelist(&nodelist);
  if (!checkFirst) {
    crc = CheckNodelistCrc(walked.crc, config.crc, nodelist.path, console);
  }

  (*routeFile)->Commit();
  NoteUnmatchedRoutes(tables, walked.unmatched, console);
  // Routes from a list that failed its CRC are written under crc,note, but
  // the status says so, as it says that the configuration lost lines.
  const bool damaged = crc == CrcFinding::kMismatchNoted;
  if (mode == RunMode::kWrite) {
    NoteWritten(walked.counts, config.routeFileName, console);
    return config.invalidLines > 0 || damaged ? kExitFound : 0;
  }
  PrintCheckSummary(StoredRoutes(tables), config.invalidLines,
                    walked.unmatched.size(), walked.counts, crc, console);
  return config.invalidLines > 0 || !walked.unmatched.empty() || damaged
             ? kExitFound
             : 0;
}

}  // namespace

std::string CommandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

int RunNetsift(std::string_view commandTail, FileSystem* fs,
               ConsoleSink* output, ConsoleSink* diagnostics,
               std::string_view workingDirectory) {
  Console console(output, diagnostics);
  std::string_view name = TrimLeadingBlanks(commandTail);
  if (name == "--version") {
    console.PrintLine("netsift " NETSIFT_VERSION);
    console.Flush();
    return 0;
  }
  std::unique_ptr<RouteFile> routeFile;
  int status = 0;
  std::string stopMessage;  // the error line of an error stop
  try {
    PrintBanner(&console);
    if (WantsUsage(name)) {
      PrintUsage(&console);
    } else {
      RunMode mode = RunMode::kWrite;
      if (name.starts_with(kCheckOption)) {
        mode = RunMode::kCheck;
        name = TrimLeadingBlanks(name.substr(kCheckOption.size()));
      }
      CheckTextLength(name.size());
      status = RunWithConfiguration(name, mode, workingDirectory, fs, &console,
                                    &routeFile);
    }
  } catch (const RunStop& stop) {
    stopMessage = stop.message;
    status = stop.number;
  } catch (const std::bad_alloc&) {
    stopMessage = "Error 7: out of memory";
    status = kOutOfMemory;
  }
  if (!stopMessage.empty()) {
    // A route file written in place keeps what the run wrote before the
    // stop; without a commit, a new file beside the route file is removed
    // and the old one stays. A new file that cannot be removed is named.
    if (routeFile != nullptr) {
      routeFile->DrainAtStop();
      const std::string leftBehind = routeFile->Discard();
      if (!leftBehind.empty()) {
        stopMessage += "; the new file stays behind: " + leftBehind;
      }
    }
    console.StartNewLine(Channel::kDiagnostic);
    console.PrintLine(stopMessage, Channel::kDiagnostic);
  }
  routeFile.reset();
  console.EndLastLine();
  console.Flush();
  return status;
}

}  // namespace netsift
