// The map lists: entities in insertion order (drawing order and file order),
// with the cell queries the tools need.
#pragma once
#include <cstddef>
#include <vector>

#include "map/entities.h"

template <class T>
class MapList {
 public:
  void Append(const T& entity) { items_.push_back(entity); }
  void Clear() { items_.clear(); }
  size_t Count() const { return items_.size(); }

  // Removes every entry meeting `pred` in one front-to-back pass.
  template <class Pred>
  void RemoveIf(Pred pred) {
    size_t out = 0;
    for (size_t i = 0; i < items_.size(); ++i)
      if (!pred(items_[i])) items_[out++] = items_[i];
    items_.resize(out);
  }

  // Calls fn(entity) for every entry, front to back.
  template <class Fn>
  void ForEach(Fn fn) const {
    for (const T& e : items_) fn(e);
  }

  // Removes every entry whose x and y equal (x, y) exactly.
  void RemoveAt(int x, int y) {
    RemoveIf([&](const T& e) { return e.x == x && e.y == y; });
  }
  // The last entry at exactly (x, y), or nullptr.
  const T* LastAt(int x, int y) const {
    const T* found = nullptr;
    for (const T& e : items_)
      if (e.x == x && e.y == y) found = &e;
    return found;
  }

 private:
  std::vector<T> items_;
};

using TileList = MapList<TTile>;
using SectorList = MapList<TSector>;
using ThingList = MapList<TThing>;
