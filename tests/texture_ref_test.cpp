// A texture ref must give back the very address and kept name it was made
// from, and its number must tell them apart exactly, across more images than
// one chunk of the table holds.
#include "map/texture_ref.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace kelmar;

TEST(TextureRef, GivesBackTheAddressAndTellsAddressesApart) {
  const TextureRef none;
  EXPECT_EQ(static_cast<const Image*>(none), nullptr);
  EXPECT_EQ(none.Number(), 0u);
  EXPECT_EQ(TextureRef(nullptr).Number(), 0u);

  std::vector<Image> images(10000);  // more than a chunk of numbers
  std::vector<TextureRef> refs;
  std::set<uint32_t> numbers;
  for (const Image& image : images) {
    refs.emplace_back(&image);
    EXPECT_NE(refs.back().Number(), 0u);
    numbers.insert(refs.back().Number());
  }
  EXPECT_EQ(numbers.size(), images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(static_cast<const Image*>(refs[i]), &images[i]);
    EXPECT_EQ(TextureRef(&images[i]).Number(), refs[i].Number());  // the same address, the same number
  }
  EXPECT_EQ(&refs[7]->rgba, &images[7].rgba);

  // With kept names: both come back, and each pair has a number of its own,
  // the image missing too (a map read with no textures at all).
  const struct {
    const Image* image;
    uint32_t keptName;
  } pairs[] = {{&images[0], 0}, {&images[0], 1}, {&images[0], 70000}, {&images[1], 1}, {nullptr, 1}, {nullptr, 2}};
  std::set<uint32_t> pairNumbers;
  for (const auto& p : pairs) {
    const TextureRef ref(p.image, p.keptName);
    EXPECT_EQ(static_cast<const Image*>(ref), p.image);
    EXPECT_EQ(ref.KeptName(), p.keptName);
    EXPECT_EQ(TextureRef(p.image, p.keptName).Number(), ref.Number());
    EXPECT_NE(ref.Number(), 0u);
    pairNumbers.insert(ref.Number());
  }
  EXPECT_EQ(pairNumbers.size(), std::size(pairs));
  EXPECT_EQ(TextureRef(&images[0], 0).Number(), refs[0].Number());
  EXPECT_EQ(TextureRef(nullptr, 0).Number(), 0u);
}
