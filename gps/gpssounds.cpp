#include "gps/gpssounds.h"

#include "gps/gpsconnection.h"
#include "platform/services.h"

namespace wl {

namespace {

// What each routine last started, so that it stops its own sound and never
// one that, say, the recording of a point started. A band sound stopped on
// every fix therefore leaves the tracking-stopped cue playing.
struct StartedSounds {
  QString Tracking;
  QString BandArrival;
};

StartedSounds& started() {
  static StartedSounds sounds;
  return sounds;
}

void playOrStop(QString& startedFile, const QString& file) {
  if (file.isEmpty()) {
    if (!startedFile.isEmpty()) soundPlayer().stop(startedFile);
    startedFile.clear();
    return;
  }
  soundPlayer().play(file);
  startedFile = file;
}

}  // namespace

QString TrackingSoundFile(int kind) {
  switch (kind) {
    case TSKTrackingStarted: return QStringLiteral("TrackingStarted.Wav");
    case TSKTrackingStopped: return QStringLiteral("TrackingStopped.Wav");
    default: return {};
  }
}

QString BandArrivalSoundFile(int kind) {
  switch (kind) {
    case BAKTooLate: return QStringLiteral("TooLateArrival.Wav");
    case BAKLate: return QStringLiteral("LateArrival.Wav");
    case BAKEarly: return QStringLiteral("EarlyArrival.Wav");
    case BAKTooEarly: return QStringLiteral("TooEarlyArrival.Wav");
    default: return {};
  }
}

void PlayTrackingSound(int kind) {
  const bool on = (GPSConnectionSettings.Sounds & GsndTracking) != 0;
  playOrStop(started().Tracking, on ? TrackingSoundFile(kind) : QString());
}

void PlayBandArrivalSound(int kind) {
  const bool on = GPSConnectionSettings.BandArrivalSounds != 0;
  playOrStop(started().BandArrival, on ? BandArrivalSoundFile(kind) : QString());
}

}  // namespace wl
