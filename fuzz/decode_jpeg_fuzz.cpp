// The JPEG decoder alone: any bytes are refused or give a sound picture.
#include "fuzz/decode_fuzz.h"

using namespace kelmar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzDecode(DecodeJpeg, data, size);
  return 0;
}
