// Image decoding: every supported variant decodes to known pixels, broken
// and hostile inputs are refused without reading outside the bytes, and the
// format is recognised by content.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/decode.h"
#include "platform/encode.h"
#include "tests/support/jpeg_variants.h"
#include "tests/support/png_variants.h"
#include "tests/support/raw_image_files.h"

using namespace kelmar;

namespace {

using Bytes = std::vector<uint8_t>;

// Channel levels that 5-bit storage keeps exactly: (k << 3) | (k >> 2).
constexpr uint8_t kLevels[] = {0, 66, 132, 198, 255};
constexpr int kW = 5;  // odd width: BMP rows need padding, flips have a middle
constexpr int kH = 3;

// Every pixel differs, so any flip or shift shows.
Image Reference() {
  Image image = MakeImage(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = image.PixelAt(x, y);
      const int i = y * kW + x;
      // Red follows the column, green the row starting from the second level, and blue mixes both;
      // pixel (1, 2) gets blue level index (1 + 4) % 5 = 0.
      p[0] = kLevels[x];
      p[1] = kLevels[y + 1];
      p[2] = kLevels[(x + 2 * y) % 5];
      // Alpha cycles 255, 0, 132 by pixel index, so full, none and partial alpha all appear; pixel
      // (1, 2) has index 11 and alpha 132.
      p[3] = i % 3 == 0 ? 255 : i % 3 == 1 ? 0 : 132;
    }
  return image;
}

// Takes the image by value and rewrites every fourth byte from index 3, which is each pixel's
// alpha.
Image WithAlpha(Image image, const std::function<uint8_t(uint8_t)>& alpha) {
  for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = alpha(image.rgba[i]);
  return image;
}
Image Opaque(const Image& image) { return WithAlpha(image, [](uint8_t) { return 255; }); }
Image OneBitAlpha(const Image& image) {
  // 132 becomes 255 and 0 stays 0, matching the one alpha bit a 16-bit TGA keeps.
  return WithAlpha(image, [](uint8_t a) { return a >= 128 ? 255 : 0; });
}

::testing::AssertionResult SamePixels(const std::optional<Image>& got, const Image& want, int tolerance = 0) {
  if (!got) return ::testing::AssertionFailure() << "not decoded";
  if (got->width != want.width || got->height != want.height)
    return ::testing::AssertionFailure() << "size " << got->width << "x" << got->height;
  // Checking the buffer size before the loop keeps the PixelAt reads within the buffer.
  if (got->rgba.size() != want.rgba.size()) return ::testing::AssertionFailure() << "buffer size";
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x)
      for (int c = 0; c < 4; ++c) {
        const int g = got->PixelAt(x, y)[c];
        const int w = want.PixelAt(x, y)[c];
        if (g - w > tolerance || w - g > tolerance)
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") channel " << c << ": got "
                                               << g << ", want " << w;
      }
  return ::testing::AssertionSuccess();
}

// Uses the two-argument DecodeImage; the budget test below passes an explicit pixel limit.
std::optional<Image> Decode(const Bytes& bytes) { return DecodeImage(bytes.data(), bytes.size()); }

void PushLe16(Bytes& out, uint32_t v) {
  // Low byte first, as the little-endian BMP and TGA fields need.
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// ---- hand-built BMP and TGA helpers ------------------------------------------

using Bmp = BmpFields;
using Tga = TgaFields;
Bytes Build(const Bmp& b) { return BuildBmp(b); }
Bytes Build(const Tga& t) { return BuildTga(t); }
Bytes PackIndices(int bits, bool topDown, const std::function<uint32_t(int, int)>& index) {
  // Fixes the size to the reference's kW by kH.
  return PackBmpIndices(kW, kH, bits, topDown, index);
}

// Packs red, green and blue into 0xRRGGBB, dropping alpha.
uint32_t Rgb(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }

// The reference's colours as a palette, index y * 5 + x.
std::vector<uint32_t> ReferencePalette() {
  const Image ref = Reference();
  std::vector<uint32_t> palette;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) palette.push_back(Rgb(ref.PixelAt(x, y)));
  return palette;
}

void PushBgr(Bytes& out, const uint8_t* p) {
  // BMP and TGA store blue, green, red in that order.
  out.push_back(p[2]);
  out.push_back(p[1]);
  out.push_back(p[0]);
}

// Keeps the top five bits of each channel, red in bits 10 to 14: red 255 gives 31 << 10.
uint32_t Pack555(const uint8_t* p) { return ((p[0] >> 3u) << 10) | ((p[1] >> 3u) << 5) | (p[2] >> 3u); }

// ---- round trips through the encoders ---------------------------------------

struct Fixture {
  std::string name;
  Bytes bytes;
  Image want;
};

std::vector<Fixture> EncodedFixtures() {
  const Image ref = Reference();
  std::vector<Fixture> cases;
  cases.push_back({"png", EncodePng(ref), ref});
  for (bool topDown : {false, true}) {
    const std::string order = topDown ? " top-down" : " bottom-up";
    // A 24-bit BMP stores no alpha, so the decoded picture must be fully opaque.
    cases.push_back({"bmp24" + order, EncodeBmp(ref, 24, topDown), Opaque(ref)});
    cases.push_back({"bmp32" + order, EncodeBmp(ref, 32, topDown), ref});
  }
  for (int bits : {16, 24, 32})
    for (bool rle : {false, true})
      for (bool top : {false, true}) {
        // 16-bit TGA keeps one alpha bit, 24-bit none, and 32-bit the full alpha byte.
        const Image want = bits == 16 ? OneBitAlpha(ref) : bits == 24 ? Opaque(ref) : ref;
        cases.push_back({"tga" + std::to_string(bits) + (rle ? " rle" : " raw") + (top ? " top" : " bottom"),
                         EncodeTga(ref, bits, rle, top), want});
      }
  return cases;
}

TEST(DecodeImage, EncodedVariantsGiveTheReferencePixels) {
  for (const Fixture& f : EncodedFixtures()) {
    SCOPED_TRACE(f.name);
    ASSERT_FALSE(f.bytes.empty());
    EXPECT_TRUE(SamePixels(Decode(f.bytes), f.want));
  }
}

TEST(DecodeImage, TgaRunLengthUsesBothPacketKinds) {
  // Guards the round trip above: a picture with repeats must give runs and raws.
  Image image = MakeImage(8, 1);
  // Pixels 0 to 4 are identical and 5 to 7 each differ, which gives one run packet and one raw
  // packet.
  for (int x = 0; x < 8; ++x) image.PixelAt(x, 0)[0] = x < 5 ? 10 : static_cast<uint8_t>(x);
  for (int x = 0; x < 8; ++x) image.PixelAt(x, 0)[3] = 255;
  const Bytes tga = EncodeTga(image, 24, true);
  // header, run of 5 (1 + 3 bytes), raw of 3 (1 + 9 bytes)
  ASSERT_EQ(tga.size(), 18u + 4 + 10);
  // 0x84 is the run flag plus a count of 5 - 1; the raw header sits at 18 + 1 + 3 = 22, and 0x02
  // means 3 pixels.
  EXPECT_EQ(tga[18], 0x84);
  EXPECT_EQ(tga[22], 0x02);
  EXPECT_TRUE(SamePixels(Decode(tga), image));
}

// ---- JPEG (lossy: compared within a tolerance on flat areas) -----------------

Image Quadrants(int side) {
  Image image = MakeImage(side, side);
  const uint8_t colours[4][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {230, 230, 60}};
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // Bottom half adds 2 and right half adds 1 to the colour index.
      const uint8_t* c = colours[(y >= side / 2) * 2 + (x >= side / 2)];
      uint8_t* p = image.PixelAt(x, y);
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
      p[3] = 255;
    }
  return image;
}

// Compares only the middle of each quadrant, away from the colour edges.
void ExpectQuadrantCentres(const std::optional<Image>& got, const Image& want, int tolerance) {
  ASSERT_TRUE(got);
  ASSERT_EQ(got->width, want.width);
  ASSERT_EQ(got->height, want.height);
  // For a side of 32, q is 8, so the centres sampled are 8 and 24 on each axis.
  const int q = want.width / 4;
  for (int cy : {q, 3 * q})
    for (int cx : {q, 3 * q})
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got->PixelAt(cx, cy)[c], want.PixelAt(cx, cy)[c], tolerance) << cx << "," << cy << " ch " << c;
}

Image Grey(const Image& colour) {
  Image grey = colour;
  for (size_t i = 0; i < grey.rgba.size(); i += 4) {
    // Weights in thousandths with +500 for rounding: (200, 40, 40) gives (59800 + 23480 + 4560 +
    // 500) / 1000 = 88.
    const int l = (299 * grey.rgba[i] + 587 * grey.rgba[i + 1] + 114 * grey.rgba[i + 2] + 500) / 1000;
    grey.rgba[i] = grey.rgba[i + 1] = grey.rgba[i + 2] = static_cast<uint8_t>(l);
  }
  return grey;
}

TEST(DecodeImage, JpegColourGreyAndProgressive) {
  const Image picture = Quadrants(32);
  ExpectQuadrantCentres(Decode(EncodeJpeg(picture, 95)), picture, 8);
  // The third argument asks for a grey JPEG, so the expected picture is the grey conversion.
  ExpectQuadrantCentres(Decode(EncodeJpeg(picture, 95, true)), Grey(picture), 8);
  ExpectQuadrantCentres(Decode(WriteJpegVariant(picture, JpegVariant::kProgressive)), picture, 8);
}

TEST(DecodeImage, JpegCmykAndEndlessScansAreRefused) {
  // Both variants must be refused outright rather than decoded in part.
  EXPECT_FALSE(Decode(WriteJpegVariant(Quadrants(16), JpegVariant::kCmyk)));
  EXPECT_FALSE(Decode(WriteJpegVariant(Quadrants(16), JpegVariant::kManyScans)));
}

TEST(DecodeImage, JpegScanCutShortThenEndedIsRefused) {
  // libjpeg would pad the missing rows with grey; a cut file is not a texture.
  Bytes jpeg = EncodeJpeg(Quadrants(64), 90);
  ASSERT_GT(jpeg.size(), 400u);
  jpeg.resize(jpeg.size() - 120);
  // The file now ends with the JPEG end-of-image marker after a cut scan.
  jpeg.push_back(0xFF);
  jpeg.push_back(0xD9);
  EXPECT_FALSE(Decode(jpeg));
}

// ---- PNG variants written with libpng directly -----------------------------

Bytes PackSamples(const std::vector<uint32_t>& samples, int bitDepth) {
  Bytes row;
  // Depths of 8 and 16 store whole bytes, a 16-bit sample high byte first as PNG requires.
  if (bitDepth >= 8) {
    for (uint32_t s : samples) {
      if (bitDepth == 16) row.push_back(static_cast<uint8_t>(s >> 8));
      row.push_back(static_cast<uint8_t>(s));
    }
    return row;
  }
  row.assign((samples.size() * bitDepth + 7) / 8, 0);
  for (size_t i = 0; i < samples.size(); ++i) {
    const size_t bit = i * bitDepth;
    // Smaller samples pack from the most significant bit: at depth 2, sample 1 starts at bit 2 and
    // is shifted left by 4.
    row[bit / 8] |= static_cast<uint8_t>(samples[i] << (8 - bitDepth - bit % 8));
  }
  return row;
}

struct PngCase {
  // PNG colour type numbers: 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA.
  int colourType;
  int bitDepth;
  bool interlaced;
  bool transparency;
};

// Builds the variant and the RGBA picture libpng must turn it into.
void MakePngCase(const PngCase& c, PngVariant& v, Image& want) {
  const Image ref = Reference();
  v.width = kW;
  v.height = kH;
  v.colourType = c.colourType;
  v.bitDepth = c.bitDepth;
  v.interlaced = c.interlaced;
  want = MakeImage(kW, kH);
  const uint32_t max = (1u << c.bitDepth) - 1;
  // A palette holds 2^depth entries but at most 15: 2 at depth 1, 15 at depth 8.
  const int entries = c.colourType == 3 ? std::min(1 << c.bitDepth, 15) : 0;
  for (int i = 0; i < entries; ++i) {
    v.paletteRgb.insert(v.paletteRgb.end(), {kLevels[i % 5], kLevels[(i / 5) % 5], static_cast<uint8_t>(40 + i)});
    // Every entry but the last gets alpha i * 17, so the last stays opaque by lying past the tRNS
    // list.
    if (c.transparency && i + 1 < entries) v.transparency.push_back(static_cast<uint16_t>(i * 17));
  }
  // Grey samples spread over the whole range; 16-bit ones keep their high byte.
  const auto greySample = [&](int x, int y) { return (static_cast<uint32_t>(y * kW + x) * 37 * (max / 15 + 1)) % (max + 1); };
  const auto greyValue = [&](uint32_t s) { return static_cast<uint8_t>(c.bitDepth == 16 ? s >> 8 : s * 255 / max); };
  // Every grey pixel whose sample equals pixel (1, 0)'s becomes transparent, as the loop below
  // marks.
  if (c.transparency && c.colourType == 0) v.transparency = {static_cast<uint16_t>(greySample(1, 0))};
  if (c.transparency && c.colourType == 2) {
    const uint8_t* p = ref.PixelAt(2, 1);
    // The RGB key is pixel (2, 1)'s colour, scaled by 256 at 16 bits to match the samples written
    // for it.
    const uint32_t scale = c.bitDepth == 16 ? 256 : 1;
    v.transparency = {static_cast<uint16_t>(p[0] * scale), static_cast<uint16_t>(p[1] * scale),
                      static_cast<uint16_t>(p[2] * scale)};
  }
  for (int y = 0; y < kH; ++y) {
    std::vector<uint32_t> samples;
    for (int x = 0; x < kW; ++x) {
      const uint8_t* r = ref.PixelAt(x, y);
      uint8_t* out = want.PixelAt(x, y);
      // 16-bit colour samples get a low byte that stripping must drop.
      const auto wide = [&](uint8_t v8) { return c.bitDepth == 16 ? v8 * 256u + (x * 53 + y * 7) % 256 : v8; };
      switch (c.colourType) {
        case 0:
        case 4: {
          const uint32_t s = greySample(x, y);
          samples.push_back(s);
          out[0] = out[1] = out[2] = greyValue(s);
          out[3] = 255;
          if (c.colourType == 4) {
            samples.push_back(wide(r[3]));
            out[3] = r[3];
          } else if (c.transparency && s == v.transparency[0]) {
            out[3] = 0;
          }
          break;
        }
        case 2:
        case 6:
          // With a tRNS key the low byte is zero, so pixel (2, 1)'s sample equals the key exactly.
          for (int k = 0; k < 3; ++k) samples.push_back(c.transparency ? r[k] * (c.bitDepth == 16 ? 256u : 1u) : wide(r[k]));
          if (c.colourType == 6) samples.push_back(wide(r[3]));
          for (int k = 0; k < 3; ++k) out[k] = r[k];
          out[3] = c.colourType == 6 ? r[3] : (c.transparency && x == 2 && y == 1) ? 0 : 255;
          break;
        case 3: {
          // Indices cycle through the palette by pixel position modulo the entry count.
          const int index = (y * kW + x) % entries;
          samples.push_back(static_cast<uint32_t>(index));
          for (int k = 0; k < 3; ++k) out[k] = v.paletteRgb[index * 3 + k];
          // Alpha comes from the tRNS entry for the index, and is 255 past the list.
          out[3] = index < static_cast<int>(v.transparency.size()) ? v.transparency[index] : 255;
          break;
        }
      }
    }
    v.rows.push_back(PackSamples(samples, c.bitDepth));
  }
}

TEST(DecodeImage, PngVariantsExpandToRgba) {
  // Each case is a colour type and bit depth combination that PNG allows, some interlaced and some
  // with tRNS.
  const PngCase cases[] = {
      {0, 1, false, false},  {0, 2, false, false}, {0, 4, false, false}, {0, 8, false, false},
      {0, 16, false, false}, {0, 8, false, true},  {0, 2, true, true},   {4, 8, false, false},
      {4, 16, true, false},  {2, 8, false, false}, {2, 16, false, false}, {2, 8, false, true},
      {2, 16, true, true},   {6, 8, true, false},  {6, 16, false, false}, {3, 1, false, false},
      {3, 2, true, false},   {3, 4, false, true},  {3, 8, false, true},   {3, 8, true, false},
  };
  for (const PngCase& c : cases) {
    SCOPED_TRACE("colour type " + std::to_string(c.colourType) + ", " + std::to_string(c.bitDepth) + " bits" +
                 (c.interlaced ? ", interlaced" : "") + (c.transparency ? ", tRNS" : ""));
    PngVariant variant;
    Image want;
    MakePngCase(c, variant, want);
    EXPECT_TRUE(SamePixels(Decode(WritePngVariant(variant)), want));
  }
}

// ---- hand-built BMP and TGA variants ---------------------------------------

TEST(DecodeImage, BmpPaletteAndMaskVariants) {
  const Image ref = Reference();
  const auto indexOf = [](int x, int y) { return static_cast<uint32_t>(y * kW + x); };
  struct Case {
    std::string name;
    Bmp bmp;
    Image want;
  };
  std::vector<Case> cases;
  for (int bits : {4, 8})
    for (bool topDown : {false, true}) {
      Bmp b;
      b.bits = static_cast<uint16_t>(bits);
      // A negative BMP height means the rows are stored top row first.
      b.height = topDown ? -kH : kH;
      // 15 colours used matches the 15-entry reference palette.
      b.coloursUsed = 15;
      b.palette = ReferencePalette();
      b.pixels = PackIndices(bits, topDown, indexOf);
      cases.push_back({std::to_string(bits) + " bpp" + (topDown ? " top-down" : ""), b, Opaque(ref)});
    }
  {
    // coloursUsed 0 means the full 2^bits palette; an index past the real colours is black.
    Bmp b;
    b.bits = 1;
    b.palette = {0x102030, 0xF0E0D0};
    b.pixels = PackIndices(1, false, [](int x, int y) { return static_cast<uint32_t>((x + y) % 2); });
    Image want = MakeImage(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint8_t light = (x + y) % 2;
        uint8_t* p = want.PixelAt(x, y);
        p[0] = light ? 0xF0 : 0x10;
        p[1] = light ? 0xE0 : 0x20;
        p[2] = light ? 0xD0 : 0x30;
        p[3] = 255;
      }
    cases.push_back({"1 bpp", b, want});
    Bmp small = b;
    small.bits = 8;
    small.coloursUsed = 2;
    // Index 200 in the last column lies past the two listed colours, so that column is expected
    // black.
    small.pixels = PackIndices(8, false, [](int x, int y) { return static_cast<uint32_t>(x == 4 ? 200 : (x + y) % 2); });
    for (int y = 0; y < kH; ++y) {
      uint8_t* p = want.PixelAt(4, y);
      p[0] = p[1] = p[2] = 0;
    }
    cases.push_back({"index past the palette", small, want});
  }
  // 32-bit with bit masks: after a 40-byte header (no alpha mask: opaque)
  // and inside a 124-byte header in an unusual RGBA byte order.
  for (bool v5 : {false, true}) {
    Bmp b;
    b.bits = 32;
    // Compression 3 means the channels come from the bit masks.
    b.compression = 3;
    b.headerSize = v5 ? 124 : 40;
    // In the 124-byte header's order, red's mask is the top byte of the little-endian word that
    // the bytes written below form.
    b.masks = v5 ? std::vector<uint32_t>{0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}
                 : std::vector<uint32_t>{0x00FF0000, 0x0000FF00, 0x000000FF};
    // Rows are written last first, as a bottom-up file stores them.
    for (int y = kH - 1; y >= 0; --y)
      for (int x = 0; x < kW; ++x) {
        const uint8_t* p = ref.PixelAt(x, y);
        if (v5) {
          // The bytes alpha, blue, green, red form the word 0xRRGGBBAA when read little-endian.
          b.pixels.insert(b.pixels.end(), {p[3], p[2], p[1], p[0]});
        } else {
          PushBgr(b.pixels, p);
          b.pixels.push_back(0x5A);  // unused byte
        }
      }
    cases.push_back({v5 ? "bitfields v5 rgba" : "bitfields 40", b, v5 ? ref : Opaque(ref)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(SamePixels(Decode(Build(c.bmp)), c.want));
  }
}

TEST(DecodeImage, BmpLastRowMayLackItsPadding) {
  Bytes bmp = EncodeBmp(Reference(), 24);  // rows of 15 bytes + 1 padding
  bmp.pop_back();
  EXPECT_TRUE(SamePixels(Decode(bmp), Opaque(Reference())));
  bmp.pop_back();  // now a pixel byte is missing
  EXPECT_FALSE(Decode(bmp));
}

TEST(DecodeImage, TgaHandBuiltVariants) {
  const Image ref = Reference();
  struct Case {
    std::string name;
    Tga tga;
    Image want;
  };
  std::vector<Case> cases;
  for (int descriptorAlphaBits : {0, 1}) {
    // 15 bits ignore the top bit; 16 bits use it as alpha only when the
    // descriptor announces one alpha bit.
    for (int bits : {15, 16}) {
      Tga t;
      t.bits = bits;
      // 0x20 sets the top-left origin; the low bits give the alpha bit count.
      t.descriptor = 0x20 | descriptorAlphaBits;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const uint8_t* p = ref.PixelAt(x, y);
          // The top bit is set when alpha is at least 128, the same threshold OneBitAlpha uses.
          PushLe16(t.body, Pack555(p) | (p[3] >= 128 ? 0x8000u : 0u));
        }
      const bool alpha = bits == 16 && descriptorAlphaBits == 1;
      cases.push_back({std::to_string(bits) + " bits, alpha bits " + std::to_string(descriptorAlphaBits), t,
                       alpha ? OneBitAlpha(ref) : Opaque(ref)});
    }
  }
  {
    // Right-to-left and bottom-up, with an image id to skip.
    Tga t;
    // Seven id bytes to skip; 0x10 sets right-to-left with bit 5 clear, so rows are bottom-up.
    t.idLength = 7;
    t.descriptor = 0x10;
    for (int y = kH - 1; y >= 0; --y)
      for (int x = kW - 1; x >= 0; --x) PushBgr(t.body, ref.PixelAt(x, y));
    cases.push_back({"right-to-left bottom-up with id", t, Opaque(ref)});
  }
  {
    // Packets crossing rows: a run of 7, then a raw packet of 8.
    Tga t;
    // Type 10 is run-length true colour.
    t.type = 10;
    // 0x86 is a run of 7, covering all 5 pixels of row 0 and 2 of row 1.
    t.body.push_back(0x86);
    PushBgr(t.body, ref.PixelAt(0, 0));
    // 0x07 is a raw packet of 8, the 15 - 7 remaining pixels.
    t.body.push_back(0x07);
    for (int i = 7; i < kW * kH; ++i) PushBgr(t.body, ref.PixelAt(i % kW, i / kW));
    Image want = Opaque(ref);
    for (int i = 0; i < 7; ++i)
      for (int c = 0; c < 4; ++c) want.PixelAt(i % kW, i / kW)[c] = want.PixelAt(0, 0)[c];
    cases.push_back({"rle across rows", t, want});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(SamePixels(Decode(Build(c.tga)), c.want));
  }
}

// ---- broken and hostile inputs ------------------------------------------------

TEST(DecodeImage, TruncatedFilesAreRefusedAtEveryLength) {
  const Image ref = Reference();
  PngVariant interlacedPalette;
  Image unused;
  // The expected picture is not needed; only the bytes are cut below.
  MakePngCase({3, 4, true, true}, interlacedPalette, unused);
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"png", EncodePng(ref)},
      {"png interlaced palette", WritePngVariant(interlacedPalette)},
      {"jpeg", EncodeJpeg(Quadrants(16), 90)},
      {"jpeg progressive", WriteJpegVariant(Quadrants(16), JpegVariant::kProgressive)},
      {"bmp32", EncodeBmp(ref, 32)},  // no row padding, so every byte counts
      {"tga raw", EncodeTga(ref, 24, false)},
      {"tga rle", EncodeTga(ref, 32, true)},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Decode(bytes));
    // Every length short of the whole file, from zero up, must be refused.
    for (size_t length = 0; length < bytes.size(); ++length) {
      // A copy of exactly `length` bytes, so that ASan sees any read past it.
      const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_FALSE(DecodeImage(cut.data(), cut.size())) << "length " << length;
    }
  }
}

// PNG with an IHDR of the given size and a tiny body; the CRC is right so
// that only the size can be the reason for refusal.
Bytes PngWithSize(uint32_t width, uint32_t height) {
  PngVariant v;
  v.width = 1;
  v.height = 1;
  v.colourType = 0;
  v.rows = {{0x80}};
  Bytes png = WritePngVariant(v);
  const auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  };
  // IHDR width sits at offset 16 and height at 20: 8 signature bytes, then the 4-byte length and
  // 4-byte type.
  put32(16, width);
  put32(20, height);
  // CRC-32 over chunk type and data (bytes 12..28).
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 12; i < 29; ++i) {
    crc ^= png[i];
    // Bitwise reflected CRC-32; 0u - (crc & 1) is all ones when the low bit is set, applying the
    // polynomial.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  // The inverted CRC is stored big-endian right after the IHDR data.
  put32(29, ~crc);
  return png;
}

// Baseline JPEG with the frame header's size patched.
Bytes JpegWithSize(uint16_t width, uint16_t height) {
  Bytes jpeg = EncodeJpeg(Quadrants(16), 90);
  // Finds the first SOF0 marker; height and width follow the 2-byte length and 1-byte precision,
  // big-endian.
  for (size_t i = 2; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(width);
      return jpeg;
    }
  ADD_FAILURE() << "no SOF0";
  return jpeg;
}

TEST(DecodeImage, BrokenHeadersAreRefused) {
  const Image ref = Reference();
  const Bytes encodedBmp = EncodeBmp(ref, 24);
  // Skips the 54-byte file and info headers, keeping only the pixel rows.
  const Bytes bmpRows(encodedBmp.begin() + 54, encodedBmp.end());
  const auto withRows = [&] {
    Bmp b;
    b.pixels = bmpRows;
    return b;
  };
  // The unchanged Bmp must decode, so each case below is refused for its single change only.
  ASSERT_TRUE(Decode(Build(withRows())));
  const Bytes tinyBody(64, 0x11);
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", {}},
      {"one byte", {0}},
      {"png 16385 wide", PngWithSize(16385, 1)},
      {"png 1000000 high", PngWithSize(1, 1000000)},
      {"png zero wide", PngWithSize(0, 1)},
      {"jpeg 16385 wide", JpegWithSize(16385, 16)},
      {"jpeg 65535 high", JpegWithSize(16, 65535)},
      {"jpeg zero high", JpegWithSize(16, 0)},
  };
  const auto bmp = [&](const std::string& name, const std::function<void(Bmp&)>& change) {
    Bmp b = withRows();
    change(b);
    cases.push_back({"bmp " + name, Build(b)});
  };
  bmp("16385 high", [](Bmp& b) { b.height = 16385; });
  bmp("1000000 wide", [](Bmp& b) { b.width = 1000000; });
  bmp("negative width", [](Bmp& b) { b.width = -kW; });
  bmp("zero height", [](Bmp& b) { b.height = 0; });
  bmp("most negative height", [](Bmp& b) { b.height = INT32_MIN; });
  bmp("zero planes", [](Bmp& b) { b.planes = 0; });
  bmp("16 bits", [](Bmp& b) { b.bits = 16; });
  bmp("zero bits", [](Bmp& b) { b.bits = 0; });
  // The comma operator assigns both fields in one expression.
  bmp("rle8", [](Bmp& b) { b.bits = 8, b.compression = 1; });
  bmp("bitfields at 24 bits", [](Bmp& b) { b.compression = 3; });
  bmp("core header", [](Bmp& b) { b.headerSize = 12; });
  bmp("header larger than file", [](Bmp& b) { b.headerSize = 0xFFFFFFF0; });
  bmp("pixels past the end", [](Bmp& b) { b.pixelOffset = 0x7FFFFFFF; });
  bmp("pixels inside the header", [](Bmp& b) { b.pixelOffset = 20; });
  bmp("palette past the end", [](Bmp& b) { b.bits = 8, b.coloursUsed = 256, b.pixels.resize(20); });
  bmp("holes in a mask", [](Bmp& b) { b.bits = 32, b.compression = 3, b.masks = {0xF0F0, 0xF00, 0xF}; });
  bmp("zero mask", [](Bmp& b) { b.bits = 32, b.compression = 3, b.masks = {0xFF0000, 0, 0xFF}; });
  const auto tga = [&](const std::string& name, const std::function<void(Tga&)>& change) {
    Tga t;
    t.body = tinyBody;
    change(t);
    cases.push_back({"tga " + name, Build(t)});
  };
  tga("16385 wide", [](Tga& t) { t.width = 16385; });
  tga("65535 square", [](Tga& t) { t.width = t.height = 65535; });
  tga("65535 square rle", [](Tga& t) { t.width = t.height = 65535, t.type = 10; });
  tga("zero height", [](Tga& t) { t.height = 0; });
  tga("colour map", [](Tga& t) { t.colourMapType = 1; });
  tga("colour-mapped type", [](Tga& t) { t.type = 1; });
  tga("grey type", [](Tga& t) { t.type = 3, t.bits = 8; });
  tga("8 bits true colour", [](Tga& t) { t.bits = 8; });
  tga("interleaved rows", [](Tga& t) { t.descriptor = 0x60; });
  tga("id past the end", [](Tga& t) { t.idLength = 200, t.body.clear(); });
  tga("raw body one byte short", [](Tga& t) { t.body.resize(kW * kH * 3 - 1); });
  tga("rle raw packet past the data", [](Tga& t) { t.type = 10, t.body = {0x0E, 1, 2, 3, 4, 5, 6}; });
  tga("rle run without its pixel", [](Tga& t) { t.type = 10, t.body = {0x8E, 1, 2}; });
  tga("rle run past the image", [](Tga& t) { t.type = 10, t.body = {0xFF, 1, 2, 3}; });
  tga("rle raw past the image", [](Tga& t) {
    t.type = 10, t.width = 2, t.height = 1, t.body = {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  });
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(DecodeImage(bytes.data(), bytes.size()));
  }
  // A null pointer is refused even when a nonzero size is claimed.
  EXPECT_FALSE(DecodeImage(nullptr, 0));
  EXPECT_FALSE(DecodeImage(nullptr, 100));
}

TEST(DecodeImage, PixelBudgetRefusesLargerImages) {
  const Image ref = Reference();
  // 15 pixels: a budget equal to the image is enough, and one less is not.
  const size_t pixels = static_cast<size_t>(kW) * kH;
  const Bytes files[] = {EncodePng(ref), EncodeJpeg(ref, 90), EncodeBmp(ref, 24), EncodeTga(ref, 24, true)};
  for (const Bytes& bytes : files) {
    EXPECT_TRUE(DecodeImage(bytes.data(), bytes.size(), pixels));
    EXPECT_FALSE(DecodeImage(bytes.data(), bytes.size(), pixels - 1));
  }
}

TEST(DecodeImage, RecognisesTheFormatByContentOnly) {
  const Image ref = Reference();
  using Decoder = std::optional<Image> (*)(const uint8_t*, size_t, size_t);
  const struct {
    std::string name;
    Bytes bytes;
    Decoder own;
  } files[] = {
      {"png", EncodePng(ref), DecodePng},
      {"jpeg", EncodeJpeg(ref, 90), DecodeJpeg},
      {"bmp", EncodeBmp(ref, 32), DecodeBmp},
      {"tga", EncodeTga(ref, 32, false), DecodeTga},
  };
  // Every decoder except a file's own must refuse that file, so no format is taken for another;
  // Decode must still find the right one.
  const Decoder all[] = {DecodeTga, DecodePng, DecodeJpeg, DecodeBmp};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_TRUE(f.own(f.bytes.data(), f.bytes.size(), kMaxImagePixels));
    for (Decoder other : all) {
      if (other != f.own) {
        EXPECT_FALSE(other(f.bytes.data(), f.bytes.size(), kMaxImagePixels));
      }
    }
    EXPECT_TRUE(Decode(f.bytes));
  }

  // Random bytes, bare and behind each signature, are no picture.
  std::mt19937 random(12345);
  // The prefixes are the PNG signature, the JPEG start marker with a following marker byte, and
  // the BMP "BM" tag.
  const Bytes prefixes[] = {{}, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, {0xFF, 0xD8, 0xFF}, {'B', 'M'}};
  for (const Bytes& prefix : prefixes)
    for (int n = 0; n < 300; ++n) {
      Bytes bytes = prefix;
      const size_t length = random() % 400;
      for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(random()));
      EXPECT_FALSE(Decode(bytes)) << "prefix " << prefix.size() << ", sample " << n;
    }
}

// The demo workspace's textures: one file per format variant, all decodable,
// opaque 64 x 64 pictures with real detail.
TEST(DecodeImage, DemoTexturesDecode) {
  using Decoder = std::optional<Image> (*)(const uint8_t*, size_t, size_t);
  const std::pair<const char*, Decoder> files[] = {
      {"brick.png", DecodePng},  {"stone.bmp", DecodeBmp},  {"wood.tga", DecodeTga},   {"metal.jpg", DecodeJpeg},
      {"grass.png", DecodePng},  {"water.bmp", DecodeBmp},  {"lamp.tga", DecodeTga},   {"door.png", DecodePng},
      {"tech.jpg", DecodeJpeg},  {"marble.bmp", DecodeBmp}, {"lava.tga", DecodeTga},   {"crate.png", DecodePng},
  };
  for (const auto& [name, decoder] : files) {
    SCOPED_TRACE(name);
    std::ifstream in(std::string(KELMAR_SOURCE_DIR) + "/demo/textures/" + name, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<Image> image = decoder(bytes.data(), bytes.size(), kMaxImagePixels);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 64);
    std::set<uint32_t> colours;
    for (size_t i = 0; i < image->rgba.size(); i += 4) {
      // Every demo texture must be fully opaque.
      EXPECT_EQ(image->rgba[i + 3], 255) << "pixel " << i / 4;
      colours.insert(Rgb(&image->rgba[i]));
    }
    // More than 100 distinct colours rules out a blank or flat picture.
    EXPECT_GT(colours.size(), 100u);
  }
}

}  // namespace
