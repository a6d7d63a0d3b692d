// One reading of a command line for the map tools that take named options
// and operands: each option at most once, a value given inline
// (--name=VALUE) or apart (a value apart may not look like an option), "--"
// ends the options, "-" is an operand. Problems are told in the order their
// arguments stand, so the first wrong argument is the one named.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelmar {

struct OptionSpec {
  // The name messages use and `given` is keyed by ("--json"), and the other
  // spelling, or nullptr. Where one of them starts with "--", messages that
  // suggest --name=VALUE use that one.
  const char* name;
  const char* otherName;
  const char* value;  // what the value is, for messages ("a file name"), or nullptr for a flag
  // Optional: judges the value where it stands, nullopt when none was given
  // (missing, or the next argument looks like an option), and returns the
  // problem; then it speaks for a missing or empty value too, in place of
  // "<name> needs <value>".
  std::function<std::optional<std::string>(const std::optional<std::string>& value)> judge = nullptr;
};

struct ParsedOptions {
  std::map<std::string, std::string> given;  // by name; a flag maps to empty text
  std::vector<std::string> operands;

  bool Has(const std::string& name) const { return given.count(name) != 0; }
  std::optional<std::string> Value(const std::string& name) const {
    const auto it = given.find(name);
    return it == given.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
};

// Optional: judges each operand as it comes, given those before it; returns
// the problem.
using OperandJudge =
    std::function<std::optional<std::string>(const std::vector<std::string>& before, const std::string& operand)>;

// Fills `out`; on a problem returns its description.
std::optional<std::string> ParseOptions(const std::vector<std::string>& list, const std::vector<OptionSpec>& specs,
                                        ParsedOptions& out, const OperandJudge& judgeOperand = nullptr);

}  // namespace kelmar
