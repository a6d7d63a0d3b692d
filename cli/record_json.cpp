/*
 * Turns a map record into a JSON object by walking its section's schema. FieldSlot gives each
 * field either a value slot, copied under the field's label, or the name slot, which becomes
 * "texture". JsonText and OutJson then print such objects with invalid bytes replaced.
 */
#include "cli/record_json.h"

namespace kelmar {

using nlohmann::json;

nlohmann::json RecordJson(const MapRecord& record, int section, const NameTable& names) {
  json out = json::object();
  const SectionSchema& layout = kSectionSchemas[section];
  for (size_t f = 0; f < layout.fields; ++f) {
    const int slot = FieldSlot(section, f);
    if (slot >= 0) {
      out[layout.field[f].label] = record.value[slot];
    } else if (slot == kNameSlot) {
      const std::string& name = names.Name(record.name);
      out["texture"] = name;
      // Dumping with the default strict handler throws json::type_error when the name is not valid
      // UTF-8. Only then is each raw byte added as two lowercase hex digits, high half first, so
      // byte 0xE9 becomes "e9".
      try {
        (void)json(name).dump();
      } catch (const json::type_error&) {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string hex;
        for (unsigned char c : name) {
          hex += kHex[c >> 4];
          hex += kHex[c & 15];
        }
        out["textureBytes"] = hex;
      }
    }
  }
  if (record.line != 0) out["line"] = record.line;
  return out;
}

std::string JsonText(const nlohmann::json& value) {
  return value.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

void OutJson(const nlohmann::json& value, const std::function<void(std::string_view)>& out) {
  const std::string text = JsonText(value);
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    out(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
}

}  // namespace kelmar
