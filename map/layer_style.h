// How a picture shows each layer of the map: whether it is drawn at all and
// how strongly. The editor's edit modes and kelmar-render's layer choices
// are each a set of these; the map and its drawing know nothing of modes.
#pragma once

namespace kelmar {

struct LayerStyle {
  bool visible = true;
  float alpha = 1.0f;  // the drawing alpha of a shown layer
  // The alpha the layer's entities set: 0 for a hidden layer, which draws
  // nothing but still leaves its colour and alpha in force.
  float DrawnAlpha() const { return visible ? alpha : 0.0f; }
  // Whether the layer draws at full strength, so opaque texels replace.
  bool Full() const { return visible && alpha == 1.0f; }
  bool operator==(const LayerStyle&) const = default;
};

// One style per layer, in drawing order.
struct LayerStyles {
  LayerStyle floors;
  LayerStyle tiles;
  LayerStyle ceilings;
  LayerStyle things;
  bool operator==(const LayerStyles&) const = default;
};

// The colour and alpha an entity's drawing leaves in force.
struct Ink {
  int r = 255, g = 255, b = 255;
  float alpha = 1.0f;
  bool operator==(const Ink&) const = default;
};

}  // namespace kelmar
