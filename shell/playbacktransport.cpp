#include "shell/playbacktransport.h"

#include <limits>

namespace wl {

bool TPlaybackTransport::Fast(int direction, bool timerRunning) {
  if (speedFactor_ == 0 && !timerRunning) {
    speedFactor_ = 1;
    return true;
  }
  const int s = direction < 0 ? -1 : 1;
  if (speedFactor_ * s < 0)
    // The same speed the other way.
    speedFactor_ = -speedFactor_;
  else if (speedFactor_ <= std::numeric_limits<int>::max() / 2 && speedFactor_ > std::numeric_limits<int>::min() / 2)
    // Doubling stops before the factor would overflow.
    speedFactor_ *= 2;
  return false;
}

bool TPlaybackTransport::Skip(int direction, bool timerRunning) {
  const bool start = speedFactor_ == 0 && !timerRunning;
  const int step = direction < 0 ? -SkipFrames : SkipFrames;
  // A skip of more frames than an int holds goes no further.
  if ((step > 0 && pendingSkip_ <= std::numeric_limits<int>::max() - step) ||
      (step < 0 && pendingSkip_ >= std::numeric_limits<int>::min() - step))
    pendingSkip_ += step;
  speedFactor_ = 1;
  return start;
}

}  // namespace wl
