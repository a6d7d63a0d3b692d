/*
 * Reads map files for the command-line tools. ReadMapInput loads a file within kMaxMapFileBytes
 * and parses its records into the caller's NameTable, keeping the path and bytes with them.
 * EmptyMapInput gives an input with no records.
 */
#include "cli/map_inputs.h"

#include "cli/map_tool_paths.h"
#include "map/map_file.h"

namespace kelmar {

std::optional<MapInput> ReadMapInput(const std::string& path, NameTable& names, std::string* error) {
  std::string why;
  auto bytes = ReadWholeFile(path, kMaxMapFileBytes, &why);
  if (!bytes) {
    *error = "cannot read the map " + path + ": " + why;
    return std::nullopt;
  }
  MapInput input;
  input.path = path;
  input.bytes = std::move(*bytes);
  // The records are parsed from the bytes after they have moved into input.
  input.records = ReadMapRecords(input.bytes.data(), input.bytes.size(), names);
  return input;
}

MapInput EmptyMapInput(const std::string& path) {
  MapInput input;
  input.path = path;
  return input;
}

}  // namespace kelmar
