// The cell table must answer like a plain map from cell to head whatever
// cells come and in whatever order: near ones in the packed entries, a far
// one arriving late (the table turns wide and keeps every head), reserved
// and unreserved growth, clears, releases and copies.
#include "map/cell_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <utility>

using namespace kelmar;

namespace {

using Cells = std::map<std::pair<int64_t, int64_t>, uint32_t>;

struct Spread {
  int64_t x, y;  // cells drawn from [-x, x] by [-y, y]
};

void ExpectSame(const CellHash& hash, const Cells& cells, std::mt19937& rng, Spread spread) {
  ASSERT_EQ(hash.CellCount(), cells.size());
  for (const auto& [cell, head] : cells) {
    const uint32_t* found = hash.Find(cell.first, cell.second);
    ASSERT_NE(found, nullptr) << cell.first << "," << cell.second;
    EXPECT_EQ(*found, head);
  }
  std::uniform_int_distribution<int64_t> pickX(-spread.x, spread.x), pickY(-spread.y, spread.y);
  for (int k = 0; k < 2000; ++k) {
    const int64_t x = pickX(rng), y = pickY(rng);
    EXPECT_EQ(hash.Find(x, y) != nullptr, cells.count({x, y}) != 0) << x << "," << y;
  }
}

TEST(CellHash, AnswersLikeAMapFromCellToHead) {
  const int64_t kNear = (1 << 15) - 1, kInt = CellOf(INT32_MAX);
  struct Case {
    const char* name;
    Spread spread;
    int64_t farAt;      // after this many cells, one at (kInt, -kInt - 1); -1: none
    size_t reserve;     // Reserve before filling; 0: none
    bool wide;          // the table ends wide
  };
  const Case cases[] = {
      {"dense near cells, reserved", {60, 60}, -1, 5000, false},
      {"dense near cells, grown", {60, 60}, -1, 0, false},
      {"the near range's very edges", {kNear, kNear}, -1, 0, false},
      {"one column past the near range", {kNear + 1, 40}, -1, 0, true},
      {"one row past the near range", {40, kNear + 1}, -1, 0, true},
      {"a far cell arriving late", {200, 200}, 3000, 0, true},
      {"a far cell arriving first", {200, 200}, 0, 4000, true},
      {"cells all over the Int range", {kInt, kInt}, -1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int64_t> pickX(-c.spread.x, c.spread.x), pickY(-c.spread.y, c.spread.y);
    CellHash hash;
    Cells cells;
    if (c.reserve != 0) hash.Reserve(c.reserve);
    for (uint32_t n = 0; n < 5000; ++n) {
      if (static_cast<int64_t>(n) == c.farAt) {
        hash.Get(kInt, -kInt - 1) = n;
        cells[{kInt, -kInt - 1}] = n;
      }
      // The range's edges too, where packing would overflow first; the
      // first cells are near ones, so a far one arrives in a filled table.
      const bool edgeX = n > 100 && n % 7 == 0, edgeY = n > 100 && n % 11 == 0;
      const int64_t x = edgeX ? (n % 2 ? c.spread.x : -c.spread.x) : pickX(rng);
      const int64_t y = edgeY ? (n % 3 ? c.spread.y : -c.spread.y) : pickY(rng);
      uint32_t& head = hash.Get(x, y);
      if (cells.count({x, y}) == 0) {
        EXPECT_EQ(head, kNoSlot);
      }
      head = n;
      cells[{x, y}] = n;
    }
    EXPECT_EQ(hash.Wide(), c.wide);
    ExpectSame(hash, cells, rng, c.spread);
    // At most 3/4 full, and a reserved table never grew past its first size.
    EXPECT_LE(hash.CellCount() * 4, hash.Capacity() * 3);
    if (c.reserve != 0 && !c.wide) {
      EXPECT_NEAR(static_cast<double>(hash.Capacity()), c.reserve * 5.0 / 3.0, 4.0);
    }

    const CellHash copy = hash;
    ExpectSame(copy, cells, rng, c.spread);

    const size_t capacity = hash.Capacity();
    hash.Clear();
    EXPECT_EQ(hash.Capacity(), capacity);
    ExpectSame(hash, {}, rng, c.spread);
    hash.Get(1, 1) = 9;
    ExpectSame(hash, {{{1, 1}, 9}}, rng, c.spread);

    hash.Release();
    EXPECT_FALSE(hash.Wide());
    EXPECT_EQ(hash.Capacity(), 0u);
    ExpectSame(hash, {}, rng, c.spread);
  }
}

}  // namespace
