/*
 * Compares two map files, or prints the entities of one map for git's textconv. ParseOptions reads
 * the arguments against kOptions, then the combinations and operand counts are checked, and
 * AnswerBeforeWork handles help, version or the first problem. Both maps are read into one shared
 * NameTable, and DiffRecords turns their record lists into changes. The changes are printed as
 * JSON, as counts, or as one line each, and with --picture they are also outlined on a PNG of the
 * new map. The exit status is 0 when the maps are the same, 1 when they differ and 2 on trouble,
 * except that git's form always returns 0.
 */
#include "cli/diff_command.h"

#include <optional>

#include "cli/command_options.h"
#include "cli/map_diff.h"
#include "cli/map_inputs.h"
#include "cli/map_tool_paths.h"
#include "cli/marked_picture.h"
#include "cli/output_file.h"
#include "cli/record_json.h"
#include "platform/quoted_text.h"

namespace kelmar {

namespace {

using nlohmann::json;

constexpr const char* kUsage[] = {
    "usage: kelmar-diff [options] OLD.qm NEW.qm",
    "       kelmar-diff --git PATH OLD OLD-HEX OLD-MODE NEW NEW-HEX NEW-MODE",
    "       kelmar-diff --textconv MAP.qm",
    "",
    "Shows what changed between two maps, entity by entity, in list order per section:",
    "added, removed, changed at the same place (a tile or thing on the same x,y, a sector",
    "with the same corners and class) and moved in drawing order. Each line starts with",
    "file:line of the record on both sides. Files that load to the same lists are the same",
    "map, whatever their bytes (line endings, number spellings, extra fields).",
    "",
    "  --stat               counts per section and kind instead of the changes",
    "  --json               the changes (or with --stat the counts) as one JSON document",
    "  --picture OUT.png    draw the changed area of the new map, each changed cell outlined:",
    "                       added blue solid, removed vermilion dashed, changed yellow",
    "                       doubled, moved purple dotted",
    "  --region X,Y,W,H     world pixels the picture shows (default: the changes and 2 cells)",
    "  --textures DIR       texture folder for the picture (default: textures beside NEW)",
    "  --git                the seven arguments git gives an external diff program;",
    "                       /dev/null stands for a missing side, and the status is 0",
    "                       whether or not the maps differ",
    "  --textconv           one line per entity of one map, in list order, for git's",
    "                       textconv (so git log -p shows entities)",
    "  -h, --help           this text",
    "  --version            the program's version",
    "  --                   ends the options",
    "",
    "Exit status: 0 the same map, 1 different maps, 2 trouble (unreadable input, bad arguments).",
};

// A nullptr value marks a flag. Messages and `given` use the first spelling, so "-h" is found by
// Has("--help").
const std::vector<OptionSpec> kOptions = {
    {"--stat", nullptr, nullptr},        {"--json", nullptr, nullptr},
    {"--picture", nullptr, "a file name"}, {"--region", nullptr, "X,Y,W,H"},
    {"--textures", nullptr, "a folder"}, {"--git", nullptr, nullptr}, {"--textconv", nullptr, nullptr},
    {"--help", "-h", nullptr},           {"--version", nullptr, nullptr},
};

std::string At(const std::string& label, const MapRecord& r) { return label + ":" + std::to_string(r.line); }

// A removed change has only its old record (a), an added change only its new record (b), and
// changed or moved changes have both; `where` names whichever sides exist.
std::string ChangeLine(const MapChange& c, const MapInput& before, const MapInput& after, const std::string& oldLabel,
                       const std::string& newLabel, const NameTable& names) {
  const int s = c.section;
  const MapRecord* a = c.before >= 0 ? &before.records.section[s][static_cast<size_t>(c.before)] : nullptr;
  const MapRecord* b = c.after >= 0 ? &after.records.section[s][static_cast<size_t>(c.after)] : nullptr;
  std::string where;
  if (a) where = At(oldLabel, *a);
  if (b) where += (where.empty() ? "" : " ") + At(newLabel, *b);
  // The new record is preferred, so a changed or moved entity is described where it now stands.
  const MapRecord& shown = b ? *b : *a;
  std::string line = where + ": " + EntityWord(s) + " " + DescribePlace(shown, s) + " " + ChangeWord(c.kind);
  switch (c.kind) {
    case ChangeKind::kAdded:
    case ChangeKind::kRemoved:
      line += ": " + DescribeLook(shown, s, names);
      break;
    case ChangeKind::kMoved:
      // The indices are 0-based and the text counts from 1: before 2 and after 5 print as "entry 3
      // -> 6".
      line += " in drawing order: " + std::string(SectionWord(s)) + " entry " + std::to_string(c.before + 1) +
              " -> " + std::to_string(c.after + 1);
      break;
    case ChangeKind::kChanged: {
      std::string fields;
      for (const std::string& label : ChangedFields(*a, *b, s)) {
        if (!fields.empty()) fields += ", ";
        fields += label + " ";
        // Textures are compared as names looked up in the shared table; other fields print as
        // numbers.
        if (label == "texture")
          fields += QuoteName(names.Name(a->name)) + " -> " + QuoteName(names.Name(b->name));
        else
          fields += std::to_string(RecordValue(*a, s, label)) + " -> " + std::to_string(RecordValue(*b, s, label));
      }
      line += ": " + fields;
      break;
    }
  }
  return line;
}

// The "index" fields stay 0-based list positions, unlike the 1-based entry numbers in the text
// lines.
json ChangeJson(const MapChange& c, const MapInput& before, const MapInput& after, const NameTable& names) {
  const int s = c.section;
  json j = {{"kind", ChangeWord(c.kind)}, {"section", SectionWord(s)}};
  if (c.before >= 0) {
    const MapRecord& r = before.records.section[s][static_cast<size_t>(c.before)];
    j["old"] = RecordJson(r, s, names);
    j["old"]["index"] = c.before;
  }
  if (c.after >= 0) {
    const MapRecord& r = after.records.section[s][static_cast<size_t>(c.after)];
    j["new"] = RecordJson(r, s, names);
    j["new"]["index"] = c.after;
  }
  if (c.kind == ChangeKind::kChanged)
    j["fields"] = ChangedFields(before.records.section[s][static_cast<size_t>(c.before)],
                                after.records.section[s][static_cast<size_t>(c.after)], s);
  return j;
}

// Every section and every kind is listed, zeros included, keyed by their words.
json CountsJson(const ChangeCounts& counts) {
  json j = json::object();
  for (int s = 0; s < kMapSections; ++s) {
    json section = json::object();
    for (int k = 0; k < kChangeKinds; ++k) section[ChangeWord(static_cast<ChangeKind>(k))] = counts[s][k];
    j[SectionWord(s)] = section;
  }
  return j;
}

}  // namespace

int RunDiffCommand(const std::vector<std::string>& list, const LineSink& out, const LineSink& err) {
  ParsedOptions opts;
  std::optional<std::string> problem = ParseOptions(list, kOptions, opts);
  const bool git = opts.Has("--git");
  const bool textconv = opts.Has("--textconv");
  // Each check runs only while no problem is known, so the first problem found is the one
  // reported.
  if (!problem && git && textconv) problem = "--git and --textconv do not go together";
  // Operand counts are skipped for help and version, so "kelmar-diff --help" needs no files.
  if (!problem && !opts.Has("--help") && !opts.Has("--version")) {
    const size_t want = git ? 7 : textconv ? 1 : 2;
    if (opts.operands.size() != want)
      problem = git        ? "--git takes the seven arguments git gives: PATH OLD OLD-HEX OLD-MODE NEW NEW-HEX NEW-MODE"
                : textconv ? "--textconv takes one map file"
                    : opts.operands.size() < 2 ? "two map files needed: OLD.qm NEW.qm"
                                               : "two map files only, not " + std::to_string(opts.operands.size());
  }
  std::optional<WorldRect> region;
  if (!problem && opts.Has("--region")) {
    // Has was checked first, so Value holds a value here.
    region = ParseRegionText(*opts.Value("--region"));
    if (!region)
      problem = "--region takes X,Y,W,H: whole numbers, X and Y within -2147483648..2147483647, W and H from 1";
  }
  // The region text is judged before its pairing with --picture.
  if (!problem && opts.Has("--region") && !opts.Has("--picture")) problem = "--region goes with --picture";
  if (!problem && opts.Has("--textures") && !opts.Has("--picture")) problem = "--textures goes with --picture";
  // A returned status ends the command before any file is read.
  if (const std::optional<int> answer = AnswerBeforeWork("kelmar-diff", problem, opts.Has("--help"),
                                                         opts.Has("--version"), kUsage, out, err))
    return *answer;

  if (textconv) {
    // The options that shape a diff's output are refused here, since textconv prints a single map.
    for (const char* option : {"--stat", "--json", "--picture"})
      if (opts.Has(option)) {
        err(std::string("kelmar-diff: ") + option + " does not go with --textconv");
        return 2;
      }
    NameTable names;
    std::string error;
    const auto map = ReadMapInput(opts.operands[0], names, &error);
    if (!map) {
      err("kelmar-diff: " + error);
      return 2;
    }
    // Sections are printed in order, and each section in list order.
    for (int s = 0; s < kMapSections; ++s)
      for (const MapRecord& r : map->records.section[s])
        out(std::string(EntityWord(s)) + " " + DescribePlace(r, s) + ": " + DescribeLook(r, s, names));
    return 0;
  }

  // In git's form the files are temporary copies: the labels name the path.
  const std::string oldPath = git ? opts.operands[1] : opts.operands[0];
  const std::string newPath = git ? opts.operands[4] : opts.operands[1];
  const std::string oldLabel = git ? "a/" + opts.operands[0] : oldPath;
  const std::string newLabel = git ? "b/" + opts.operands[0] : newPath;

  // The picture's output name is judged against both inputs before anything is read or drawn.
  if (const auto picture = opts.Value("--picture"))
    if (const auto refusal = OutputRefusal(*picture, {oldPath, newPath})) {
      err("kelmar-diff: " + *refusal);
      return 2;
    }

  NameTable names;
  // Both maps share `names`, the table ChangeLine and ChangeJson look names up in. In git's form
  // /dev/null becomes an empty map, so a file that was added or deleted shows all its entities as
  // added or removed.
  auto read = [&](const std::string& path) -> std::optional<MapInput> {
    if (git && path == "/dev/null") return EmptyMapInput(path);
    std::string error;
    auto input = ReadMapInput(path, names, &error);
    if (!input) err("kelmar-diff: " + error);
    return input;
  };
  const std::optional<MapInput> before = read(oldPath);
  // The reason has already been printed inside `read`.
  if (!before) return 2;
  const std::optional<MapInput> after = read(newPath);
  if (!after) return 2;

  const std::vector<MapChange> changes = DiffRecords(before->records, after->records);
  const ChangeCounts counts = CountChanges(changes);
  const bool stat = opts.Has("--stat");

  if (opts.Has("--json")) {
    json doc = {{"old", oldLabel}, {"new", newLabel}, {"same", changes.empty()}, {"counts", CountsJson(counts)}};
    // With --stat the JSON document holds the counts only.
    if (!stat) {
      json all = json::array();
      for (const MapChange& c : changes) all.push_back(ChangeJson(c, *before, *after, names));
      doc["changes"] = std::move(all);
    }
    OutJson(doc, out);
  } else if (stat) {
    for (int s = 0; s < kMapSections; ++s) {
      std::string line = std::string(SectionWord(s)) + ":";
      for (int k = 0; k < kChangeKinds; ++k)
        line += std::string(k == 0 ? " " : ", ") + std::to_string(counts[s][k]) + " " +
                ChangeWord(static_cast<ChangeKind>(k));
      out(line);
    }
    // "1 change" takes the singular; no changes prints "0 changes" with no summary.
    out(std::to_string(changes.size()) + (changes.size() == 1 ? " change" : " changes") +
        (changes.empty() ? "" : ": " + SummarizeChanges(counts)));
  } else {
    // Git's header line appears only when there is something to show, so identical maps print
    // nothing.
    if (git && !changes.empty()) out("kelmar-diff " + oldLabel + " " + newLabel);
    for (const MapChange& c : changes) out(ChangeLine(c, *before, *after, oldLabel, newLabel, names));
  }

  if (const auto picture = opts.Value("--picture")) {
    std::vector<MarkedArea> marks;
    for (const MapChange& c : changes) {
      // A removed entity exists only in the old map, so its area is marked where it stood there,
      // on the picture of the new map.
      const bool gone = c.kind == ChangeKind::kRemoved;
      const MapRecord& r = gone ? before->records.section[c.section][static_cast<size_t>(c.before)]
                                : after->records.section[c.section][static_cast<size_t>(c.after)];
      // The table is indexed by the kind's value, so its order must follow ChangeKind's
      // enumerators.
      static constexpr AreaMark kMarks[kChangeKinds] = {AreaMark::kAdded, AreaMark::kRemoved, AreaMark::kChanged,
                                                        AreaMark::kMoved};
      marks.push_back({AreaOf(r, c.section), kMarks[static_cast<int>(c.kind)]});
    }
    // When no folder is given, the default comes from NEW's location; nullopt ends the command
    // with status 2.
    const std::optional<std::string> folder = TextureFolderFor("kelmar-diff", opts.Value("--textures"), newPath, err);
    if (!folder) return 2;
    const std::string& textures = *folder;
    std::string why;
    // The picture is drawn from the new map's bytes; a region of nullopt leaves the area to the
    // drawer, and its warnings go to `err` one line each.
    const auto png = DrawMarkedMap(after->bytes.data(), after->bytes.size(), textures, region, marks,
                                   [&](std::string_view line) { err("kelmar-diff: " + std::string(line)); },
                                   "draw a part with --region X,Y,W,H", &why);
    if (!png) {
      err("kelmar-diff: " + why);
      return 2;
    }
    std::string error;
    // The texture folder's entries join the two maps as the files the picture was made from, which
    // WriteOutputFile is handed along with the picture.
    std::vector<std::string> inputs = {oldPath, newPath};
    if (!textures.empty())
      for (std::string& file : EntriesOf(textures)) inputs.push_back(std::move(file));
    // Unlike kelmar-convert, any failure to write the picture gives status 2.
    if (WriteOutputFile(*picture, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()), inputs,
                        &error) != OutputResult::kWritten) {
      err("kelmar-diff: " + error);
      return 2;
    }
  }
  // Git's form returns 0 whether or not the maps differ, as the usage text states.
  if (git) return 0;
  return changes.empty() ? 0 : 1;
}

}  // namespace kelmar
