/*
 * Runs kelmar-render in a fixed order: judge the arguments, choose the texture folder, check the
 * output, and only then read, draw, encode and write the map. ParseArgs fills a RenderArgs through
 * the shared ParseOptions, with one judge per valued option. AnswerBeforeWork settles help,
 * version and argument problems, and each later check that fails ends the run with its exit
 * status. The list of inputs is built once and given both to the early output check and to the
 * final write.
 */
#include "cli/render_command.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string_view>
#include <utility>

#include "catalogue/catalogue.h"
#include "cli/command_options.h"
#include "cli/map_tool_paths.h"
#include "cli/output_file.h"
#include "cli/render_map.h"
#include "editor/builtin_images.h"
#include "editor/editor.h"
#include "editor/map_io.h"
#include "map/map_file.h"
#include "platform/encode.h"
#include "platform/file_reading.h"

namespace kelmar {

namespace {


// The help text handed to AnswerBeforeWork. It states exit statuses 0, 1 and 2 and the picture
// limits that RenderAreaProblem checks.
constexpr const char* kUsage[] = {
    "usage: kelmar-render MAP.qm -o OUT.png [--textures DIR] [--mode MODE | --layers LIST]",
    "                     [--region X,Y,W,H] [--scale N | --fit WxH] [--quiet]",
    "",
    "Draws a map as the editor's map view shows it: background grid and map layers,",
    "without cursor marker, panel or status texts.",
    "",
    "  -o, --output OUT.png   the picture to write; - for standard output",
    "  --textures DIR         texture folder (default: textures beside the map's folder, else none)",
    "  --mode MODE            tiles, ceilings, floors or things: the layers as in that edit mode;",
    "                         all (default): floors, tiles, ceilings and things at full strength",
    "  --layers LIST          some of tiles,floors,ceilings,things (commas, no spaces): those layers",
    "                         only, each at full strength, drawn as all draws them",
    "  --region X,Y,W,H       world pixels to draw (default: all entities plus one cell of margin)",
    "  --scale N              enlarge N times, 1 to 8 (default 1)",
    "  --fit WxH              shrink or enlarge the picture to fit W x H pixels (1 to 4096 each),",
    "                         keeping its proportions (for thumbnails)",
    "  -q, --quiet            no notes on standard error (a missing texture folder, textures",
    "                         that could not be used); only what makes the run fail",
    "  -h, --help             this text",
    "  --version              the program's version",
    "",
    "  --                     ends the options: what follows is the map",
    "",
    "The map - is standard input (textures then only with --textures); a pipe or FIFO may",
    "be named as well.",
    "",
    "Each option at most once. A value starting with - goes as --output=VALUE (or ./-NAME).",
    "A device or FIFO is written straight through, a file replaced whole; a link is followed.",
    "The map (or a texture) as the output, or a folder, is refused.",
    "The picture is limited to 16384 x 16384 pixels and 256 MiB.",
    "Exit status: 0 written, 1 the picture could not be written, 2 bad arguments or unusable input.",
};

// Filled by ParseArgs. layers and scale keep their defaults unless --mode or --scale is given.
// layerChoice is set only by --layers, and when present it replaces layers in RunRenderCommand.
struct RenderArgs {
  std::string mapPath;
  std::string outPath;
  std::optional<std::string> textures;
  RenderLayers layers = RenderLayers::kAll;
  std::optional<WorldRect> region;
  int scale = 1;
  std::optional<LayerChoice> layerChoice;
  std::optional<std::pair<int, int>> fit;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// Maps a --mode value to its RenderLayers. Any other spelling, a different case included, yields
// nothing.
std::optional<RenderLayers> ParseLayers(std::string_view text) {
  if (text == "tiles") return RenderLayers::kTiles;
  if (text == "ceilings") return RenderLayers::kCeilings;
  if (text == "floors") return RenderLayers::kFloors;
  if (text == "things") return RenderLayers::kThings;
  if (text == "all") return RenderLayers::kAll;
  return std::nullopt;
}

// "tiles,things": each known layer at most once, at least one.
std::optional<LayerChoice> ParseLayerList(std::string_view text) {
  // All four layers start off and each name turns one on, so a result has at least one. For
  // "tiles,things" the first pass sets tiles and leaves "things"; the second sets things and,
  // finding no comma, returns.
  LayerChoice choice{false, false, false, false};
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view name = text.substr(0, comma);
    bool* layer = name == "tiles" ? &choice.tiles
                  : name == "floors" ? &choice.floors
                  : name == "ceilings" ? &choice.ceilings
                  : name == "things" ? &choice.things
                  : nullptr;
    // An unknown name, an empty name (as from "tiles,,things" or a trailing comma) or a layer
    // named twice rejects the whole list.
    if (layer == nullptr || *layer) return std::nullopt;
    *layer = true;
    if (comma == std::string_view::npos) return choice;
    text = text.substr(comma + 1);
  }
}

constexpr int kMaxFitSide = 4096;

// "WxH": two whole numbers from 1 to kMaxFitSide.
std::optional<std::pair<int, int>> ParseFit(std::string_view text) {
  // Splits at the first x, so "256x256" gives 256 and 256. A side outside 1 to 4096 rejects it, so
  // "5000x10" fails.
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto w = ParseWholeInteger(text.substr(0, x));
  const auto h = ParseWholeInteger(text.substr(x + 1));
  if (!w || !h || *w < 1 || *h < 1 || *w > kMaxFitSide || *h > kMaxFitSide) return std::nullopt;
  return std::pair<int, int>(static_cast<int>(*w), static_cast<int>(*h));
}

// Fills `args`; on a problem returns its description. The options are read
// as the other map tools read theirs (ParseOptions); a value that cannot be
// used is told where it stands, before anything after it.
std::optional<std::string> ParseArgs(const std::vector<std::string>& list, RenderArgs& args) {
  // Judges one value with `parse`, keeping what it gives in `into`.
  const auto judged = [](auto& into, auto parse, std::string problem) {
    // Builds the judge ParseOptions calls with an option's value. A missing value, or one `parse`
    // rejects, gives `problem`; otherwise the value is stored in `into`. `into` is captured by
    // reference, so it must be a local of this function or a field of `args`, both of which
    // outlive ParseOptions.
    return [&into, parse, problem](const std::optional<std::string>& v) -> std::optional<std::string> {
      const auto parsed = v ? parse(*v) : std::nullopt;
      if (!parsed) return problem;
      into = *parsed;
      return std::nullopt;
    };
  };
  // --mode and --scale are judged into these optionals because args.layers and args.scale are
  // plain values that keep their defaults when the option is absent.
  std::optional<RenderLayers> mode;
  std::optional<int> scale;
  const std::vector<OptionSpec> specs = {
      {"-o", "--output", "the picture's file name"},
      {"--textures", nullptr, "a folder"},
      {"--mode", nullptr, "MODE", judged(mode, ParseLayers, "--mode takes tiles, ceilings, floors, things or all")},
      {"--region", nullptr, "X,Y,W,H",
       judged(args.region, ParseRegionText,
              "--region takes X,Y,W,H: whole numbers, X and Y within -2147483648..2147483647, W and H from 1")},
      {"--scale", nullptr, "N",
       judged(scale,
              [](std::string_view text) -> std::optional<int> {
                const auto n = ParseWholeInteger(text);
                if (!n || *n < 1 || *n > kMaxRenderScale) return std::nullopt;
                return static_cast<int>(*n);
              },
              "--scale takes a whole number from 1 to 8")},
      {"--layers", nullptr, "LIST",
       judged(args.layerChoice, ParseLayerList,
              "--layers takes tiles, floors, ceilings and things, each at most once, separated by commas "
              "(tiles,things)")},
      {"--fit", nullptr, "WxH",
       judged(args.fit, ParseFit,
              "--fit takes WxH, two whole numbers from 1 to " + std::to_string(kMaxFitSide) + " (256x256)")},
      {"-h", "--help", nullptr},
      {"--version", nullptr, nullptr},
      {"-q", "--quiet", nullptr},
  };
  // One map; an empty argument names none and is passed over.
  const auto firstMap = [](const std::vector<std::string>& operands) {
    const auto it = std::find_if(operands.begin(), operands.end(), [](const std::string& o) { return !o.empty(); });
    return it == operands.end() ? std::string() : *it;
  };
  // Given an operand and those before it: once a non-empty map is among them, any further operand
  // is refused, as in "one map at a time: a.qm and b.qm".
  const OperandJudge oneMap = [&](const std::vector<std::string>& before,
                                  const std::string& operand) -> std::optional<std::string> {
    const std::string map = firstMap(before);
    if (map.empty()) return std::nullopt;
    return "one map at a time: " + map + " and " + operand;
  };
  ParsedOptions opts;
  if (std::optional<std::string> problem = ParseOptions(list, specs, opts, oneMap)) return problem;
  args.mapPath = firstMap(opts.operands);
  args.outPath = opts.Value("-o").value_or("");
  args.textures = opts.Value("--textures");
  if (mode) args.layers = *mode;
  if (scale) args.scale = *scale;
  args.help = opts.Has("-h");
  args.version = opts.Has("--version");
  args.quiet = opts.Has("-q");

  // Conflicts are checked before the early return for help and version, so ParseArgs reports them
  // even when --help is given.
  if (opts.Has("--mode") && opts.Has("--layers"))
    return std::string("--mode and --layers both choose the layers: give one of them");
  if (opts.Has("--scale") && opts.Has("--fit"))
    return std::string("--scale and --fit both choose the size: give one of them");
  // Help and version need no map and no output, so the two checks below are skipped for them.
  if (args.help || args.version) return std::nullopt;
  if (args.mapPath.empty()) return std::string("no map file given");
  if (args.outPath.empty()) return std::string("no picture file given (-o OUT.png, or -o - for standard output)");
  return std::nullopt;
}

}  // namespace

// When AnswerBeforeWork gives a status, for a problem, help or version, the run ends with it
// before any file is touched.
int RunRenderCommand(const std::vector<std::string>& list, const LineSink& out, const LineSink& err) {
  RenderArgs args;
  const std::optional<std::string> problem = ParseArgs(list, args);
  if (const std::optional<int> answer =
          AnswerBeforeWork("kelmar-render", problem, args.help, args.version, kUsage, out, err))
    return *answer;

  // Notes that change nothing about the result; --quiet leaves them out.
  const LineSink note = [&](std::string_view line) {
    if (!args.quiet) err(line);
  };
  const bool fromStdin = args.mapPath == kStandardInputName;
  const std::string shownMap = fromStdin ? "from standard input" : args.mapPath;

  // There are three cases. A folder named by --textures must be readable, or the run fails with 2.
  // A map from standard input has no folder beside it. Otherwise the folder beside the map is used
  // if readable, else the run goes on without textures. An empty `textures` means none.
  std::string textures;
  std::optional<std::string> texturesNote;  // said once the map is read
  if (args.textures) {
    if (!FolderReadable(*args.textures)) {
      err("kelmar-render: cannot read the texture folder " + *args.textures);
      return 2;
    }
    textures = *args.textures;
  } else if (fromStdin) {
    texturesNote = "kelmar-render: a map from standard input has no texture folder beside it; drawing without"
                   " textures (use --textures DIR)";
  } else {
    textures = TexturesBesideMap(args.mapPath);
    if (!FolderReadable(textures)) {
      texturesNote = "kelmar-render: no texture folder at " + textures + "; drawing without textures";
      textures.clear();
    }
  }

  // The output is judged before any drawing, so a refusal costs nothing.
  std::vector<std::string> inputs = {args.mapPath};
  // Every entry of the texture folder joins the map as an input, so an output that is one of them
  // can be refused.
  if (!textures.empty())
    for (std::string& file : EntriesOf(textures)) inputs.push_back(std::move(file));
  if (const auto refusal = OutputRefusal(args.outPath, inputs)) {
    err("kelmar-render: " + *refusal);
    return 2;
  }

  // Read only once the arguments and the output are known to be good, so a
  // refusal takes nothing from a stream.
  std::string readError;
  // Reading is capped at kMaxMapFileBytes. On failure readError carries the reason shown after the
  // map's name.
  const auto bytes = ReadInputFile(args.mapPath, kMaxMapFileBytes, &readError);
  if (!bytes) {
    err("kelmar-render: cannot read the map " + shownMap + ": " + readError);
    return 2;
  }
  // The deferred texture note goes out only now, so a run that fails reading the map prints just
  // that error.
  if (texturesNote) note(*texturesNote);

  Editor editor;
  LoadBuiltinImages(editor);
  // Catalogue messages are only notes, prefixed with the program's name, and --quiet drops them.
  if (!textures.empty())
    editor.catalogue.LoadFrom(textures, {}, [&](std::string_view line) { note("kelmar-render: " + std::string(line)); });
  // Only what can draw into the area asked for is kept: a window of a big
  // map then takes the memory of that window, not of the map.
  if (args.region)
    ReadMapBytesReaching(editor, bytes->data(), bytes->size(), *args.region);
  else
    ReadMapBytes(editor, bytes->data(), bytes->size());

  // The area is the whole map's, so pictures of different layers line up.
  const WorldRect area = args.region ? *args.region : DefaultRenderArea(editor);
  // The chosen layers are kept by removing the other layers' entities and then drawing with the
  // all styles, so each stays at full strength. This comes after the area is computed, so removed
  // entities still widen it.
  if (args.layerChoice) {
    KeepOnlyLayers(editor, *args.layerChoice);
    args.layers = RenderLayers::kAll;
  }
  // --fit shrinks a picture drawn whole at scale 1, so only a smaller area helps there.
  const char* sizeAdvice = args.fit ? "--fit shrinks the area drawn at full size: draw a part with --region X,Y,W,H"
                                    : "draw a part with --region X,Y,W,H or use a smaller --scale";
  // Refuses a bad scale, an empty area, an area beyond 32-bit world coordinates, or a picture over
  // the side or byte limits. With --fit the scale stays 1, so a 20000-pixel-wide area fails here
  // even when --fit 256x256 asks for a thumbnail.
  if (const auto problem = RenderAreaProblem(area, args.scale, sizeAdvice)) {
    err("kelmar-render: " + (fromStdin ? "standard input" : args.mapPath) + ": " + *problem);
    return 2;
  }
  Image picture = RenderMapArea(editor, area, args.scale, args.layers);
  // FitPicture averages the box of source pixels each output pixel covers and keeps the
  // proportions, so a 1000 x 500 picture fit into 256 x 256 becomes 256 x 128.
  if (args.fit) picture = FitPicture(picture, args.fit->first, args.fit->second);
  const std::vector<uint8_t> png = EncodePngRgba(picture.rgba.data(), picture.width, picture.height);
  // An empty result from EncodePngRgba means encoding failed, and this gives status 1, like a
  // failed write.
  if (png.empty()) {
    err("kelmar-render: the picture could not be encoded");
    return 1;
  }
  std::string error;
  // The inputs are passed again so the write itself can refuse (status 2). A failed write takes
  // its status from OutputFailureStatus for the output path.
  switch (WriteOutputFile(args.outPath, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                          inputs, &error)) {
    case OutputResult::kWritten:
      break;
    case OutputResult::kRefused:
      err("kelmar-render: " + error);
      return 2;
    case OutputResult::kFailed:
      err("kelmar-render: " + error);
      return OutputFailureStatus(args.outPath);
  }
  return 0;
}

}  // namespace kelmar
