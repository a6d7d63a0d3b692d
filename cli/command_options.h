// One reading of a command line for the map tools that take a few named
// options and some operands: each option at most once, a value given inline
// (--name=VALUE) or apart (a value apart may not look like an option), "--"
// ends the options, "-" is an operand.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelmar {

struct OptionSpec {
  const char* name;       // "--json"
  const char* shortName;  // "-o", or nullptr
  const char* value;      // what the value is, for messages ("a file name"), or nullptr for a flag
};

struct ParsedOptions {
  std::map<std::string, std::string> given;  // by long name; a flag maps to empty text
  std::vector<std::string> operands;

  bool Has(const std::string& name) const { return given.count(name) != 0; }
  std::optional<std::string> Value(const std::string& name) const {
    const auto it = given.find(name);
    return it == given.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
};

// Fills `out`; on a problem returns its description.
std::optional<std::string> ParseOptions(const std::vector<std::string>& list, const std::vector<OptionSpec>& specs,
                                        ParsedOptions& out);

}  // namespace kelmar
