// Start-up against a textures folder built to hurt: thousands of files, empty
// files, junk, link loops, a dangling link, a link to an endless device, a
// FIFO, an unreadable file, a folder named like an image, headers claiming
// huge pictures over a few bytes, and one very large real image. The scan
// must finish, log exactly the files that decode, and keep its memory to
// what the real pictures need.
//
// Each scan runs in a child process with an alarm, so a scan that blocks
// fails the test instead of hanging it, and the child's peak resident size
// is the scan's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "editor/editor.h"
#include "editor/startup.h"
#include "platform/decode.h"
#include "platform/encode.h"
#include "platform/file_reading.h"
#include "platform/path_text.h"
#include "tests/support/jpeg_variants.h"
#include "tests/support/raw_image_files.h"
#include "tests/support/test_editor.h"

using namespace kelmar;

namespace fs = std::filesystem;

namespace {

// Under AddressSanitizer the resident size also counts shadow memory and the
// quarantine of freed blocks, so the memory bounds hold for the plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeIsTheProgram = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentSizeIsTheProgram = false;
#else
constexpr bool kResidentSizeIsTheProgram = true;
#endif
#else
constexpr bool kResidentSizeIsTheProgram = true;
#endif

using Bytes = std::vector<uint8_t>;

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

long PeakResidentKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct ScanResult {
  bool finished = false;
  std::vector<std::string> log;
  long peakGrowthKb = 0;
  double seconds = 0;
};

// Runs LoadTextures on <workDir>/textures in a child; its log lines, the
// growth of its peak resident size and the time come back through a file.
ScanResult ScanInChild(const std::string& workDir) {
  const std::string report = workDir + "/scan-report";
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(120);
    const long before = PeakResidentKb();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> log;
    {
      Editor editor;
      editor.workDir = workDir;
      LoadTextures(editor, [&](std::string_view line) { log.emplace_back(line); }, {});
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ofstream out(report);
    out << (PeakResidentKb() - before) << ' ' << seconds << '\n';
    for (const std::string& line : log) out << line << '\n';
    out.close();
    _exit(0);
  }
  ScanResult result;
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return result;
  result.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::ifstream in(report);
  in >> result.peakGrowthKb >> result.seconds;
  in.ignore();
  for (std::string line; std::getline(in, line);) result.log.push_back(line);
  return result;
}

// The log the scan must write: one line per decodable entry, in listing order.
std::vector<std::string> ExpectedLog(const std::string& folder, const std::set<std::string>& decodable) {
  std::vector<std::string> lines;
  const auto entries = ListFolder(folder);  // kept alive while iterating
  for (const std::string& entry : entries.value())
    if (decodable.count(entry)) lines.push_back("TEXTURE LOADED: " + StripExtension(entry));
  return lines;
}

Image Picture(int w, int h) {
  Image image = MakeImage(w, h);
  for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<uint8_t>(i * 37 + 11);
  return image;
}

// --- headers that claim a huge picture over a few bytes ---------------------

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void PushBe32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PushChunk(Bytes& out, const char* type, const Bytes& data) {
  PushBe32(out, static_cast<uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  PushBe32(out, Crc32(typed.data(), typed.size()));
}

// A PNG whose header says width x height, followed by one IDAT holding a
// complete zlib stream of `rawBytes` zero bytes (stored, uncompressed): far
// fewer than the picture needs.
Bytes TinyPng(uint32_t width, uint32_t height, int colourType, int bitDepth, bool interlaced, size_t rawBytes) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PushBe32(ihdr, width);
  PushBe32(ihdr, height);
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(bitDepth), static_cast<uint8_t>(colourType), 0, 0,
                           static_cast<uint8_t>(interlaced ? 1 : 0)});
  PushChunk(png, "IHDR", ihdr);
  Bytes z = {0x78, 0x01, 0x01, static_cast<uint8_t>(rawBytes), static_cast<uint8_t>(rawBytes >> 8),
             static_cast<uint8_t>(~rawBytes), static_cast<uint8_t>(~rawBytes >> 8)};
  z.insert(z.end(), rawBytes, 0);
  PushBe32(z, 1 + (static_cast<uint32_t>(rawBytes % 65521) << 16));  // Adler-32 of zeros
  PushChunk(png, "IDAT", z);
  PushChunk(png, "IEND", {});
  return png;
}

// A real small JPEG with the frame header's size changed.
Bytes JpegClaiming(Bytes jpeg, uint16_t width, uint16_t height) {
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

std::vector<std::pair<std::string, Bytes>> HugeClaims() {
  BmpFields bmp;
  bmp.width = bmp.height = 16384;
  bmp.bits = 32;
  bmp.pixels.assign(200, 7);
  TgaFields raw;
  raw.width = raw.height = 16384;
  raw.bits = 32;
  raw.body.assign(200, 7);
  TgaFields rle = raw;
  rle.type = 10;
  rle.body.assign(4000, 0xFF);  // all-run packets: 128 pixels per 5 bytes
  TgaFields wide = raw;
  wide.width = 65535;  // over the side limit
  const Image small = Picture(8, 8);
  // After IHDR, a chunk claiming 0x73737373 bytes of a 200-byte file: libpng
  // would take the 1.9 GB it claims before finding the file too short.
  Bytes pastEnd = EncodePng(small);
  const Bytes claim = {0x73, 0x73, 0x73, 0x73, 's', 's', 's', 's'};
  pastEnd.insert(pastEnd.begin() + 33, claim.begin(), claim.end());
  pastEnd.insert(pastEnd.begin() + 41, 40, 's');
  return {
      {"chunk_past_end.png", pastEnd},
      {"huge.bmp", BuildBmp(bmp)},
      {"huge_raw.tga", BuildTga(raw)},
      {"huge_rle.tga", BuildTga(rle)},
      {"too_wide.tga", BuildTga(wide)},
      {"huge.png", TinyPng(16384, 16384, 6, 8, false, 1000)},
      {"huge_adam7.png", TinyPng(16384, 16384, 6, 8, true, 1000)},
      {"huge_adam7_1bit.png", TinyPng(16384, 16384, 0, 1, true, 1000)},
      {"too_wide.png", TinyPng(1u << 20, 4, 6, 8, false, 100)},
      {"huge.jpg", JpegClaiming(EncodeJpeg(small, 80), 16384, 16384)},
      {"huge_progressive.jpg", JpegClaiming(WriteJpegVariant(small, JpegVariant::kProgressive), 16384, 16384)},
  };
}

class HostileTextures : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(Folder()); }
  std::string Folder() const { return dir_ / "textures"; }
  std::string In(const std::string& name) const { return Folder() + "/" + name; }
  void Add(const std::string& name, const Bytes& bytes, bool decodes) {
    WriteFileText(In(name), Text(bytes));
    if (decodes) decodable_.insert(name);
  }

  TempDir dir_;
  std::set<std::string> decodable_;
};

TEST_F(HostileTextures, ScanFinishesAndLogsExactlyTheDecodableFiles) {
  // 3,000 tiny files: every tenth a 2 x 2 picture in one of the four
  // formats, the rest junk of 0 to 49 bytes, some of it starting like a
  // real header.
  const Image tiny = Picture(2, 2);
  const Bytes pictures[] = {EncodePng(tiny), EncodeBmp(tiny, 24), EncodeTga(tiny, 32, true),
                            EncodeJpeg(Picture(8, 8), 90)};
  const Bytes starts[] = {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, {'B', 'M'}, {0xFF, 0xD8, 0xFF}, {0, 0, 2}};
  for (int i = 0; i < 3000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%04d.%s", i, i % 3 ? "png" : "dat");
    if (i % 10 == 0) {
      Add(name, pictures[(i / 10) % 4], true);
    } else {
      Bytes junk = starts[i % 4];
      junk.resize(static_cast<size_t>(i % 50), static_cast<uint8_t>(i));
      Add(name, junk, false);
    }
  }
  Add("notes.txt", Bytes{'h', 'i', '\n'}, false);

  // Links: a loop, one to itself, a dangling one, one to an endless device,
  // one to a folder, and one to a real picture (which is a texture).
  fs::create_symlink("loop_b.png", In("loop_a.png"));
  fs::create_symlink("loop_a.png", In("loop_b.png"));
  fs::create_symlink("self.png", In("self.png"));
  fs::create_symlink("missing.png", In("dangling.png"));
  fs::create_symlink("/dev/zero", In("zero.png"));
  fs::create_symlink("..", In("parent.png"));
  fs::create_symlink("f0000.dat", In("linked.png"));
  decodable_.insert("linked.png");

  ASSERT_EQ(::mkfifo(In("pipe.png").c_str(), 0600), 0);
  fs::create_directory(In("folder.png"));
  WriteFileText(In("folder.png/inside.png"), Text(pictures[0]));
  Add("locked.png", pictures[0], ::geteuid() == 0);  // root reads it anyway
  ::chmod(In("locked.png").c_str(), 0);
  for (const auto& [name, bytes] : HugeClaims()) Add(name, bytes, false);

  const ScanResult scan = ScanInChild(dir_.path());
  ASSERT_TRUE(scan.finished) << "the scan crashed or blocked";
  EXPECT_EQ(scan.log, ExpectedLog(Folder(), decodable_));
  std::printf("scanned %zu entries in %.2f s, %zu textures, peak resident +%ld KB\n",
              ListFolder(Folder())->size(), scan.seconds, scan.log.size(), scan.peakGrowthKb);
  // About 300 tiny pictures and the bytes of one file at a time: nothing
  // near what the huge headers claim (a gigabyte each).
  if (kResidentSizeIsTheProgram) {
    EXPECT_LT(scan.peakGrowthKb, 64 * 1024);
  }
}

// Each huge claim alone, so that one that slipped through cannot hide
// behind the others' numbers.
TEST_F(HostileTextures, HeadersClaimingHugePicturesCostNoMemory) {
  for (const auto& [name, bytes] : HugeClaims()) {
    SCOPED_TRACE(name);
    fs::remove_all(Folder());
    fs::create_directory(Folder());
    WriteFileText(In(name), Text(bytes));
    const ScanResult scan = ScanInChild(dir_.path());
    ASSERT_TRUE(scan.finished);
    EXPECT_TRUE(scan.log.empty()) << scan.log.front();
    if (kResidentSizeIsTheProgram) {
      EXPECT_LT(scan.peakGrowthKb, 16 * 1024);
    }
  }
}

// A sparse 900 MB file named like a picture: junk costs a read of its head;
// a real picture followed by 900 MB costs at most what that picture's header
// allows to be read, not the file's size.
TEST_F(HostileTextures, HugeFilesCostTheirHeaderNotTheirSize) {
  constexpr uintmax_t kFileSize = uintmax_t{900} << 20;
  const struct {
    const char* name;
    Bytes start;
    bool decodes;
    long maxGrowthKb;
  } cases[] = {
      {"junk.png", {}, false, 4 * 1024},
      {"text.png", Bytes(4096, 'a'), false, 4 * 1024},
      {"bmp_then_zeros.bmp", EncodeBmp(Picture(4, 4), 24), true, 4 * 1024},
      {"png_then_zeros.png", EncodePng(Picture(4, 4)), true, 40 * 1024},  // room for metadata chunks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Folder());
    fs::create_directory(Folder());
    decodable_.clear();
    Add(c.name, c.start, c.decodes);
    fs::resize_file(In(c.name), kFileSize);  // a hole: no disk used
    const ScanResult scan = ScanInChild(dir_.path());
    ASSERT_TRUE(scan.finished);
    EXPECT_EQ(scan.log, ExpectedLog(Folder(), decodable_));
    std::printf("%s: 900 MB file scanned in %.3f s, peak resident +%ld KB\n", c.name, scan.seconds,
                scan.peakGrowthKb);
    if (kResidentSizeIsTheProgram) {
      EXPECT_LT(scan.peakGrowthKb, c.maxGrowthKb);
    }
  }
}

// The short-data check on interlaced PNGs must not refuse a real one that
// deflate squeezed as far as it goes: black, one bit per pixel, level 9.
TEST(HostileTexturesLimits, MostCompressedInterlacedPngStillDecodes) {
  constexpr uint32_t kSide = 4096;
  // Adam7 passes: start and step in x and y.
  constexpr int kPasses[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                 {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
  size_t rawSize = 0;
  for (const auto& p : kPasses) {
    const size_t w = (kSide - p[0] + p[1] - 1) / p[1], h = (kSide - p[2] + p[3] - 1) / p[3];
    rawSize += h * (1 + (w + 7) / 8);  // filter byte 0 and zero bits: all zeros
  }
  const Bytes raw(rawSize, 0);
  uLongf packedSize = compressBound(raw.size());
  Bytes packed(packedSize);
  ASSERT_EQ(compress2(packed.data(), &packedSize, raw.data(), raw.size(), 9), Z_OK);
  packed.resize(packedSize);

  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PushBe32(ihdr, kSide);
  PushBe32(ihdr, kSide);
  ihdr.insert(ihdr.end(), {1, 0, 0, 0, 1});
  PushChunk(png, "IHDR", ihdr);
  PushChunk(png, "IDAT", packed);
  PushChunk(png, "IEND", {});
  std::printf("%zu stored bytes in %zu deflated (%.0f to 1)\n", raw.size(), packed.size(),
              static_cast<double>(raw.size()) / packed.size());
  EXPECT_GT(raw.size() / packed.size(), 1000u) << "as compressed as deflate makes it";

  const auto image = DecodeImage(png.data(), png.size());
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, static_cast<int>(kSide));
  EXPECT_EQ(image->PixelAt(kSide - 1, kSide - 1)[0], 0);
  EXPECT_EQ(image->PixelAt(kSide - 1, kSide - 1)[3], 255);
}

// A real picture of about 50 MB is a texture like any other; the scan holds
// it and, while decoding, the file's bytes, and little else.
TEST_F(HostileTextures, FiftyMegabyteImageLoads) {
  constexpr int kSide = 3620;  // 3620 x 3620 x 4 bytes = 52 MB
  BmpFields bmp;
  bmp.width = bmp.height = kSide;
  bmp.bits = 32;
  bmp.pixels.resize(static_cast<size_t>(kSide) * kSide * 4);
  for (size_t i = 0; i < bmp.pixels.size(); ++i) bmp.pixels[i] = static_cast<uint8_t>(i ^ (i >> 12));
  Add("big.bmp", BuildBmp(bmp), true);
  Add("after.png", EncodePng(Picture(4, 4)), true);
  const long fileKb = static_cast<long>(bmp.pixels.size() / 1024);
  bmp.pixels.clear();
  bmp.pixels.shrink_to_fit();

  const ScanResult scan = ScanInChild(dir_.path());
  ASSERT_TRUE(scan.finished);
  EXPECT_EQ(scan.log, ExpectedLog(Folder(), decodable_));
  std::printf("a %ld KB image scanned in %.2f s, peak resident +%ld KB\n", fileKb, scan.seconds,
              scan.peakGrowthKb);
  if (kResidentSizeIsTheProgram) {
    EXPECT_LT(scan.peakGrowthKb, 2 * fileKb + 16 * 1024);
  }
}

}  // namespace
