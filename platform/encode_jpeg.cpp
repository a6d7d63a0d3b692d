// JPEG encoding through the libjpeg 6b interface into memory (alpha dropped;
// grey output converts the colours inside libjpeg).
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/encode.h"

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace kelmar {

namespace {

// Size of the first output buffer; each time libjpeg fills the buffer its size doubles.
constexpr size_t kChunk = 4096;

// State shared with the setjmp frame; lives in EncodeJpeg's frame.
struct JpegEncode {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  jmp_buf failure;
  jpeg_destination_mgr destination;
  std::vector<uint8_t> out;
  // One packed RGB scanline, sized width x 3 by EncodeJpeg before WriteJpeg runs.
  std::vector<JSAMPLE> row;
};

JpegEncode& EncodeOf(j_common_ptr cinfo) { return *static_cast<JpegEncode*>(cinfo->client_data); }
JpegEncode& EncodeOf(j_compress_ptr cinfo) { return *static_cast<JpegEncode*>(cinfo->client_data); }

// Replaces the standard exit on fatal errors with a jump back to WriteJpeg's setjmp.
[[noreturn]] void Fail(j_common_ptr cinfo) { longjmp(EncodeOf(cinfo).failure, 1); }
void OutputNothing(j_common_ptr) {}

// jpeg_start_compress calls this, so libjpeg starts with the whole 4096-byte chunk.
void InitDestination(j_compress_ptr cinfo) {
  JpegEncode& e = EncodeOf(cinfo);
  e.out.resize(kChunk);
  e.destination.next_output_byte = e.out.data();
  e.destination.free_in_buffer = e.out.size();
}

boolean GrowDestination(j_compress_ptr cinfo) {
  JpegEncode& e = EncodeOf(cinfo);
  const size_t used = e.out.size();  // libjpeg hands back a full buffer
  // Resizing may move the storage, so the next byte is recomputed from data(); 4096 written bytes
  // become 8192 with writing resumed at 4096.
  e.out.resize(used * 2);
  e.destination.next_output_byte = e.out.data() + used;
  e.destination.free_in_buffer = e.out.size() - used;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  JpegEncode& e = EncodeOf(cinfo);
  // Trims the unwritten tail: an 8192-byte buffer with 1000 free leaves 7192 bytes.
  e.out.resize(e.out.size() - e.destination.free_in_buffer);
}

bool WriteJpeg(JpegEncode& e, const Image& image, int quality, bool grey) {
  e.cinfo.err = jpeg_std_error(&e.errors);
  e.errors.error_exit = Fail;
  e.errors.output_message = OutputNothing;
  // EncodeOf reads client_data; jpeg_create_compress keeps err and client_data when it clears the
  // struct.
  e.cinfo.client_data = &e;
  if (setjmp(e.failure)) {
    jpeg_destroy_compress(&e.cinfo);
    return false;
  }
  jpeg_create_compress(&e.cinfo);
  e.destination.init_destination = InitDestination;
  e.destination.empty_output_buffer = GrowDestination;
  e.destination.term_destination = TermDestination;
  e.cinfo.dest = &e.destination;
  e.cinfo.image_width = static_cast<JDIMENSION>(image.width);
  e.cinfo.image_height = static_cast<JDIMENSION>(image.height);
  e.cinfo.input_components = 3;
  e.cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&e.cinfo);
  // Must follow jpeg_set_defaults, which sets a colour output; libjpeg then converts the RGB input
  // to grey itself.
  if (grey) jpeg_set_colorspace(&e.cinfo, JCS_GRAYSCALE);
  // TRUE limits the quantisation tables to baseline values.
  jpeg_set_quality(&e.cinfo, quality, TRUE);
  jpeg_start_compress(&e.cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline by one for each row written.
  while (e.cinfo.next_scanline < e.cinfo.image_height) {
    const uint8_t* src = image.PixelAt(0, static_cast<int>(e.cinfo.next_scanline));
    // Takes the first three bytes of each RGBA pixel, dropping alpha.
    for (int x = 0; x < image.width; ++x)
      for (int c = 0; c < 3; ++c) e.row[static_cast<size_t>(x) * 3 + c] = src[x * 4 + c];
    JSAMPROW rows[1] = {e.row.data()};
    jpeg_write_scanlines(&e.cinfo, rows, 1);
  }
  // Writes the end marker and calls TermDestination, which trims out to the bytes written.
  jpeg_finish_compress(&e.cinfo);
  jpeg_destroy_compress(&e.cinfo);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const Image& image, int quality, bool grey) {
  if (image.width <= 0 || image.height <= 0 || image.width > kMaxImageSide || image.height > kMaxImageSide ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
    return {};
  JpegEncode e{};
  e.row.resize(static_cast<size_t>(image.width) * 3);
  // Quality is clamped into 1..100: 0 becomes 1, 150 becomes 100.
  if (!WriteJpeg(e, image, quality < 1 ? 1 : quality > 100 ? 100 : quality, grey)) return {};
  return std::move(e.out);
}

}  // namespace kelmar
