/*
 * Builds PNG bytes from an explicit description with libpng's high-level writer. The description
 * gives size, bit depth, colour type, interlacing, palette, transparency and rows already in PNG
 * layout. The bytes are appended to a vector through a custom write callback. Write keeps the
 * palette, alpha and row-pointer arrays in a Writing struct so they outlive the libpng calls that
 * read them. A libpng error jumps back to setjmp and becomes false, which WritePngVariant throws
 * as runtime_error.
 */
#include "tests/support/png_variants.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

namespace kelmar {

namespace {

void Append(png_structp png, png_bytep bytes, png_size_t length) {
  // The io pointer is the vector registered with png_set_write_fn.
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), bytes, bytes + length);
}
void NoFlush(png_structp) {}

struct Writing {
  std::vector<uint8_t> out;
  std::vector<png_color> palette;
  std::vector<png_byte> paletteAlpha;
  std::vector<png_bytep> rows;
};

bool Write(const PngVariant& v, Writing& w) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // An error in any later libpng call jumps back here. The structs are destroyed and false is
  // returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &w.out, Append, NoFlush);
  png_set_IHDR(png, info, v.width, v.height, v.bitDepth, v.colourType,
               v.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (v.colourType == PNG_COLOR_TYPE_PALETTE) {
    // The palette is built from flat RGB triples, and 1 or 2 trailing bytes are dropped. For
    // example, 7 bytes give 2 entries.
    for (size_t i = 0; i + 2 < v.paletteRgb.size(); i += 3)
      w.palette.push_back({v.paletteRgb[i], v.paletteRgb[i + 1], v.paletteRgb[i + 2]});
    png_set_PLTE(png, info, w.palette.data(), static_cast<int>(w.palette.size()));
    // For a palette image, the transparency values are per-entry alphas cut to one byte each.
    for (uint16_t a : v.transparency) w.paletteAlpha.push_back(static_cast<png_byte>(a));
    if (!w.paletteAlpha.empty())
      png_set_tRNS(png, info, w.paletteAlpha.data(), static_cast<int>(w.paletteAlpha.size()), nullptr);
  } else if (!v.transparency.empty()) {
    png_color_16 colour{};
    if (v.colourType == PNG_COLOR_TYPE_GRAY) {
      colour.gray = v.transparency[0];
    } else {
      // Outside grey and palette types, the first three values are the RGB key. .at throws
      // out_of_range if there are fewer than three.
      colour.red = v.transparency.at(0);
      colour.green = v.transparency.at(1);
      colour.blue = v.transparency.at(2);
    }
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  // PNG_TRANSFORM_IDENTITY writes the rows unchanged, so each row must already match the stated
  // depth and colour type.
  for (const auto& row : v.rows) w.rows.push_back(const_cast<png_bytep>(row.data()));
  png_set_rows(png, info, w.rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<uint8_t> WritePngVariant(const PngVariant& variant) {
  // The row count is checked against height before libpng reads the row pointers.
  if (static_cast<int>(variant.rows.size()) != variant.height) throw std::invalid_argument("row count");
  Writing w;
  if (!Write(variant, w)) throw std::runtime_error("libpng refused the variant");
  return w.out;
}

}  // namespace kelmar
