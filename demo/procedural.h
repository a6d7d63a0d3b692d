// Small procedural drawing kit for the demo textures: deterministic hashes,
// noise and cell patterns that wrap at the texture size, so every texture
// tiles without seams.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/image.h"

namespace kelmar {

namespace demo {

constexpr int kSide = 64;

struct Rgb {
  float r, g, b;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb Mix(Rgb a, Rgb b, float t) { return a * (1 - t) + b * t; }
inline Rgb Hex(uint32_t rgb) {
  return {float((rgb >> 16) & 255), float((rgb >> 8) & 255), float(rgb & 255)};
}

inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float SmoothStep(float a, float b, float v) {
  const float t = Clamp01((v - a) / (b - a));
  return t * t * (3 - 2 * t);
}
inline int Wrap(int v, int period) { return ((v % period) + period) % period; }

inline uint32_t Hash(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^
               static_cast<uint32_t>(seed) * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}
inline float Random01(int x, int y, int seed) { return (Hash(x, y, seed) & 0xFFFFFF) / float(0xFFFFFF); }

// Value noise on a lattice of `period` cells across the texture, wrapping.
inline float ValueNoise(float x, float y, int period, int seed) {
  const float fx = x * period / kSide;
  const float fy = y * period / kSide;
  const int x0 = static_cast<int>(std::floor(fx));
  const int y0 = static_cast<int>(std::floor(fy));
  const float tx = SmoothStep(0, 1, fx - x0);
  const float ty = SmoothStep(0, 1, fy - y0);
  const auto at = [&](int i, int j) { return Random01(Wrap(x0 + i, period), Wrap(y0 + j, period), seed); };
  const float top = at(0, 0) + (at(1, 0) - at(0, 0)) * tx;
  const float bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * tx;
  return top + (bottom - top) * ty;
}

// Octaves of value noise, each twice as fine; result in about 0..1.
inline float Fbm(float x, float y, int period, int seed, int octaves = 4) {
  float sum = 0, weight = 0, amplitude = 1;
  for (int o = 0; o < octaves; ++o) {
    sum += ValueNoise(x, y, period << o, seed + o * 101) * amplitude;
    weight += amplitude;
    amplitude *= 0.5f;
  }
  return sum / weight;
}

// Distances to the nearest and second-nearest of cells x cells jittered
// points (wrapping), and which cell is nearest.
struct CellHit {
  float nearest = 1e9f;
  float second = 1e9f;
  uint32_t id = 0;
};

inline CellHit Cells(float x, float y, int cells, int seed, float jitter = 0.8f) {
  const float size = float(kSide) / cells;
  const int cx = static_cast<int>(std::floor(x / size));
  const int cy = static_cast<int>(std::floor(y / size));
  CellHit hit;
  for (int j = -2; j <= 2; ++j)
    for (int i = -2; i <= 2; ++i) {
      const int gx = cx + i, gy = cy + j;
      const int wx = Wrap(gx, cells), wy = Wrap(gy, cells);
      const float px = (gx + 0.5f + (Random01(wx, wy, seed) - 0.5f) * jitter) * size;
      const float py = (gy + 0.5f + (Random01(wx, wy, seed + 7) - 0.5f) * jitter) * size;
      const float d = std::hypot(px - x, py - y);
      if (d < hit.nearest) {
        hit.second = hit.nearest;
        hit.nearest = d;
        hit.id = Hash(wx, wy, seed + 13);
      } else if (d < hit.second) {
        hit.second = d;
      }
    }
  return hit;
}

inline void Put(Image& image, int x, int y, Rgb c, float alpha = 255) {
  uint8_t* p = image.PixelAt(Wrap(x, image.width), Wrap(y, image.height));
  const auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
  p[0] = byte(c.r);
  p[1] = byte(c.g);
  p[2] = byte(c.b);
  p[3] = byte(alpha);
}

inline Rgb Get(const Image& image, int x, int y) {
  const uint8_t* p = image.PixelAt(Wrap(x, image.width), Wrap(y, image.height));
  return {float(p[0]), float(p[1]), float(p[2])};
}

// Paints every pixel from a function of the pixel centre.
template <typename F>
Image Paint(F colourAt) {
  Image image = MakeImage(kSide, kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) Put(image, x, y, colourAt(x + 0.5f, y + 0.5f));
  return image;
}

}  // namespace demo

}  // namespace kelmar
