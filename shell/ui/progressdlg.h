#pragma once
// A small non-modal window with a progress bar and Cancel, for printing and
// for downloads from a GPS receiver. At most one exists at a time: the main
// window makes it and knows it while it lives.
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

  // What Cancel does: the print job's abort (print mode) or the receiver's
  // end of download. The job that made the dialog sets it.
  std::function<void()> CancelAction;

protected:
  void reject() override { CancelBtnClick(); }

private:
  bool printMode_;
};

}  // namespace wl
