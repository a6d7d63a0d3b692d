// Telling a picture file from its first bytes, before the rest is read: which
// format's header it carries and how many bytes the decoders can use at most
// for the picture size that header gives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/image.h"

namespace kelmar {

struct ImageHead {
  enum class Verdict {
    kNotAPicture,  // no decoder can take a file starting like this
    kNeedMore,     // the header goes on past the bytes given
    kPicture,      // a header the decoders may take
  };
  Verdict verdict = Verdict::kNotAPicture;
  // kNeedMore: the bytes the header needs; kPicture: the most bytes of the
  // file the decoders can use for that picture (the rest is never looked at).
  uint64_t bytes = 0;
};

// Bytes read first from every file; enough for any header but a JPEG one
// behind large metadata.
constexpr size_t kImageHeadBytes = size_t{64} << 10;
// A JPEG frame header or a PNG IHDR further in than this is not looked for.
constexpr size_t kMaxImageHeaderBytes = size_t{16} << 20;

// Judges the first `size` bytes of a file; `wholeFile` when they are all of
// it. The formats are those of DecodeImage (TGA, PNG, JPEG, BMP), whose
// headers exclude one another; a picture over kMaxImageSide is not one.
ImageHead JudgeImageHead(const uint8_t* head, size_t size, bool wholeFile);

// Reads a picture file the way the texture scan does: its head first, then at
// most what JudgeImageHead allows, then DecodeImage. nullopt for anything that
// is not a picture, also when it cannot be read.
std::optional<Image> ReadImageFile(const std::string& path);

}  // namespace kelmar
