#pragma once
// The cue sounds of tracking and of arriving near the start or end of the
// through green, as the GPS settings choose them. They work with the GPS
// window closed; while it is open it keeps the settings' sound boxes in
// step with its own.
#include <QString>

namespace wl {

// Kinds of PlayTrackingSound.
enum TTrackingSoundKind : int { TSKTrackingStarted = 0, TSKTrackingStopped = 1 };

// Kinds of PlayBandArrivalSound, as the diagram's GPS marker gives them:
// arriving within the tolerance after (3) or before (4) the end of the
// through green, after (5) or before (6) its start; 0 none.
enum TBandArrivalKind : int {
  BAKNone = 0,
  BAKTooLate = 3,
  BAKLate = 4,
  BAKEarly = 5,
  BAKTooEarly = 6,
};

// With the tracking sound on, kind 0 plays "TrackingStarted.Wav" and 1
// "TrackingStopped.Wav"; otherwise a tracking sound these routines started
// is stopped.
void PlayTrackingSound(int kind);
// With the band-arrival sound on, kinds 3 to 6 play their arrival sound;
// any other kind, or the sound off, stops an arrival sound these routines
// started.
void PlayBandArrivalSound(int kind);

// The file a kind plays; empty for none.
QString TrackingSoundFile(int kind);
QString BandArrivalSoundFile(int kind);

}  // namespace wl
