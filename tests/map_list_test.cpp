// The indexed map lists against a plain vector that is filtered by walking
// every entry: order, counts, exact-position queries, visible-area queries,
// the sector rules and largestId must agree after every operation.
#include "map/map_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

#include "platform/large_memory.h"
#include "tests/support/map_builders.h"
#include "tests/support/test_editor.h"
#include "tools/sector_rules.h"

using namespace kelmar;

namespace {

auto Fields(const TTile& t) { return std::tuple(t.x, t.y, t.orientation, t.texture, t.textureIndex, t.flag, t.id); }
auto Fields(const TSector& s) {
  return std::tuple(s.sectorClass, s.x, s.y, s.x1, s.y1, s.texture, s.textureIndex, s.lightLevel);
}

template <class T>
void ExpectSameEntries(const std::vector<T>& got, const std::vector<T>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(Fields(got[i]), Fields(want[i])) << what << " entry " << i;
}

// Positions crowd a few cells (duplicates, off-grid, negative) and now and
// then sit at the ends of the Int range.
int RandomCoordinate(std::mt19937& rng) {
  switch (rng() % 8) {
    case 0: return INT32_MIN + static_cast<int>(rng() % 40);
    case 1: return INT32_MAX - static_cast<int>(rng() % 40);
    case 2: return static_cast<int>(rng() % 200) - 100;  // off-grid
    default: return (static_cast<int>(rng() % 12) - 6) * 16;
  }
}

int OnGrid(std::mt19937& rng) { return (static_cast<int>(rng() % 12) - 6) * 16; }

// Now and then a spot far from the origin, so that large sectors land in
// many blocks of their level and queries look at blocks that hold none.
int FarOffset(std::mt19937& rng) {
  const int offsets[] = {0, 0, 0, 0, 0, 70000, -140000, 1 << 24};
  return offsets[rng() % std::size(offsets)];
}

WorldRect RandomRect(std::mt19937& rng) {
  if (rng() % 10 == 0) return {INT32_MIN - int64_t{50}, INT32_MIN - int64_t{50}, INT32_MIN + int64_t{60}, INT32_MIN + int64_t{60}};
  const int64_t left = static_cast<int64_t>(rng() % 300) - 150;
  const int64_t top = static_cast<int64_t>(rng() % 300) - 150;
  return {left, top, left + 1 + static_cast<int64_t>(rng() % 120), top + 1 + static_cast<int64_t>(rng() % 120)};
}

template <class T>
std::vector<T> ReferenceInRect(const std::vector<T>& all, const WorldRect& rect) {
  std::vector<T> out;
  for (const T& e : all)
    if (DrawnArea(e).Intersects(rect)) out.push_back(e);
  return out;
}

template <class T>
void ExpectCompact(const MapList<T>& list) {
  // Dead slots never outnumber live ones by more than the small-list slack.
  EXPECT_LE(list.SlotCount(), 2 * list.Count() + 16);
}

// Newest first hands out the entries in `rect` (`inRect`, in list order)
// reversed, and stops after any of them when told to.
template <class List, class T>
::testing::AssertionResult NewestFirstIsInRectReversed(const List& list, const WorldRect& rect,
                                                       const std::vector<T>& inRect, std::mt19937& rng) {
  std::vector<T> newestFirst;
  list.ForEachInRectNewestFirst(rect, [&](const T& e) {
    newestFirst.push_back(e);
    return true;
  });
  std::reverse(newestFirst.begin(), newestFirst.end());
  ExpectSameEntries(newestFirst, inRect, "newest first");
  const size_t stopAfter = inRect.empty() ? 0 : rng() % inRect.size();
  size_t handedOut = 0;
  list.ForEachInRectNewestFirst(rect, [&](const T&) { return ++handedOut <= stopAfter; });
  if (handedOut != (inRect.empty() ? 0 : stopAfter + 1))
    return ::testing::AssertionFailure() << handedOut << " handed out, told to stop after " << stopAfter;
  return ::testing::AssertionSuccess();
}

TEST(TileListTest, AgreesWithAWalkOverEveryTileThroughRandomEdits) {
  std::mt19937 rng(1234);
  TileList list;
  std::vector<TTile> ref;
  // Now and then appends go in bulk, indexed later: queries must not care.
  std::unique_ptr<TileList::BulkAppend> bulk;  // (an optional here trips a false uninitialised warning)
  for (int step = 0; step < 6000; ++step) {
    if (rng() % 50 == 0) bulk ? bulk.reset() : void(bulk = std::make_unique<TileList::BulkAppend>(list));
    const unsigned op = rng() % 100;
    if (op < 55) {
      TTile t;
      t.x = RandomCoordinate(rng);
      t.y = rng() % 4 == 0 ? RandomCoordinate(rng) : OnGrid(rng);
      t.id = static_cast<uint8_t>(rng() % 4 == 0 ? 255 : rng() % 256);
      t.flag = static_cast<uint8_t>(step);
      list.Append(t);
      ref.push_back(t);
    } else if (op < 85) {
      const int x = OnGrid(rng), y = OnGrid(rng);
      list.RemoveAt(x, y);
      std::erase_if(ref, [&](const TTile& t) { return t.x == x && t.y == y; });
    } else if (op < 97) {
      const uint8_t flagBit = static_cast<uint8_t>(1u << (rng() % 8));
      list.RemoveIf([&](const TTile& t) { return (t.flag & flagBit) != 0; });
      std::erase_if(ref, [&](const TTile& t) { return (t.flag & flagBit) != 0; });
    } else if (op < 98) {
      list.Clear();
      ref.clear();
    }

    ASSERT_EQ(list.Count(), ref.size());
    ExpectSameEntries(Snapshot(list), ref, "order");
    ExpectCompact(list);
    ASSERT_EQ(list.Last() == nullptr, ref.empty());
    if (!ref.empty()) {
      ASSERT_EQ(Fields(*list.Last()), Fields(ref.back()));
    }

    int largest = 0;
    for (const TTile& t : ref)
      if (t.id != 255 && t.id > largest) largest = t.id;
    ASSERT_EQ(list.LargestId(), largest) << "step " << step;

    const int x = rng() % 2 ? OnGrid(rng) : RandomCoordinate(rng), y = OnGrid(rng);
    const TTile* last = nullptr;
    for (const TTile& t : ref)
      if (t.x == x && t.y == y) last = &t;
    const TTile* got = list.LastAt(x, y);
    ASSERT_EQ(got == nullptr, last == nullptr) << "step " << step;
    if (got) {
      ASSERT_EQ(Fields(*got), Fields(*last));
    }

    const WorldRect rect = RandomRect(rng);
    std::vector<TTile> inRect;
    list.ForEachInRect(rect, [&](const TTile& t) { inRect.push_back(t); });
    ExpectSameEntries(inRect, ReferenceInRect(ref, rect), "in rect");
    ASSERT_TRUE(NewestFirstIsInRectReversed(list, rect, inRect, rng)) << "step " << step;
  }
}

TEST(TileListTest, RemovingEveryDuplicateOfACrowdedCellKeepsOthersInOrder) {
  TileList list;
  for (int i = 0; i < 1000; ++i) {
    TTile t;
    t.x = i % 3 == 0 ? 5 : 0;  // 5 is off-grid in the same cell: never matched at (0, 0)
    t.flag = static_cast<uint8_t>(i);
    list.Append(t);
  }
  EXPECT_EQ(list.LastAt(0, 0)->flag, static_cast<uint8_t>(998));
  list.RemoveAt(0, 0);
  ASSERT_EQ(list.Count(), 334u);
  EXPECT_EQ(list.LastAt(0, 0), nullptr);
  EXPECT_EQ(list.LastAt(5, 0)->flag, static_cast<uint8_t>(999));
  int expected = 0;
  list.ForEach([&](const TTile& t) {
    EXPECT_EQ(t.flag, static_cast<uint8_t>(expected));
    expected += 3;
  });
  ExpectCompact(list);
}

TEST(TileListTest, LargestIdIgnores255AndFollowsRemovals) {
  struct Case {
    std::vector<int> ids;
    int largest;
  };
  const Case cases[] = {{{}, 0}, {{3, 255, 7}, 7}, {{0, 255}, 0}, {{254, 1}, 254}};
  for (const Case& c : cases) {
    TileList list;
    for (size_t i = 0; i < c.ids.size(); ++i) {
      TTile t;
      t.x = static_cast<int>(i) * 16;
      t.id = static_cast<uint8_t>(c.ids[i]);
      list.Append(t);
    }
    EXPECT_EQ(list.LargestId(), c.largest);
  }
  TileList list;
  TTile a, b;
  a.id = 9;
  b.id = 4;
  b.x = 16;
  list.Append(a);
  list.Append(b);
  list.RemoveAt(0, 0);
  EXPECT_EQ(list.LargestId(), 4);
  list.RemoveIf([](const TTile&) { return true; });
  EXPECT_EQ(list.LargestId(), 0);
}

// Sectors of every shape the map file allows: one-cell, odd sizes, inverted
// corners, other classes, zero size, huge spans and textures of all sizes.
TSector RandomSector(std::mt19937& rng, const std::vector<const Image*>& textures) {
  TSector s;
  s.sectorClass = static_cast<int>(rng() % 7 == 0 ? 2 : rng() % 2);
  s.x = rng() % 6 == 0 ? static_cast<int>(rng() % 200) - 100 : OnGrid(rng);
  s.y = rng() % 6 == 0 ? static_cast<int>(rng() % 200) - 100 : OnGrid(rng);
  switch (rng() % 6) {
    case 0: s.x1 = s.x + 16; s.y1 = s.y + 16; break;
    case 1: s.x1 = s.x + static_cast<int>(rng() % 90) - 20; s.y1 = s.y + static_cast<int>(rng() % 90) - 20; break;
    case 2: s.x1 = s.x; s.y1 = s.y; break;
    case 3: s.x1 = INT32_MAX; s.y1 = s.y + 40; break;
    case 4: s.x = INT32_MIN + 8; s.x1 = INT32_MAX; s.y1 = s.y + 300; break;
    default: s.x1 = s.x + 16 * static_cast<int>(rng() % 6); s.y1 = s.y + 16 * static_cast<int>(rng() % 6); break;
  }
  if (s.x > INT32_MIN + 8 && s.x1 != INT32_MAX) {
    const int dx = FarOffset(rng), dy = FarOffset(rng);
    s.x += dx, s.x1 += dx, s.y += dy, s.y1 += dy;
  }
  s.texture = textures[rng() % textures.size()];
  s.textureIndex = static_cast<int>(rng() % 100000);
  return s;
}

TEST(SectorListTest, AgreesWithAWalkOverEverySectorForAllThreeToolRules) {
  const Image small = SolidImage(64, 64, 1, 2, 3), wide = SolidImage(300, 20, 1, 2, 3),
              tall = SolidImage(8, 1200, 1, 2, 3);
  const std::vector<const Image*> textures = {nullptr, &small, &small, &wide, &tall};
  std::mt19937 rng(99);
  SectorList list;
  std::vector<TSector> ref;
  std::unique_ptr<SectorList::BulkAppend> bulk;  // (an optional here trips a false uninitialised warning)
  for (int step = 0; step < 6000; ++step) {
    if (rng() % 50 == 0) bulk ? bulk.reset() : void(bulk = std::make_unique<SectorList::BulkAppend>(list));
    const int cursorX = OnGrid(rng) + FarOffset(rng), cursorY = OnGrid(rng) + FarOffset(rng),
              modeClass = static_cast<int>(rng() % 2);
    const unsigned op = rng() % 100;
    if (op < 50) {
      const TSector s = RandomSector(rng, textures);
      list.Append(s);
      ref.push_back(s);
    } else if (op < 70) {
      auto rule = [&](const TSector& s) { return SectorErasedAt(s, modeClass, cursorX, cursorY); };
      list.RemoveIfAround(cursorX, cursorY, rule);
      std::erase_if(ref, rule);
    } else if (op < 90) {
      auto rule = [&](const TSector& s) { return SectorPaintedOverAt(s, modeClass, cursorX, cursorY); };
      list.RemoveIfAround(cursorX, cursorY, rule);
      std::erase_if(ref, rule);
    } else if (op < 92) {
      list.RemoveAt(cursorX, cursorY);
      std::erase_if(ref, [&](const TSector& s) { return s.x == cursorX && s.y == cursorY; });
    } else if (op < 95) {
      const int mod = static_cast<int>(rng() % 5) + 2;
      list.RemoveIf([&](const TSector& s) { return s.textureIndex % mod == 0; });
      std::erase_if(ref, [&](const TSector& s) { return s.textureIndex % mod == 0; });
    }

    ASSERT_EQ(list.Count(), ref.size());
    ExpectSameEntries(Snapshot(list), ref, "order");
    ExpectCompact(list);
    for (int sectorClass = 0; sectorClass < 3; ++sectorClass) {
      const TSector* last = nullptr;
      for (const TSector& s : ref)
        if (s.sectorClass == sectorClass) last = &s;
      const TSector* got = list.LastOfClass(sectorClass);
      ASSERT_EQ(got == nullptr, last == nullptr) << "class " << sectorClass << " step " << step;
      if (got) {
        ASSERT_EQ(Fields(*got), Fields(*last));
      }
    }

    auto pick = [&](const TSector& s) { return SectorPickedAt(s, modeClass, cursorX, cursorY); };
    const TSector* want = nullptr;
    for (const TSector& s : ref)
      if (pick(s)) want = &s;
    const TSector* got = list.LastAround(int64_t{cursorX} + 8, int64_t{cursorY} + 8, pick);
    ASSERT_EQ(got == nullptr, want == nullptr) << "step " << step;
    if (got) {
      ASSERT_EQ(Fields(*got), Fields(*want)) << "step " << step;
    }

    WorldRect rect = RandomRect(rng);
    const int64_t farX = FarOffset(rng), farY = FarOffset(rng);
    rect = {rect.left + farX, rect.top + farY, rect.right + farX, rect.bottom + farY};
    std::vector<TSector> inRect;
    list.ForEachInRect(rect, [&](const TSector& s) { inRect.push_back(s); });
    ExpectSameEntries(inRect, ReferenceInRect(ref, rect), "in rect");
    ASSERT_TRUE(NewestFirstIsInRectReversed(list, rect, inRect, rng)) << "step " << step;
  }
}

TEST(SectorListTest, DrawnAreaCoversEveryQuarterSizeCopy) {
  const Image big = SolidImage(200, 100, 0, 0, 0);
  struct Case {
    int x, y, x1, y1;
    int64_t right, bottom;  // just past the last copy's pixels
  };
  const Case cases[] = {
      {0, 0, 0, 0, 50, 25},             // zero size: still one copy
      {0, 0, 16, 16, 50, 25},           // one cell
      {0, 0, 17, 33, 16 + 50, 32 + 25},  // 17 wide: two columns; 33 high: three rows
      {32, 0, 0, 16, 16 + 50, 25},  // x1 < x: drawn to the right of x over 32 pixels
  };
  for (const Case& c : cases) {
    TSector s;
    s.x = c.x, s.y = c.y, s.x1 = c.x1, s.y1 = c.y1;
    s.texture = &big;
    const WorldRect area = DrawnArea(s);
    EXPECT_LE(area.left, c.x);
    EXPECT_LE(area.top, c.y);
    EXPECT_GE(area.right, c.x + c.right);
    EXPECT_GE(area.bottom, c.y + c.bottom);
  }
}

// Lists big enough that their slot arrays and cell tables are large blocks
// (platform/large_memory.h: mapped, zero when fresh, huge pages): filled in
// bulk as a map load does and one by one as painting does (the table then
// grows from a heap block into a mapped one), refilled after a Clear (the
// table kept, zeroed again) and compacted after a removal, they still agree
// with a walk.
template <class T>
void ExpectBigListAgreesWithAWalk(const std::vector<T>& all, bool bulk) {
  const size_t heldBefore = LargeBlockBytesHeld();
  MapList<T> list;
  auto fill = [&] {
    std::unique_ptr<typename MapList<T>::BulkAppend> scope;
    if (bulk) scope = std::make_unique<typename MapList<T>::BulkAppend>(list);
    for (const T& e : all) list.Append(e);
  };
  std::mt19937 rng(7);
  auto check = [&](const std::vector<T>& ref, const char* when) {
    SCOPED_TRACE(when);
    ASSERT_EQ(list.Count(), ref.size());
    for (int k = 0; k < 40; ++k) {
      const int64_t left = static_cast<int64_t>(rng() % 9000) - 600, top = static_cast<int64_t>(rng() % 9000) - 600;
      const WorldRect rect{left, top, left + 1 + static_cast<int64_t>(rng() % 800),
                           top + 1 + static_cast<int64_t>(rng() % 600)};
      std::vector<T> inRect;
      list.ForEachInRect(rect, [&](const T& e) { inRect.push_back(e); });
      ExpectSameEntries(inRect, ReferenceInRect(ref, rect), "in rect");
    }
  };
  fill();
  EXPECT_GT(LargeBlockBytesHeld(), heldBefore) << "the list is too small to test large blocks";
  check(all, "filled");
  list.Clear();
  fill();
  check(all, "filled again after a clear");
  auto odd = [](const T& e) { return e.textureIndex % 3 != 0; };
  list.RemoveIf(odd);
  std::vector<T> left = all;
  std::erase_if(left, odd);
  check(left, "after removing two thirds");
}

TEST(MapListTest, ListsBigEnoughForLargeBlocksAgreeWithAWalk) {
  const Image small = SolidImage(64, 64, 1, 2, 3), wide = SolidImage(300, 20, 1, 2, 3);
  // 300,000 entries, most in cells of their own, some piled up and (for
  // sectors) one in eight large, far enough apart to land in many cells.
  const int n = 300000, side = 500;
  std::vector<TTile> tiles;
  std::vector<TSector> sectors;
  for (int i = 0; i < n; ++i) {
    const int x = (i % side) * 16 - 500, y = (i / side) * 16 - 500;
    TTile t;
    t.x = i % 50 == 0 ? 160 : x, t.y = i % 50 == 0 ? 160 : y;
    t.textureIndex = i;
    t.id = static_cast<uint8_t>(i);
    tiles.push_back(t);
    TSector s;
    s.sectorClass = i % 2;
    s.x = x, s.y = y;
    s.x1 = x + (i % 8 == 0 ? 700 + i % 5000 : 16), s.y1 = y + 16;
    s.texture = i % 16 == 1 ? &wide : &small;
    s.textureIndex = i;
    sectors.push_back(s);
  }
  for (const bool bulk : {true, false}) {
    SCOPED_TRACE(bulk ? "bulk" : "one by one");
    ExpectBigListAgreesWithAWalk(tiles, bulk);
    ExpectBigListAgreesWithAWalk(sectors, bulk);
  }
}

TEST(MapListTest, IndexesStayWithinAHundredBytesPerEntity) {
  TileList tiles;
  ThingList things;
  SectorList sectors;
  const int n = 1 << 17;
  for (int i = 0; i < n; ++i) {
    TTile t;
    t.x = (i % 512) * 16;
    t.y = (i / 512) * 16;
    tiles.Append(t);
    TThing th;
    th.x = t.x, th.y = t.y;
    things.Append(th);
    TSector s;
    s.x = t.x, s.y = t.y, s.x1 = t.x + 16, s.y1 = t.y + 16;
    sectors.Append(s);
  }
  EXPECT_LE(tiles.MemoryBytes() / n, 100u);
  EXPECT_LE(things.MemoryBytes() / n, 100u);
  EXPECT_LE(sectors.MemoryBytes() / n, 100u);
}

}  // namespace

namespace {

TEST(MapListTest, FingerprintReturnsWhenTheSameEntriesAreBackInTheSameSlots) {
  TileList list;
  TTile a, b;
  a.x = 16, b.x = 32, b.id = 7;
  list.Append(a);
  list.Append(b);
  const uint64_t before = list.Fingerprint();
  // Painting over the last tile with an identical one: the same list.
  list.RemoveAt(b.x, b.y);
  list.Append(b);
  EXPECT_EQ(list.Fingerprint(), before);

  TTile c = b;
  c.x = 48;
  list.Append(c);
  EXPECT_NE(list.Fingerprint(), before);
  list.RemoveAt(c.x, c.y);
  EXPECT_EQ(list.Fingerprint(), before);

  // Any field that is drawn, and the order, count.
  for (auto change : {+[](TTile& t) { ++t.id; }, +[](TTile& t) { ++t.flag; }, +[](TTile& t) { ++t.orientation; },
                      +[](TTile& t) { ++t.y; }}) {
    TTile d = b;
    change(d);
    list.RemoveAt(b.x, b.y);
    list.Append(d);
    EXPECT_NE(list.Fingerprint(), before);
    list.RemoveAt(d.x, d.y);
    list.Append(b);
    ASSERT_EQ(list.Fingerprint(), before);
  }
  TileList swapped;
  swapped.Append(b);
  swapped.Append(a);
  EXPECT_NE(swapped.Fingerprint(), before);
  list.Clear();
  EXPECT_EQ(list.Fingerprint(), TileList().Fingerprint());
}

}  // namespace

// The change log the map drawing's memo trusts: every added or removed
// entry's cell, or "cannot tell" once the log overflowed or slots moved.
TEST(TileListTest, ChangedCellsAreToldOrTheListSaysItCannotTell) {
  auto tileAt = [](int x, int y) {
    TTile t;
    t.x = x;
    t.y = y;
    return t;
  };
  auto changedSince = [](const TileList& list, uint64_t since) -> std::optional<std::vector<std::pair<int64_t, int64_t>>> {
    std::vector<std::pair<int64_t, int64_t>> cells;
    if (!list.ForCellsChangedSince(since, [&](int64_t cx, int64_t cy) { cells.emplace_back(cx, cy); }))
      return std::nullopt;
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    return cells;
  };
  using Cells = std::vector<std::pair<int64_t, int64_t>>;
  TileList list;
  list.Append(tileAt(0, 0));
  uint64_t since = list.Changes();
  EXPECT_EQ(changedSince(list, since), Cells{});
  list.Append(tileAt(-17, 40));  // off-grid and negative: the containing cell
  list.RemoveAt(0, 0);
  EXPECT_EQ(changedSince(list, since), (Cells{{-2, 2}, {0, 0}}));

  since = list.Changes();
  for (int i = 0; i < 200; ++i) list.Append(tileAt(16 * i, 0));  // more than the log holds
  EXPECT_EQ(changedSince(list, since), std::nullopt);

  list.Clear();
  for (int i = 0; i < 20; ++i) list.Append(tileAt(16 * i, 0));
  since = list.Changes();
  for (int i = 0; i < 15; ++i) list.RemoveAt(16 * i, 0);  // dead slots, fewer changes than the log holds
  EXPECT_EQ(changedSince(list, since)->size(), 15u);
  list.RemoveAt(16 * 15, 0);
  list.RemoveAt(16 * 16, 0);  // most slots dead: compacted, slots renumbered
  EXPECT_EQ(changedSince(list, since), std::nullopt);
  since = list.Changes();
  list.Clear();
  EXPECT_EQ(changedSince(list, since), std::nullopt);
}

// Painting near the end of a long list kills slots there and appends: the
// slots from the lowest dead one on are compacted once they are mostly
// dead, so the list does not grow into fresh memory until it is half dead as
// a whole; order and queries stay those of a fresh list. Also when an old
// slot far below died first (the first paint over a loaded map), where the
// tail is found by its count of dead slots, block by block (1024 slots).
TEST(TileListTest, PaintingNearTheEndCompactsOnlyTheTail) {
  struct Case {
    const char* what;
    int oldDeadAt;  // a slot killed before the painting, or -1
    size_t mostSlots;
  };
  const Case cases[] = {
      {"every dead slot in the tail", -1, 5000 + 2 * 100 + 16},
      {"one dead slot at the front", 0, 5000 + 2 * (100 + 1024) + 16},
      {"one dead slot just below the painted cells", 4890, 5000 + 2 * (100 + 1024) + 16},
  };
  auto tileAt = [](int x, uint8_t id) {
    TTile t;
    t.x = x;
    t.id = id;
    return t;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TileList list, fresh;
    std::vector<TTile> ref;
    for (int i = 0; i < 5000; ++i) ref.push_back(tileAt(16 * i, 1));
    for (const TTile& t : ref) list.Append(t);
    if (c.oldDeadAt >= 0) {
      list.RemoveAt(16 * c.oldDeadAt, 0);
      std::erase_if(ref, [&](const TTile& t) { return t.x == 16 * c.oldDeadAt; });
    }
    std::mt19937 rng(5);
    for (int paint = 0; paint < 6000; ++paint) {
      const int x = 16 * (4900 + static_cast<int>(rng() % 100));  // the last hundred cells
      list.RemoveAt(x, 0);
      std::erase_if(ref, [&](const TTile& t) { return t.x == x; });
      list.Append(tileAt(x, static_cast<uint8_t>(paint)));
      ref.push_back(tileAt(x, static_cast<uint8_t>(paint)));
      ASSERT_LE(list.SlotCount(), c.mostSlots) << "paint " << paint;
    }
    for (const TTile& t : ref) fresh.Append(t);
    std::vector<TTile> got;
    list.ForEach([&](const TTile& t) { got.push_back(t); });
    ExpectSameEntries(got, ref, "order");
    const WorldRect tail{16 * 4890, -2, 16 * 5000, 20};
    std::vector<TTile> inRect, want;
    list.ForEachInRect(tail, [&](const TTile& t) { inRect.push_back(t); });
    fresh.ForEachInRect(tail, [&](const TTile& t) { want.push_back(t); });
    ExpectSameEntries(inRect, want, "in rect");
    // A removal found through the index after all that compacting.
    list.RemoveAt(16 * 4950, 0);
    EXPECT_EQ(list.Count(), ref.size() - 1);
  }
}
