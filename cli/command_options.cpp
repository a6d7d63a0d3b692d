/*
 * Parses a command's arguments in one pass. Operands are passed to judgeOperand along with the
 * ones accepted so far, and options are matched by either spelling but stored under their main
 * name. A value is taken after "=" or from the next argument. It returns the first problem as
 * text, or nullopt when every argument is accepted.
 */
#include "cli/command_options.h"

#include <string_view>

#include "cli/map_tool_paths.h"

namespace kelmar {

namespace {

// The spelling a value may be attached to with "=": the one with "--".
std::string InlineSpelling(const OptionSpec& spec) {
  const auto isLong = [](const char* name) { return name != nullptr && std::string_view(name).rfind("--", 0) == 0; };
  // With name "-o" and otherName "--out" this gives "--out". If neither spelling starts with "--",
  // it gives name.
  return isLong(spec.name) || !isLong(spec.otherName) ? spec.name : spec.otherName;
}

}  // namespace

std::optional<std::string> ParseOptions(const std::vector<std::string>& list, const std::vector<OptionSpec>& specs,
                                        ParsedOptions& out, const OperandJudge& judgeOperand) {
  bool optionsEnded = false;
  for (size_t i = 0; i < list.size(); ++i) {
    std::string typed = list[i];
    if (!optionsEnded && typed == "--") {
      optionsEnded = true;
      continue;
    }
    // After "--", every argument is an operand, including "-" and an empty one.
    if (optionsEnded || typed == "-" || typed.empty() || typed[0] != '-') {
      if (judgeOperand)
        if (std::optional<std::string> problem = judgeOperand(out.operands, typed)) return problem;
      out.operands.push_back(typed);
      continue;
    }
    // `typed` loses its "=VALUE" here: the option as the user spelled it.
    const std::optional<std::string> inlineValue = TakeInlineValue(typed);
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : specs)
      if (typed == s.name || (s.otherName != nullptr && typed == s.otherName)) spec = &s;
    if (spec == nullptr) return "unknown option " + typed;
    const std::string name = spec->name;
    // Stored under spec->name, so giving both spellings of one option is also refused.
    if (out.Has(name)) return name + " given twice";
    if (spec->value == nullptr) {
      if (inlineValue) return typed + " takes no value";
      out.given[name] = "";
      continue;
    }
    std::optional<std::string> mistaken;
    // An inline value, even an empty one, is used as given; only without one is the next argument
    // taken.
    const std::optional<std::string> value = inlineValue ? inlineValue : NextValue(list, i, &mistaken);
    if (spec->judge) {
      if (std::optional<std::string> problem = spec->judge(value)) return problem;
    } else if (!value || value->empty()) {
      if (mistaken)
        return name + " needs " + spec->value + ", not the option " + *mistaken + " (a value starting with - goes as " +
               InlineSpelling(*spec) + "=VALUE or ./-NAME)";
      return name + " needs " + spec->value;
    }
    out.given[name] = value.value_or("");
  }
  return std::nullopt;
}

}  // namespace kelmar
