#include "cli/convert_command.h"

#include <memory>
#include <optional>

#include "catalogue/catalogue.h"
#include "cli/map_json.h"
#include "cli/map_tool_paths.h"
#include "cli/texture_names.h"
#include "map/map_content.h"
#include "map/map_file.h"
#include "platform/files.h"

namespace kelmar {

namespace {

// The JSON form of a map is about three times its map file.
constexpr size_t kMaxJsonFileBytes = size_t{256} << 20;

constexpr const char* kUsage[] = {
    "usage: kelmar-convert MAP.qm [-o OUT.json] [--textures DIR]",
    "       kelmar-convert MAP.json -o OUT.qm",
    "",
    "A map file becomes JSON: every tile, sector and thing as the editor reads it, numbers",
    "after the editor's number rules, texture names as the file spells them. A .json input",
    "becomes a map file exactly as the editor would save it. Invalid JSON is refused with",
    "the path of the bad value, and nothing is written.",
    "",
    "  -o, --output FILE  where to write (default, or -: standard output)",
    "  --textures DIR     with a map file: say for each name which texture index of",
    "                     DIR it resolves to (null: none, the editor shows the first)",
    "  -h, --help         this text",
    "  --version          the program's version",
    "  --                 ends the options: what follows is the input",
    "",
    "Exit status: 0 written, 1 the output file could not be written, 2 bad arguments,",
    "an unreadable input, invalid JSON or standard output that could not be written.",
};

struct ConvertArgs {
  std::string input;
  std::string output;  // empty or "-": standard output
  std::optional<std::string> textures;
  bool help = false;
  bool version = false;
};

// Fills `args`; on a problem returns its description. "--" ends the options;
// each option at most once, its value given apart may not look like an option.
std::optional<std::string> ParseArgs(const std::vector<std::string>& list, ConvertArgs& args) {
  bool optionsEnded = false;
  bool outputGiven = false;
  for (size_t i = 0; i < list.size(); ++i) {
    std::string name = list[i];
    if (optionsEnded || name == "-" || name.empty() || name[0] != '-') {
      if (!args.input.empty()) return "one input at a time: " + args.input + " and " + name;
      args.input = name;
      continue;
    }
    if (name == "--") {
      optionsEnded = true;
      continue;
    }
    const std::optional<std::string> inlineValue = TakeInlineValue(name);
    std::optional<std::string> problem;
    auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      std::optional<std::string> mistaken;
      std::optional<std::string> apart = NextValue(list, i, &mistaken);
      if (mistaken) problem = name + " needs a value, not the option " + *mistaken;
      return apart;
    };
    if (name == "-h" || name == "--help") {
      args.help = true;
    } else if (name == "--version") {
      args.version = true;
    } else if (name == "-o" || name == "--output") {
      if (outputGiven) return std::string("-o given twice");
      auto v = value();
      if (problem) return problem;
      if (!v || v->empty()) return std::string("-o needs a file name (- for standard output)");
      args.output = *v;
      outputGiven = true;
    } else if (name == "--textures") {
      if (args.textures) return std::string("--textures given twice");
      auto v = value();
      if (problem) return problem;
      if (!v || v->empty()) return std::string("--textures needs a folder");
      args.textures = *v;
    } else {
      return "unknown option " + name;
    }
  }
  if (args.help || args.version) return std::nullopt;
  if (args.input.empty()) return std::string("no input file given");
  return std::nullopt;
}

bool EndsWithJson(const std::string& path) {
  if (path.size() < 5) return false;
  std::string tail = path.substr(path.size() - 5);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return tail == ".json";
}

}  // namespace

int RunConvertCommand(const std::vector<std::string>& list, const LineSink& out, const LineSink& err,
                      const ByteSink& toStdout) {
  ConvertArgs args;
  const std::optional<std::string> problem = ParseArgs(list, args);
  if (const std::optional<int> answer =
          AnswerBeforeWork("kelmar-convert", problem, args.help, args.version, kUsage, out, err))
    return *answer;
  const bool fromJson = EndsWithJson(args.input);
  if (fromJson && args.textures) {
    err("kelmar-convert: --textures goes with a map file; a JSON input names its textures itself");
    return 2;
  }
  const bool toStandardOutput = args.output.empty() || args.output == kStandardOutputName;
  if (!toStandardOutput) {
    if (const auto refusal = OutputRefusal(args.output, {args.input})) {
      err("kelmar-convert: " + *refusal);
      return 2;
    }
  }

  std::string readError;
  const auto bytes = ReadWholeFile(args.input, fromJson ? kMaxJsonFileBytes : kMaxMapFileBytes, &readError);
  if (!bytes) {
    err("kelmar-convert: cannot read " + args.input + ": " + readError);
    return 2;
  }

  MapContent map;
  std::string converted;
  if (fromJson) {
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    Catalogue names;
    if (const auto problem = ReadMapJson(text, map, names)) {
      err("kelmar-convert: " + args.input + ": " + *problem);
      return 2;
    }
    converted = SerializeMap(map, names);
  } else {
    std::unique_ptr<TextureNames> catalogue;
    if (args.textures) {
      if (!FolderReadable(*args.textures)) {
        err("kelmar-convert: cannot read the texture folder " + *args.textures);
        return 2;
      }
      catalogue = std::make_unique<TextureNames>(TextureNames::Load(*args.textures));
    }
    // Names are resolved from the catalogue's names below; the reader needs
    // no images for that.
    std::vector<std::string> names;
    ReadMapBytes(map, Catalogue(), bytes->data(), bytes->size(), &names);
    converted = MapToJson(map, names, catalogue.get());
  }

  if (toStandardOutput) {
    if (toStdout(converted)) return 0;
    err("kelmar-convert: cannot write to standard output");
    return 2;
  }
  std::string error;
  switch (WriteOutputFile(args.output, converted, {args.input}, &error)) {
    case OutputResult::kWritten: return 0;
    case OutputResult::kRefused: err("kelmar-convert: " + error); return 2;
    case OutputResult::kFailed: err("kelmar-convert: " + error); return OutputFailureStatus(args.output);
  }
  return 1;
}

}  // namespace kelmar
