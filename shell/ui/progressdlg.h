#pragma once
// A small non-modal window with a progress bar and Cancel, for printing and
// for downloads from a GPS receiver. At most one exists at a time.
#include <QDialog>
#include <functional>

class QProgressBar;
class QPushButton;

namespace wl {

class TProgressDlg : public QDialog {
  Q_OBJECT
public:
  // printMode: Cancel stops the print job; otherwise it ends a receiver's
  // download. preparing: the first caption reads "Preparing Arterial
  // Diagram Report".
  TProgressDlg(QWidget* owner, bool printMode, bool preparing);
  ~TProgressDlg() override;
  static TProgressDlg* CreateFor(QWidget* owner, bool printMode, bool preparing);

  // Shown without being modal, with the busy cursor.
  void ShowBusy();
  void CancelBtnClick();

  bool PrintMode() const { return printMode_; }
  QProgressBar* ProgressBar = nullptr;
  QPushButton* CancelBtn = nullptr;

  // What Cancel does: the print job's abort, the receiver's end of download.
  // The jobs install theirs.
  static void installPrintAbort(std::function<void()> abort);
  static void installDownloadFinish(std::function<void()> finish);

protected:
  void reject() override { CancelBtnClick(); }

private:
  bool printMode_;
};

// The one progress dialog while it lives.
extern TProgressDlg* ProgressDlg;

}  // namespace wl
