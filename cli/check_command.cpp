/*
 * Runs kelmar-check over a list of arguments: ParseArgs fills CheckArgs, AnswerBeforeWork settles
 * help, version and argument problems, and the rest checks maps in the order given. Each map is
 * read whole, given a texture folder (--textures, or the one beside the map, or none for standard
 * input), and its bytes are checked against that folder's names. Findings from both the name check
 * and the map check flow through one FindingPrinter, which writes text lines or a single JSON
 * array and counts them. The exit status comes from whether any map was unreadable and then
 * whether any finding was printed.
 */
#include "cli/check_command.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "cli/check_map.h"
#include "cli/map_tool_paths.h"
#include "cli/texture_names.h"
#include "map/map_file.h"
#include "platform/file_reading.h"

namespace kelmar {

namespace {


constexpr const char* kUsage[] = {
    "usage: kelmar-check MAP.qm... [--textures DIR] [--json] [--quiet]",
    "",
    "Reads each map as the editor does and reports, one line each as file:line: message,",
    "what would load differently from what the file says or silently go wrong in the editor:",
    "texture names that match no texture or several, counts that do not match the records,",
    "records with too few or too many fields, numbers the editor misreads, byte values",
    "outside 0..255, thing angles outside 0..7, sector classes other than 0 and 1,",
    "positions off the 16-pixel grid, several tiles or things on one cell, header lines",
    "other than TILES, SECTORS and THINGS, and text after the last section.",
    "",
    "  --textures DIR   texture folder for the name checks (default: textures beside the",
    "                   map's folder; without one, names are not checked)",
    "  --json           one JSON array of {file, line, message, code} instead; a file that",
    "                   cannot be read is one finding of code unreadable",
    "  -q, --quiet      no notes on standard error (a texture folder that is missing)",
    "  -h, --help       this text",
    "  --version        the program's version",
    "  --               ends the options: what follows are maps",
    "",
    "The map - is standard input (textures then only with --textures); a pipe or FIFO may",
    "be named as well.",
    "Exit status: 0 nothing found, 1 findings, 2 an unreadable file or bad arguments.",
};

struct CheckArgs {
  std::vector<std::string> maps;
  std::optional<std::string> textures;
  bool json = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// Fills `args`; on a problem returns its description. "--" ends the options;
// --textures at most once, its value given apart may not look like an option.
std::optional<std::string> ParseArgs(const std::vector<std::string>& list, CheckArgs& args) {
  bool optionsEnded = false;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string& arg = list[i];
    // After "--", and for "-" alone, an empty argument or anything not starting with "-", the
    // argument is a map; so "-x" is an unknown option, while "./-x" is a map.
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      args.maps.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      args.help = true;
    } else if (arg == "--version") {
      args.version = true;
    } else if (arg == "--json") {
      args.json = true;
    } else if (arg == "-q" || arg == "--quiet") {
      args.quiet = true;
    } else if (arg == "--textures" || arg.rfind("--textures=", 0) == 0) {
      std::string value;
      if (arg == "--textures") {
        if (i + 1 == list.size()) return std::string("--textures needs a folder");
        if (LooksLikeOption(list[i + 1]))
          return "--textures needs a folder, not the option " + list[i + 1] +
                 " (a folder starting with - goes as --textures=DIR or ./-DIR)";
        value = list[++i];
      } else {
        // The value is everything after the first "=", so "--textures=" yields empty text and is
        // rejected just below.
        value = arg.substr(arg.find('=') + 1);
      }
      if (value.empty()) return std::string("--textures needs a folder");
      // Checked only once a value is in hand, so a second --textures is reported as given twice
      // even when both values are valid.
      if (args.textures) return std::string("--textures given twice");
      args.textures = value;
    } else {
      return "unknown option " + arg;
    }
  }
  // Help or version alone needs no map; otherwise at least one map is required.
  if (!args.help && !args.version && args.maps.empty()) return std::string("no map file given");
  // Standard input can be read only once, so a second "-" is refused.
  if (std::count(args.maps.begin(), args.maps.end(), std::string(kStandardInputName)) > 1)
    return std::string("- (standard input) given twice");
  return std::nullopt;
}

// Findings go out as they come; JSON wraps them in one array.
class FindingPrinter {
 public:
  FindingPrinter(const LineSink& out, bool json) : out_(out), json_(json) {}

  // Counts in both modes. In JSON each element is held back one call: for findings A, B, C this
  // prints "[", then "  A,", then "  B,", and Finish prints "  C" and "]".
  void Print(const MapFinding& finding) {
    ++count_;
    if (!json_) {
      out_(FindingLine(finding));
      return;
    }
    if (pending_)
      out_("  " + *pending_ + ",");
    else
      out_("[");
    pending_ = FindingJson(finding);
  }
  // Must be called after the last Print to close the array; with no findings JSON mode prints
  // "[]", text mode prints nothing.
  void Finish() {
    if (!json_) return;
    if (!pending_) {
      out_("[]");
      return;
    }
    out_("  " + *pending_);
    out_("]");
  }
  size_t Count() const { return count_; }

 private:
  // Held by reference, so the sink must outlive the printer.
  const LineSink& out_;
  bool json_;
  size_t count_ = 0;
  // The previous element, held back until it is known whether a comma follows.
  std::optional<std::string> pending_;
};

}  // namespace

int RunCheckCommand(const std::vector<std::string>& list, const LineSink& out, const LineSink& err) {
  CheckArgs args;
  const std::optional<std::string> problem = ParseArgs(list, args);
  // A returned value is the exit status and ends the run before any file is read.
  if (const std::optional<int> answer =
          AnswerBeforeWork("kelmar-check", problem, args.help, args.version, kUsage, out, err))
    return *answer;
  // An explicit folder that cannot be read is a hard error (2) before any map; a missing default
  // folder only produces a note.
  if (args.textures && !FolderReadable(*args.textures)) {
    err("kelmar-check: cannot read the texture folder " + *args.textures);
    return 2;
  }

  // Each texture folder is scanned once, and its own names checked once.
  std::map<std::string, std::unique_ptr<TextureNames>> catalogues;
  FindingPrinter printer(out, args.json);
  bool unreadable = false;
  const FindingSink report = [&](const MapFinding& f) { printer.Print(f); };

  for (const std::string& map : args.maps) {
    const bool fromStdin = map == kStandardInputName;
    std::string readError;
    const auto bytes = ReadInputFile(map, kMaxMapFileBytes, &readError);
    if (!bytes) {
      const std::string reason = "cannot read " + (fromStdin ? std::string("standard input") : map) + ": " + readError;
      err("kelmar-check: " + reason);
      // In JSON the failure is part of the answer: a script reading only the
      // array must not take an unread file for a clean one.
      if (args.json) printer.Print(MapFinding{map, 0, "unreadable", reason});
      unreadable = true;
      continue;
    }
    // A map from standard input has no folder beside it.
    const std::string folder = args.textures ? *args.textures : fromStdin ? std::string() : TexturesBesideMap(map);
    // try_emplace leaves a null entry on first sight of a folder; later maps of that folder reuse
    // it, so the missing-folder note appears once per folder.
    auto [it, added] = catalogues.try_emplace(folder);
    if (added) {
      if (!folder.empty() && FolderReadable(folder)) {
        it->second = std::make_unique<TextureNames>(TextureNames::Load(folder));
        CheckTextureNames(*it->second, report);
      } else if (!args.quiet) {
        err(folder.empty() ? "kelmar-check: a map from standard input has no texture folder beside it; texture"
                             " names are not checked there (use --textures DIR)"
                           : "kelmar-check: no texture folder at " + folder +
                                 "; texture names are not checked there (use --textures DIR)");
      }
    }
    // A null TextureNames means names are not checked for this map; the other checks still run.
    CheckMapBytes(map, bytes->data(), bytes->size(), it->second.get(), report);
  }
  printer.Finish();
  // An unreadable file outranks findings: 2 even when findings were printed.
  if (unreadable) return 2;
  return printer.Count() > 0 ? 1 : 0;
}

}  // namespace kelmar
