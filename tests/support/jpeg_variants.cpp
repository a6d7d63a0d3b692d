/*
 * Encodes a test image as a JPEG in memory with libjpeg, in one of three forms. These are
 * progressive colour, CMYK, or greyscale with a hand-built scan script. Each image row is
 * converted into one reused buffer of samples and handed to the compressor. The bytes libjpeg
 * places in its memory buffer are copied into the returned vector, and the buffer is then freed.
 */
#include "tests/support/jpeg_variants.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace kelmar {

std::vector<uint8_t> WriteJpegVariant(const Image& image, JpegVariant variant) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);  // default handler exits: fine for a fixed test input
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  const bool cmyk = variant == JpegVariant::kCmyk;
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = cmyk ? 4 : 3;
  cinfo.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  if (variant == JpegVariant::kProgressive) jpeg_simple_progression(&cinfo);
  // cinfo.scan_info points into this vector, so it must live until compression ends. It is
  // declared at function scope for that reason.
  std::vector<jpeg_scan_info> scans;
  if (variant == JpegVariant::kManyScans) {
    jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    // The DC scan comes first. Then each AC coefficient k from 1 to 63 gets a first pass at bit 7
    // and seven refinements down to bit 0. That makes 1 + 63 × 8 = 505 scans.
    scans.push_back({1, {0}, 0, 0, 0, 0});
    for (int k = 1; k < 64; ++k) {
      scans.push_back({1, {0}, k, k, 0, 7});
      for (int al = 6; al >= 0; --al) scans.push_back({1, {0}, k, k, al + 1, al});
    }
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  // Four slots per pixel fit both the 3-component RGB input and the 4-component CMYK input.
  std::vector<JSAMPLE> row(static_cast<size_t>(image.width) * 4);
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.PixelAt(x, static_cast<int>(cinfo.next_scanline));
      for (int c = 0; c < 3; ++c)
        row[static_cast<size_t>(x) * cinfo.input_components + c] = cmyk ? 255 - p[c] : p[c];
      if (cmyk) row[static_cast<size_t>(x) * 4 + 3] = 0;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

}  // namespace kelmar
