// One palette frame with small and huge catalogues: only the rows in view are
// drawn, so the times should stay close whatever the catalogue's size.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/ratio_report.h"
#include "editor/palette_screen.h"
#include "editor/editor.h"
#include "platform/canvas.h"
#include "platform/input.h"
#include "tests/support/catalogue_fixture.h"

using namespace kelmar;

namespace {

void PaletteFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Editor editor = EditorWith(MakeCatalogue(std::vector<std::string>(static_cast<size_t>(count)), [](int i) {
    Image texture = MakeImage(8, 8);
    for (size_t b = 0; b < texture.rgba.size(); ++b) texture.rgba[b] = static_cast<uint8_t>(i + b);
    return texture;
  }));
  editor.paletteOpen = 1;
  // At the top, a window full of cells for both sizes.
  editor.paletteScroll = 0;
  Input input;
  Canvas canvas;
  for (auto _ : state) {
    canvas.Clear();
    PaletteStep(editor, input, canvas);
    benchmark::DoNotOptimize(canvas.Pixels());
  }
  state.counters["textures"] = count;
}

}  // namespace

BENCHMARK(PaletteFrame)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions);

int main(int argc, char** argv) {
  return bench::RunWithRatios(
      argc, argv, {{"palette frame, 10,000 textures / 100", "PaletteFrame/10000", "PaletteFrame/100", 1.2}}, "palette");
}
