// Judging picture files by their first bytes: every picture the decoders
// take is judged a picture with room for all the bytes they use, junk is
// refused from its head, and the read bound follows the header's picture size.
#include "platform/image_head.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/decode.h"
#include "platform/encode.h"
#include "tests/support/jpeg_variants.h"
#include "tests/support/raw_image_files.h"
#include "tests/support/test_editor.h"

namespace fs = std::filesystem;
using namespace kelmar;

namespace {

using Bytes = std::vector<uint8_t>;
using Verdict = ImageHead::Verdict;

Image Picture(int w, int h) {
  Image image = MakeImage(w, h);
  for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<uint8_t>(i * 29 + 5);
  return image;
}

// A JPEG with `bytes` of metadata in APP segments before the frame header.
Bytes JpegBehindMetadata(size_t bytes) {
  const Bytes jpeg = EncodeJpeg(Picture(16, 16), 90);
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (size_t done = 0; done < bytes; done += 65000) {
    out.insert(out.end(), {0xFF, 0xE1, 0xFD, 0xEA});  // APP1 of 65002 bytes with its length
    out.insert(out.end(), 65000, 'x');
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

std::vector<std::pair<std::string, Bytes>> Pictures() {
  const Image small = Picture(7, 5);
  BmpFields indexed;
  indexed.bits = 8;
  indexed.palette = {0xFF0000, 0x00FF00};
  indexed.coloursUsed = 2;
  indexed.pixels = PackBmpIndices(5, 3, 8, false, [](int x, int) { return x % 2; });
  // Pixels that start inside the 16-entry palette: the palette still has to
  // be read whole (found by fuzzing).
  BmpFields overlapping;
  overlapping.width = 4;
  overlapping.height = -4;
  overlapping.bits = 4;
  overlapping.palette.assign(16, 0x336699);
  overlapping.pixels.assign(64, 0x12);
  overlapping.pixelOffset = 70;
  // A segment length below 2, which libjpeg takes as 2 (found by fuzzing).
  Bytes shortSegment = EncodeJpeg(small, 90);
  shortSegment.insert(shortSegment.begin() + 2, {0xFF, 0xE0, 0x00, 0x00});
  // libpng skips chunks it does not know before IHDR (found by fuzzing).
  Bytes chunkFirst = EncodePng(small);
  chunkFirst.insert(chunkFirst.begin() + 8, {0, 0, 0, 2, 'z', 'H', 'D', 'R', 1, 2, 0, 0, 0, 0});
  TgaFields withId;
  withId.idLength = 255;
  withId.body.assign(5 * 3 * 3 + 255, 9);
  return {
      {"png", EncodePng(small)},
      {"png with an unknown chunk before IHDR", chunkFirst},
      {"jpeg", EncodeJpeg(small, 90)},
      {"progressive jpeg", WriteJpegVariant(small, JpegVariant::kProgressive)},
      {"jpeg behind 300 KB of metadata", JpegBehindMetadata(300000)},
      {"bmp 24", EncodeBmp(small, 24)},
      {"bmp 32 top-down", EncodeBmp(small, 32, true)},
      {"bmp 8 with palette", BuildBmp(indexed)},
      {"bmp whose pixels start inside the palette", BuildBmp(overlapping)},
      {"jpeg with a segment length of 0", shortSegment},
      {"tga raw", EncodeTga(small, 32, false)},
      {"tga run-length", EncodeTga(small, 24, true)},
      {"tga with an id", BuildTga(withId)},
  };
}

// Each picture read through its head decodes as it does whole, and the
// bound the head gives covers the whole file.
TEST(ImageHead, PicturesAreJudgedPicturesAndReadAsWhole) {
  TempDir dir;
  for (const auto& [what, bytes] : Pictures()) {
    SCOPED_TRACE(what);
    const auto whole = DecodeImage(bytes.data(), bytes.size());
    ASSERT_TRUE(whole.has_value()) << "a fixture that does not decode";
    const size_t headSize = std::min(bytes.size(), kImageHeadBytes);
    ImageHead head = JudgeImageHead(bytes.data(), headSize, headSize == bytes.size());
    if (head.verdict == Verdict::kNeedMore) {
      EXPECT_GT(head.bytes, headSize);
      head = JudgeImageHead(bytes.data(), bytes.size(), true);
    }
    ASSERT_EQ(head.verdict, Verdict::kPicture);
    const std::string path = dir / "picture";
    WriteFileText(path, std::string(bytes.begin(), bytes.end()));
    const auto read = ReadImageFile(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->rgba, whole->rgba);
    EXPECT_EQ(read->width, whole->width);
  }
}

// Junk is refused from its first bytes, whatever the size of the file.
TEST(ImageHead, JunkIsRefusedFromItsHead) {
  BmpFields farPixels;
  farPixels.pixelOffset = 20 << 20;
  const Bytes farPixelsFile = BuildBmp(farPixels);
  const Bytes farPixelsHead(farPixelsFile.begin(), farPixelsFile.begin() + 54);
  TgaFields tooWide;
  tooWide.width = 16385;
  Bytes pngTooTall = EncodePng(Picture(2, 2));
  pngTooTall[20] = 0x00, pngTooTall[21] = 0x00, pngTooTall[22] = 0x40, pngTooTall[23] = 0x01;  // 16385
  const Bytes jpeg = EncodeJpeg(Picture(8, 8), 90);
  Bytes pngDataFirst = EncodePng(Picture(2, 2));
  pngDataFirst.insert(pngDataFirst.begin() + 8, {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0, 0, 0, 0});
  Bytes pngBadName = pngDataFirst;
  pngBadName[12] = '1';
  Bytes scanFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08};
  scanFirst.resize(100, 0);
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"zeros", Bytes(kImageHeadBytes, 0)},
      {"text", Bytes(kImageHeadBytes, 'a')},
      {"one byte", Bytes{0x89}},
      {"a PNG signature alone", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
      {"a PNG 16385 pixels tall", pngTooTall},
      {"a PNG with IDAT before IHDR", pngDataFirst},
      {"a PNG chunk named with a digit", pngBadName},
      {"a TGA 16385 pixels wide", BuildTga(tooWide)},
      {"a BMP whose pixels start at 20 MiB", farPixelsHead},
      {"a JPEG scan before any frame", scanFirst},
      {"SOI and nothing else", Bytes{0xFF, 0xD8}},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    EXPECT_EQ(JudgeImageHead(bytes.data(), bytes.size(), true).verdict, Verdict::kNotAPicture);
  }
  // A JPEG start followed by endless stray bytes is given up at the bound.
  const Bytes stray(kMaxImageHeaderBytes, 0x20);
  Bytes strayJpeg = {0xFF, 0xD8};
  strayJpeg.insert(strayJpeg.end(), stray.begin(), stray.end());
  EXPECT_EQ(JudgeImageHead(strayJpeg.data(), strayJpeg.size(), false).verdict, Verdict::kNotAPicture);
}

// The read bound follows the picture size: an honest 16384 x 16384 32-bit
// BMP or TGA is a little over 1 GiB, all of which must be read.
TEST(ImageHead, ReadBoundFollowsThePictureSize) {
  constexpr uint64_t kSide = 16384;
  BmpFields bmp;
  bmp.width = bmp.height = kSide;
  bmp.bits = 32;
  const Bytes bmpHead = BuildBmp(bmp);
  TgaFields raw;
  raw.width = raw.height = kSide;
  raw.bits = 32;
  TgaFields rle = raw;
  rle.type = 10;
  rle.bits = 24;
  const Bytes rawHead = BuildTga(raw), rleHead = BuildTga(rle);
  const struct {
    const char* what;
    const Bytes& head;
    uint64_t bytes;
  } cases[] = {
      {"bmp", bmpHead, 54 + kSide * kSide * 4},
      {"tga raw", rawHead, 18 + kSide * kSide * 4},
      {"tga run-length: a packet byte per pixel at worst", rleHead, 18 + kSide * kSide * 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ImageHead head = JudgeImageHead(c.head.data(), c.head.size(), false);
    ASSERT_EQ(head.verdict, Verdict::kPicture);
    EXPECT_EQ(head.bytes, c.bytes);
    EXPECT_GT(head.bytes, uint64_t{1} << 30) << "over the old flat limit";
  }
  // Small pictures get small bounds: a PNG of 7 x 5 allows its rows twice
  // over plus room for metadata, not gigabytes.
  const Bytes png = EncodePng(Picture(7, 5));
  const ImageHead pngHead = JudgeImageHead(png.data(), png.size(), true);
  EXPECT_LT(pngHead.bytes, uint64_t{17} << 20);
}

}  // namespace
