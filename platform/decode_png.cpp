// PNG decoding through libpng from memory. Every colour type and bit depth
// is turned into 8-bit RGBA: palette, grey and low bit depths expanded, tRNS
// made alpha, 16-bit channels stripped to 8, opaque alpha added where missing.
// libpng reports errors by longjmp; the C++ objects live in the caller's frame
// so that nothing with a destructor is skipped.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/decode.h"
#include "platform/decode_limits.h"

namespace kelmar {

namespace {

constexpr size_t kSignatureSize = 8;
// Largest ancillary chunk libpng may buffer (text, ICC profile, ...).
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

struct MemorySource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* src = static_cast<MemorySource*>(png_get_io_ptr(png));
  if (length > src->size - src->pos) png_error(png, "truncated");
  std::memcpy(out, src->data + src->pos, length);
  src->pos += length;
}

// Errors end the decode without a word on stderr; warnings are dropped.
[[noreturn]] void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void QuietWarning(png_structp, png_const_charp) {}

// State shared with the setjmp frame; lives in DecodePng's frame.
struct PngDecode {
  MemorySource source;
  size_t maxPixels;
  uint64_t imageDataBytes;  // what the file's IDAT chunks claim, in all
  Image image;
  std::vector<png_bytep> rows;
};

// Deflate turns one byte into at most 1032; twice that leaves a margin.
constexpr uint64_t kMaxInflateRatio = 2064;

// One walk of the file's chunk list, before libpng sees the file.
struct ChunkSurvey {
  // Every chunk up to IEND lies inside the file. libpng reads each of them
  // whole before a decode can end well, so a chunk claiming more bytes than
  // the file holds fails it anyway; but libpng may first allocate what the
  // chunk claims (up to 2 GiB for a 200-byte file), so such a file is
  // refused before libpng sees it. A head cut short libpng reports itself.
  bool fits = true;
  uint64_t imageDataBytes = 0;  // the total length the IDAT chunks claim
};
ChunkSurvey SurveyChunks(const uint8_t* data, size_t size) {
  ChunkSurvey survey;
  bool ended = false;
  size_t pos = kSignatureSize;
  while (size - pos >= 12) {
    const uint64_t length = (uint64_t{data[pos]} << 24) | (uint64_t{data[pos + 1]} << 16) |
                            (uint64_t{data[pos + 2]} << 8) | data[pos + 3];
    if (std::memcmp(data + pos + 4, "IDAT", 4) == 0) survey.imageDataBytes += length;
    if (length > size - pos - 12) {
      survey.fits = ended;
      break;
    }
    if (std::memcmp(data + pos + 4, "IEND", 4) == 0) ended = true;
    pos += static_cast<size_t>(length) + 12;
  }
  return survey;
}

// Sets up the transforms and checks the size; false when the image is refused.
bool PrepareRgba(png_structp png, png_infop info, PngDecode& d, bool& interlaced) {
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!ImageSizeAllowed(width, height, d.maxPixels)) return false;
  const int colourType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  // An interlaced picture is held whole before its first row is complete, so
  // a few bytes claiming 16384 x 16384 would cost a gigabyte before failing.
  // Refuse data too short to inflate to the stored pixels.
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    const uint64_t storedBytes = uint64_t{width} * height * png_get_channels(png, info) * bitDepth / 8;
    if (d.imageDataBytes * kMaxInflateRatio < storedBytes) return false;
  }
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // only acts on rows still without alpha
  interlaced = png_set_interlace_handling(png) > 1;
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) return false;
  d.image.width = static_cast<int>(width);
  d.image.height = static_cast<int>(height);
  d.image.frameWidth = d.image.width;
  d.image.frameHeight = d.image.height;
  return true;
}

bool ReadPng(PngDecode& d) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_read_fn(png, &d.source, ReadFromMemory);
  bool interlaced = false;
  if (!PrepareRgba(png, info, d, interlaced)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  const size_t stride = static_cast<size_t>(d.image.width) * 4;
  const size_t height = static_cast<size_t>(d.image.height);
  if (interlaced) {
    // Every pass touches every row, so the whole picture is needed at once.
    d.image.rgba.resize(stride * height);
    d.rows.resize(height);
    for (size_t y = 0; y < height; ++y) d.rows[y] = d.image.rgba.data() + stride * y;
    png_read_image(png, d.rows.data());
  } else {
    // Row by row, so that a short file claiming a huge picture fails before
    // the memory for all of it is taken.
    d.image.rgba.reserve(std::min(stride * height, size_t(64) << 20));
    for (size_t y = 0; y < height; ++y) {
      d.image.rgba.resize(stride * (y + 1));
      png_read_row(png, d.image.rgba.data() + stride * y, nullptr);
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

std::optional<Image> DecodePng(const uint8_t* data, size_t size, size_t maxPixels) {
  if (!data || size < kSignatureSize || png_sig_cmp(data, 0, kSignatureSize) != 0) return std::nullopt;
  const ChunkSurvey chunks = SurveyChunks(data, size);
  if (!chunks.fits) return std::nullopt;
  PngDecode d{{data, size, 0}, maxPixels, chunks.imageDataBytes, Image{}, {}};
  if (!ReadPng(d)) return std::nullopt;
  return std::move(d.image);
}

}  // namespace kelmar
