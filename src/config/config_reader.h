// Reads the configuration file: the nodelist, the route file, the mcm flag
// and the four kinds of routes.
#ifndef NETSIFT_CONFIG_CONFIG_READER_H_
#define NETSIFT_CONFIG_CONFIG_READER_H_

#include <string_view>

#include "config/route_table.h"
#include "config/run_config.h"
#include "platform/file_system.h"

namespace netsift {

class Console;

// Leaves the settings and every table's entry count as before any line.
void SetConfigDefaults(RunConfig* config, RouteTables* tables);

// Reads the open configuration file to its end, fills *config and *tables
// and echoes what it takes on the console. `configName` is the name as given
// on the command line, quoted by the invalid-line message.
// Stops: 6 (a line with more than 255 fields), 9 (a 1001st route of one
// kind), 15 (a line longer than 32750 characters), or the number of a failed
// read.
void ReadConfiguration(InputFile* file, std::string_view configName,
                       RunConfig* config, RouteTables* tables,
                       Console* console);

// Opens the configuration file `configName`, the name as given on the
// command line, reads it as ReadConfiguration does and closes it again.
// Stops: 64 (an empty or wildcard name, or one with a control byte), 53, 76, 75
// and the other numbers of a failed open; as ReadConfiguration.
RunConfig ReadConfigurationFile(std::string_view configName, FileSystem* fs,
                                RouteTables* tables, Console* console);

}  // namespace netsift

#endif  // NETSIFT_CONFIG_CONFIG_READER_H_
