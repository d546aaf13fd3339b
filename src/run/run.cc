#include "run/run.h"

#include <memory>
#include <new>

#include "base/console.h"
#include "base/error_stop.h"
#include "config/config_reader.h"
#include "config/route_table.h"
#include "config/run_config.h"
#include "nodelist/nodelist_cursor.h"
#include "nodelist/nodelist_locator.h"
#include "nodelist/nodelist_scanner.h"
#include "routes/route_builder.h"
#include "routes/marked_block.h"
#include "routes/route_file.h"
#include "routes/route_formats.h"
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

// The run after the argument check, in its order: the configuration, the
// nodelist, the route file, the walk and the commit. Every failure leaves
// through ErrorStop. *routeFile is the caller's, so that an error stop
// discards the new route file only after the console has told why.
int RunWithConfiguration(std::string_view configName, FileSystem* fs,
                         Console* console,
                         std::unique_ptr<RouteFile>* routeFile) {
  RouteTables tables = CreateRouteTables();
  const RunConfig config =
      ReadConfigurationFile(configName, fs, &tables, console);

  Nodelist nodelist;
  if (!OpenNodelist(config, fs, console, &nodelist)) return kExitNoNodelist;

  // The operator's lines around the marked block are read before the route
  // file is opened, which may truncate a file that is written directly.
  const KeptLines kept = ReadKeptLines(config.routeFileName, config.format, fs);
  *routeFile =
      OpenRouteFile(config.routeFileName, nodelist.file->Identity(), fs);

  WithRouteWriter(config, nodelist.path, kept, routeFile->get(),
                  [&](auto* writer) {
                    RouteBuilder builder(tables, writer, console);
                    LineReader reader(nodelist.file.get(), nodelist.path);
                    NodelistCursor cursor;
                    WalkNodelist(&reader, &cursor, &builder);
                    writer->Finish();
                  });
  nodelist.file.reset();

  (*routeFile)->Commit();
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
  std::unique_ptr<RouteFile> routeFile;
  int status = 0;
  try {
    PrintBanner(&console);
    std::string_view name = commandTail;
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    if (WantsUsage(name)) {
      PrintUsage(&console);
    } else {
      CheckTextLength(name.size());
      status = RunWithConfiguration(name, fs, &console, &routeFile);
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
