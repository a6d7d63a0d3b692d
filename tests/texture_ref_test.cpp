// A texture ref must give back the very address it was made from, and its
// number must tell addresses apart exactly, across more images than one
// chunk of the table holds.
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
}
