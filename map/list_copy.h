// A copy of the map lists taken in pieces, a few between each pair of
// frames, so that another thread can write a huge map out while the editor
// goes on: no frame pays for the whole copy, and the copy is still exactly
// the lists as they were at the moment it caught up.
//
// Storage is sized first (Prepare, which may run on another thread and pays
// for the fresh memory there); Begin, Step and Finish run between frames on
// the editor's thread; Count and ForEach read the finished copy on any one
// thread while the editor thread leaves it alone.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "map/map_list.h"

namespace kelmar {

template <class T>
class ListCopy {
 public:
  // Room for `slots` slots, every page touched now.
  void Prepare(size_t slots) {
    entities_.assign(slots, T{});
    removed_.assign(slots, 0);
    used_ = 0;
  }
  void Release() {
    entities_ = {};
    removed_ = {};
    used_ = 0;
  }
  size_t Room() const { return entities_.size(); }

  // Starts a copy of `list`.
  void Begin(MapList<T>& list) {
    list.TakeLowestSlotCount();
    used_ = 0;
    removalsAtBegin_ = list.Removals();
  }

  // Copies up to `budget` more slots (taken off it). Slots copied earlier
  // that the list has since given to other entities are copied again.
  // False when the list has outgrown the room: Prepare again.
  bool Step(MapList<T>& list, size_t& budget) {
    used_ = std::min(used_, list.TakeLowestSlotCount());
    const size_t n = std::min(list.SlotCount() - used_, budget);
    if (used_ + n > entities_.size()) return false;
    list.CopySlots(used_, used_ + n, entities_.data() + used_, removed_.data() + used_);
    used_ += n;
    budget -= n;
    return true;
  }
  bool CaughtUp(const MapList<T>& list) const { return used_ == list.SlotCount(); }

  // Once caught up, in the same pause between frames: brings the removal
  // flags of slots copied earlier up to date.
  void Finish(const MapList<T>& list) {
    if (list.Removals() != removalsAtBegin_) list.CopyRemovalFlags(removed_.data(), used_);
  }

  size_t Count() const { return static_cast<size_t>(std::count(removed_.begin(), removed_.begin() + used_, 0)); }
  template <class Fn>
  void ForEach(Fn fn) const {
    for (size_t slot = 0; slot < used_; ++slot)
      if (!removed_[slot]) fn(static_cast<const T&>(entities_[slot]));
  }

 private:
  std::vector<T> entities_;
  std::vector<uint8_t> removed_;
  size_t used_ = 0;
  uint64_t removalsAtBegin_ = 0;
};

struct MapCopy {
  ListCopy<TTile> tiles;
  ListCopy<TSector> sectors;
  ListCopy<TThing> things;
  // The map's table of unresolved texture names, which entities point into;
  // a few names, copied whole when the lists have caught up.
  std::vector<std::string> unresolvedNames;
};

}  // namespace kelmar
