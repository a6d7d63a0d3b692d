// Test builders of map entities with a catalogue texture, and a list's entities
// copied out in list order, so tests compare lists as plain vectors.
#pragma once
#include <cstdint>
#include <vector>

#include "editor/editor.h"
#include "map/entities.h"
#include "map/map_list.h"

namespace kelmar {

// Texture and textureIndex both name catalogue entry `textureIndex` of `editor`.
inline TTile MakeTile(int x, int y, int textureIndex, const Editor& editor, uint8_t flag = 0, uint8_t id = 0) {
  TTile t;
  t.x = x;
  t.y = y;
  t.texture = editor.catalogue.textureImages[textureIndex].get();
  t.textureIndex = textureIndex;
  t.flag = flag;
  t.id = id;
  return t;
}

inline TSector MakeSector(int sectorClass, int x, int y, int x1, int y1, int textureIndex, const Editor& editor) {
  TSector s;
  s.sectorClass = sectorClass;
  s.x = x;
  s.y = y;
  s.x1 = x1;
  s.y1 = y1;
  s.texture = editor.catalogue.textureImages[textureIndex].get();
  s.textureIndex = textureIndex;
  return s;
}

inline TThing MakeThing(int x, int y, int textureIndex, const Editor& editor, uint8_t flag = 0, uint8_t angle = 0) {
  TThing t;
  t.x = x;
  t.y = y;
  t.texture = editor.catalogue.textureImages[textureIndex].get();
  t.textureIndex = textureIndex;
  t.flag = flag;
  t.angle = angle;
  return t;
}

template <class T>
std::vector<T> Snapshot(const MapList<T>& list) {
  std::vector<T> out;
  list.ForEach([&](const T& e) { out.push_back(e); });
  return out;
}

}  // namespace kelmar
