#include "cli/command_options.h"

#include "cli/map_tool_paths.h"

namespace kelmar {

std::optional<std::string> ParseOptions(const std::vector<std::string>& list, const std::vector<OptionSpec>& specs,
                                        ParsedOptions& out) {
  bool optionsEnded = false;
  for (size_t i = 0; i < list.size(); ++i) {
    std::string name = list[i];
    if (!optionsEnded && name == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || name == "-" || name.empty() || name[0] != '-') {
      out.operands.push_back(name);
      continue;
    }
    const std::optional<std::string> inlineValue = TakeInlineValue(name);
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : specs)
      if (name == s.name || (s.shortName != nullptr && name == s.shortName)) spec = &s;
    if (spec == nullptr) return "unknown option " + name;
    const std::string longName = spec->name;
    if (out.Has(longName)) return longName + " given twice";
    if (spec->value == nullptr) {
      if (inlineValue) return longName + " takes no value";
      out.given[longName] = "";
      continue;
    }
    std::optional<std::string> mistaken;
    const std::optional<std::string> value = inlineValue ? inlineValue : NextValue(list, i, &mistaken);
    if (!value || value->empty()) {
      if (mistaken)
        return longName + " needs " + spec->value + ", not the option " + *mistaken +
               " (a value starting with - goes as " + longName + "=VALUE or ./-NAME)";
      return longName + " needs " + spec->value;
    }
    out.given[longName] = *value;
  }
  return std::nullopt;
}

}  // namespace kelmar
