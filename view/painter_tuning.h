// Every number the map painter tunes itself by, each with what it bounds and
// why it is safe. None of them changes a pixel: they decide only how much
// work is spent finding out which draws the picture can do without.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kelmar {

// Repeats of one draw that can still change a pixel. Every draw maps each
// colour channel through a monotone function of 0..255, and any such
// function f has f^256 = f^255: in a run of identical draws (or identical
// blocks of draws) at one place, only the newest this many count.
constexpr size_t kSettledRepeats = 256;

// Sectors of one class drawn as copy grids (TSector::DrawsAsOneGrid) that,
// once this many newest ones are in view, are asked whether they settle the
// whole window alone (Canvas::HeldGridsSettleAll): then no older one is
// walked or drawn. A question costs one pass over the window, so smaller
// piles are not asked; a pile of them is one batch of held grids.
constexpr size_t kGridsAskedToSettle = 256;

// Opaque sectors whose replaced rectangle is narrower than this many
// pixels are not added to what hides older sectors (opaque_cover.h): keeping
// a rectangle costs a step per row, more than drawing so few pixels.
constexpr int kLeastCoverWidth = 64;

// Pixels an entry of a pile can reach, as a square from (x - 2, y - 2): a
// tile's or thing's drawn area (drawn_area.h) is 34 pixels across.
constexpr int kPileAreaSide = 34;
// Cells around a cell whose entries can reach into it: an area of 34 pixels
// spans at most three 16-pixel cells beyond its own. A change to a list
// voids the kept answers of the cells this near; a position is isolated
// when no other entry this near reaches its pixels.
constexpr int64_t kPileReachInCells = 3;

// Repeats in a pile: the longest block of draws whose repeats are looked
// for, and how many candidate periods are followed at once.
constexpr size_t kLongestBlock = 4096;
constexpr size_t kPeriodsFollowed = 8;

// Piles shorter than this are drawn whole: looking costs more.
constexpr size_t kWorthSettling = 32;
// Piles kept longer than this are cut where they settle from below (tried
// on scratch canvases), when no periodic run covers half of them.
constexpr size_t kWorthTrying = 1024;
// Cuts deeper than this are not tried: each trial draws its entries.
constexpr size_t kLongestTrial = 4096;
// Where a periodic run makes up most of a pile, cuts are tried up to this
// fraction of its block: failed trials of 32, 64, ... draws then cost about
// half a block on two canvases, beside the two blocks the replay draws.
constexpr size_t kBlockPerTrial = 4;
// ... and only where its block is this long at least: failed trials and
// the parts' masks cost about one block, the replay's two blocks of a
// shorter run cost too little beside them (1M tiles of 8 textures and 255
// numbers, blocks of 2,040: the first frame took 24 ms with trials, 14 ms
// without).
constexpr size_t kLeastBlockTried = 2048;
// Piles kept longer than this are replayed from a recording (pile_replay.h).
constexpr size_t kWorthReplaying = 8;
// More kinds of draws than this in one pile: no settling is tried.
constexpr size_t kMostAppearances = 4096;

// Recordings kept at a time, about 9 KB each: a window's worth of piles.
constexpr size_t kMostRecordings = 1024;
// Cells whose answers are kept: scrolling far over an unchanged map must
// not grow the memo forever; past this many, all are forgotten.
constexpr size_t kMostKeptCells = size_t{1} << 16;
// A window holds a few thousand cells: up to this many (or as many as the
// list has entries) the layer is drawn cell by cell, else walked.
constexpr uint64_t kWindowCells = 4096;

}  // namespace kelmar
