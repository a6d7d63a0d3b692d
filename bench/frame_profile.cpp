// Where a whole frame's time goes on the real SDL path: the editor's window
// opened on the display, the map view drawn stage by stage with the editor's
// own drawing functions (clear, grid, map layers, marker and panel, status
// text), then the upload into the streaming texture and the present. Each
// stage is timed over many frames in every edit mode, on the demo workspace
// and on a window full of tiles, floors, ceilings and things.
//
// Before timing, the staged drawing is checked against DrawFrame byte for
// byte, so the breakdown is that of the editor's frame and nothing else.
//
// Each stage is timed in process CPU time (the renderer's own threads
// included, the X server not) and in wall time; a table gives the medians
// over the frames of the fastest of --rounds rounds (by median frame CPU),
// since neighbours on a shared machine only ever add time.
//
// Usage: frame_profile [--frames N] [--rounds R] [--workspace DIR]
// (needs a display)
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_editor.h"
#include "editor/edit_modes.h"
#include "editor/editor.h"
#include "editor/frame.h"
#include "editor/map_io.h"
#include "editor/map_view.h"
#include "editor/overlay.h"
#include "editor/startup.h"
#include "platform/canvas.h"
#include "platform/editor_constants.h"
#include "platform/sdl_input.h"
#include "platform/sdl_window.h"
#include "platform/standard_streams.h"
#include "view/map_painter.h"

using namespace kelmar;

namespace {

enum Stage { kClear, kGrid, kLayers, kPanel, kText, kUpload, kPresent, kStages };
const char* const kStageNames[kStages] = {"clear",          "grid (tiled background)", "map layers",
                                          "marker + panel", "status text",             "upload (texture update)",
                                          "present (copy + flip)"};

using Clock = std::chrono::steady_clock;

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double WallMs() { return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count(); }

// Per-stage medians of one round of frames.
struct Round {
  double cpu[kStages] = {};
  double wall[kStages] = {};
  double frameCpu = 0, frameWall = 0;
};

// The map view as DrawFrame draws it, one stage per call of `mark`.
template <class Mark>
void DrawStaged(Editor& editor, MapPainter& painter, Canvas& canvas, Mark mark) {
  canvas.Clear();
  mark(kClear);
  DrawGridAtCamera(editor, canvas);
  mark(kGrid);
  DrawMapSettingLargestId(editor, painter, canvas);
  mark(kLayers);
  DrawMarkerAndPanel(editor, canvas);
  mark(kPanel);
  DrawStatusOverlay(editor, canvas);
  mark(kText);
}

bool SameDrawing(const Canvas& a, const Canvas& b) {
  return std::memcmp(a.Pixels(), b.Pixels(), size_t{Canvas::kWidth} * Canvas::kHeight * 4) == 0 &&
         a.ColorR() == b.ColorR() && a.ColorG() == b.ColorG() && a.ColorB() == b.ColorB() &&
         a.Alpha() == b.Alpha() && a.ScaleX() == b.ScaleX() && a.ScaleY() == b.ScaleY() &&
         a.OriginX() == b.OriginX() && a.OriginY() == b.OriginY() && a.Blend() == b.Blend();
}

// Times `frames` frames of one scene in one mode and prints its table;
// false when the staged drawing differs from the editor's frame.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

Round TimeRound(Editor& editor, MapPainter& painter, Canvas& canvas, SdlWindow& window, int frames) {
  std::vector<double> cpu[kStages], wall[kStages], frameCpu, frameWall;
  for (int f = 0; f < frames; ++f) {
    window.CloseRequested();  // keeps the event queue drained, as the loop does
    // A new cursor each frame, as while painting: the status text changes.
    editor.cursorX = (f % 48) * kCellSize;
    editor.cursorY = (f / 48 % 36) * kCellSize;
    double lastCpu = CpuMs(), lastWall = WallMs();
    const double startCpu = lastCpu, startWall = lastWall;
    auto mark = [&](Stage stage) {
      const double nowCpu = CpuMs(), nowWall = WallMs();
      cpu[stage].push_back(nowCpu - lastCpu);
      wall[stage].push_back(nowWall - lastWall);
      lastCpu = nowCpu, lastWall = nowWall;
    };
    DrawStaged(editor, painter, canvas, mark);
    window.Upload(canvas);
    mark(kUpload);
    window.Show();
    mark(kPresent);
    frameCpu.push_back(lastCpu - startCpu);
    frameWall.push_back(lastWall - startWall);
  }
  Round r;
  for (int s = 0; s < kStages; ++s) r.cpu[s] = Median(cpu[s]), r.wall[s] = Median(wall[s]);
  r.frameCpu = Median(frameCpu), r.frameWall = Median(frameWall);
  return r;
}

bool Profile(const char* scene, Editor& editor, const EditModeRow& mode, SdlWindow& window, int frames, int rounds) {
  editor.editMode = mode.mode;
  editor.paletteOpen = 0;
  Canvas canvas, twin;
  MapPainter painter, twinPainter;
  // Two frames each: the second starts from the drawing state the first left.
  for (int i = 0; i < 2; ++i) {
    DrawStaged(editor, painter, canvas, [](Stage) {});
    DrawFrame(editor, twinPainter, twin, FrameView::kMap);
    if (!SameDrawing(canvas, twin)) {
      std::fprintf(stderr, "frame_profile: the staged drawing of %s, %s mode differs from the editor's frame\n",
                   scene, mode.name);
      return false;
    }
  }

  Round best;
  for (int round = 0; round < rounds; ++round) {
    const Round r = TimeRound(editor, painter, canvas, window, frames);
    if (round == 0 || r.frameCpu < best.frameCpu) best = r;
  }

  double sum = 0;
  for (int s = 0; s < kStages; ++s) sum += best.cpu[s];
  std::printf("\n%s, %s mode: median frame %.3f ms CPU, %.3f ms wall\n", scene, mode.name, best.frameCpu,
              best.frameWall);
  std::printf("  %-26s %8s %8s %7s\n", "stage", "cpu ms", "wall ms", "share");
  for (int s = 0; s < kStages; ++s)
    std::printf("  %-26s %8.3f %8.3f %6.1f%%\n", kStageNames[s], best.cpu[s], best.wall[s],
                sum > 0 ? 100 * best.cpu[s] / sum : 0);
  std::fflush(stdout);
  return true;
}

void Quiet(std::string_view) {}

}  // namespace

int main(int argc, char** argv) {
  PrepareStandardStreams();
  int frames = 300, rounds = 3;
  std::string workspace = KELMAR_SOURCE_DIR "/demo";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) {
      frames = std::atoi(argv[++i]);
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (arg == "--workspace" && i + 1 < argc) {
      workspace = argv[++i];
    } else {
      std::fprintf(stderr, "usage: frame_profile [--frames N] [--rounds R] [--workspace DIR]\n");
      return 2;
    }
  }
  if (frames < 1 || frames > 1000000 || rounds < 1 || rounds > 1000) {
    std::fprintf(stderr, "frame_profile: --frames takes 1 to 1000000, --rounds 1 to 1000\n");
    return 2;
  }

  SdlInput input;
  SdlWindow window(input);
  if (!window.Open("Kelmar Editor II (frame profile)")) {
    std::fprintf(stderr, "frame_profile: cannot open the window: %s\n", window.error().c_str());
    return 1;
  }
  std::printf("== frame profile: renderer %s; medians of %d frames, fastest of %d rounds\n", window.RendererName(),
              frames, rounds);

  // The demo workspace as a user first sees it: textures and map loaded.
  auto demo = std::make_unique<Editor>();
  demo->workDir = workspace;
  StartEditor(*demo, Quiet, Quiet);
  if (!LoadMap(*demo)) {
    std::fprintf(stderr, "frame_profile: cannot load the map of %s\n", workspace.c_str());
    return 1;
  }
  // Every window cell with a tile, a floor, a ceiling and a thing.
  std::unique_ptr<Editor> full = bench::MakeBenchEditor();
  bench::FillWindow(*full);

  for (const EditModeRow& mode : EditModes())
    if (!Profile("demo map", *demo, mode, window, frames, rounds)) return 1;
  for (const EditModeRow& mode : EditModes())
    if (!Profile("full window", *full, mode, window, frames, rounds)) return 1;
  return 0;
}
