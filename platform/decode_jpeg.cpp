// JPEG decoding through the libjpeg 6b interface from memory: grey or colour
// (YCbCr/RGB) to opaque RGBA. CMYK and other colour spaces are refused.
// libjpeg's fatal errors longjmp back here; its messages never reach stderr.
// Data that ends before the last scanline (or hits a marker mid-scan) is a
// truncated file and refused, instead of being padded with grey.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "platform/decode.h"
#include "platform/decode_limits.h"

namespace kelmar {

namespace {

// Real encoders write about ten scans. Every scan walks the whole picture,
// so thousands of tiny ones would make a small file cost minutes to decode.
constexpr int kMaxScans = 500;

const JOCTET kFakeEndOfImage[2] = {0xFF, JPEG_EOI};

struct JpegDecode {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  jmp_buf failure;
  jpeg_source_mgr source;
  jpeg_progress_mgr progress;
  const uint8_t* data;
  size_t size;
  size_t maxPixels;
  bool endAllowed;  // once every scanline is out, a missing EOI is harmless
  Image image;
};

JpegDecode& DecodeOf(j_common_ptr cinfo) { return *static_cast<JpegDecode*>(cinfo->client_data); }
JpegDecode& DecodeOf(j_decompress_ptr cinfo) { return *static_cast<JpegDecode*>(cinfo->client_data); }

[[noreturn]] void Fail(j_common_ptr cinfo) { longjmp(DecodeOf(cinfo).failure, 1); }

void EmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER) Fail(cinfo);
}

void OutputNothing(j_common_ptr) {}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
  if (!DecodeOf(cinfo).endAllowed) ERREXIT(cinfo, JERR_INPUT_EOF);
  cinfo->src->next_input_byte = kFakeEndOfImage;
  cinfo->src->bytes_in_buffer = sizeof kFakeEndOfImage;
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  if (static_cast<unsigned long>(count) > src->bytes_in_buffer) {
    FillInput(cinfo);
    return;
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

void LimitScans(j_common_ptr cinfo) {
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
    Fail(cinfo);
}

void InstallHandlers(JpegDecode& d) {
  d.cinfo.err = jpeg_std_error(&d.errors);
  d.errors.error_exit = Fail;
  d.errors.emit_message = EmitMessage;
  d.errors.output_message = OutputNothing;
  d.cinfo.client_data = &d;
}

void InstallSource(JpegDecode& d) {
  d.source.init_source = InitSource;
  d.source.fill_input_buffer = FillInput;
  d.source.skip_input_data = SkipInput;
  d.source.resync_to_restart = jpeg_resync_to_restart;
  d.source.term_source = TermSource;
  d.source.next_input_byte = d.data;
  d.source.bytes_in_buffer = d.size;
  d.cinfo.src = &d.source;
  d.progress.progress_monitor = LimitScans;
  d.cinfo.progress = &d.progress;
}

// Chooses the output colour space; false for anything but grey and colour.
bool ChooseOutput(jpeg_decompress_struct& cinfo) {
  if (cinfo.num_components == 1 && cinfo.jpeg_color_space == JCS_GRAYSCALE) {
    cinfo.out_color_space = JCS_GRAYSCALE;
    return true;
  }
  if (cinfo.num_components == 3 && (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB)) {
    cinfo.out_color_space = JCS_RGB;
    return true;
  }
  return false;
}

void AppendRow(const JSAMPLE* row, int components, int width, Image& image) {
  const size_t start = image.rgba.size();
  image.rgba.resize(start + static_cast<size_t>(width) * 4);
  uint8_t* out = image.rgba.data() + start;
  for (int x = 0; x < width; ++x, out += 4, row += components) {
    out[0] = row[0];
    out[1] = row[components == 3 ? 1 : 0];
    out[2] = row[components == 3 ? 2 : 0];
    out[3] = 255;
  }
}

bool ReadJpeg(JpegDecode& d) {
  InstallHandlers(d);
  if (setjmp(d.failure)) {
    jpeg_destroy_decompress(&d.cinfo);
    return false;
  }
  jpeg_create_decompress(&d.cinfo);
  d.cinfo.client_data = &d;  // jpeg_create_decompress keeps it, but say it once more
  InstallSource(d);
  jpeg_read_header(&d.cinfo, TRUE);
  if (!ImageSizeAllowed(d.cinfo.image_width, d.cinfo.image_height, d.maxPixels) || !ChooseOutput(d.cinfo)) {
    jpeg_destroy_decompress(&d.cinfo);
    return false;
  }
  jpeg_start_decompress(&d.cinfo);
  const int components = d.cinfo.output_components;
  const int width = static_cast<int>(d.cinfo.output_width);
  const int height = static_cast<int>(d.cinfo.output_height);
  if ((components != 1 && components != 3) || !ImageSizeAllowed(width, height, d.maxPixels)) {
    jpeg_destroy_decompress(&d.cinfo);
    return false;
  }
  JSAMPARRAY row = (*d.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d.cinfo), JPOOL_IMAGE,
                                                 static_cast<JDIMENSION>(width * components), 1);
  const size_t total = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  d.image.rgba.reserve(std::min(total, size_t(64) << 20));
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    if (jpeg_read_scanlines(&d.cinfo, row, 1) != 1) Fail(reinterpret_cast<j_common_ptr>(&d.cinfo));
    AppendRow(row[0], components, width, d.image);
  }
  d.endAllowed = true;
  jpeg_finish_decompress(&d.cinfo);
  jpeg_destroy_decompress(&d.cinfo);
  d.image.width = width;
  d.image.height = height;
  d.image.frameWidth = width;
  d.image.frameHeight = height;
  return true;
}

}  // namespace

std::optional<Image> DecodeJpeg(const uint8_t* data, size_t size, size_t maxPixels) {
  // Every JPEG starts with SOI and the first marker's FF.
  if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return std::nullopt;
  JpegDecode d{};
  d.data = data;
  d.size = size;
  d.maxPixels = maxPixels;
  if (!ReadJpeg(d)) return std::nullopt;
  return std::move(d.image);
}

}  // namespace kelmar
