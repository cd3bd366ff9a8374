#pragma once
// The windows of printing: the chooser of the diagrams to print (also the
// timings report's), and the print job over the main window's printer with
// its progress dialog.
#include "shell/printdiagrams.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <vector>

class QListWidget;
class QPrinter;
class QPushButton;

namespace wl {

class TProgressDlg;

class TChooseDgmDlg : public QDialog {
  Q_OBJECT
public:
  // One line per caption, ticked as given.
  TChooseDgmDlg(QWidget* parent, const QStringList& captions, const std::vector<bool>& ticks, int helpContext);
  void SelectAllBtnClick();
  void ClearAllBtnClick();
  // The lines' ticks in order.
  std::vector<bool> Ticks() const;

  QListWidget* IncludedDgmList = nullptr;
  QPushButton *SelectAllBtn = nullptr, *ClearAllBtn = nullptr, *OKBtn = nullptr, *CancelBtn = nullptr,
              *HelpBtn = nullptr;
};

// Runs the chooser modally; the ticks come back for OK and Cancel alike.
bool RunDiagramChooser(QWidget* parent, const QStringList& captions, std::vector<bool>& ticks, int helpContext);

// A print run on the program's printer: the dialogs are the given routines
// (the main window's, which tests script), the output file is set for this
// run only, and the progress dialog's Cancel aborts the job.
class PrinterJob : public PrintJob {
public:
  using PrintDialogRoutine = std::function<bool(QPrinter&, PrintDialogState&)>;
  using FileNameRoutine = std::function<bool(QString&)>;
  using ProgressMaker = std::function<TProgressDlg*()>;
  PrinterJob(QPrinter& printer, PrintDialogRoutine dialog, FileNameRoutine askFile, ProgressMaker progress);
  ~PrinterJob() override;
  bool runPrintDialog(PrintDialogState& state) override;
  bool askPrintFileName(QString& fileName) override { return askFile_ && askFile_(fileName); }
  QPagedPaintDevice* beginDocument(const QString& title, const QString& fileName) override;
  void endDocument(bool completed) override;
  bool monochrome() const override;
  void showProgress(int maximum) override;
  void stepProgress() override;
  void pageDone() override;
  void hideProgress() override;
  bool aborted() const override { return aborted_; }

private:
  QPrinter& printer_;
  PrintDialogRoutine dialog_;
  FileNameRoutine askFile_;
  ProgressMaker makeProgress_;
  QPointer<TProgressDlg> progress_;
  QString keptOutput_;
  bool aborted_ = false;
};

// The page setup and print dialogs of the program on a printer.
bool RunPageSetupDialog(QWidget* parent, QPrinter& printer);
bool RunPrintDialog(QWidget* parent, QPrinter& printer, PrintDialogState& state);

}  // namespace wl
