/*
 * Builds the playback palette and turns its buttons into commands for the transport state, the
 * data module's timer and the trip-log collection. A button first changes transport_; where the
 * timer has to run, StartPlayback then starts it and shows the palette. ShowPlaybackDisplays puts
 * the texts it is given on the displays, and each showing of the palette begins with zeros. The
 * constructor registers the palette for Instance(), and the destructor takes it out again.
 */
#include "shell/ui/movieplaybackform.h"

#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "model/units.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace wl {

namespace {

TMoviePlaybackForm* thePalette = nullptr;

const QString PaletteCaption = QStringLiteral("Trip Log Playback");
const QString ZeroTime = QStringLiteral("00:00:00");
// Six characters for five cells: the small decimal point takes no cell of its own. ZeroTime fills
// its eight cells exactly.
const QString ZeroSpeed = QStringLiteral("   0.0");

// Seven-segment cells of 13 × 20 pixels: lit in `lit`, unlit black, on
// black.
QLCDNumber* ledDisplay(int cells, const QColor& lit, QWidget* parent) {
  auto* lcd = new QLCDNumber(cells, parent);
  lcd->setSegmentStyle(QLCDNumber::Flat);
  lcd->setFrameShape(QFrame::NoFrame);
  QPalette colours = lcd->palette();
  // The Flat style paints lit segments in the foreground colour, which is WindowText.
  colours.setColor(QPalette::WindowText, lit);
  colours.setColor(QPalette::Light, lit);
  colours.setColor(QPalette::Dark, Qt::black);
  colours.setColor(QPalette::Window, Qt::black);
  lcd->setPalette(colours);
  lcd->setAutoFillBackground(true);
  // Eight cells give 8 * 13 + 6 = 110 pixels, five give 71.
  lcd->setFixedSize(cells * 13 + 6, 24);
  return lcd;
}

}  // namespace

TMoviePlaybackForm::TMoviePlaybackForm(QWidget* mainWindow, TKvDataModule* data)
    : QWidget(mainWindow, Qt::Tool | Qt::WindowStaysOnTopHint), mainWindow_(mainWindow), data_(data) {
  setWindowTitle(PaletteCaption);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);

  // The buttons show only their images; the hints say what they do.
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(0);
  // The tool button follows its action's enabled state, so SetRecordingMode needs to switch just
  // the actions.
  auto action = [&](QStyle::StandardPixmap image, const QString& hint) {
    auto* a = new QAction(style()->standardIcon(image), QString(), this);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    auto* button = new QToolButton(this);
    button->setDefaultAction(a);
    button->setAutoRaise(true);
    buttons->addWidget(button);
    return a;
  };
  SkipBackAction =
      action(QStyle::SP_MediaSkipBackward, QStringLiteral("Skip backward to an earlier position in the trip log playback"));
  FastRewindAction = action(QStyle::SP_MediaSeekBackward, QStringLiteral("Fast rewind the trip log playback"));
  StopAction = action(QStyle::SP_MediaStop, QStringLiteral("Stop the trip log playback"));
  PauseAction = action(QStyle::SP_MediaPause, QStringLiteral("Pause the trip log playback"));
  PlayAction = action(QStyle::SP_MediaPlay, QStringLiteral("Resume the trip log playback"));
  FastForwardAction = action(QStyle::SP_MediaSeekForward, QStringLiteral("Fast forward the trip log playback"));
  SkipAheadAction =
      action(QStyle::SP_MediaSkipForward, QStringLiteral("Skip forward to a later position in the trip log playback"));
  buttons->addStretch();
  column->addLayout(buttons);
  connect(SkipBackAction, &QAction::triggered, this, [this] { SkipActionExecute(-1); });
  connect(FastRewindAction, &QAction::triggered, this, [this] { FastActionExecute(-1); });
  connect(StopAction, &QAction::triggered, this, [this] { StopActionExecute(); });
  connect(PauseAction, &QAction::triggered, this, [this] { PauseActionExecute(); });
  connect(PlayAction, &QAction::triggered, this, [this] { PlayActionExecute(); });
  connect(FastForwardAction, &QAction::triggered, this, [this] { FastActionExecute(1); });
  connect(SkipAheadAction, &QAction::triggered, this, [this] { SkipActionExecute(1); });

  // The displays on black.
  auto* panel = new QWidget(this);
  QPalette black = panel->palette();
  black.setColor(QPalette::Window, Qt::black);
  black.setColor(QPalette::WindowText, Qt::white);
  panel->setPalette(black);
  panel->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(4, 4, 4, 4);
  timeDisplay_ = ledDisplay(8, Qt::yellow, panel);
  speedDisplay_ = ledDisplay(5, Qt::white, panel);
  speedDisplay_->setSmallDecimalPoint(true);
  unitLabel_ = new QLabel(panel);
  row->addWidget(timeDisplay_);
  row->addStretch();
  row->addWidget(speedDisplay_);
  row->addWidget(unitLabel_);
  column->addWidget(panel);
  ShowPlaybackDisplays(ZeroTime, ZeroSpeed);
  unitLabel_->setText(UnitText());
  // Holds the window at its layout's size hint, so it follows the width of the unit's name and
  // cannot be resized by hand.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  thePalette = this;
}

TMoviePlaybackForm::~TMoviePlaybackForm() {
  // A palette registered later stays registered when an older one goes.
  if (thePalette == this) thePalette = nullptr;
}

TMoviePlaybackForm* TMoviePlaybackForm::Instance() { return thePalette; }

QString TMoviePlaybackForm::UnitText() const { return SpeedUnitName(SpeedUnit()); }

bool TMoviePlaybackForm::timerRunning() const { return data_ && data_->PlaybackTimer().isActive(); }

void TMoviePlaybackForm::centreOnMainWindow() {
  if (!mainWindow_) return;
  // The size must be settled first, since the next line centres by it.
  adjustSize();
  // Subtracts the palette's own half size from the main window's centre: with the centre at (600,
  // 400) and a frame of 200 × 80, the offset is (99, 39) and the palette goes to (501, 361).
  move(mainWindow_->frameGeometry().center() - QRect(QPoint(), frameGeometry().size()).center());
}

void TMoviePlaybackForm::showEvent(QShowEvent* event) {
  // Centred at the first showing only; later the palette comes back where the user left it.
  if (!placed_) {
    placed_ = true;
    centreOnMainWindow();
  }
  ShowPlaybackDisplays(ZeroTime, ZeroSpeed);
  // Read again here, as the speed unit may have changed while the palette was hidden.
  unitLabel_->setText(UnitText());
  const TTripLogCollection& logs = TripLogs();
  if (logs.IsPlayingBack() && logs.PlaybackLog) setWindowTitle(logs.PlaybackLog->Header.Name.toQString());
  QWidget::showEvent(event);
}

void TMoviePlaybackForm::ShowPlaybackDisplays(const QString& elapsed, const QString& speed) {
  // The texts are kept because QLCDNumber gives back a number, not the text it shows.
  elapsed_ = elapsed;
  speed_ = speed;
  timeDisplay_->display(elapsed);
  speedDisplay_->display(speed);
}

void TMoviePlaybackForm::StartPlayback(bool on) {
  if (!data_) return;
  data_->StartPlaybackTimer(on);
  setVisible(on);
}

void TMoviePlaybackForm::PlayActionExecute(TTripLog* log) {
  transport_.Reset();
  // The log serves only as a yes or no: nullptr stops the timer and hides the palette.
  StartPlayback(log != nullptr);
}

void TMoviePlaybackForm::PlayActionExecute() {
  transport_.Reset();
  StartPlayback(true);
}

void TMoviePlaybackForm::PauseActionExecute() {
  transport_.Pause();
  if (data_) data_->StopPlaybackTimer();
}

void TMoviePlaybackForm::FastActionExecute(int direction) {
  // The transport is told whether the timer runs and answers whether it has to be started.
  if (transport_.Fast(direction, timerRunning())) StartPlayback(true);
}

void TMoviePlaybackForm::SkipActionExecute(int direction) {
  if (transport_.Skip(direction, timerRunning())) StartPlayback(true);
}

void TMoviePlaybackForm::StopActionExecute() {
  transport_.Reset();
  // Ending the playback is left to the collection; the timer and the palette are not touched here.
  if (TripLogs().IsPlayingBack()) TripLogs().PlayTripLog(nullptr);
}

void TMoviePlaybackForm::SetRecordingMode(bool on, bool show) {
  for (QAction* a : {SkipBackAction, FastRewindAction, PauseAction, PlayAction, FastForwardAction, SkipAheadAction})
    a->setEnabled(!on);
  StopAction->setEnabled(true);
  // With recording off the palette is hidden, whatever `show` says.
  setVisible(on && show);
}

}  // namespace wl
