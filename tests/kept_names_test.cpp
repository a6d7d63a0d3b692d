// A texture name the catalogue lacks is kept by the entity read with it and
// written back by a save; the tools never copy it: picking such an entity
// and painting with what was picked writes the editor's own texture name.
#include <gtest/gtest.h>

#include <string>

#include "editor/map_io.h"
#include "platform/keys.h"
#include "tests/tool_frame.h"

using namespace kelmar;

namespace {

struct KeptNameCase {
  const char* name;
  EditMode mode;
  const char* map;      // the map file, one entity named "gone" under (8, 8)
  const char* painted;  // the map once the entity was picked and (40, 8) painted
};

TEST(KeptNames, ToolsPickTheImageButNeverTheKeptName) {
  const KeptNameCase cases[] = {
      {"tiles", EditMode::kTiles, "TILES\r\n1\r\n0,0,0,gone,7,9\r\nSECTORS\r\n0\r\nTHINGS\r\n0\r\n",
       "TILES\r\n2\r\n0,0,0,gone,7,9\r\n32,0,0,brick,7,9\r\nSECTORS\r\n0\r\nTHINGS\r\n0\r\n"},
      {"floors", EditMode::kFloors, "TILES\r\n0\r\nSECTORS\r\n1\r\n0,0,16,16,0,gone\r\nTHINGS\r\n0\r\n",
       "TILES\r\n0\r\nSECTORS\r\n2\r\n0,0,16,16,0,gone\r\n32,0,48,16,0,brick\r\nTHINGS\r\n0\r\n"},
      {"things", EditMode::kThings, "TILES\r\n0\r\nSECTORS\r\n0\r\nTHINGS\r\n1\r\n0,0,5,gone,2\r\n",
       "TILES\r\n0\r\nSECTORS\r\n0\r\nTHINGS\r\n2\r\n0,0,5,gone,2\r\n32,0,5,brick,2\r\n"},
  };
  for (const KeptNameCase& c : cases) {
    SCOPED_TRACE(c.name);
    FrameRig f(c.mode);
    const std::string map = c.map;
    ReadMapBytes(f.editor, reinterpret_cast<const uint8_t*>(map.data()), map.size());
    ASSERT_EQ(SerializeMap(f.editor), map);

    f.input.QueuePointer(8, 8);
    f.input.QueueButtonDown(kMouseRight);
    f.Frame();
    f.input.QueueButtonUp(kMouseRight);
    f.input.QueuePointer(40, 8);
    f.input.QueueButtonDown(kMouseLeft);
    f.Frame();
    f.input.QueueButtonUp(kMouseLeft);
    f.Frame();
    EXPECT_EQ(SerializeMap(f.editor), c.painted);
  }
}

}  // namespace
