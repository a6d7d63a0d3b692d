// Reads every #include of the production folders and holds it to the folder
// graph (docs/architecture.md), so a wrong include fails the build's tests
// with its file and line instead of growing a cycle nobody sees. Within the
// rules, units (a header and its source file) and folders must not include
// each other in a cycle either.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folder graph. A file may include its own folder and the folders below
// it; view/ and tools/ stand side by side, neither including the other:
//
//   platform <- catalogue <- map <- view  <- editor <- cli
//                               <- tools <-
//
// One exception: tools/ may include editor/editor.h, the editor state, which
// for that reason may itself include nothing above map/.
// Only platform/ includes SDL, libpng or libjpeg, and of platform/ only the
// sdl_* files include SDL, so that everything else builds without it.
struct Folder {
  std::string name;
  std::vector<std::string> below;  // what it may include besides itself, highest first
};
const std::vector<Folder> kGraph = {
    {"platform", {}},
    {"catalogue", {"platform"}},
    {"map", {"catalogue", "platform"}},
    {"view", {"map", "catalogue", "platform"}},
    {"tools", {"map", "catalogue", "platform"}},
    {"editor", {"view", "tools", "map", "catalogue", "platform"}},
    {"cli", {"editor", "view", "tools", "map", "catalogue", "platform"}},
};
const std::string kEditorState = "editor/editor.h";
const std::set<std::string> kSourceEndings = {".h", ".hh", ".hpp", ".inc", ".c", ".cc", ".cpp", ".cxx"};

const Folder* FolderNamed(const std::string& name) {
  const auto it = std::find_if(kGraph.begin(), kGraph.end(), [&](const Folder& f) { return f.name == name; });
  return it == kGraph.end() ? nullptr : &*it;
}

bool MayInclude(const Folder& from, const std::string& target) {
  return target == from.name || std::find(from.below.begin(), from.below.end(), target) != from.below.end();
}

std::string FirstFolder(const std::string& path) {
  const size_t slash = path.find('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "map/, catalogue/, platform/": the folder itself and what it may include.
std::string FolderList(const Folder& folder) {
  std::string list = folder.name + "/";
  for (const std::string& b : folder.below) list += ", " + b + "/";
  return list;
}

bool IsLibraryHeader(const std::string& name, const std::vector<std::string>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& p) { return name.rfind(p, 0) == 0; });
}

// Headers the build writes into its generated/ folder (the version header):
// named without a folder, they hold no project includes of their own.
using Generated = std::set<std::string>;

// What is wrong with `file` (a path from the source root) including the
// header named between the quotes or brackets; nothing when it is allowed.
std::optional<std::string> IncludeFault(const std::string& file, const std::string& name, bool angled,
                                        const Generated& generated) {
  const std::string folder = FirstFolder(file);
  const Folder* from = FolderNamed(folder);
  const std::string base = fs::path(file).filename().string();
  if (angled) {
    const bool sdl = IsLibraryHeader(name, {"SDL", "SDL2/"});
    const bool image = IsLibraryHeader(name, {"png.h", "pngconf.h", "jpeglib.h", "jerror.h", "jconfig.h", "jmorecfg.h"});
    if ((sdl || image) && folder != "platform")
      return "<" + name + "> above platform/: only platform/ touches SDL, libpng and libjpeg";
    if (sdl && base.rfind("sdl_", 0) != 0)
      return "<" + name + "> outside platform/sdl_*: the rest of platform/ builds without SDL";
    return std::nullopt;
  }
  if (generated.count(name)) return std::nullopt;
  const std::string target = FirstFolder(name);
  if (from == nullptr) return "\"" + name + "\" from " + file + ", which is in none of the folders";
  if (FolderNamed(target) == nullptr || name.find("..") != std::string::npos)
    return "\"" + name + "\" is not a path from the source root into " + FolderList(*from);
  if (file == kEditorState && !MayInclude(*FolderNamed("map"), target))
    return "\"" + name + "\" from the editor state, which tools/ include: it may include only " +
           FolderList(*FolderNamed("map"));
  if (MayInclude(*from, target)) return std::nullopt;
  if (folder == "tools" && name == kEditorState) return std::nullopt;
  const bool across = !MayInclude(*FolderNamed(target), folder);
  return "\"" + name + "\" reaches " + (across ? "across" : "up") + " from " + folder +
         "/, which may include only " + FolderList(*from);
}

struct IncludeLine {
  std::string name;
  bool angled = false;
  bool readable = true;  // false: a macro or a broken line, which nobody can check
};

// The header an #include line names, if the line is one.
std::optional<IncludeLine> ParseInclude(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return std::nullopt;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return std::nullopt;
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return IncludeLine{line, false, false};
  const char close = line[i] == '"' ? '"' : '>';
  const size_t end = line.find(close, i + 1);
  if (end == std::string::npos) return IncludeLine{line, false, false};
  return IncludeLine{line.substr(i + 1, end - i - 1), close == '>'};
}

std::optional<std::string> LineFault(const std::string& file, const IncludeLine& include,
                                     const Generated& generated) {
  if (!include.readable) return "an include that names no header plainly: " + include.name;
  return IncludeFault(file, include.name, include.angled, generated);
}

Generated GeneratedHeaders() {
  Generated names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path(KELMAR_BINARY_DIR) / "generated", error))
    if (entry.path().extension() == ".h") names.insert(entry.path().filename().string());
  return names;
}

// One quoted #include of a production file, for the cycle checks.
struct ProjectInclude {
  std::string file;    // from the source root: "platform/log.cpp"
  std::string header;  // as written: "platform/standard_streams.h"
};

// A unit is a header and its source file: "platform/log" for log.h and
// log.cpp.
std::string UnitOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos || path.find('/', dot) != std::string::npos ? path : path.substr(0, dot);
}

// The folder a unit belongs to in the folder graph. The editor state counts
// as a layer of its own between map/ and tools/, which is what lets tools/
// include it (see above).
std::string LayerOf(const std::string& unit) {
  if (unit == UnitOf(kEditorState)) return kEditorState;
  return FirstFolder(unit);
}

using Graph = std::map<std::string, std::set<std::string>>;

// A cycle of `graph` as "a -> b -> a", or nothing when there is none. The
// nodes are tried in order, so the same graph always names the same cycle.
std::optional<std::string> FirstCycle(const Graph& graph) {
  enum class Mark { kOpen, kDone };
  std::map<std::string, Mark> marks;
  std::vector<std::string> path;
  std::optional<std::string> found;
  auto visit = [&](auto& self, const std::string& node) -> void {
    marks[node] = Mark::kOpen;
    path.push_back(node);
    const auto edges = graph.find(node);
    if (edges != graph.end()) {
      for (const std::string& next : edges->second) {
        if (found) break;
        const auto mark = marks.find(next);
        if (mark == marks.end()) {
          self(self, next);
        } else if (mark->second == Mark::kOpen) {
          std::string cycle;
          for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) cycle += *it + " -> ";
          found = cycle + next;
        }
      }
    }
    path.pop_back();
    marks[node] = Mark::kDone;
  };
  for (const auto& [node, edges] : graph)
    if (!found && !marks.count(node)) visit(visit, node);
  return found;
}

// What is wrong with the include graph as cycles: one line for a cycle
// between units, one for a cycle between folders; empty when there is none.
std::vector<std::string> IncludeCycles(const std::vector<ProjectInclude>& includes) {
  Graph units, folders;
  for (const ProjectInclude& include : includes) {
    const std::string from = UnitOf(include.file), to = UnitOf(include.header);
    if (from == to) continue;
    units[from].insert(to);
    if (LayerOf(from) != LayerOf(to)) folders[LayerOf(from)].insert(LayerOf(to));
  }
  std::vector<std::string> faults;
  if (auto cycle = FirstCycle(units)) faults.push_back("units include each other in a cycle: " + *cycle);
  if (auto cycle = FirstCycle(folders)) faults.push_back("folders include each other in a cycle: " + *cycle);
  return faults;
}

TEST(Layering, RuleTable) {
  struct Case {
    const char* file;
    const char* line;
    bool allowed;
  };
  const Case cases[] = {
      {"editor/frame.cpp", "#include \"tools/tile_tool.h\"", true},
      {"editor/frame.cpp", "#include \"cli/render_map.h\"", false},
      {"editor/assets/builtin_shapes.cpp", "#include \"platform/image.h\"", true},
      {"cli/check_map.cpp", "#include \"editor/editor.h\"", true},
      {"map/map_file.cpp", "#include \"editor/editor.h\"", false},
      {"map/entities.cpp", "#include \"view/map_painter.h\"", false},
      {"view/map_painter.cpp", "#include \"map/map_list.h\"", true},
      {"view/map_painter.cpp", "#include \"tools/tile_tool.h\"", false},
      {"view/map_painter.cpp", "#include \"editor/editor.h\"", false},
      {"tools/tile_tool.cpp", "#include \"view/map_painter.h\"", false},
      {"editor/frame_loop.h", "#include \"view/map_painter.h\"", true},
      {"editor/editor.h", "#include \"view/square_piles.h\"", false},
      {"cli/render_map.cpp", "#include \"view/map_painter.h\"", true},
      {"map/map_file.cpp", "  #  include \"tools/sector_rules.h\"", false},
      {"catalogue/palette.cpp", "#include \"map/entities.h\"", false},
      {"platform/canvas.cpp", "#include \"catalogue/catalogue.h\"", false},
      {"tools/tile_tool.cpp", "#include \"editor/editor.h\"", true},
      {"tools/tile_tool.cpp", "#include \"editor/frame.h\"", false},
      {"editor/editor.h", "#include \"map/map_content.h\"", true},
      {"editor/editor.h", "#include \"tools/tile_tool.h\"", false},
      {"editor/editor.h", "#include \"editor/grid.h\"", false},
      {"map/map_file.cpp", "#include \"tests/support/test_util.h\"", false},
      {"map/map_file.cpp", "#include \"map_list.h\"", false},
      {"editor/frame.cpp", "#include <SDL.h>", false},
      {"cli/render_map.cpp", "#include <png.h>", false},
      {"map/map_file.cpp", "#include <jpeglib.h>", false},
      {"platform/decode_png.cpp", "#include <png.h>", true},
      {"platform/sdl_input.cpp", "#include <SDL.h>", true},
      {"platform/canvas.cpp", "#include <SDL2/SDL_video.h>", false},
      {"editor/frame.cpp", "#include <vector>", true},
      {"editor/frame.cpp", "// #include \"cli/render_map.h\"", true},
      {"editor/frame.cpp", "#include \"editor/../cli/render_map.h\"", false},
      {"map/map_file.cpp", "#include KELMAR_HEADER", false},
      {"cli/check_command.cpp", "#include \"kelmar_version.h\"", true},
      {"cli/check_command.cpp", "#include \"other_version.h\"", false},
  };
  const Generated generated = {"kelmar_version.h"};
  for (const Case& c : cases) {
    const std::optional<IncludeLine> include = ParseInclude(c.line);
    const bool allowed = !include || !LineFault(c.file, *include, generated);
    EXPECT_EQ(allowed, c.allowed) << c.file << ": " << c.line;
  }
}

TEST(Layering, CyclesAreNamed) {
  struct Case {
    std::vector<ProjectInclude> includes;
    std::vector<std::string> faults;
  };
  const Case cases[] = {
      // Two units that need each other, through a header and a source file.
      {{{"platform/log.cpp", "platform/standard_streams.h"}, {"platform/standard_streams.h", "platform/log.h"}},
       {"units include each other in a cycle: platform/log -> platform/standard_streams -> platform/log"}},
      // Three units around; a header including its own unit is no cycle.
      {{{"map/a.h", "map/b.h"}, {"map/b.cpp", "map/c.h"}, {"map/c.cpp", "map/a.h"}, {"map/a.cpp", "map/a.h"}},
       {"units include each other in a cycle: map/a -> map/b -> map/c -> map/a"}},
      // Folders in a cycle although no unit is.
      {{{"map/a.cpp", "catalogue/b.h"}, {"catalogue/c.cpp", "map/d.h"}},
       {"folders include each other in a cycle: catalogue -> map -> catalogue"}},
      // tools/ including the editor state while editor/ includes tools/.
      {{{"tools/tile_tool.cpp", "editor/editor.h"}, {"editor/frame.cpp", "tools/tile_tool.h"},
        {"editor/editor.h", "map/map_list.h"}},
       {}},
      // ...but the editor state including tools/ closes a cycle.
      {{{"tools/tile_tool.cpp", "editor/editor.h"}, {"editor/editor.h", "tools/tile_tool.h"}},
       {"units include each other in a cycle: editor/editor -> tools/tile_tool -> editor/editor",
        "folders include each other in a cycle: editor/editor.h -> tools -> editor/editor.h"}},
      {{{"editor/assets/icons.cpp", "editor/frame.h"}, {"editor/frame.cpp", "platform/canvas.h"}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(IncludeCycles(c.includes), c.faults) << c.includes.front().file;
}

TEST(Layering, EveryIncludeKeepsToTheGraph) {
  const fs::path root = KELMAR_SOURCE_DIR;
  const Generated generated = GeneratedHeaders();
  std::vector<std::string> faults;
  std::vector<ProjectInclude> quoted;
  int includes = 0;
  for (const Folder& folder : kGraph) {
    ASSERT_TRUE(fs::is_directory(root / folder.name)) << folder.name;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder.name)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || !kSourceEndings.count(ext)) continue;
      const std::string file = fs::relative(entry.path(), root).generic_string();
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        const std::optional<IncludeLine> include = ParseInclude(line);
        if (!include) continue;
        ++includes;
        if (include->readable && !include->angled && !generated.count(include->name))
          quoted.push_back({file, include->name});
        if (auto fault = LineFault(file, *include, generated))
          faults.push_back(file + ":" + std::to_string(number) + ": " + *fault);
      }
    }
  }
  EXPECT_GT(includes, 100) << "the source folders were not found or not read";
  for (const std::string& cycle : IncludeCycles(quoted)) faults.push_back(cycle);
  std::string report;
  for (const std::string& f : faults) report += f + "\n";
  EXPECT_TRUE(faults.empty()) << report;
}

}  // namespace
