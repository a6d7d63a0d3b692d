// Map files read as records by the diff, merge and history programs, with
// the command-line programs' rules for inputs: a regular file of at most
// kMaxMapFileBytes (map_file.h); a FIFO, a device, a folder or a larger file is refused
// without being read (so nothing blocks), with one line saying why.
#pragma once
#include <optional>
#include <string>

#include "cli/map_records.h"
#include "platform/file_reading.h"

namespace kelmar {

struct MapInput {
  std::string path;
  FileBytes bytes;
  MapRecords records;
};

// Reads `path` into records, names in `names`. nullopt with the reason in
// *error ("cannot read the map maps/E1M1.qm: No such file or directory").
std::optional<MapInput> ReadMapInput(const std::string& path, NameTable& names, std::string* error);

// An empty map standing for a file that does not exist on one side (git's
// /dev/null for an added or deleted file).
MapInput EmptyMapInput(const std::string& path);

}  // namespace kelmar
