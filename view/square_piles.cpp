#include "view/square_piles.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include "map/drawn_area.h"
#include "platform/editor_constants.h"
#include "view/painter_tuning.h"

namespace kelmar {

namespace {

uint64_t PositionKey(int x, int y) { return uint64_t{static_cast<uint32_t>(x)} << 32 | static_cast<uint32_t>(y); }

// Everything a draw depends on besides its position and the frame. The
// texture is told by its reference number: equal numbers name one image, and
// comparing them skips reading the image's address out of the reference
// table, which was a third of the walk over a pile. (Two numbers for one
// image, with different kept names, only count as different draws.)
// A part of a draw (the rules' PartLook) is told apart by `part`.
struct Appearance {
  uint32_t texture = 0, frame = 0, detail = 0, part = 0;
  bool operator==(const Appearance&) const = default;
};

struct AppearanceHash {
  // Every bit of every field reaches the low bits, which tables index by.
  size_t operator()(const Appearance& a) const {
    uint64_t h = (uint64_t{a.texture} << 32 | a.frame) ^ (uint64_t{a.detail} << 32 | a.part) * 0x9E3779B97F4A7C15ull;
    h = (h ^ h >> 30) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ h >> 27) * 0x94D049BB133111EBull;
    return h ^ h >> 31;
  }
};

// A slot of kRecentLooks for a look, cheaper than AppearanceHash: a cache
// of the last looks met only loses hits by collisions, never answers.
constexpr int kRecentLookBits = 9;
constexpr size_t kRecentLooks = size_t{1} << kRecentLookBits;
size_t RecentSlot(const Appearance& a) {
  const uint32_t h = a.texture * 0x9E3779B1u ^ a.frame * 0x85EBCA77u ^ a.detail * 0xC2B2AE3Du ^ a.part * 0x27D4EB2Fu;
  return h >> (32 - kRecentLookBits);
}

struct TileRules {
  static uint32_t Look(const TTile& t) { return t.id; }  // the number; 0 draws none
  static bool Inside(const TTile& t) { return t.id == 0; }
  static Appearance AppearanceOf(const TTile& t) {
    return {t.texture.Number(), static_cast<uint32_t>(t.OutlineFrame()), t.id};
  }
  static void Draw(const TTile& t, Canvas& canvas, const SquareLayerStyle& style) {
    t.Render(canvas, style.style, *style.linesImage);
  }
  // A tile draws in two parts: its texture and outline, then its number.
  // Piles often number every tile anew, so what older tiles can change is
  // worked out part by part (textures times frames plus numbers, not every
  // combination), and the number is the part an older tile may be drawn
  // as alone (TTile::RenderNumber).
  static constexpr int kParts = 2;
  static constexpr int kNumberPart = 1;
  static uint8_t Number(const TTile& t) { return t.id; }
  static Appearance PartLook(const TTile& t, int part) {
    if (part == kNumberPart) return {.detail = t.id, .part = kNumberPart};
    return AppearanceOf(Unnumbered(t));
  }
  static void DrawPart(const TTile& t, int part, Canvas& canvas, const SquareLayerStyle& style) {
    if (part == kNumberPart) return t.RenderNumber(canvas, style.style);
    Draw(Unnumbered(t), canvas, style);
  }
  static TTile Unnumbered(TTile t) {
    t.id = 0;
    return t;
  }
};

struct ThingRules {
  static uint32_t Look(const TThing& t) { return uint32_t{t.flag} << 8 | t.angle; }  // number and facing
  static bool Inside(const TThing&) { return false; }
  static Appearance AppearanceOf(const TThing& t) {
    return {t.texture.Number(), t.angle, t.flag};
  }
  static void Draw(const TThing& t, Canvas& canvas, const SquareLayerStyle& style) {
    t.Render(canvas, style.style, *style.linesImage);
  }
  // A thing is drawn whole.
  static constexpr int kParts = 1;
  static constexpr int kNumberPart = -1;
  static Appearance PartLook(const TThing& t, int) { return AppearanceOf(t); }
  static void DrawPart(const TThing& t, int, Canvas& canvas, const SquareLayerStyle& style) {
    Draw(t, canvas, style);
  }
};

// The pixels an entry at a position can change, relative to its drawn area
// (34 x 34 from (x - 2, y - 2)), one bit each.
constexpr int kAreaSide = kPileAreaSide;
using AreaMask = std::bitset<kAreaSide * kAreaSide>;
// Where the scratch canvases put a position's drawn area.
constexpr int kScratchLeft = 40;

// Canvases for trying draws from black, white and grey starts: made once a
// thread, when a pile first needs them, as fresh canvases cost more than the
// trials of a first frame.
struct Scratch {
  std::array<Canvas, 3> starts;
};

Scratch& TheScratch() {
  thread_local std::unique_ptr<Scratch> scratch;
  if (!scratch) scratch = std::make_unique<Scratch>();
  return *scratch;
}

// Trying draws of one position from several starts on the scratch canvases.
class SettleTrial {
 public:
  SettleTrial(Scratch& scratch, int x, int y) : scratch_(scratch), x_(x), y_(y) {}

  // Fills the area of the first `starts` canvases with their greys: black,
  // white, then mid-grey (black and white alone decide agreement).
  void Start(int starts) {
    for (int i = 0; i < starts; ++i) {
      Canvas& c = scratch_.starts[i];
      c.SetBlend(false);
      c.SetOrigin(0, 0);
      c.SetScale(1, 1);
      c.SetAlpha(1);
      const int grey = kGreys[i];
      c.SetColor(grey, grey, grey);
      c.FillRect(kScratchLeft - 2, kScratchLeft - 2, kAreaSide, kAreaSide);
      c.SetBlend(true);
      c.SetOrigin(static_cast<float>(kScratchLeft - x_), static_cast<float>(kScratchLeft - y_));
    }
  }
  template <class T, class Rules>
  void Draw(const T& e, const SquareLayerStyle& style, int starts) {
    for (int i = 0; i < starts; ++i) Rules::Draw(e, scratch_.starts[i], style);
  }
  template <class T, class Rules>
  void DrawPart(const T& e, int part, const SquareLayerStyle& style, int starts) {
    for (int i = 0; i < starts; ++i) Rules::DrawPart(e, part, scratch_.starts[i], style);
  }
  // Pixels where some start's grey changed.
  AreaMask Changed(int starts) const {
    AreaMask changed;
    ForEachPixel([&](int bit, size_t at) {
      for (int i = 0; i < starts; ++i)
        if (Rgb(i, at) != kGreys[i] * 0x010101u) changed.set(bit);
    });
    return changed;
  }
  // Pixels where black and white (starts 0 and 1) did not end equal.
  AreaMask Disagree() const {
    AreaMask disagree;
    ForEachPixel([&](int bit, size_t at) {
      if (Rgb(0, at) != Rgb(1, at)) disagree.set(bit);
    });
    return disagree;
  }

 private:
  static constexpr uint32_t kGreys[3] = {0, 255, 128};
  // fn(bit, byte offset of the pixel in a scratch buffer).
  template <class Fn>
  static void ForEachPixel(Fn fn) {
    for (int r = 0; r < kAreaSide; ++r)
      for (int c = 0; c < kAreaSide; ++c)
        fn(r * kAreaSide + c, (static_cast<size_t>(kScratchLeft - 2 + r) * Canvas::kWidth + kScratchLeft - 2 + c) * 4);
  }
  // The r, g, b bytes of a scratch pixel, as Canvas::RgbAt gives them (the
  // area is resolved: trials draw no held grids).
  uint32_t Rgb(int start, size_t at) const {
    const uint8_t* p = scratch_.starts[start].Pixels() + at;
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
  Scratch& scratch_;
  int x_, y_;
};

// Where the newest entries of a pile settle what the older ones can change.
struct SettleCut {
  size_t newest = 0;        // that many newest entries; 0: none found
  bool partsBelow = false;  // the older ones still count, but only their
                            // number part (Rules::kNumberPart)
};

// Looks for the fewest newest entries of `slots` (newest first, all at
// (x, y), isolated), 32, 64, ... up to `longestCut`, that, started once
// from black and once from white, end equal on every pixel the older ones
// can change: then the older ones change nothing in the end, and `slots`
// is cut there. Failing that, where they end equal on every pixel the older
// ones' other parts can change, the older ones count only by their number
// part, which the answer says. `run` (in drawing order) names the draws
// that repeat the one a period older: they change nothing their elder does
// not, so they are not looked at for what the older entries can change.
template <class T, class Rules>
SettleCut CutWhereSettled(const MapList<T>& list, const SquareLayerStyle& style, Scratch& scratch,
                          int x, int y, const PeriodicRun& run, size_t longestCut, std::vector<uint32_t>& slots) {
  SettleTrial trial(scratch, x, y);
  // What each part of a draw can change: pixels moved from black, grey or
  // white. A blend that keeps 0, 128 and 255 keeps every value between.
  // The masks only ever add up from the oldest entry on, so each is added
  // once; the last looks met are kept by hash beside the table, as a pile
  // of a million asks for every entry's parts.
  struct PartChanges {
    AreaMask mask;
    bool added = false;
  };
  std::unordered_map<Appearance, PartChanges, AppearanceHash> changes;
  std::array<std::pair<Appearance, PartChanges*>, kRecentLooks> recent{};
  using PartMasks = std::array<AreaMask, Rules::kParts>;
  auto addChanges = [&](const T& e, PartMasks& into) {
    for (int part = 0; part < Rules::kParts; ++part) {
      const Appearance look = Rules::PartLook(e, part);
      auto& [recentLook, known] = recent[RecentSlot(look)];
      if (known == nullptr || !(recentLook == look)) {
        auto [it, inserted] = changes.try_emplace(look);
        if (inserted) {
          if (changes.size() > kMostAppearances) return false;
          trial.Start(3);
          trial.DrawPart<T, Rules>(e, part, style, 3);
          it->second.mask = trial.Changed(3);
        }
        recentLook = look;
        known = &it->second;
      }
      if (!known->added) into[part] |= known->mask, known->added = true;
    }
    return true;
  };
  std::vector<size_t> cuts;
  for (size_t cut = kWorthSettling; cut < slots.size() && cut <= longestCut; cut *= 2) cuts.push_back(cut);
  // below[k]: what the entries under cut k can change, part by part.
  std::vector<PartMasks> below(cuts.size());
  PartMasks under{};
  size_t k = cuts.size();
  const size_t n = slots.size();
  const size_t repeatsFrom = run.begin + run.period, repeatsEnd = run.begin + run.length;  // drawing order
  for (size_t drawn = 0; drawn < n && k > 0;) {
    const size_t i = n - 1 - drawn;
    const bool repeat = drawn >= repeatsFrom && drawn < repeatsEnd;
    if (!repeat && !addChanges(list.AtSlot(slots[i]), under)) return {};
    if (i == cuts[k - 1]) below[--k] = under;
    if (k == 0) break;
    // Repeats add nothing: on to the run's end or the next cut, if sooner.
    drawn = repeat ? std::max(drawn + 1, std::min(repeatsEnd, n - 1 - cuts[k - 1])) : drawn + 1;
  }
  for (size_t k2 = 0; k2 < cuts.size(); ++k2) {
    trial.Start(2);
    for (size_t i = cuts[k2]; i-- > 0;) trial.Draw<T, Rules>(list.AtSlot(slots[i]), style, 2);
    const AreaMask unsettled = trial.Disagree();
    AreaMask reachedByOthers;
    for (int part = 0; part < Rules::kParts; ++part)
      if (part != Rules::kNumberPart) reachedByOthers |= below[k2][part];
    if ((unsettled & reachedByOthers).any()) continue;
    if constexpr (Rules::kNumberPart >= 0) {
      if ((unsettled & below[k2][Rules::kNumberPart]).any()) return {cuts[k2], true};
    }
    slots.resize(cuts[k2]);
    return {cuts[k2], false};
  }
  return {};
}

// The entries at one position that survive the cover rule, newest first.
struct Position {
  int x = 0, y = 0;
  // Looks (16 bits) under a covering entry: the first one, and a bit each
  // for the others once a second is seen (most cells never get one).
  bool covered = false;
  uint32_t firstCoveredLook = 0;
  std::vector<uint64_t> moreCoveredLooks;
  bool Covered() const { return covered; }
  bool CoveredLook(uint32_t look) const {
    return covered && (look == firstCoveredLook ||
                       (!moreCoveredLooks.empty() && (moreCoveredLooks[look >> 6] >> (look & 63) & 1) != 0));
  }
  void Cover(uint32_t look) {
    if (!covered) {
      covered = true;
      firstCoveredLook = look;
      return;
    }
    if (look == firstCoveredLook) return;
    if (moreCoveredLooks.empty()) moreCoveredLooks.assign((1 << 16) / 64, 0);
    moreCoveredLooks[look >> 6] |= uint64_t{1} << (look & 63);
  }
  std::vector<uint32_t> slots;
};

// Whether no entry of `list` at another position than (x, y) reaches the
// pixels an entry at (x, y) can touch. Entries in the same cell always do;
// so do those in the eight neighbouring cells (less than 32 pixels away).
template <class T>
bool Isolated(const MapList<T>& list, int x, int y, bool othersInOwnCell) {
  if (othersInOwnCell) return false;
  T at;
  at.x = x;
  at.y = y;
  const WorldRect area = DrawnArea(at);
  const int64_t cx = CellOf(x), cy = CellOf(y);
  for (int64_t dy = -kPileReachInCells; dy <= kPileReachInCells; ++dy) {
    for (int64_t dx = -kPileReachInCells; dx <= kPileReachInCells; ++dx) {
      if (dx == 0 && dy == 0) continue;
      if (std::max(std::abs(dx), std::abs(dy)) == 1) {
        if (!list.CellEmpty(cx + dx, cy + dy)) return false;
        continue;
      }
      bool reached = false;
      list.ForEachInCell(cx + dx, cy + dy, [&](uint32_t, const T& e) {
        reached = DrawnArea(e).Intersects(area);
        return !reached;
      });
      if (reached) return false;
    }
  }
  return true;
}

// Where each look was last seen, by index: the repeat finder asks it of
// every draw of a pile without a period, a million times for a million
// tiles at random, so it is a flat table (linear probing, at most 3/4
// full) rather than a node per look.
class LastSeen {
 public:
  static constexpr size_t kNever = SIZE_MAX;
  // Records `look` at `index`; returns where it was seen before, or kNever.
  size_t Exchange(const Appearance& look, size_t index) {
    if (4 * (used_ + 1) > 3 * slots_.size()) Grow();
    for (size_t at = AppearanceHash()(look) & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[at];
      if (!slot.used) {
        slot = {look, static_cast<uint32_t>(index), true};
        ++used_;
        return kNever;
      }
      if (slot.look == look) return std::exchange(slot.index, static_cast<uint32_t>(index));
    }
  }

 private:
  // 24 bytes: a pile of a million looks takes at most 48 MB here.
  struct Slot {
    Appearance look;
    uint32_t index = 0;  // an index among a cell's slots, which are 32-bit
    bool used = false;
  };
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{});
    used_ = 0;
    for (const Slot& slot : old)
      if (slot.used) Exchange(slot.look, slot.index);
  }
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// Takes the entries at one isolated position, newest first, and leaves out,
// from the oldest end, whole blocks of a block of q draws repeated more
// than kSettledRepeats times in a row. The periods looked for are the
// distances back to where a draw's look was last seen. Constant work a draw
// while a period holds, so a pile of a million costs a walk.
template <class T, class Rules>
class RepeatDropper {
 public:
  explicit RepeatDropper(const MapList<T>& list) : list_(list) {}

  // While one period holds, short of the repeats that drop blocks, a draw
  // costs one comparison with the draw q places newer: that case stays
  // inline in the walk, everything else is AddInGeneral (the same result
  // for this case, with a call and three passes over the periods). Inlined
  // by force: left to itself the compiler kept the call, a tenth of the
  // walk.
  [[gnu::always_inline]] void Add(uint32_t slot) {
    if (holding_ && periods_.size() == 1) {
      Period& p = periods_[0];
      const size_t n = out_.size();
      if (p.matched < kSettledRepeats * p.q && n >= p.q && LookOf(slot) == LookAt(n - p.q)) {
        out_.push_back(slot);
        // One block more than kSettledRepeats: the oldest block goes, as
        // in AddInGeneral.
        if (++p.matched == kSettledRepeats * p.q) {
          DropOldest(p.q);
          p.matched -= p.q;
        }
        return;
      }
    }
    AddInGeneral(slot);
  }

  [[gnu::noinline]] void AddInGeneral(uint32_t slot) {
    const Appearance a = LookOf(slot);
    out_.push_back(slot);
    size_t n = out_.size() - 1;
    std::erase_if(periods_, [&](Period& p) {
      if (LookAt(n - p.q) == a) return !++p.matched;
      Ended(p, n - 1);
      return true;
    });
    for (Period& p : periods_) {
      if (p.matched < kSettledRepeats * p.q) continue;
      // More than kSettledRepeats blocks of q repeat: the oldest blocks go.
      // (lastSeen_ holds none of them: a period held all along.)
      const size_t drop = (p.matched - kSettledRepeats * p.q) / p.q * p.q + p.q;
      const Period kept{p.q, p.matched - drop};
      DropOldest(drop);
      periods_.assign(1, kept);  // fewer matches counted only keeps more
      n = out_.size() - 1;
      break;
    }
    // While a period holds for a whole block no other is looked for, and
    // lastSeen_ (a hash a draw) is caught up only when none holds any more.
    if (std::any_of(periods_.begin(), periods_.end(), [](const Period& p) { return p.matched >= p.q; })) {
      if (!holding_) heldFrom_ = n, holding_ = true;
      return;
    }
    if (holding_) {
      for (size_t i = std::max(heldFrom_, n > kLongestBlock ? n - kLongestBlock : 0); i < n; ++i)
        lastSeen_.Exchange(LookAt(i), i);
      holding_ = false;
    }
    if (const size_t seen = lastSeen_.Exchange(a, n); seen != LastSeen::kNever) {
      const size_t q = n - seen;
      const bool known = std::any_of(periods_.begin(), periods_.end(), [&](const Period& p) { return p.q == q; });
      if (!known && q <= kLongestBlock && periods_.size() < kPeriodsFollowed) periods_.push_back({q, 1});
    }
  }

  // The entries kept, newest first, and the longest periodic run among
  // them (at least two blocks), in drawing order, or none.
  PeriodicRun Finish(std::vector<uint32_t>& slots) {
    for (const Period& p : periods_) Ended(p, out_.size() - 1);
    slots = std::move(out_);
    if (bestLength_ == 0) return {};
    return {slots.size() - bestFirst_ - bestLength_, bestLength_, bestQ_};
  }

 private:
  // matched: how many draws in a row, ending at the oldest kept one, equal
  // the draw q places newer; then matched + q draws repeat with period q.
  struct Period {
    size_t q, matched;
  };
  // Takes the oldest `drop` entries off, and off the longest run seen.
  void DropOldest(size_t drop) {
    const size_t end = out_.size() - drop;
    out_.resize(end);
    if (bestFirst_ + bestLength_ > end) bestLength_ = end > bestFirst_ ? end - bestFirst_ : 0;
    if (bestLength_ < 2 * bestQ_) bestLength_ = 0;
  }
  // Looks are read again from the list rather than kept: a pile's entries
  // lie together there, and a copy would cost more memory than the slots.
  Appearance LookOf(uint32_t slot) const { return Rules::AppearanceOf(list_.AtSlot(slot)); }
  Appearance LookAt(size_t i) const { return LookOf(out_[i]); }
  void Ended(const Period& p, size_t oldest) {
    const size_t length = p.matched + p.q;
    if (p.matched >= p.q && length > bestLength_)
      bestFirst_ = oldest + 1 - length, bestLength_ = length, bestQ_ = p.q;
  }

  const MapList<T>& list_;
  std::vector<uint32_t> out_;
  LastSeen lastSeen_;  // index in out_
  std::vector<Period> periods_;
  // The longest run seen, newest first: out_[bestFirst_, bestFirst_ + bestLength_).
  size_t bestFirst_ = 0, bestLength_ = 0, bestQ_ = 0;
  bool holding_ = false;
  size_t heldFrom_ = 0;
};

// The shortest period, dividing the run's, with which the run's draws
// repeat in part `part`: a block of 16 textures times 255 numbers repeats
// its numbers every 255 draws. `slots` in drawing order.
template <class T, class Rules>
size_t PartPeriod(const MapList<T>& list, const std::vector<uint32_t>& slots, const PeriodicRun& run, int part) {
  const size_t q = run.period;
  auto look = [&](size_t i) { return Rules::PartLook(list.AtSlot(slots[i]), part); };
  for (size_t d = 1; d < q; ++d) {
    if (q % d != 0) continue;
    // The run holds two blocks at least, so i + d stays inside it.
    bool repeats = true;
    for (size_t i = run.begin; i < run.begin + q && repeats; ++i) repeats = look(i) == look(i + d);
    if (repeats) return d;
  }
  return q;
}

// How many times in a row the blend of a layer's numbers (white at the
// layer's alpha: TTile::InkOf) changes anything: the least k with f^k =
// f^(k+1) on every value, at most kSettledRepeats (a monotone function's
// repeats settle by then). A glyph pixel is a 1 x 1 rectangle filled in the
// ink (the canvas's text rule), so the canvas works it out itself, on a
// scratch row holding the 256 greys.
size_t NumberBlendSettlesAfter(const SquareLayerStyle& style) {
  Canvas& row = TheScratch().starts[0];
  row.SetBlend(false);
  row.SetOrigin(0, 0);
  row.SetScale(1, 1);
  row.SetAlpha(1);
  for (int v = 0; v < 256; ++v) {
    row.SetColor(v, v, v);
    row.FillRect(static_cast<float>(v), 0, 1, 1);
  }
  const Ink ink = TTile::InkOf(style.style);
  row.SetBlend(true);
  row.SetColor(ink.r, ink.g, ink.b);
  row.SetAlpha(ink.alpha);
  std::array<uint32_t, 256> before;
  for (size_t k = 0; k < kSettledRepeats; ++k) {
    for (int v = 0; v < 256; ++v) before[v] = row.RgbAt(v, 0);
    row.FillRect(0, 0, 256, 1);
    bool changed = false;
    for (int v = 0; v < 256; ++v) changed = changed || row.RgbAt(v, 0) != before[v];
    if (!changed) return k;
  }
  return kSettledRepeats;
}

// Every number a layer's tiles draw is white at the layer's alpha: each
// pixel it reaches goes through one and the same blend f, so at a pixel
// only how many numbers reach it counts, not their order, and past
// `settles` of them (f^settles = f^(settles+1)) more change nothing. So the
// older tiles drawn by their numbers alone, slots [0, partsUntil) in
// drawing order, can be drawn as each distinct number up to `settles`
// times: at most 255 x 256 draws however long the pile, and 255 x 14 at
// the dimmed layers' alpha. Done when that is fewer draws than the replay
// would make of them with `run`; returns the new end of the part-only
// draws.
template <class T, class Rules>
size_t CapNumbers(const MapList<T>& list, std::vector<uint32_t>& slots, size_t partsUntil, size_t settles,
                  PeriodicRun& run) {
  std::array<size_t, 256> count{};
  std::array<uint32_t, 256> anyWith{};
  for (size_t i = 0; i < partsUntil; ++i) {
    const uint8_t number = Rules::Number(list.AtSlot(slots[i]));
    if (count[number]++ == 0) anyWith[number] = slots[i];
  }
  count[0] = 0;  // draws nothing
  size_t capped = 0;
  for (size_t c : count) capped += std::min(c, settles);
  const size_t replayed = run.period != 0 ? partsUntil - run.length + 2 * run.period : partsUntil;
  if (capped >= replayed) return partsUntil;
  std::vector<uint32_t> drawn;
  drawn.reserve(capped + slots.size() - partsUntil);
  for (int number = 1; number < 256; ++number) drawn.insert(drawn.end(), std::min(count[number], settles), anyWith[number]);
  drawn.insert(drawn.end(), slots.begin() + static_cast<std::ptrdiff_t>(partsUntil), slots.end());
  slots = std::move(drawn);
  run = {};
  return capped;
}

// Whether float places a position drawn at origin kScratchLeft - x exactly.
bool NearZero(int x, int y) {
  constexpr int kExact = 1 << 22;
  return std::abs(int64_t{x}) < kExact && std::abs(int64_t{y}) < kExact;
}

template <class T, class Rules>
void KeepNeeded(const MapList<T>& list, const SquareLayerStyle& style, OpaqueFrames& opaque,
                int64_t cx, int64_t cy, CellAnswer& answer) {
  const bool outlinesInside = style.linesImage != nullptr && FrameWidth(*style.linesImage) <= kCellSize &&
                              FrameHeight(*style.linesImage) <= kCellSize;
  const bool opaqueCovers = style.opaqueCovers && outlinesInside;
  // The repeats are dropped as the walk goes (a pile can hold millions),
  // once a position has more than kWorthSettling entries and is isolated.
  // A second position in the cell ends isolation: walked again plainly.
  std::vector<Position> positions;  // almost always one
  std::unordered_map<uint64_t, size_t> indexOf;
  std::optional<RepeatDropper<T, Rules>> dropper;
  for (bool mayDrop : {true, false}) {
    positions.clear();
    indexOf.clear();
    dropper.reset();
    bool walkAgain = false;
    list.ForEachInCell(cx, cy, [&](uint32_t slot, const T& e) {
      size_t i = 0;
      if (positions.empty() || positions[0].x != e.x || positions[0].y != e.y) {
        auto [it, inserted] = indexOf.try_emplace(PositionKey(e.x, e.y), positions.size());
        if (inserted) {
          positions.emplace_back();
          positions.back().x = e.x;
          positions.back().y = e.y;
        }
        i = it->second;
      }
      if (i != 0 && dropper) {
        walkAgain = true;
        return false;
      }
      Position& p = positions[i];
      const uint32_t look = Rules::Look(e);
      if (p.Covered() && (Rules::Inside(e) || p.CoveredLook(look))) return true;
      if (opaqueCovers && opaque(e.texture)) p.Cover(look);
      if (dropper) {
        dropper->Add(slot);
        return true;
      }
      p.slots.push_back(slot);
      if (mayDrop && p.slots.size() == kWorthSettling + 1 && positions.size() == 1 && Isolated(list, p.x, p.y, false)) {
        dropper.emplace(list);
        for (uint32_t s : p.slots) dropper->Add(s);
        p.slots.clear();
      }
      return true;
    });
    if (!walkAgain) break;
  }
  std::vector<uint32_t>& kept = answer.drawn;
  kept.clear();
  answer.pile.reset();
  for (Position& p : positions) {
    if (dropper) {
      const bool tryOnScratch = style.settleAllowed && style.linesImage != nullptr && NearZero(p.x, p.y);
      // The newest few thousand draws often settle from below. Where most
      // of the pile is one periodic run, the replay would stop drawing it
      // after two blocks (once one changes nothing), so only cuts up to a
      // fraction of a block are tried: a failed trial costs little beside
      // the replay, a settled one saves most of it. Short piles are
      // replayed as they are: drawing them when the replay cannot copy
      // costs less than the trials.
      PeriodicRun run = dropper->Finish(p.slots);
      size_t partsUntil = 0;  // in drawing order: the older entries drawn in part only
      const bool mostlyRun = run.length * 2 >= p.slots.size();
      if (tryOnScratch && p.slots.size() > kWorthTrying && (!mostlyRun || run.period >= kLeastBlockTried)) {
        const size_t longestCut = mostlyRun ? std::min(kLongestTrial, run.period / kBlockPerTrial) : kLongestTrial;
        const size_t before = p.slots.size();
        const SettleCut cut = CutWhereSettled<T, Rules>(list, style, TheScratch(), p.x, p.y, run, longestCut, p.slots);
        if (cut.partsBelow) partsUntil = before - cut.newest;
        run.DropFirst(before - p.slots.size());  // the oldest draws went
      }
      // Isolated, so alone in its cell: all but the newest draw go to a
      // replayable pile; the newest is drawn, leaving the drawing state.
      if (tryOnScratch && p.slots.size() > kWorthReplaying) {
        kept.push_back(p.slots.front());
        std::reverse(p.slots.begin(), p.slots.end());  // a pile can hold millions: no copy
        p.slots.pop_back();
        // A run of blocks stays among draws of one kind, whole or in part;
        // drawn in part, its blocks may repeat sooner.
        run.KeepFirst(partsUntil != 0 ? partsUntil : p.slots.size());
        if constexpr (Rules::kNumberPart >= 0) {
          if (partsUntil != 0) {
            run.period = PartPeriod<T, Rules>(list, p.slots, run, Rules::kNumberPart);
            partsUntil = CapNumbers<T, Rules>(list, p.slots, partsUntil, NumberBlendSettlesAfter(style), run);
          }
        }
        answer.pile = std::make_unique<PileReplay>(p.x, p.y, std::move(p.slots), run, partsUntil);
        continue;
      }
    }
    kept.insert(kept.end(), p.slots.begin(), p.slots.end());
  }
  std::sort(kept.begin(), kept.end());
}

}  // namespace

void KeepNeededInCell(const TileList& list, const SquareLayerStyle& style, OpaqueFrames& opaque,
                      int64_t cx, int64_t cy,
                      CellAnswer& answer) {
  KeepNeeded<TTile, TileRules>(list, style, opaque, cx, cy, answer);
}

void KeepNeededInCell(const ThingList& list, const SquareLayerStyle& style, OpaqueFrames& opaque,
                      int64_t cx, int64_t cy,
                      CellAnswer& answer) {
  KeepNeeded<TThing, ThingRules>(list, style, opaque, cx, cy, answer);
}

}  // namespace kelmar
