// Writes tiny seed files for the decoder fuzz targets: one 4 x 4 (JPEG 8 x 8)
// picture per format variant, into <root>/<target>/.
//   ninja make_fuzz_seeds && ./make_fuzz_seeds fuzz/seeds
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/encode.h"
#include "tests/support/jpeg_variants.h"
#include "tests/support/png_variants.h"
#include "tests/support/raw_image_files.h"

using namespace kelmar;

namespace {

using Bytes = std::vector<uint8_t>;
using Seeds = std::vector<std::pair<std::string, Bytes>>;

// Side of every seed picture except the JPEG ones, which use 8.
constexpr int kSide = 4;

// Every pixel gets its own colour from its coordinates: (2, 1) gets red 160, green 80, blue 90.
// Values over 255 wrap, so x = 4 gives red 64. The diagonal x == y is fully transparent and the
// rest opaque, so each seed carries both alpha values.
Image Picture(int side) {
  Image image = MakeImage(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      uint8_t* p = image.PixelAt(x, y);
      p[0] = static_cast<uint8_t>(x * 80);
      p[1] = static_cast<uint8_t>(y * 80);
      p[2] = static_cast<uint8_t>((x + y) * 30);
      p[3] = static_cast<uint8_t>(x == y ? 0 : 255);
    }
  return image;
}

// Types 0 and 3 have one channel per pixel. A row of 4 pixels takes (4 * 3 * 16 + 7) / 8 = 24
// bytes as 16-bit RGB and (4 * 1 * 1 + 7) / 8 = 1 byte as 1-bit grey.
Bytes Png(int colourType, int bitDepth, bool interlaced, bool transparency) {
  PngVariant v;
  v.width = v.height = kSide;
  v.colourType = colourType;
  v.bitDepth = bitDepth;
  v.interlaced = interlaced;
  const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
  const int bytesPerRow = (kSide * channels * bitDepth + 7) / 8;
  for (int y = 0; y < kSide; ++y) {
    Bytes row(static_cast<size_t>(bytesPerRow));
    for (int i = 0; i < bytesPerRow; ++i) row[i] = static_cast<uint8_t>(y * 53 + i * 29);
    // Any packed index fits a palette of 2^depth (at most 16) entries, except at 8 bits.
    if (colourType == 3) row.assign(row.size(), static_cast<uint8_t>(bitDepth == 8 ? y * 5 : y * 0x35));
    v.rows.push_back(row);
  }
  // The palette has 2^depth entries but at most 16: 4 at depth 2, 16 at depths 4 and 8.
  if (colourType == 3) {
    for (int i = 0; i < (1 << bitDepth) && i < 16; ++i)
      v.paletteRgb.insert(v.paletteRgb.end(), {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 7)});
    if (transparency) v.transparency = {0, 128};
  } else if (transparency) {
    v.transparency = colourType == 0 ? std::vector<uint16_t>{1} : std::vector<uint16_t>{1, 2, 3};
  }
  return WritePngVariant(v);
}

// Besides one picture from the editor's own encoder, the variants cover depths 1, 2, 4, 8 and 16,
// Adam7 interlacing, and transparency for grey, RGB and palette pictures.
Seeds PngSeeds() {
  return {{"rgba8.png", EncodePng(Picture(kSide))},   {"grey1.png", Png(0, 1, false, false)},
          {"grey2_adam7.png", Png(0, 2, true, false)}, {"grey16_trns.png", Png(0, 16, false, true)},
          {"rgb16_adam7.png", Png(2, 16, true, true)}, {"palette4_trns.png", Png(3, 4, false, true)},
          {"palette8_adam7.png", Png(3, 8, true, false)}, {"greyalpha8.png", Png(4, 8, false, false)}};
}

// The JPEG seeds are built from the 8 x 8 picture, with two calls to the editor's own encoder at
// quality 50 and one progressive variant.
Seeds JpegSeeds() {
  const Image picture = Picture(8);
  return {{"colour.jpg", EncodeJpeg(picture, 50)},
          {"grey.jpg", EncodeJpeg(picture, 50, true)},
          {"progressive.jpg", WriteJpegVariant(picture, JpegVariant::kProgressive)}};
}

Seeds BmpSeeds() {
  const Image picture = Picture(kSide);
  // A negative height marks top-down rows. 1-bit pictures use 2 palette entries and the others 4,
  // with the palette cut to that length; index (x + y) % coloursUsed gives pixel (3, 2) index 1
  // with 4 entries.
  const auto paletted = [](int bits, bool topDown) {
    BmpFields b;
    b.width = b.height = kSide;
    if (topDown) b.height = -kSide;
    b.bits = static_cast<uint16_t>(bits);
    b.coloursUsed = bits == 1 ? 2 : 4;
    b.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    b.palette.resize(b.coloursUsed);
    b.pixels = PackBmpIndices(kSide, kSide, bits, topDown,
                              [&](int x, int y) { return static_cast<uint32_t>((x + y) % b.coloursUsed); });
    return BuildBmp(b);
  };
  // A 32-bit picture with compression 3 (bit-field masks) and a 124-byte header. Every pixel byte
  // is 0x7F.
  BmpFields masks;
  masks.width = masks.height = kSide;
  masks.bits = 32;
  masks.compression = 3;
  masks.headerSize = 124;
  masks.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  masks.pixels.assign(kSide * kSide * 4, 0x7F);
  return {{"bgr24.bmp", EncodeBmp(picture, 24)},        {"bgra32_topdown.bmp", EncodeBmp(picture, 32, true)},
          {"palette1.bmp", paletted(1, false)},         {"palette4.bmp", paletted(4, true)},
          {"palette8.bmp", paletted(8, false)},         {"bitfields_v5.bmp", BuildBmp(masks)}};
}

Seeds TgaSeeds() {
  const Image picture = Picture(kSide);
  // A 15-bit picture with a 3-byte id field ahead of the pixels; its body has 2 bytes per pixel,
  // all 0x5A.
  TgaFields fifteen;
  fifteen.width = fifteen.height = kSide;
  fifteen.bits = 15;
  fifteen.idLength = 3;
  fifteen.body.assign(kSide * kSide * 2, 0x5A);
  TgaFields mirrored;
  mirrored.width = mirrored.height = kSide;
  mirrored.type = 10;
  mirrored.descriptor = 0x10;  // right-to-left, bottom-up
  mirrored.body = {0x85, 1, 2, 3, 0x09, 0, 0, 0, 9, 9, 9, 8, 8, 8, 7, 7, 7, 6, 6, 6, 5, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1};
  return {{"rgb15_id.tga", BuildTga(fifteen)},          {"argb16.tga", EncodeTga(picture, 16, false)},
          {"bgr24_bottom.tga", EncodeTga(picture, 24, false, false)},
          {"bgra32_rle.tga", EncodeTga(picture, 32, true)}, {"bgr24_rle_mirrored.tga", BuildTga(mirrored)}};
}

// Each file is truncated before it is written. An empty seed counts as a failure, and the first
// failure stops the rest. create_directories throws rather than returning false when the folder
// cannot be made.
bool WriteSeeds(const std::filesystem::path& folder, const Seeds& seeds) {
  std::filesystem::create_directories(folder);
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (bytes.empty() || !out.flush()) {
      std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", (folder / name).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

// decode_image_fuzz decodes by content, so it gets the seeds of all four formats. Because && stops
// at the first failed folder, the remaining folders are not written and the exit status is 1.
int main(int argc, char** argv) {
  const std::filesystem::path root = argc > 1 ? argv[1] : "fuzz/seeds";
  const Seeds png = PngSeeds(), jpeg = JpegSeeds(), bmp = BmpSeeds(), tga = TgaSeeds();
  Seeds all;
  for (const Seeds* s : {&png, &jpeg, &bmp, &tga}) all.insert(all.end(), s->begin(), s->end());
  const bool ok = WriteSeeds(root / "decode_png_fuzz", png) && WriteSeeds(root / "decode_jpeg_fuzz", jpeg) &&
                  WriteSeeds(root / "decode_bmp_fuzz", bmp) && WriteSeeds(root / "decode_tga_fuzz", tga) &&
                  WriteSeeds(root / "decode_image_fuzz", all);
  return ok ? 0 : 1;
}
