#include "platform/frame_pacer.h"

namespace kelmar {

void FramePacer::WaitForFrame() {
  scheduled_ += 16;
  remainder_ += 40;
  if (remainder_ >= 60) {
    remainder_ -= 60;
    scheduled_ += 1;
  }
  // Signed differences keep this right when the 32-bit millisecond counter wraps.
  if (static_cast<int32_t>(scheduled_ - clock_.NowMs()) <= 0) {
    scheduled_ = clock_.NowMs();  // late: present at once, do not catch up
    return;
  }
  // Loop in case a sleep returns early; oversleeping is left to the next frame.
  for (;;) {
    const int32_t ahead = static_cast<int32_t>(scheduled_ - clock_.NowMs());
    if (ahead <= 0) break;
    clock_.SleepMs(static_cast<uint32_t>(ahead));
  }
}

}  // namespace kelmar
