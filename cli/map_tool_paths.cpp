/*
 * Helpers shared by the map command-line tools. They find the texture folder that goes with a map
 * path, and take small argument steps: options, --name=value, and the next value. They parse
 * integers and regions strictly, and give the common early answers for a problem, help or version
 * with their exit statuses.
 */
#include "cli/map_tool_paths.h"

#include <climits>
#include <limits>

#include "cli/output_file.h"
#include "kelmar_version.h"
#include "platform/file_reading.h"
#include "platform/path_text.h"

namespace kelmar {

// Examples: "a.qm" gives "../textures"; "maps/a.qm" gives "textures"; "game/maps/a.qm" gives
// "game/textures". "maps/.history/a.qm" recurses on "maps/map.qm" and so also gives "textures".
std::string TexturesBesideMap(std::string_view mapPath) {
  const size_t slash = mapPath.rfind('/');
  if (slash == std::string_view::npos) return "../textures";
  std::string_view folder = mapPath.substr(0, slash);
  // A backup or snapshot in maps/.history/ belongs to the maps beside it.
  constexpr std::string_view kHistory = ".history";
  if (folder == kHistory) return "../textures";
  // The character before ".history" must be '/', so a folder such as "x.history" is treated as an
  // ordinary name.
  if (folder.size() > kHistory.size() && folder.ends_with(kHistory) && folder[folder.size() - kHistory.size() - 1] == '/')
    return TexturesBesideMap(std::string(folder.substr(0, folder.size() - kHistory.size())) + "map.qm");
  // "/x.qm": the map lies in the root, whose parent is the root itself.
  if (folder.empty()) return "/../textures";
  const size_t parentSlash = folder.rfind('/');
  const std::string_view last = parentSlash == std::string_view::npos ? folder : folder.substr(parentSlash + 1);
  // Going up lexically is only safe over a plain folder name.
  if (last == "." || last == ".." || last.empty()) return JoinPath(folder, "../textures");
  // A folder with no slash has the current folder as its parent.
  if (parentSlash == std::string_view::npos) return "textures";
  return JoinPath(folder.substr(0, parentSlash + 1), "textures");
}

// A lone "-" and a negative number such as "-5" do not count as options, so they can be taken as
// values.
bool LooksLikeOption(std::string_view arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  return arg[1] == '-' || (arg[1] >= 'a' && arg[1] <= 'z') || (arg[1] >= 'A' && arg[1] <= 'Z');
}

// Only "--" arguments are split, at the first '='. arg is cut to "--name", and "--out=" gives an
// empty value.
std::optional<std::string> TakeInlineValue(std::string& arg) {
  if (arg.rfind("--", 0) != 0) return std::nullopt;
  const size_t eq = arg.find('=');
  if (eq == std::string::npos) return std::nullopt;
  std::string value = arg.substr(eq + 1);
  arg.resize(eq);
  return value;
}

// Gives nullopt both at the end of the list and when the next argument looks like an option. In
// the second case i does not move and the option is passed back through mistaken, which must then
// be non-null.
std::optional<std::string> NextValue(const std::vector<std::string>& list, size_t& i,
                                     std::optional<std::string>* mistaken) {
  if (i + 1 >= list.size()) return std::nullopt;
  if (LooksLikeOption(list[i + 1])) {
    *mistaken = list[i + 1];
    return std::nullopt;
  }
  return list[++i];
}

// An unreadable folder gives an empty list.
std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> paths;
  if (const auto entries = ListFolder(folder))
    for (const std::string& entry : *entries)
      if (entry != "." && entry != "..") paths.push_back(JoinPath(folder, entry));
  return paths;
}

bool FolderReadable(const std::string& path) { return ListFolder(path).has_value(); }

// nullopt only when a given folder cannot be read. Without one, it returns the folder beside the
// map if readable, otherwise an empty string.
std::optional<std::string> TextureFolderFor(std::string_view program, const std::optional<std::string>& given,
                                            std::string_view mapPath, const LineSink& err) {
  if (given) {
    if (FolderReadable(*given)) return *given;
    err(std::string(program) + ": cannot read the texture folder " + *given);
    return std::nullopt;
  }
  if (std::string beside = TexturesBesideMap(mapPath); FolderReadable(beside)) return beside;
  return std::string();
}

// Nineteen digits cannot overflow uint64. Values above INT64_MAX are refused, so INT64_MIN itself
// is too. A '+' sign or spaces are refused, and "-0" gives 0.
std::optional<int64_t> ParseWholeInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
  const int64_t signedValue = static_cast<int64_t>(value);
  return negative ? -signedValue : signedValue;
}

// A problem wins over help, and help over version. nullopt tells the caller to go on with the
// work.
std::optional<int> AnswerBeforeWork(std::string_view program, const std::optional<std::string>& problem,
                                    bool help, bool version, std::span<const char* const> usage,
                                    const LineSink& out, const LineSink& err) {
  const std::string name(program);
  if (problem) {
    err(name + ": " + *problem + " (see " + name + " --help)");
    return 2;
  }
  if (help) {
    for (const char* line : usage) out(line);
    return 0;
  }
  if (version) {
    out(name + " " + kKelmarVersion);
    return 0;
  }
  return std::nullopt;
}

int OutputFailureStatus(std::string_view outputPath) { return outputPath == kStandardOutputName ? 2 : 1; }

// Takes exactly "x,y,w,h": the check below needs a comma after each of the first three numbers and
// none after the fourth, so "1,2,3" and "1,2,3,4,5" fail. Example: "-16,32,64,48" gives left -16,
// top 32, right 48, bottom 80. A corner within int32 plus a side of at most 2^32 always fits in
// int64.
std::optional<WorldRect> ParseRegionText(const std::string& text) {
  int64_t v[4];
  std::string_view rest = text;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = rest.find(',');
    if ((comma == std::string_view::npos) != (i == 3)) return std::nullopt;
    const auto n = ParseWholeInteger(rest.substr(0, comma));
    if (!n) return std::nullopt;
    v[i] = *n;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  if (v[0] < INT32_MIN || v[0] > INT32_MAX || v[1] < INT32_MIN || v[1] > INT32_MAX) return std::nullopt;
  constexpr int64_t kLargestSide = int64_t{1} << 32;
  if (v[2] < 1 || v[3] < 1 || v[2] > kLargestSide || v[3] > kLargestSide) return std::nullopt;
  return WorldRect{v[0], v[1], v[0] + v[2], v[1] + v[3]};
}

}  // namespace kelmar
