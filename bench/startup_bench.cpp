// Start-up with a thousand 64 x 64 PNG textures up to the first frame,
// against reading and decoding the same files with libpng in a bare loop.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_editor.h"
#include "bench/ratio_report.h"
#include "editor/frame.h"
#include "editor/startup.h"
#include "platform/canvas.h"
#include "platform/encode.h"
#include "platform/scripted_input.h"
#include "tests/support/temp_dir.h"

using namespace kelmar;

namespace {

// The number of files the workspace writes, and the catalogue size StartToFirstFrame requires
// after each start; the ratio label in main spells out the same 1000.
constexpr int kTextures = 1000;

// A work folder whose textures/ holds the PNG files, removed at exit.
struct Workspace {
  TempDir dir{"kelmar-startup-bench"};
  std::vector<std::string> files;
  Workspace() {
    const std::string& path = dir.path();
    std::filesystem::create_directories(path + "/textures");
    for (int i = 0; i < kTextures; ++i) {
      const std::vector<uint8_t> png = EncodePng(bench::PatternImage(64, 64, static_cast<uint32_t>(i)));
      // The full paths are kept in creation order, and BareLibpngLoop reads them in that order.
      files.push_back(path + "/textures/texture" + std::to_string(i) + ".png");
      FILE* f = std::fopen(files.back().c_str(), "wb");
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
    }
  }
};

// The function-local static builds the workspace once, on the first call, and both benchmarks
// share it; it is destroyed at program exit, which removes the folder.
Workspace& Work() {
  static Workspace work;
  return work;
}

void StartToFirstFrame(benchmark::State& state) {
  const LineSink quiet = [](std::string_view) {};
  // A fresh Editor each iteration, so every timed pass repeats the whole start-up, the texture
  // scan included.
  for (auto _ : state) {
    Editor editor;
    editor.workDir = Work().dir.path();
    // Both line sinks discard their text, so console output is no part of the timing.
    StartEditor(editor, quiet, quiet);
    ScriptedInput input;
    Canvas canvas;
    RunFrame(editor, input, canvas);
    benchmark::DoNotOptimize(canvas.Pixels());
    // A start that loaded fewer than kTextures textures would look faster, so the run is marked as
    // an error instead of being reported.
    if (editor.catalogue.textureImages.size() != kTextures) state.SkipWithError("textures missing");
  }
}

// Each file read whole and decoded to RGBA by libpng's simplified API.
void BareLibpngLoop(benchmark::State& state) {
  // The buffers live outside the loops: resize reuses their capacity across files and iterations,
  // so steady-state passes time reading and decoding rather than allocation.
  std::vector<uint8_t> bytes, pixels;
  for (auto _ : state) {
    for (const std::string& file : Work().files) {
      FILE* f = std::fopen(file.c_str(), "rb");
      std::fseek(f, 0, SEEK_END);
      bytes.resize(static_cast<size_t>(std::ftell(f)));
      std::fseek(f, 0, SEEK_SET);
      const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      if (!png_image_begin_read_from_memory(&image, bytes.data(), got)) continue;
      image.format = PNG_FORMAT_RGBA;
      // With the format set to RGBA, PNG_IMAGE_SIZE is width x height x 4 bytes: 64 x 64 x 4 =
      // 16384 per file.
      pixels.resize(PNG_IMAGE_SIZE(image));
      png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
      benchmark::DoNotOptimize(pixels.data());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The files are written here, before registration, so neither benchmark times their creation.
  Work();
  benchmark::RegisterBenchmark("startup/start-up-to-first-frame", StartToFirstFrame)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(bench::kRepetitions);
  benchmark::RegisterBenchmark("startup/bare-libpng-loop", BareLibpngLoop)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(bench::kRepetitions);
  // The ratio names the two benchmarks by their registered names, which must match the strings
  // above exactly.
  return bench::RunWithRatios(argc, argv,
                              {{"start-up with 1000 PNG textures to the first frame / bare libpng loop",
                                "startup/start-up-to-first-frame", "startup/bare-libpng-loop", 1.3}},
                              "start-up");
}
