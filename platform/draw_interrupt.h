// Lets a long drawing be given up half-way. The drawing tells it how many
// pixels it is about to write; once a pixel budget is spent it asks its
// owner's question ("should the drawing stop?"), and from the first yes on
// every later question of the drawing answers yes at once, so each loop of
// the drawing ends at its next check.
//
// The budget keeps the question rare (it may pump the window system's
// events) while bounding the time between two questions by the time a
// budget's pixels take, whatever the map piles up. A drawing given up leaves
// the canvas and its drawing state half done: the caller drops that picture.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

namespace kelmar {

class DrawInterrupt {
 public:
  // About a millisecond of blending: asked at most a thousand times a
  // second, so asking costs little even when it pumps events.
  static constexpr int64_t kPixelsBetweenQuestions = 1 << 20;

  DrawInterrupt() = default;  // never stops
  explicit DrawInterrupt(std::function<bool()> stopWanted) : stopWanted_(std::move(stopWanted)) {}

  // Counts `pixels` about to be drawn; true when the drawing must stop.
  bool Stop(int64_t pixels) {
    if (stopped_) return true;
    budget_ -= pixels;
    if (budget_ > 0) return false;
    budget_ = kPixelsBetweenQuestions;
    stopped_ = stopWanted_ && stopWanted_();
    return stopped_;
  }
  // Whether a question was answered yes; asks nothing.
  bool Stopped() const { return stopped_; }

 private:
  std::function<bool()> stopWanted_;
  int64_t budget_ = kPixelsBetweenQuestions;
  bool stopped_ = false;
};

}  // namespace kelmar
