/*
 * Runs kelmar-merge. It parses the arguments and answers argument problems, --help or --version
 * first, then checks every output path against the files read before doing any work. Next it reads
 * the three maps into records that share one NameTable and merges them with MergeRecords. It then
 * writes the merged map, then the optional conflicts JSON, then the optional conflicts picture,
 * with one line on err for each conflict. Any failure returns 2; otherwise the status is 0 with no
 * conflicts and 1 with conflicts.
 */
#include "cli/merge_command.h"

#include <optional>

#include "cli/command_options.h"
#include "cli/map_inputs.h"
#include "cli/map_merge.h"
#include "cli/map_tool_paths.h"
#include "cli/marked_picture.h"
#include "cli/output_file.h"
#include "cli/record_json.h"

namespace kelmar {

namespace {

using nlohmann::json;

constexpr const char* kUsage[] = {
    "usage: kelmar-merge BASE.qm OURS.qm THEIRS.qm [-o OUT.qm] [options]",
    "",
    "Merges two maps made from one base, entity by entity: each section as a list of",
    "records lined up by content. What only one side changed is taken; what both added",
    "at the same spot is kept, ours first. A conflict is both sides changing one place",
    "differently (a tile or thing cell, overlapping sectors of one class): there the",
    "result holds ours, and one line on standard error names the place. The result is",
    "always a whole map the editor reads, with every count right, never conflict markers.",
    "Texture names travel as written; no texture folder is needed.",
    "",
    "  -o, --output OUT.qm      the merged map (default: standard output); it may be OURS",
    "                           (as git's merge driver wants), never BASE or THEIRS",
    "  --conflicts FILE.png     a picture of the merged map with each conflict outlined",
    "                           (written only when there are conflicts)",
    "  --conflicts-json FILE    the conflicts as JSON: each place with the records of",
    "                           base, ours and theirs there (always written)",
    "  --label NAME             the name the conflict lines give the map (git: %P)",
    "  --textures DIR           texture folder for the picture (default: textures beside OURS)",
    "  -h, --help               this text",
    "  --version                the program's version",
    "  --                       ends the options",
    "",
    "As git's merge driver: kelmar-merge %O %A %B -o %A --label %P (docs/version-control.md).",
    "Exit status: 0 merged, 1 merged with conflicts, 2 trouble (nothing written).",
};

const std::vector<OptionSpec> kOptions = {
    {"--output", "-o", "the merged map's file name"},
    {"--conflicts", nullptr, "a picture's file name"},
    {"--conflicts-json", nullptr, "a file name"},
    {"--label", nullptr, "a name"},
    {"--textures", nullptr, "a folder"},
    {"--help", "-h", nullptr},
    {"--version", nullptr, nullptr},
};

// Joins the records at the indexes `at` in section s into one comma-separated text. Each record is
// shown by its look plus "label:line", which points at its line in that file; an empty list reads
// "nothing".
std::string Records(const std::vector<uint32_t>& at, const MapInput& map, int s, const NameTable& names,
                    const std::string& label) {
  if (at.empty()) return "nothing";
  std::string text;
  for (uint32_t i : at) {
    if (!text.empty()) text += ", ";
    const MapRecord& r = map.records.section[s][i];
    text += DescribeLook(r, s, names) + " (" + label + ":" + std::to_string(r.line) + ")";
  }
  return text;
}

// Gives the same records as RecordJson objects, or an empty array when `at` is empty.
json RecordsJson(const std::vector<uint32_t>& at, const MapInput& map, int s, const NameTable& names) {
  json list = json::array();
  for (uint32_t i : at) list.push_back(RecordJson(map.records.section[s][i], s, names));
  return list;
}

// Returns true only when the file was written; a refusal or a failure becomes one error line.
bool Write(const std::string& path, std::string_view bytes, const std::vector<std::string>& inputs,
           const LineSink& err) {
  std::string error;
  if (WriteOutputFile(path, bytes, inputs, &error) == OutputResult::kWritten) return true;
  err("kelmar-merge: " + error);
  return false;
}

}  // namespace

int RunMergeCommand(const std::vector<std::string>& list, const LineSink& out, const LineSink& err,
                    const std::function<void(std::string_view)>& outBytes) {
  ParsedOptions opts;
  std::optional<std::string> problem = ParseOptions(list, kOptions, opts);
  // The operand count is checked only when parsing succeeded and neither --help nor --version was
  // given, so "kelmar-merge --help" alone is answered.
  if (!problem && !opts.Has("--help") && !opts.Has("--version") && opts.operands.size() != 3)
    problem = "three map files needed: BASE OURS THEIRS, not " + std::to_string(opts.operands.size());
  if (const std::optional<int> answer = AnswerBeforeWork("kelmar-merge", problem, opts.Has("--help"),
                                                         opts.Has("--version"), kUsage, out, err))
    return *answer;

  // Reaching here means AnswerBeforeWork returned nullopt: no problem, no help and no version. The
  // count check above then guarantees exactly three operands.
  const std::string& basePath = opts.operands[0];
  const std::string& oursPath = opts.operands[1];
  const std::string& theirsPath = opts.operands[2];
  const std::string output = opts.Value("--output").value_or(kStandardOutputName);
  // Without --label, conflict lines name the map by the OURS path.
  const std::string label = opts.Value("--label").value_or(oursPath);

  // Every output is judged before any work. The merged map may replace
  // OURS (git's driver reads the result from there) and nothing else read.
  const std::vector<std::string> mergeInputs = {basePath, theirsPath};
  std::vector<std::string> allFiles = {basePath, oursPath, theirsPath};
  if (output != kStandardOutputName) allFiles.push_back(output);
  if (const auto refusal = OutputRefusal(output, mergeInputs)) {
    err("kelmar-merge: " + *refusal);
    return 2;
  }
  // Each side output is refused if it would share standard output with the merged map, or if it
  // names an input or the merged output.
  for (const char* option : {"--conflicts", "--conflicts-json"})
    if (const auto path = opts.Value(option)) {
      if (*path == kStandardOutputName && output == kStandardOutputName) {
        err(std::string("kelmar-merge: ") + option + " cannot go to standard output with the merged map");
        return 2;
      }
      if (const auto refusal = OutputRefusal(*path, allFiles)) {
        err("kelmar-merge: " + *refusal);
        return 2;
      }
    }
  // The same non-"-" path for both side outputs is refused. When both are "-" and the merged map
  // goes to a file, both write to standard output in turn.
  if (opts.Has("--conflicts") && opts.Has("--conflicts-json") &&
      *opts.Value("--conflicts") == *opts.Value("--conflicts-json") && *opts.Value("--conflicts") != kStandardOutputName) {
    err("kelmar-merge: --conflicts and --conflicts-json name the same file");
    return 2;
  }
  std::string textures;
  // A texture folder is resolved only when a picture is wanted. An unreadable --textures folder
  // has already been reported by TextureFolderFor, so this returns 2.
  if (opts.Has("--conflicts")) {
    const std::optional<std::string> folder = TextureFolderFor("kelmar-merge", opts.Value("--textures"), oursPath, err);
    if (!folder) return 2;
    textures = *folder;
  }

  // One NameTable is shared by all three inputs and by WriteMapRecords, so a name means the same
  // thing in every map.
  NameTable names;
  std::optional<MapInput> maps[3];
  for (int k = 0; k < 3; ++k) {
    std::string error;
    maps[k] = ReadMapInput(opts.operands[k], names, &error);
    if (!maps[k]) {
      err("kelmar-merge: " + error);
      return 2;
    }
    // Swapping with an empty FileBytes frees the raw file bytes while the parsed records are kept.
    FileBytes().swap(maps[k]->bytes);  // the records hold all that is needed
  }
  const MapInput& base = *maps[0];
  const MapInput& ours = *maps[1];
  const MapInput& theirs = *maps[2];

  MapMerge merge = MergeRecords(base.records, ours.records, theirs.records);
  const std::string merged = WriteMapRecords(merge.merged, names);
  // The merged records are released once serialised; only the text is used after this point.
  merge.merged = MapRecords();

  for (const MergeConflict& c : merge.conflicts) {
    const int s = c.section;
    err("kelmar-merge: " + label + ": conflict at " + EntityWord(s) + " " + DescribePlace(c.place, s) + ": ours " +
        Records(c.ours, ours, s, names, oursPath) + "; theirs " + Records(c.theirs, theirs, s, names, theirsPath) +
        "; base " + Records(c.base, base, s, names, basePath) + "; ours kept");
  }

  // The merged map is written first, before either conflicts output.
  if (output == kStandardOutputName)
    outBytes(merged);
  else if (!Write(output, merged, mergeInputs, err))
    return 2;

  if (const auto path = opts.Value("--conflicts-json")) {
    json list = json::array();
    for (const MergeConflict& c : merge.conflicts) {
      const int s = c.section;
      json place = json::object();
      // x and y are written for every section; x1, y1 and class only for sectors. Example: a tile
      // conflict gives {"x":…, "y":…}, while a sector conflict carries all five fields.
      for (const char* field : {"x", "y", "x1", "y1", "class"})
        if (s == kSectorSection || std::string_view(field).size() == 1) place[field] = RecordValue(c.place, s, field);
      list.push_back({{"section", SectionWord(s)},
                      {"place", DescribePlace(c.place, s)},
                      {"at", place},
                      {"base", RecordsJson(c.base, base, s, names)},
                      {"ours", RecordsJson(c.ours, ours, s, names)},
                      {"theirs", RecordsJson(c.theirs, theirs, s, names)}});
    }
    const json doc = {{"base", basePath}, {"ours", oursPath}, {"theirs", theirsPath}, {"conflicts", list}};
    const std::string text = JsonText(doc);
    if (*path == kStandardOutputName)
      outBytes(text);
    else if (!Write(*path, text, allFiles, err))
      return 2;
  }

  // The picture is drawn and written only when --conflicts is given and at least one conflict
  // exists.
  if (const auto path = opts.Value("--conflicts"); path && !merge.conflicts.empty()) {
    std::vector<MarkedArea> marks;
    for (const MergeConflict& c : merge.conflicts) {
      // Each conflict marks its place and also every record of ours there, so the outlines cover
      // what was kept.
      marks.push_back({AreaOf(c.place, c.section), AreaMark::kConflict});
      for (uint32_t i : c.ours) marks.push_back({AreaOf(ours.records.section[c.section][i], c.section), AreaMark::kConflict});
    }
    std::string why;
    // Draws the merged map itself. With no region, the picture spans the marks plus their margin.
    const auto png = DrawMarkedMap(reinterpret_cast<const uint8_t*>(merged.data()), merged.size(), textures,
                                   std::nullopt, marks,
                                   [&](std::string_view line) { err("kelmar-merge: " + std::string(line)); },
                                   "the conflicts lie too far apart for one picture (--conflicts-json lists them)",
                                   &why);
    if (!png) {
      err("kelmar-merge: the conflicts picture: " + why);
      return 2;
    }
    // The texture files read for the picture count as inputs, so the picture cannot be written
    // over one of them.
    std::vector<std::string> inputs = allFiles;
    if (!textures.empty())
      for (std::string& file : EntriesOf(textures)) inputs.push_back(std::move(file));
    if (*path == kStandardOutputName)
      outBytes(std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    else if (!Write(*path, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()), inputs, err))
      return 2;
  }
  return merge.conflicts.empty() ? 0 : 1;
}

}  // namespace kelmar
