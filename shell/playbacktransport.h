#pragma once
// The transport of the playback palette: the speed factor and the pending
// skip that the playback timer reads, and what each button does to them.
// The palette window shows it; the rules live here so that they are the
// same whatever shows them.
#include <utility>

namespace wl {

class TPlaybackTransport {
public:
  // Frames a skip jumps.
  static constexpr int SkipFrames = 16;

  // Frames the playback advances per tick: 1 normal, 0 paused, doubled by
  // fast forward, negative for rewind.
  int SpeedFactor() const { return speedFactor_; }
  int PendingSkip() const { return pendingSkip_; }
  int TakePendingSkip() { return std::exchange(pendingSkip_, 0); }

  // Play and Stop: normal speed, no skip.
  void Reset() {
    speedFactor_ = 1;
    pendingSkip_ = 0;
  }
  void Pause() { speedFactor_ = 0; }
  // Fast Forward (+1) or Fast Rewind (-1); true when it starts a paused
  // playback (the factor is then 1).
  bool Fast(int direction, bool timerRunning);
  // Skip Ahead (+1) or Back (-1); true when it starts a paused playback.
  bool Skip(int direction, bool timerRunning);

private:
  int speedFactor_ = 1;
  int pendingSkip_ = 0;
};

}  // namespace wl
