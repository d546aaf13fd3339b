#include "run/run.h"

#include <memory>
#include <new>

#include "config/config_reader.h"
#include "config/route_table.h"
#include "config/run_config.h"
#include "nodelist/nodelist_cursor.h"
#include "nodelist/nodelist_locator.h"
#include "nodelist/nodelist_scanner.h"
#include "platform/dos_path.h"
#include "routes/route_activation.h"
#include "routes/route_writer.h"
#include "base/console.h"
#include "base/error_stop.h"
#include "text/line_reader.h"
#include "text/text_fields.h"

namespace netsift {
namespace {

constexpr int kExitNoNodelist = 1;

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
  console->PrintLine("NETSIFT <configfile>           NETSIFT x:\\mcm\\fido.nsc");
  console->NewLine();
  console->PrintLine(
      "Please read documentation carefully before using this tool! /");
  console->PrintLine(
      "Bitte vor Benutzung dieses Programmes sorgf\x84ltig die Dokumentation "
      "lesen!");
}

bool WantsUsage(std::string_view name) {
  return name.empty() || name.find('?') != std::string_view::npos ||
         name == "-h" || name == "--help";
}

// The run after the argument check. Every failure leaves through ErrorStop.
int RunWithConfiguration(const std::string& configName, FileSystem* fs,
                         Console* console,
                         std::unique_ptr<OutputFile>* routeFileOut) {
  RouteTables tables = CreateRouteTables();

  std::unique_ptr<InputFile> configFile;
  int error = CheckNameToOpen(configName);
  if (error == kNoError) {
    error = fs->OpenForReading(HostPathOf(configName, *fs), &configFile);
  }
  if (error != kNoError) ErrorStop(error, CauseOf(error), configName);

  RunConfig config;
  SetConfigDefaults(&config, &tables);
  ReadConfiguration(configFile.get(), configName, &config, &tables, console);

  RunFiles files;
  if (!LocateAndOpen(config, fs, console, &configFile, &files)) {
    return kExitNoNodelist;
  }
  // Held by the caller, so that an error stop discards the new route file
  // only after the console has told why.
  *routeFileOut = std::move(files.routeFile);

  RouteIndex index(tables);
  RouteBlockState state;
  NodelistCursor cursor;
  LineReader reader(files.nodelist.get(), files.nodelistPath);
  RouteFileWriter writer(routeFileOut->get(), config.routeFileName);
  // Outside a route block a node line changes nothing that the run reads
  // and writes nothing: the header line that opens the next block sets the
  // node itself.
  WalkNodelist(
      &reader, &cursor,
      [&](const NodelistCursor& line) NETSIFT_ALWAYS_INLINE {
        ActivateRoutes(line, index, &state, console);
        WriteRoutePatterns(line, state, config.mcm, &writer, console);
      },
      [&] { return state.active; });
  files.nodelist.reset();
  writer.Commit();
  return 0;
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
               ConsoleSink* output, ConsoleSink* diagnostics) {
  Console console(output, diagnostics);
  std::unique_ptr<OutputFile> routeFile;
  int status = 0;
  try {
    PrintBanner(&console);
    std::string_view name = commandTail;
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    if (WantsUsage(name)) {
      PrintUsage(&console);
    } else {
      CheckTextLength(name.size());
      status = RunWithConfiguration(std::string(name), fs, &console,
                                    &routeFile);
    }
  } catch (const RunStop& stop) {
    console.StartNewLine(Channel::kDiagnostic);
    console.PrintLine(stop.message, Channel::kDiagnostic);
    status = stop.number;
  } catch (const std::bad_alloc&) {
    console.StartNewLine(Channel::kDiagnostic);
    console.PrintLine("Error 7: out of memory", Channel::kDiagnostic);
    status = kOutOfMemory;
  }
  // Without a commit this removes the new route file and leaves the old one.
  routeFile.reset();
  console.Flush();
  return status;
}

}  // namespace netsift
