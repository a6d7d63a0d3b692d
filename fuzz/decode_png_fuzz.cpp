// The PNG decoder alone: any bytes are refused or give a sound picture.
// Each input is tried twice: as it is, and with every chunk's CRC made right,
// so that mutations reach the decoding behind libpng's checksum test.
#include <zlib.h>

#include <vector>

#include "fuzz/decode_fuzz.h"

using namespace kelmar;

namespace {

std::vector<uint8_t> WithFixedCrcs(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  size_t pos = 8;  // after the signature
  while (pos + 12 <= bytes.size()) {
    const size_t length = (size_t(bytes[pos]) << 24) | (size_t(bytes[pos + 1]) << 16) |
                          (size_t(bytes[pos + 2]) << 8) | bytes[pos + 3];
    if (length > bytes.size() - pos - 12) break;
    const uLong crc = crc32(0, bytes.data() + pos + 4, static_cast<uInt>(length + 4));
    uint8_t* out = bytes.data() + pos + 8 + length;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    pos += length + 12;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzDecode(DecodePng, data, size);
  const std::vector<uint8_t> fixed = WithFixedCrcs(data, size);
  FuzzDecode(DecodePng, fixed.data(), fixed.size());
  return 0;
}
