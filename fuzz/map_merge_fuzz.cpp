// Three maps from any bytes: the merge never fails to give a whole map
// (what it writes loads back to itself), and it keeps its laws:
// merge(base, x, base) = x, merge(base, base, y) = y, merge(base, x, x) = x
// with no conflict.
#include <cstddef>
#include <cstdint>

#include "cli/map_merge.h"
#include "fuzz/map_pieces.h"

using namespace kelmar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> pieces = MapPieces(data, size, 3);
  NameTable names;
  const MapRecords base = PieceRecords(pieces[0], names);
  const MapRecords x = PieceRecords(pieces[1], names);
  const MapRecords y = PieceRecords(pieces[2], names);
  const std::string merged = WriteMapRecords(MergeRecords(base, x, y).merged, names);
  Require(EditorSaves(merged) == merged, "the merged map does not load back to itself");
  const std::string xText = WriteMapRecords(x, names), yText = WriteMapRecords(y, names);
  Require(WriteMapRecords(MergeRecords(base, x, base).merged, names) == xText, "merge(base, x, base) is not x");
  Require(WriteMapRecords(MergeRecords(base, base, y).merged, names) == yText, "merge(base, base, y) is not y");
  const MapMerge same = MergeRecords(base, x, x);
  Require(WriteMapRecords(same.merged, names) == xText && same.conflicts.empty(), "merge(base, x, x) is not x");
  return 0;
}
