#pragma once
// The About box, which also serves as the splash screen at start-up: then it
// has no border and no buttons, stays on top and closes itself after three
// seconds.
#include "shell/programversion.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace wl {

class TAboutBox : public QDialog {
  Q_OBJECT
public:
  // As splash: non-modal, frameless, closed by its timer. Otherwise the
  // Help > About box with OK and Credits.
  TAboutBox(QWidget* parent, bool asSplash);
  ~TAboutBox() override;

  QPushButton* OKBtn = nullptr;
  QPushButton* CreditsBtn = nullptr;
  QTimer* SplashScreenTimer = nullptr;
  // The application's icon, beside the picture.
  QLabel* ProgramIconLabel = nullptr;

  void CloseSplashScreen();
  void CreditsBtnClick();

  // Help > About is disabled while the splash shows.
  static void setAboutActionHook(std::function<void(bool enabled)> hook);

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  bool splash_;
  // Whether the box was shown already: the splash's timer starts at its
  // first showing only.
  bool shown_ = false;
};

}  // namespace wl
