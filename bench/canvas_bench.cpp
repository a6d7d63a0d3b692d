// The software canvas against SDL2's own software renderer drawing the same
// full frame: a window of 16 x 16 quads stretched from 64 x 64 textures,
// the same quads again at alpha 0.3 (dimmed tiles), 64 x 64 rectangles at
// alpha 0.5 (highlights) and a three-digit number on every cell.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_editor.h"
#include "bench/ratio_report.h"
#include "platform/canvas.h"
#include "platform/draw_interrupt.h"
#include "platform/font.h"

using namespace kelmar;

// Benchmarks link SDL2 when the build has it.
#if __has_include(<SDL.h>)
#include <SDL.h>

// Set only when the SDL2 header is found, and checked below to decide whether SdlFrame, its
// registration and its ratio are compiled at all.
#define KELMAR_BENCH_HAS_SDL 1
#endif

namespace {

// Number of 16-pixel cells across and down the canvas; both frames draw one textured quad, one
// dimmed quad and one number per cell.
constexpr int kCols = Canvas::kWidth / 16, kRows = Canvas::kHeight / 16;
constexpr int kTextures = 8;

// Always three digits, 100 to 999: cell 905 gives 100 + 5, so "105". Every cell therefore draws
// exactly three glyphs in both frames.
std::string Number(int i) { return std::to_string(100 + i % 900); }

const std::vector<Image>& Textures() {
  // Built once, on first call, and shared by CanvasFrame and SdlFrame so both renderers draw the
  // same pixels.
  static std::vector<Image> textures = [] {
    std::vector<Image> t;
    for (int i = 0; i < kTextures; ++i) t.push_back(bench::PatternImage(64, 64, static_cast<uint32_t>(i)));
    return t;
  }();
  return textures;
}

void CanvasFrame(benchmark::State& state) {
  Canvas canvas;
  // Blending must be on for the 0.3 and 0.5 alpha passes below to mix with what is already drawn.
  canvas.SetBlend(true);
  const auto& textures = Textures();
  for (auto _ : state) {
    canvas.Clear();
    // First pass opaque, second the same quads at 0.3 over them.
    for (float alpha : {1.0f, 0.3f}) {
      canvas.SetColor(255, 255, 255);
      canvas.SetAlpha(alpha);
      for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
          canvas.DrawImageStretched(textures[(r + c) % kTextures], 0, c * 16.0f, r * 16.0f, 16, 16);
    }
    canvas.SetColor(255, 0, 255);
    canvas.SetAlpha(0.5f);
    for (int r = 0; r < Canvas::kHeight / 64; ++r)
      for (int c = 0; c < Canvas::kWidth / 64; ++c) canvas.FillRect(c * 64.0f, r * 64.0f, 64, 64);
    canvas.SetColor(255, 255, 0);
    canvas.SetAlpha(1.0f);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) canvas.DrawText(c * 16.0f + 4, r * 16.0f + 2, Number(r * kCols + c));
    // Keeps the drawing from being optimised away, since nothing else reads the pixels.
    benchmark::DoNotOptimize(canvas.Pixels());
  }
}

#ifdef KELMAR_BENCH_HAS_SDL

SDL_Surface* SurfaceOf(const Image& image) {
  // RGBA32 names the byte order R, G, B, A in memory. Rows are copied one by one because the
  // surface pitch may be wider than width * 4.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < image.height; ++y)
    std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, image.PixelAt(0, y), image.width * 4);
  return s;
}

// The same glyphs as the canvas's font, white on transparent, 96 in a row.
SDL_Surface* GlyphAtlas() {
  // Glyph for character code c sits at column (c - 32) * kGlyphWidth; '5' (code 53) starts at 21 *
  // kGlyphWidth.
  Image atlas = MakeImage(96 * kGlyphWidth, kGlyphHeight);
  for (int code = 32; code < 128; ++code) {
    const uint8_t* rows = GlyphRows(code);
    for (int y = 0; y < kGlyphHeight; ++y)
      for (int x = 0; x < kGlyphWidth; ++x)
        if (rows[y] & (0x80 >> x)) {
          uint8_t* p = atlas.PixelAt((code - 32) * kGlyphWidth + x, y);
          // White and opaque, so the yellow colour mod set below gives the canvas's SetColor(255,
          // 255, 0) text.
          p[0] = p[1] = p[2] = p[3] = 255;
        }
  }
  return SurfaceOf(atlas);
}

void SdlFrame(benchmark::State& state) {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, Canvas::kWidth, Canvas::kHeight, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  // Without a surface or renderer nothing can be timed, so the benchmark is reported as skipped
  // with SDL's message.
  if (!target || !renderer) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  std::vector<SDL_Texture*> textures;
  for (const Image& image : Textures()) {
    SDL_Surface* s = SurfaceOf(image);
    textures.push_back(SDL_CreateTextureFromSurface(renderer, s));
    // Blend mode is needed for the alpha mod of the dimmed pass to take effect.
    SDL_SetTextureBlendMode(textures.back(), SDL_BLENDMODE_BLEND);
    SDL_FreeSurface(s);
  }
  SDL_Surface* atlasSurface = GlyphAtlas();
  SDL_Texture* glyphs = SDL_CreateTextureFromSurface(renderer, atlasSurface);
  SDL_FreeSurface(atlasSurface);
  SDL_SetTextureBlendMode(glyphs, SDL_BLENDMODE_BLEND);
  SDL_SetTextureColorMod(glyphs, 255, 255, 0);
  // Lets the alpha-128 highlight rectangles blend instead of overwriting.
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);

  for (auto _ : state) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    // 77 is 0.3 * 255 = 76.5 rounded up, matching the canvas's alpha 0.3.
    for (uint8_t alphaMod : {uint8_t{255}, uint8_t{77}}) {
      for (SDL_Texture* t : textures) SDL_SetTextureAlphaMod(t, alphaMod);
      for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
          const SDL_Rect dst{c * 16, r * 16, 16, 16};
          SDL_RenderCopy(renderer, textures[(r + c) % kTextures], nullptr, &dst);
        }
    }
    // Alpha 128 is about 0.5 * 255, matching the canvas highlight alpha.
    SDL_SetRenderDrawColor(renderer, 255, 0, 255, 128);
    for (int r = 0; r < Canvas::kHeight / 64; ++r)
      for (int c = 0; c < Canvas::kWidth / 64; ++c) {
        const SDL_Rect rect{c * 64, r * 64, 64, 64};
        SDL_RenderFillRect(renderer, &rect);
      }
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const std::string text = Number(r * kCols + c);
        for (size_t i = 0; i < text.size(); ++i) {
          const SDL_Rect src{(text[i] - 32) * kGlyphWidth, 0, kGlyphWidth, kGlyphHeight};
          // The offsets 4 and 2 match the canvas's DrawText position, and glyph i moves right by i
          // * kGlyphWidth.
          const SDL_Rect dst{c * 16 + 4 + static_cast<int>(i) * kGlyphWidth, r * 16 + 2, kGlyphWidth, kGlyphHeight};
          SDL_RenderCopy(renderer, glyphs, &src, &dst);
        }
      }
    // With the software renderer the drawing lands in `target`, whose pixels are then kept alive
    // for the timing.
    SDL_RenderPresent(renderer);
    benchmark::DoNotOptimize(target->pixels);
  }
  for (SDL_Texture* t : textures) SDL_DestroyTexture(t);
  SDL_DestroyTexture(glyphs);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
}

#endif

}  // namespace

// A grid of 60 x 48 copies of a 256 x 256 texture on a 16-pixel pitch over
// the window, so each pixel inside lies under 256 copies: drawn as a grid
// or copy by copy. At a faint alpha no pixel ever settles, the worst case of
// the grid, which must stay within a few times the copies' own cost; at
// half alpha the grid stops after a dozen or so copies a pixel.
void CopyGrid(benchmark::State& state, float alpha, bool asGrid) {
  // Built once and shared by all four copy-grid runs.
  static const Image texture = bench::PatternImage(256, 256, 5);
  std::vector<float> xs, ys;
  // xs run -200 to 744 and ys -200 to 552; a 256-pixel copy spans 16 pitches per axis, so an
  // interior pixel lies under 16 * 16 = 256 copies.
  for (int i = 0; i < 60; ++i) xs.push_back(-200.0f + 16.0f * static_cast<float>(i));
  for (int i = 0; i < 48; ++i) ys.push_back(-200.0f + 16.0f * static_cast<float>(i));
  Canvas canvas;
  canvas.SetBlend(true);
  canvas.SetAlpha(alpha);
  DrawInterrupt never;
  for (auto _ : state) {
    if (asGrid) {
      canvas.DrawImageGrid(texture, 0, xs, ys, never);
    } else {
      // Same copies in the same row-by-row order as the grid, drawn one DrawImage call at a time.
      for (float y : ys)
        for (float x : xs) canvas.DrawImage(texture, 0, x, y);
    }
    benchmark::DoNotOptimize(canvas.Pixels());
  }
}

void RegisterCopyGrids(std::vector<bench::Ratio>& ratios) {
  for (const auto& [name, alpha] : {std::pair{"faint", 0.02f}, std::pair{"half", 0.5f}}) {
    for (bool asGrid : {true, false})
      benchmark::RegisterBenchmark(("canvas/copy-grid/" + std::string(name) + (asGrid ? "/grid" : "/one-by-one")).c_str(),
                                   [alpha, asGrid](benchmark::State& s) { CopyGrid(s, alpha, asGrid); })
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(bench::kRepetitions);
  }
  // The faint case carries a bound of 4.0, the "few times" of the copies' own cost.
  ratios.push_back({"256 copies on a pixel, never settling (alpha 0.02): grid / copy by copy",
                    "canvas/copy-grid/faint/grid", "canvas/copy-grid/faint/one-by-one", 4.0});
  ratios.push_back({"256 copies on a pixel, settling (alpha 0.5): grid / copy by copy", "canvas/copy-grid/half/grid",
                    "canvas/copy-grid/half/one-by-one", 0});
}

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("canvas/ours", CanvasFrame)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions);
  std::vector<bench::Ratio> ratios;
#ifdef KELMAR_BENCH_HAS_SDL
  benchmark::RegisterBenchmark("canvas/sdl2-software-renderer", SdlFrame)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(bench::kRepetitions);
  // Full frame compared at a bound of 1.0 against SDL's renderer; only registered when SDL is
  // present.
  ratios.push_back({"full frame: our canvas / SDL2 software renderer", "canvas/ours", "canvas/sdl2-software-renderer", 1.0});
#endif
  RegisterCopyGrids(ratios);
  // Runs the registered benchmarks, then reports each ratio under the "canvas" heading.
  return bench::RunWithRatios(argc, argv, ratios, "canvas");
}
