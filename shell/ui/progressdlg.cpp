/*
 * Shows a progress bar with a Cancel button while other code does the work. The code that runs the
 * job sets the bar's range and the cancel action, calls ShowBusy, and deletes the window at the
 * end.
 */
#include "shell/ui/progressdlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace wl {

// The window flags ask for a title but no close button, which leaves Cancel and Escape as the
// user's ways to stop.
TProgressDlg::TProgressDlg(QWidget* owner, bool printMode, bool preparing)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      printMode_(printMode) {
  setObjectName(QStringLiteral("ProgressDlg"));
  setModal(false);
  setWindowTitle(preparing ? QStringLiteral("Preparing Arterial Diagram Report")
                           : QStringLiteral("Printing Arterial Diagram(s)"));
  auto* layout = new QVBoxLayout(this);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setMinimumWidth(300);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  layout->addWidget(ProgressBar);
  layout->addWidget(CancelBtn, 0, Qt::AlignHCenter);
  connect(CancelBtn, &QPushButton::clicked, this, &TProgressDlg::CancelBtnClick);
  // Fixed only after the layout is filled, since the size hint comes from the widgets in it.
  setFixedSize(sizeHint());
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TProgressDlg::~TProgressDlg() = default;

TProgressDlg* TProgressDlg::CreateFor(QWidget* owner, bool printMode, bool preparing) {
  return new TProgressDlg(owner, printMode, preparing);
}

void TProgressDlg::ShowBusy() {
  show();
  setCursor(Qt::BusyCursor);
}

void TProgressDlg::CancelBtnClick() {
  // The window stays open: stopping is up to the action, and without one the click has no effect.
  // Escape comes here too, through reject().
  if (CancelAction) CancelAction();
}

}  // namespace wl
