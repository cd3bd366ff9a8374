#pragma once
// The data module's timers, clock, balloon and window access as the program
// has them: QTimers, a monotonic clock, a balloon window of our own and the
// main window's diagram windows.
#include "shell/kvdatamodule.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace wl {

class TQLARDMainMDI;

class QtKvTimer : public KvTimer {
public:
  explicit QtKvTimer(std::function<void()> tick);
  void start(int milliseconds) override;
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }
  int interval() const override { return timer_.interval(); }

private:
  QTimer timer_;
};
TKvDataModule::TimerMaker QtKvTimers();

class SystemKvClock : public KvClock {
public:
  SystemKvClock() { elapsed_.start(); }
  double monotonicMilliseconds() const override { return double(elapsed_.nsecsElapsed()) / 1e6; }
  TDateTime nowUTC() const override;
  TDateTime nowLocal() const override;

private:
  QElapsedTimer elapsed_;
};

// The balloon: a frameless window with a title, the information icon and a
// text, hidden after its time or on a click (which counts as closing).
class BalloonWindow : public QWidget {
public:
  BalloonWindow();
  void showAt(QPoint global, const QString& title, const QString& text, int milliseconds);
  QString Title() const { return title_->text(); }
  QString Text() const { return text_->text(); }
  // The balloon closed by itself or by the user.
  std::function<void()> OnClose;

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  void closeBalloon();
  QLabel* icon_;
  QLabel* title_;
  QLabel* text_;
  QTimer hideTimer_;
};

class TripLogBalloon : public KvBalloon {
public:
  TripLogBalloon() = default;
  void show(QObject* control, QPoint point, const QString& title, const QString& text, int milliseconds) override;
  void hide() override { window_.hide(); }
  BalloonWindow& Window() { return window_; }

private:
  BalloonWindow window_;
};

// The diagram windows of the main window, for the data module.
class MainWindowKvWindows : public KvWindows {
public:
  explicit MainWindowKvWindows(TQLARDMainMDI& window) : window_(&window) {}
  bool mainWindowExists() const override { return window_ != nullptr; }
  TDiagramForm* markerWindow() const override;
  std::vector<TDiagramForm*> diagramWindows(bool showingOnly) const override;
  int updateGPSMarker(TDiagramForm& window, TTripLog* runningLog, const std::array<double, 6>* fix) override;
  void moveCycleTimerLine(TDiagramForm& window, TDateTime nowUTC) override;
  void hideCycleTimerLine(TDiagramForm& window, bool panelToo) override;

private:
  QPointer<TQLARDMainMDI> window_;
};

// Movies grab the main window whole, a diagram window with its border
// when asked, else its paint surface.
class WidgetMovieCapture : public MovieCapture {
public:
  explicit WidgetMovieCapture(TQLARDMainMDI& window);
  void bringForward(QObject* source, bool maximize) override;
  QImage grab(QObject* source, bool wholeWindow) override;
  void processEvents() override;
  bool quitting() const override;

private:
  QPointer<TQLARDMainMDI> window_;
  bool quitting_ = false;
};

}  // namespace wl
