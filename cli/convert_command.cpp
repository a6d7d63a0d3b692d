#include "cli/convert_command.h"

#include <memory>
#include <optional>

#include "catalogue/catalogue.h"
#include "cli/map_json.h"
#include "cli/map_tool_paths.h"
#include "cli/output_file.h"
#include "cli/texture_names.h"
#include "map/map_content.h"
#include "map/map_file.h"
#include "platform/file_reading.h"

namespace kelmar {

namespace {

// JSON is read with the limit of map files too: an input is judged by its
// content only once it is read, so one limit bounds any stream. The JSON form
// is three to five times its map, so maps over about 200 MiB have no JSON
// form here; the converter says so instead of writing JSON it would refuse.
constexpr size_t kMaxJsonFileBytes = kMaxMapFileBytes;

constexpr const char* kUsage[] = {
    "usage: kelmar-convert MAP.qm [-o OUT.json] [--textures DIR]",
    "       kelmar-convert MAP.json -o OUT.qm",
    "       ... | kelmar-convert - [--to json|qm] [-o OUT]",
    "",
    "A map file becomes JSON: every tile, sector and thing as the editor reads it, numbers",
    "after the editor's number rules, texture names as the file spells them. JSON becomes a",
    "map file exactly as the editor would save it. Which of the two the input is, is told",
    "from its content, not its name. Invalid JSON is refused with the path of the bad value,",
    "and nothing is written.",
    "",
    "  -o, --output FILE  where to write (default, or -: standard output); a name ending in",
    "                     .qm must receive a map file and one ending in .json JSON",
    "  --to json|qm       the form to write; refused when the input is already in it",
    "  --textures DIR     with a map file: say for each name which texture index of",
    "                     DIR it resolves to (null: none, the editor shows the first)",
    "  -h, --help         this text",
    "  --version          the program's version",
    "  --                 ends the options: what follows is the input",
    "",
    "The input - is standard input; a pipe or FIFO may be named as well.",
    "Exit status: 0 written, 1 the output file could not be written, 2 bad arguments,",
    "an unreadable input, invalid JSON or standard output that could not be written.",
};

enum class Form { kMapFile, kJson };

const char* FormName(Form form) { return form == Form::kJson ? "JSON" : "a map file"; }

struct ConvertArgs {
  std::string input;
  std::string output;  // empty or "-": standard output
  std::optional<std::string> textures;
  std::optional<Form> to;
  bool help = false;
  bool version = false;
};

// Fills `args`; on a problem returns its description. "--" ends the options;
// each option at most once, its value given apart may not look like an option.
std::optional<std::string> ParseArgs(const std::vector<std::string>& list, ConvertArgs& args) {
  bool optionsEnded = false;
  bool outputGiven = false;
  bool inputGiven = false;
  for (size_t i = 0; i < list.size(); ++i) {
    std::string name = list[i];
    if (optionsEnded || name == "-" || name.empty() || name[0] != '-') {
      if (inputGiven) return "one input at a time: " + args.input + " and " + name;
      args.input = name;
      inputGiven = true;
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
    if (name == "-h" || name == "--help" || name == "--version") {
      if (inlineValue) return name + " takes no value";
      (name == "--version" ? args.version : args.help) = true;
    } else if (name == "-o" || name == "--output") {
      if (outputGiven) return std::string("-o given twice");
      auto v = value();
      if (problem) return problem;
      if (!v || v->empty()) return std::string("-o needs a file name (- for standard output)");
      args.output = *v;
      outputGiven = true;
    } else if (name == "--to") {
      if (args.to) return std::string("--to given twice");
      auto v = value();
      if (problem) return problem;
      if (v == "json")
        args.to = Form::kJson;
      else if (v == "qm")
        args.to = Form::kMapFile;
      else
        return std::string("--to takes json or qm");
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
  if (!inputGiven) return std::string("no input file given (- for standard input)");
  if (args.input.empty()) return std::string("the input's name is empty");
  return std::nullopt;
}

bool EndsWith(const std::string& path, std::string_view suffix) {
  if (path.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = path[path.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != suffix[i]) return false;
  }
  return true;
}

// JSON when the first byte that is not JSON white space (after a UTF-8 byte
// order mark) opens an object or array: a map file begins with its first
// section's header line, which the editor writes as TILES.
Form FormOf(const FileBytes& bytes) {
  size_t at = 0;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) at = 3;
  while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n')) ++at;
  return at < bytes.size() && (bytes[at] == '{' || bytes[at] == '[') ? Form::kJson : Form::kMapFile;
}

// The refusal of an output name whose suffix promises the other form: a
// .qm receiving JSON would be a map the editor reads as empty.
std::optional<std::string> SuffixRefusal(const std::string& output, Form written) {
  if (written == Form::kJson && EndsWith(output, ".qm"))
    return output + " would receive JSON, but its name says map file (.qm); name a .json output";
  if (written == Form::kMapFile && EndsWith(output, ".json"))
    return output + " would receive a map file, but its name says JSON (.json); name a .qm output";
  return std::nullopt;
}

}  // namespace

int RunConvertCommand(const std::vector<std::string>& list, const LineSink& out, const LineSink& err,
                      const ByteSink& toStdout) {
  ConvertArgs args;
  const std::optional<std::string> problem = ParseArgs(list, args);
  if (const std::optional<int> answer =
          AnswerBeforeWork("kelmar-convert", problem, args.help, args.version, kUsage, out, err))
    return *answer;
  const auto refuse = [&](const std::string& line) {
    err("kelmar-convert: " + line);
    return 2;
  };
  const std::string shownInput = args.input == kStandardInputName ? "standard input" : args.input;
  const bool toStandardOutput = args.output.empty() || args.output == kStandardOutputName;
  // What can be judged before reading is judged first, so a refusal costs
  // nothing and reads nothing from a stream.
  // Standard output is judged too: `kelmar-convert m.qm >> m.qm` would
  // otherwise append JSON to the map it reads.
  if (const auto refusal = OutputRefusal(toStandardOutput ? kStandardOutputName : args.output, {args.input}))
    return refuse(*refusal);
  if (!toStandardOutput && args.to)
    if (const auto refusal = SuffixRefusal(args.output, *args.to)) return refuse(*refusal);
  if (args.to == Form::kMapFile && args.textures)
    return refuse("--textures goes with JSON output; a map file names its textures itself");
  if (args.textures && !FolderReadable(*args.textures))
    return refuse("cannot read the texture folder " + *args.textures);

  std::string readError;
  const auto bytes = ReadInputFile(args.input, kMaxJsonFileBytes, &readError);
  if (!bytes) return refuse("cannot read " + shownInput + ": " + readError);
  // Nothing at all is most likely a generator that failed before writing;
  // an empty map would hide that.
  if (bytes->empty()) return refuse(shownInput + " is empty: neither JSON nor a map file");
  const Form input = FormOf(*bytes);
  const Form written = args.to.value_or(input == Form::kJson ? Form::kMapFile : Form::kJson);
  if (written == input)
    return refuse(shownInput + " is already " + FormName(input) + "; --to " +
                  (input == Form::kJson ? "json" : "qm") + " has nothing to convert");
  if (input == Form::kJson && args.textures)
    return refuse("--textures goes with a map file; a JSON input names its textures itself");
  if (!toStandardOutput)
    if (const auto refusal = SuffixRefusal(args.output, written)) return refuse(*refusal);

  std::string converted;  // a map file is made whole, as invalid JSON must leave no output
  BytePieces output;
  std::unique_ptr<TextureNames> catalogue;
  if (input == Form::kJson) {
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (const auto problem = JsonToMapFile(text, converted)) return refuse(shownInput + ": " + *problem);
    // Every program refuses a larger map file; writing one would only hand
    // on the failure.
    if (converted.size() > kMaxMapFileBytes)
      return refuse(shownInput + ": the map file would be " + std::to_string(converted.size() >> 20) +
                    " MiB, over the limit of " + std::to_string(kMaxMapFileBytes >> 20) + " MiB that maps are read with");
    output = [&](const PieceSink& write) { return write(converted); };
  } else {
    if (args.textures) catalogue = std::make_unique<TextureNames>(TextureNames::Load(*args.textures));
    // JSON is written while the map is read, never held whole. Only a map
    // whose JSON might pass the limit is measured first, by writing it
    // nowhere.
    const auto json = [&](const PieceSink& write) {
      return WriteMapJson(bytes->data(), bytes->size(), catalogue.get(), write);
    };
    if (MapJsonSizeBound(bytes->data(), bytes->size()) > kMaxJsonFileBytes) {
      size_t size = 0;
      json([&](std::string_view piece) {
        size += piece.size();
        return true;
      });
      if (size > kMaxJsonFileBytes)
        return refuse(shownInput + ": its JSON would be " + std::to_string(size >> 20) + " MiB, over the limit of " +
                      std::to_string(kMaxJsonFileBytes >> 20) + " MiB that JSON is read with");
    }
    output = json;
  }

  if (toStandardOutput) {
    if (output([&](std::string_view piece) { return toStdout(piece); })) return 0;
    err("kelmar-convert: cannot write to standard output");
    return 2;
  }
  std::string error;
  switch (WriteOutputFile(args.output, output, {args.input}, &error)) {
    case OutputResult::kWritten: return 0;
    case OutputResult::kRefused: err("kelmar-convert: " + error); return 2;
    case OutputResult::kFailed: err("kelmar-convert: " + error); return OutputFailureStatus(args.output);
  }
  return 1;
}

}  // namespace kelmar
