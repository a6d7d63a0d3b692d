// Judging a file by its head against the decoders themselves: any bytes are
// judged without a read past them; a head refused stays refused whatever
// follows it; and whatever DecodeImage takes is judged a picture whose read
// bound leaves the decoders every byte they use.
#include <cstdlib>

#include "fuzz/decode_fuzz.h"
#include "platform/image_head.h"

using namespace kelmar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Verdict = ImageHead::Verdict;
  const ImageHead whole = JudgeImageHead(data, size, true);
  if (whole.verdict == Verdict::kNeedMore) std::abort();  // nothing more to read
  // The scan reads a head and stops when it is refused: a refused prefix must
  // not be the start of a picture.
  for (const size_t head : {size / 2, size_t{18}, size_t{33}, size_t{54}}) {
    if (head >= size) continue;
    if (JudgeImageHead(data, head, false).verdict == Verdict::kNotAPicture &&
        whole.verdict != Verdict::kNotAPicture)
      std::abort();
  }
  const std::optional<Image> decoded = FuzzDecode(DecodeImage, data, size);
  if (!decoded) return 0;
  if (whole.verdict != Verdict::kPicture) std::abort();
  const size_t bounded = whole.bytes < size ? static_cast<size_t>(whole.bytes) : size;
  const std::optional<Image> again = DecodeImage(data, bounded, kFuzzMaxPixels);
  if (!again || again->width != decoded->width || again->height != decoded->height || again->rgba != decoded->rgba)
    std::abort();
  return 0;
}
