#include "platform/image_head.h"

#include <algorithm>
#include <vector>

#include "platform/decode.h"
#include "platform/decode_limits.h"
#include "platform/file_reading.h"
#include "platform/little_endian.h"

namespace kelmar {

namespace {

using Verdict = ImageHead::Verdict;

constexpr ImageHead kNotAPicture{Verdict::kNotAPicture, 0};
// Room for what a header does not count: metadata chunks and segments, a
// TGA footer, a BMP colour profile.
constexpr uint64_t kMetadataBytes = uint64_t{16} << 20;

ImageHead Picture(uint64_t bytes) { return {Verdict::kPicture, bytes}; }

ImageHead NeedMore(uint64_t bytes, bool wholeFile) {
  if (wholeFile || bytes > kMaxImageHeaderBytes) return kNotAPicture;
  return {Verdict::kNeedMore, bytes};
}

uint32_t ReadBe16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t ReadBe32(const uint8_t* p) { return (ReadBe16(p) << 16) | ReadBe16(p + 2); }

// TGA has no signature: the same header check as its decoder. Pixels are
// raw, or run-length packets of which the longest form is one header byte
// per pixel.
ImageHead JudgeTga(const uint8_t* h, size_t size, bool wholeFile) {
  if (size < 18) return NeedMore(18, wholeFile);
  const int type = h[2];
  const int bits = h[16];
  if (h[1] != 0 || (type != 2 && type != 10)) return kNotAPicture;
  if (bits != 15 && bits != 16 && bits != 24 && bits != 32) return kNotAPicture;
  if ((h[17] & 0xC0) != 0) return kNotAPicture;
  const int width = ReadLe16(h + 12);
  const int height = ReadLe16(h + 14);
  if (!ImageSizeAllowed(width, height, kMaxImagePixels)) return kNotAPicture;
  const uint64_t bytesPerPixel = (static_cast<uint64_t>(bits) + 7) / 8 + (type == 10 ? 1 : 0);
  return Picture(18 + uint64_t{h[0]} + static_cast<uint64_t>(width) * height * bytesPerPixel);
}

// PNG: the signature, then IHDR. libpng skips chunks it does not know that
// come before IHDR, so they are walked over here too. Compressed rows may,
// in the worst case, take twice their unpacked size (an encoder's poorest
// Huffman codes).
bool IsChunkName(const uint8_t* p) {
  for (int i = 0; i < 4; ++i)
    if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= 'a' && p[i] <= 'z'))) return false;
  return true;
}

ImageHead JudgePng(const uint8_t* data, size_t size, bool wholeFile) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (size_t i = 0; i < 8 && i < size; ++i)
    if (data[i] != kSignature[i]) return kNotAPicture;
  uint64_t pos = 8;
  for (;;) {
    if (pos + 8 > size) return NeedMore(pos + 8, wholeFile);
    const uint8_t* chunk = data + pos;
    const uint32_t length = ReadBe32(chunk);
    if (length > 0x7FFFFFFFu || !IsChunkName(chunk + 4)) return kNotAPicture;
    if (chunk[4] == 'I' && chunk[5] == 'H' && chunk[6] == 'D' && chunk[7] == 'R') break;
    // A critical chunk (capital first letter) before IHDR ends libpng's read.
    if ((chunk[4] & 0x20) == 0) return kNotAPicture;
    pos += 12 + uint64_t{length};  // length, name, data, CRC
  }
  if (pos + 25 > size) return NeedMore(pos + 25, wholeFile);
  const uint8_t* h = data + pos - 8;  // IHDR's fields at the offsets of a first IHDR
  if (ReadBe32(h + 8) != 13) return kNotAPicture;
  const uint64_t width = ReadBe32(h + 16);
  const uint64_t height = ReadBe32(h + 20);
  const int depth = h[24];
  const int colourType = h[25];
  if (!ImageSizeAllowed(static_cast<int64_t>(width), static_cast<int64_t>(height), kMaxImagePixels))
    return kNotAPicture;
  int channels = 0;
  switch (colourType) {
    case 0: case 3: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return kNotAPicture;
  }
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return kNotAPicture;
  const uint64_t rowBytes = (width * channels * depth + 7) / 8;
  // Interlacing adds at most a filter byte and a part byte per row of each
  // of its seven passes.
  const uint64_t unpacked = height * (1 + rowBytes) + 14 * height;
  return Picture(pos + 25 + 2 * unpacked + kMetadataBytes);
}

bool IsFrameMarker(uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// JPEG: SOI, then segments up to the frame header, skipping stray bytes
// between them as libjpeg does. Entropy-coded data is bounded by four bytes
// per sample, far beyond what any encoder writes.
ImageHead JudgeJpeg(const uint8_t* h, size_t size, bool wholeFile) {
  if (size >= 1 && h[0] != 0xFF) return kNotAPicture;
  if (size >= 2 && h[1] != 0xD8) return kNotAPicture;
  size_t pos = 2;
  for (;;) {
    while (pos < size && h[pos] != 0xFF) ++pos;  // stray bytes
    while (pos + 1 < size && h[pos + 1] == 0xFF) ++pos;  // fill bytes
    if (pos + 2 > size) return NeedMore(pos + 2, wholeFile);
    const uint8_t marker = h[pos + 1];
    if (marker == 0x00) {  // a stuffed byte, no marker
      pos += 2;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      pos += 2;
      continue;
    }
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return kNotAPicture;  // no frame before it
    if (pos + 4 > size) return NeedMore(pos + 4, wholeFile);
    // libjpeg takes a length below 2 as just the length field.
    const uint32_t length = std::max<uint32_t>(ReadBe16(h + pos + 2), 2);
    if (IsFrameMarker(marker)) {
      if (length < 8) return kNotAPicture;
      if (pos + 10 > size) return NeedMore(pos + 10, wholeFile);
      const uint64_t height = ReadBe16(h + pos + 5);
      const uint64_t width = ReadBe16(h + pos + 7);
      const uint64_t components = h[pos + 9];
      if (components == 0 ||
          !ImageSizeAllowed(static_cast<int64_t>(width), static_cast<int64_t>(height), kMaxImagePixels))
        return kNotAPicture;
      return Picture(pos + 2 + length + 4 * width * height * components + kMetadataBytes);
    }
    pos += 2 + length;
  }
}

// BMP: the same header fields its decoder checks first. Pixels must start
// within the room allowed for headers, palette and metadata.
ImageHead JudgeBmp(const uint8_t* h, size_t size, bool wholeFile) {
  if (size >= 1 && h[0] != 'B') return kNotAPicture;
  if (size >= 2 && h[1] != 'M') return kNotAPicture;
  if (size < 54) return NeedMore(54, wholeFile);
  const uint64_t pixelOffset = ReadLe32(h + 10);
  const int64_t width = ReadLeInt32(h + 18);
  const int64_t rawHeight = ReadLeInt32(h + 22);
  const int64_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  const int bits = ReadLe16(h + 28);
  const uint32_t compression = ReadLe32(h + 30);
  if (ReadLe16(h + 26) != 1 || !ImageSizeAllowed(width, height, kMaxImagePixels)) return kNotAPicture;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return kNotAPicture;
  if (compression != 0 && !(compression == 3 && bits == 32)) return kNotAPicture;
  if (pixelOffset > kMetadataBytes) return kNotAPicture;
  const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  // The palette (or the bit masks) may reach past where the pixels start.
  const uint64_t headers = 14 + uint64_t{ReadLe32(h + 14)} + 256 * 4 + 16;
  return Picture(std::max(pixelOffset + stride * static_cast<uint64_t>(height), headers));
}

}  // namespace

ImageHead JudgeImageHead(const uint8_t* head, size_t size, bool wholeFile) {
  if (head == nullptr) size = 0;
  // The first two bytes decide the format: TGA needs a zero second byte,
  // which none of the signatures has.
  ImageHead (*const judges[])(const uint8_t*, size_t, bool) = {JudgeTga, JudgePng, JudgeJpeg, JudgeBmp};
  if (size < 2) return NeedMore(2, wholeFile);
  for (auto* judge : judges) {
    const ImageHead verdict = judge(head, size, wholeFile);
    if (verdict.verdict != Verdict::kNotAPicture) return verdict;
  }
  return kNotAPicture;
}

std::optional<Image> ReadImageFile(const std::string& path) {
  size_t wanted = kImageHeadBytes;
  for (;;) {
    const auto bytes = ReadFileStart(path, wanted);
    if (!bytes) return std::nullopt;
    const bool wholeFile = bytes->size() < wanted;
    const ImageHead head = JudgeImageHead(bytes->data(), bytes->size(), wholeFile);
    switch (head.verdict) {
      case Verdict::kNotAPicture:
        return std::nullopt;
      case Verdict::kNeedMore:
        // Grow at least twofold, so a long chain of segments costs few reads.
        wanted = std::max<size_t>(static_cast<size_t>(head.bytes), wanted * 2);
        break;
      case Verdict::kPicture:
        if (wholeFile || head.bytes <= bytes->size()) {
          const size_t used = std::min<size_t>(bytes->size(), static_cast<size_t>(head.bytes));
          return DecodeImage(bytes->data(), used);
        }
        if (head.bytes > SIZE_MAX) return std::nullopt;
        const auto whole = ReadFileStart(path, static_cast<size_t>(head.bytes));
        if (!whole) return std::nullopt;
        return DecodeImage(whole->data(), whole->size());
    }
  }
}

}  // namespace kelmar
