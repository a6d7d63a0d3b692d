// The demo texture painters. Features that should survive the editor's 4x
// shrink to a 16-pixel cell (mortar, seams, frames) are at least two pixels
// wide and cover texel columns 4k + 2, the ones nearest sampling keeps.
#include "demo/demo_textures.h"

#include <cmath>

#include "demo/procedural.h"

namespace kelmar {

namespace {

using namespace demo;

// A full turn in radians, so sin(v * kTau / 16) repeats every 16 pixels of v.
constexpr float kTau = 6.2831853f;

// Light from the top-left: raised edges brighten there and darken opposite.
Rgb Bevel(Rgb c, int fromLeft, int fromTop, int fromRight, int fromBottom, int width) {
  // Top and left are tested first, so a corner pixel near both the top and the right edge comes
  // out lit, not shaded.
  if (fromTop < width || fromLeft < width) return c * 1.22f;
  if (fromBottom < width || fromRight < width) return c * 0.68f;
  return c;
}

Image Brick() {
  return Paint([](float x, float y) {
    // Brick rows are 16 pixels tall and bricks 32 wide; odd rows shift by half a brick, and Wrap
    // keeps the shifted column in 0..63 so the courses tile.
    const int row = static_cast<int>(y) / 16, ly = static_cast<int>(y) % 16;
    const int bx = Wrap(static_cast<int>(x) + (row % 2) * 16, kSide);
    const int col = bx / 32, lx = bx % 32;
    const float grain = Fbm(x, y, 16, 11, 3);
    // Mortar is the last two rows and columns of each brick; row 14 and column 30 are both 4k + 2,
    // and the 16-pixel shift keeps that alignment.
    if (ly >= 14 || lx >= 30) return Mix(Hex(0xc2b8a3), Hex(0x8d8577), grain);
    const Rgb base = Mix(Hex(0xb0482c), Hex(0x6e2a1c), Random01(col, row, 3));
    Rgb c = base * (0.78f + 0.42f * Fbm(x, y, 8, 5, 4));
    if (Random01(static_cast<int>(x), static_cast<int>(y), 9) > 0.93f) c = c * 0.75f;  // pores
    return Bevel(c, lx, ly, 29 - lx, 13 - ly, 1);
  });
}

// Distance from the stones' gaps; grows towards each stone's middle.
float CobbleHeight(float x, float y) {
  // Same cell count, seed and jitter as Stone, so this height matches the stones it shades.
  const CellHit h = Cells(x, y, 5, 21, 0.85f);
  return h.second - h.nearest;
}

Image Stone() {
  return Paint([](float x, float y) {
    const CellHit h = Cells(x, y, 5, 21, 0.85f);
    const float edge = h.second - h.nearest;
    const float dirt = Fbm(x, y, 8, 23, 3);
    if (edge < 1.6f) return Mix(Hex(0x2e2a25), Hex(0x4a443b), dirt);
    // The nearest cell's hash picks each stone's colour: the low byte sets the tone, the next byte
    // divided by 400 gives at most about 0.64 of the tint.
    const float tone = (h.id & 0xFF) / 255.0f;
    Rgb c = Mix(Hex(0x8c8c88), Hex(0x6f6a60), tone);
    c = Mix(c, Hex(0x7d8088), ((h.id >> 8) & 0xFF) / 400.0f);
    c = c * (0.75f + 0.4f * Fbm(x, y, 16, 27, 3));
    const float slope = CobbleHeight(x + 1.2f, y + 1.2f) - edge;  // > 0 on the lit side
    // Clamping the slope to ±1.5 limits this relief factor to 0.67..1.33.
    c = c * (1.0f + std::clamp(slope, -1.5f, 1.5f) * 0.22f);
    return c * (0.7f + 0.3f * SmoothStep(1.6f, 7.0f, edge));
  });
}

Image Wood() {
  return Paint([](float x, float y) {
    const int plank = static_cast<int>(y) / 16, ly = static_cast<int>(y) % 16;
    // Each plank gets its own joint column; Random01 can reach 1, giving 64, which Wrap below
    // turns into 0.
    const int joint = static_cast<int>(Random01(plank, 0, 31) * kSide);
    const int lx = Wrap(static_cast<int>(x) - joint, kSide);
    const float warp = Fbm(x, y, 4, 33 + plank, 3) * 7.0f;
    const float rings = 0.5f + 0.5f * std::sin((y + warp) * kTau * 3 / 16 + plank * 2.1f);
    const float fibre = Fbm(x, y * 0.25f, 32, 37, 2);
    const Rgb light = Mix(Hex(0xc08a52), Hex(0xa87040), Random01(plank, 1, 35));
    Rgb c = Mix(light, Hex(0x6b3f1e), rings * 0.65f) * (0.85f + 0.3f * fibre);
    // Seams are the plank's last two rows and the two columns starting at its joint; the outermost
    // row and the joint column are darkest.
    if (ly >= 14 || lx < 2) return c * (ly == 15 || lx == 0 ? 0.35f : 0.55f);  // seams
    // Two nails beside each joint.
    const float nail = std::min(std::hypot(lx - 4.5f, ly - 4.5f), std::hypot(lx - 4.5f, ly - 10.5f));
    if (nail < 1.3f) return Hex(0x3a3a3a);
    // 99 keeps left and right out of the bevel, so only each plank's top and bottom are lit and
    // shaded.
    return Bevel(c, 99, ly, 99, 13 - ly, 1);
  });
}

Image Metal() {
  return Paint([](float x, float y) {
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const float brushed = 0.6f * Random01(0, iy, 41) + 0.4f * ValueNoise(x, y, 16, 43);
    Rgb c = Mix(Hex(0x7f8a96), Hex(0xa9b3bd), brushed) * (0.9f + 0.15f * Fbm(x, y, 4, 45, 3));
    // Rivets: lit domes with a shadow ring.
    for (int ry : {6, 32, 58})
      for (int rx : {6, 32, 58}) {
        // Skipping the centre of the 3 x 3 grid leaves eight rivets; the first rivet within reach
        // decides the pixel.
        if (rx == 32 && ry == 32) continue;
        const float dx = x - rx, dy = y - ry, d = std::hypot(dx, dy);
        // At dx = dy = -3 the factor is 1.64 and at dx = dy = +2 it is 0.74; Put clamps channels
        // that pass 255.
        if (d < 3.2f) return Hex(0xb9c2cc) * (1.1f - (dx + dy) * 0.09f);
        if (d < 4.4f) return c * (dx + dy > 0 ? 0.5f : 0.85f);
      }
    return Bevel(c, ix, iy, 63 - ix, 63 - iy, 2);
  });
}

Image Grass() {
  Image image = Paint([](float x, float y) {
    return Mix(Hex(0x1f4a16), Hex(0x3c7424), Fbm(x, y, 8, 51, 4));
  });
  // Blades: short leaning strokes, darker ones first, tips lighter.
  for (int i = 0; i < 520; ++i) {
    const float shade = Random01(i, 0, 53);
    // Length is 3 to 7 pixels, 8 only when the hash gives exactly 1.
    const int length = 3 + static_cast<int>(Random01(i, 1, 53) * 5);
    const float lean = (Random01(i, 2, 53) - 0.5f) * 0.9f;
    const float x0 = Random01(i, 3, 53) * kSide, y0 = Random01(i, 4, 53) * kSide;
    const Rgb base = Mix(Hex(0x2f6a1e), Hex(0x8cc24a), shade * shade);
    for (int k = 0; k < length; ++k) {
      const float t = float(k) / length;
      Put(image, static_cast<int>(x0 + lean * k), static_cast<int>(y0 - k), Mix(base, Hex(0xc7e07a), t * 0.35f));
    }
  }
  return image;
}

Image Water() {
  return Paint([](float x, float y) {
    const float warp = Fbm(x, y, 4, 61, 3) * 1.2f;
    const float a = std::sin((x + 5 * std::sin(y * kTau / 32)) * kTau / 16 + warp * 2);
    const float b = std::sin((y * 2 + x) * kTau / 32 + warp * 3);
    // a and b each lie in -1..1, so wave spans 0..1 around a mean of 0.5.
    const float wave = 0.5f + 0.25f * (a + b);  // 0..1
    Rgb c = Mix(Hex(0x0b2f5c), Hex(0x2a73b8), wave);
    c = Mix(c, Hex(0xd8f2ff), SmoothStep(0.82f, 0.97f, wave));
    return c * (0.9f + 0.2f * Fbm(x, y, 16, 63, 2));
  });
}

Image Lamp() {
  return Paint([](float x, float y) {
    const float d = std::hypot(x - 32, y - 32);
    Rgb wall = Hex(0x121216);
    if (static_cast<int>(y) % 16 >= 15) wall = Hex(0x0a0a0c);  // faint wall seams
    // Glow is 1 at radius 17 and falls off: about 0.65 at the rim's outer edge (20) and about 0.02
    // in the corners.
    const float glow = std::exp(-(d - 17) / 7.0f);
    if (d > 20) return wall + Hex(0xffcc55) * std::min(glow * 0.55f, 1.0f);
    if (d > 16) {  // metal rim with four screws
      // Screws at angles of about π/4, 3π/4, 5π/4 and 7π/4, radius 18: the middle of the 16..20
      // rim.
      for (float s : {0.785f, 2.356f, 3.927f, 5.498f})
        if (std::hypot(x - 32 - 18 * std::cos(s), y - 32 - 18 * std::sin(s)) < 1.3f) return Hex(0x202020);
      return Hex(0x6b6f75) * (1.15f - (x + y - 64) / 90.0f);
    }
    const float heat = 1 - d / 16;
    return Mix(Hex(0xff9a22), Hex(0xfffbe8), SmoothStep(0.1f, 0.85f, heat));
  });
}

Rgb DoorWood(float x, float y, int board) {
  const float warp = Fbm(x, y, 4, 71 + board, 3) * 4;
  const float grain = 0.5f + 0.5f * std::sin((x + warp) * kTau * 5 / 16 + board);
  return Mix(Hex(0x8a5a2f), Hex(0x5a3519), grain * 0.6f) * (0.9f + 0.2f * Fbm(x, y, 32, 73, 2));
}

Image Door() {
  return Paint([](float x, float y) {
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const int edge = std::min(std::min(ix, iy), std::min(63 - ix, 63 - iy));
    if (edge < 6) {  // stone frame
      const Rgb stone = Mix(Hex(0x6d6a66), Hex(0x8f8b85), Fbm(x, y, 16, 75, 3));
      return Bevel(stone, ix, iy, 63 - ix, 63 - iy, 2) * (edge == 5 ? 0.45f : 1.0f);
    }
    // Iron bands with rivets.
    for (int band : {14, 46})
      if (iy >= band && iy < band + 5) {
        // Rivets sit on the band's middle row at ix = 12, 25, 38 and 51, the middle column of each
        // 13-pixel board.
        const bool rivet = (ix - 6) % 13 == 6 && iy == band + 2;
        const Rgb iron = Hex(0x3d3f44) * (iy == band ? 1.4f : iy == band + 4 ? 0.6f : 1.0f);
        return rivet ? Hex(0xa0a4aa) : iron;
      }
    const float handle = std::hypot(x - 49, y - 33);
    if (handle > 2.2f && handle < 4.2f) return Hex(0xc9a44a) * (x + y < 82 ? 1.15f : 0.7f);
    // Boards are 13 pixels wide from ix = 6, so the inside (6..57) holds boards 0..3, each with a
    // dark last column and a lit first column.
    const int board = (ix - 6) / 13;
    const int lx = (ix - 6) % 13;
    const Rgb wood = DoorWood(x, y, board);
    return lx == 12 ? wood * 0.45f : lx == 0 ? wood * 1.15f : wood;
  });
}

Image Tech() {
  return Paint([](float x, float y) {
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    Rgb c = Mix(Hex(0x2b323b), Hex(0x3a434e), Fbm(x, y, 8, 81, 2));
    // Panel grooves: a dark line with a lit line below/right of it.
    if (iy % 32 == 30 || ix % 32 == 30) return Hex(0x14181d);
    if (iy % 32 == 31 || ix % 32 == 31) return Hex(0x56606c);
    const int px = ix % 32, py = iy % 32;
    const int panel = (iy / 32) * 2 + ix / 32;
    if (panel == 0 && px >= 4 && px < 26 && py >= 5 && py < 19) {  // screen
      const float scan = py % 2 ? 0.75f : 1.0f;
      const bool trace = std::abs(py - 12 - 4 * std::sin(px * kTau / 11)) < 1.0f;
      return (trace ? Hex(0x9dffb0) : Hex(0x0f4a2a)) * scan;
    }
    if (panel == 0 && py >= 22 && py < 25 && px >= 4 && px < 26 && px % 5 < 3) {  // lights
      const uint32_t colours[] = {0xff4030, 0x40ff60, 0xffc030, 0x40ff60, 0x30a0ff};
      // Lights are three pixels of each five-pixel slot; px 25 falls in slot 5, which % 5 maps
      // back to the first colour.
      return Hex(colours[(px / 5) % 5]);
    }
    if ((panel == 1 || panel == 2) && py >= 5 && py < 25 && px >= 5 && px < 25 && py % 4 < 2)  // vents
      return py % 4 == 0 ? Hex(0x0c0f12) : Hex(0x4b5560);
    if (panel == 3) {  // a hatch with bolts
      const float d = std::hypot(px - 14.5f, py - 14.5f);
      if (d < 10 && d > 8.5f) return Hex(0x12161a);
      if (std::abs(d - 11.5f) < 1.0f) return Hex(0x5a6672);
      if (d < 8.5f) c = Mix(Hex(0xd0a020), Hex(0x202020), ((px + py) / 4) % 2 ? 1.0f : 0.0f);
    }
    return c;
  });
}

Image Marble() {
  return Paint([](float x, float y) {
    // Smooth turbulence bends straight bands into veins.
    const float turbulence = Fbm(x, y, 2, 91, 3);
    // |sin| is zero where x + y is a multiple of 32, with turbulence bending those lines; the
    // zeros become veins.
    const float v1 = std::abs(std::sin((x + y) * kTau / 64 + turbulence * 6));
    const float v2 = std::abs(std::sin((x - 2 * y) * kTau / 64 + Fbm(x, y, 4, 93, 3) * 5));
    Rgb c = Mix(Hex(0xf5f2ec), Hex(0xdedad2), Fbm(x, y, 4, 95, 4));
    c = Mix(c, Hex(0x5e6470), (1 - SmoothStep(0.0f, 0.16f, v1)) * 0.8f);
    c = Mix(c, Hex(0x9c9892), (1 - SmoothStep(0.0f, 0.08f, v2)) * 0.55f);
    return c;
  });
}

Image Lava() {
  return Paint([](float x, float y) {
    const CellHit h = Cells(x, y, 4, 101, 0.9f);
    const float edge = h.second - h.nearest;
    const float heat = Fbm(x, y, 8, 103, 4);
    // crack is 1 on a plate boundary; with the SmoothStep below, pixels within about 0.6 of it are
    // fully molten and beyond about 2.5 fully crust.
    const float crack = std::exp(-edge / 1.8f);
    Rgb crust = Mix(Hex(0x1c0f0c), Hex(0x4a1c10), heat);
    crust = crust + Hex(0x801a00) * SmoothStep(0.55f, 0.8f, heat);
    const Rgb molten = Mix(Hex(0xff4a00), Hex(0xfff07a), SmoothStep(0.45f, 1.0f, crack));
    return Mix(crust, molten, SmoothStep(0.25f, 0.7f, crack));
  });
}

Image Crate() {
  return Paint([](float x, float y) {
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const int edge = std::min(std::min(ix, iy), std::min(63 - ix, 63 - iy));
    const float grainX = Fbm(x * 0.2f, y, 32, 111, 3), grainY = Fbm(x, y * 0.2f, 32, 113, 3);
    const Rgb light = Hex(0xc8a064), dark = Hex(0x8e6a38);
    if (edge < 8) {  // frame boards, nailed at the corners
      const bool corner = (ix < 8 || ix > 55) && (iy < 8 || iy > 55);
      // Wrap with 56 folds 56..63 onto 0..7, so one nail offset serves all four corners: ix = 59
      // becomes 3.
      const float nail = std::hypot(Wrap(ix, 56) - 3.5f, Wrap(iy, 56) - 3.5f);
      if (corner && nail < 1.3f) return Hex(0x303030);
      const bool vertical = ix < 8 || ix > 55;
      const Rgb c = Mix(light, dark, (vertical ? grainY : grainX) * 0.7f);
      const int fromInner = 7 - edge;
      return fromInner == 0 ? c * 0.5f : edge == 0 ? c * 0.6f : c;
    }
    // Diagonal brace from bottom-left to top-right.
    const float brace = std::abs((x - 8) - (56 - y)) / 1.414f;
    if (brace < 5) {
      const Rgb c = Mix(light, dark, Fbm(x + y, x - y, 32, 115, 3) * 0.7f);
      return brace > 4 ? c * 0.45f : c * 1.05f;
    }
    // Inner planks, darker and shadowed by the frame.
    const int ly = (iy - 8) % 12;
    const Rgb plank = Mix(Hex(0xa47c46), Hex(0x6e4c24), grainX * 0.8f) * (ly == 11 ? 0.45f : 0.85f);
    return plank * (edge < 10 ? 0.7f : 1.0f);
  });
}

}  // namespace

const std::vector<DemoTexture>& DemoTextures() {
  // Built once on first use; this order is the order main in make_demo_textures writes the files,
  // and each paint call repaints from scratch.
  static const std::vector<DemoTexture> textures = {
      {"brick.png", DemoFormat::kPng, Brick},      {"stone.bmp", DemoFormat::kBmp24, Stone},
      {"wood.tga", DemoFormat::kTga24, Wood},      {"metal.jpg", DemoFormat::kJpeg, Metal},
      {"grass.png", DemoFormat::kPng, Grass},      {"water.bmp", DemoFormat::kBmp32, Water},
      {"lamp.tga", DemoFormat::kTga32Rle, Lamp},   {"door.png", DemoFormat::kPng, Door},
      {"tech.jpg", DemoFormat::kJpeg, Tech},       {"marble.bmp", DemoFormat::kBmp24, Marble},
      {"lava.tga", DemoFormat::kTga24Rle, Lava},   {"crate.png", DemoFormat::kPng, Crate},
  };
  return textures;
}

}  // namespace kelmar
