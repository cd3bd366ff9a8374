// The transport rules of the "Trip Log Playback" palette (the palette in the
// program is tested with the movie windows).
#include "shell/playbacktransport.h"

#include <gtest/gtest.h>

namespace wl {
namespace {

// ---- The transport alone -----------------------------------------------------------

TEST(TPlaybackTransport, FastForwardDoublesRewindTurnsThenDoublesAndStopGoesBackToNormal) {
  TPlaybackTransport t;
  EXPECT_EQ(t.SpeedFactor(), 1);
  EXPECT_EQ(t.PendingSkip(), 0);
  struct Step {
    const char* button;
    int want;
  };
  const Step steps[] = {{"ff", 2}, {"ff", 4}, {"ff", 8}, {"rw", -8}, {"rw", -16}, {"ff", 16},
                        {"ff", 32}, {"pause", 0}, {"stop", 1}, {"rw", -1}, {"rw", -2}, {"play", 1}};
  for (const Step& s : steps) {
    const std::string b = s.button;
    if (b == "ff") {
      EXPECT_FALSE(t.Fast(1, true));
    } else if (b == "rw") {
      EXPECT_FALSE(t.Fast(-1, true));
    }
    if (b == "pause") t.Pause();
    if (b == "stop" || b == "play") t.Reset();
    EXPECT_EQ(t.SpeedFactor(), s.want) << "after " << b;
  }
}

TEST(TPlaybackTransport, DoublingStopsBeforeTheFactorOverflows) {
  for (int direction : {1, -1}) {
    TPlaybackTransport t;
    for (int k = 0; k < 40; ++k) t.Fast(direction, true);
    EXPECT_EQ(t.SpeedFactor(), direction * (1 << 30)) << direction;
    // Turning still keeps the speed.
    t.Fast(-direction, true);
    EXPECT_EQ(t.SpeedFactor(), -direction * (1 << 30));
  }
}

TEST(TPlaybackTransport, PausedFastAndSkipStartThePlaybackAtNormalSpeed) {
  TPlaybackTransport t;
  t.Pause();
  EXPECT_TRUE(t.Fast(1, false));
  EXPECT_EQ(t.SpeedFactor(), 1);
  t.Pause();
  EXPECT_TRUE(t.Fast(-1, false)) << "rewind starts a paused playback forward, as fast forward does";
  EXPECT_EQ(t.SpeedFactor(), 1);
  // Skip Ahead while paused: normal speed and a jump of 16 at the first tick.
  t.Pause();
  EXPECT_TRUE(t.Skip(1, false));
  EXPECT_EQ(t.SpeedFactor(), 1);
  EXPECT_EQ(t.PendingSkip(), 16);
  // Skips add up while playing and start nothing; taking one clears it.
  EXPECT_FALSE(t.Skip(-1, true));
  EXPECT_FALSE(t.Skip(-1, true));
  EXPECT_EQ(t.PendingSkip(), -16);
  EXPECT_EQ(t.TakePendingSkip(), -16);
  EXPECT_EQ(t.PendingSkip(), 0);
  // A skip at double speed goes back to normal speed.
  t.Fast(1, true);
  t.Skip(1, true);
  EXPECT_EQ(t.SpeedFactor(), 1);
}

}  // namespace
}  // namespace wl
