// Fuzz input cut into maps: the pieces between ASCII record separators
// (0x1E), missing pieces empty, each read as the editor reads a map file.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "cli/map_records.h"
#include "map/map_file.h"

namespace kelmar {

inline std::vector<std::string> MapPieces(const uint8_t* data, size_t size, size_t count) {
  std::vector<std::string> pieces(count);
  size_t k = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0x1E && k + 1 < count) {
      ++k;
      continue;
    }
    pieces[k] += static_cast<char>(data[i]);
  }
  return pieces;
}

inline MapRecords PieceRecords(const std::string& bytes, NameTable& names) {
  return ReadMapRecords(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), names);
}

// What the editor saves after loading `bytes` with no textures.
inline std::string EditorSaves(const std::string& bytes) {
  Catalogue none;
  MapContent map;
  ReadMapBytes(map, none, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return SerializeMap(map, none);
}

inline void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
  }
}

}  // namespace kelmar
