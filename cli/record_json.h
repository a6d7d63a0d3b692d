// Map records as JSON objects, the fields under the map format's labels, as
// the JSON form of a map writes them (docs/map-json.md): a texture name that
// is not UTF-8 comes with its exact bytes in hex as "textureBytes".
#pragma once
#include <nlohmann/json.hpp>
#include <functional>
#include <string>
#include <string_view>

#include "cli/map_records.h"

namespace kelmar {

// {"x": 32, "y": 48, "texture": "brick", "flag": 0, "id": 0, "line": 5}; the
// line only when the record came from a file.
nlohmann::json RecordJson(const MapRecord& record, int section, const NameTable& names);

// A JSON document as text, never failing on names that are not UTF-8.
std::string JsonText(const nlohmann::json& value);
// The same, indented, one line of text per call of `out`.
void OutJson(const nlohmann::json& value, const std::function<void(std::string_view)>& out);

}  // namespace kelmar
