// PNG encoding with libpng into memory: RGBA, 8 bits per channel, colour
// type 6, not interlaced. Used for the built-in images and frame captures.
#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/encode.h"

namespace kelmar {

namespace {

void AppendToVector(png_structp png, png_bytep bytes, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), bytes, bytes + length);
}

void NoFlush(png_structp) {}

void SilentWarning(png_structp, png_const_charp) {}

// Writes through libpng; an empty vector on any libpng error. The locals
// touched after setjmp are kept out of this frame so longjmp cannot clobber them.
bool WritePng(std::vector<uint8_t>& out, const uint8_t* rgba, int width, int height,
              std::vector<png_bytep>& rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, SilentWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, AppendToVector, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  const size_t stride = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = const_cast<png_bytep>(rgba + stride * y);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodePngRgba(const uint8_t* rgba, int width, int height) {
  std::vector<uint8_t> out;
  if (!rgba || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return out;
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  if (!WritePng(out, rgba, width, height, rows)) out.clear();
  return out;
}

std::vector<uint8_t> EncodePng(const Image& image) {
  if (image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) return {};
  return EncodePngRgba(image.rgba.data(), image.width, image.height);
}

}  // namespace kelmar
