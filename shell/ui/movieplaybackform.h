#pragma once
// The "Trip Log Playback" palette: a small window on top of the main window
// while a trip log plays back, with the transport buttons (skip, rewind,
// stop, pause, play, fast forward) and the elapsed-time and speed displays.
// The data module's playback timer reads its speed factor and pending skip.
#include "shell/kvdatamodule.h"
#include "shell/playbacktransport.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QLCDNumber;

namespace wl {

class TTripLog;

class TMoviePlaybackForm : public QWidget, public PlaybackPaletteControl {
  Q_OBJECT
public:
  // Over `mainWindow`, centred on it at first; `data` may be nullptr.
  TMoviePlaybackForm(QWidget* mainWindow, TKvDataModule* data);
  ~TMoviePlaybackForm() override;
  // The palette of the program, nullptr once it is gone.
  static TMoviePlaybackForm* Instance();

  // PlaybackPaletteControl.
  int SpeedFactor() const override { return transport_.SpeedFactor(); }
  int TakePendingSkip() override { return transport_.TakePendingSkip(); }
  void SetRecordingMode(bool on, bool show) override;
  int PendingSkip() const { return transport_.PendingSkip(); }

  // The timer at its start interval (the data module's), the palette shown
  // or hidden, the timer on or off.
  void StartPlayback(bool on);
  // The Play button, and the trip-log collection's start (a log) and end
  // (nullptr) of a playback.
  void PlayActionExecute(TTripLog* log);
  void PlayActionExecute();
  void PauseActionExecute();
  // +1 Fast Forward, -1 Fast Rewind.
  void FastActionExecute(int direction);
  // +1 Skip Ahead, -1 Skip Back.
  void SkipActionExecute(int direction);
  void StopActionExecute();
  // The trip-log playback's displays at each frame.
  void ShowPlaybackDisplays(const QString& elapsed, const QString& speed);

  QAction* SkipBackAction;
  QAction* FastRewindAction;
  QAction* StopAction;
  QAction* PauseAction;
  QAction* PlayAction;
  QAction* FastForwardAction;
  QAction* SkipAheadAction;
  // What the displays show.
  QString ElapsedText() const { return elapsed_; }
  QString SpeedText() const { return speed_; }
  QString UnitText() const;

protected:
  void showEvent(QShowEvent* event) override;

private:
  bool timerRunning() const;
  void centreOnMainWindow();

  QPointer<QWidget> mainWindow_;
  TKvDataModule* data_;
  TPlaybackTransport transport_;
  QLCDNumber* timeDisplay_;
  QLCDNumber* speedDisplay_;
  QLabel* unitLabel_;
  QString elapsed_, speed_;
  bool placed_ = false;
};

}  // namespace wl
