/*
 * Lets the user pick diagrams from a ticked list, and carries a print run over a printer that
 * belongs to someone else. PrinterJob gets its dialogs and its progress window from routines
 * handed to it, so it works without any of them. A run goes from the print dialog to
 * beginDocument, then showProgress, a stepProgress and pageDone for each page, and hideProgress.
 * Cancel in the progress window sets a flag that the printing code reads through aborted(). The
 * free functions at the end are the Qt dialogs, with their results copied into the caller's state.
 */
#include "shell/ui/printdialogs.h"

#include "model/preferences.h"
#include "platform/services.h"
#include "shell/ui/progressdlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace wl {

TChooseDgmDlg::TChooseDgmDlg(QWidget* parent, const QStringList& captions, const std::vector<bool>& ticks,
                             int helpContext)
    : QDialog(parent) {
  setObjectName(QStringLiteral("ChooseDgmDlg"));
  setWindowTitle(QStringLiteral("Select Arterial Diagrams for Printing"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(QStringLiteral("&Include Arterial Diagrams:"), this);
  IncludedDgmList = new QListWidget(this);
  label->setBuddy(IncludedDgmList);
  // The two lists may differ in length: captions without a tick of their own start unticked. Three
  // captions with the ticks {true} give one ticked line and two clear ones.
  for (qsizetype i = 0; i < captions.size(); ++i) {
    auto* item = new QListWidgetItem(captions[i], IncludedDgmList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(size_t(i) < ticks.size() && ticks[size_t(i)] ? Qt::Checked : Qt::Unchecked);
  }
  auto* buttons = new QHBoxLayout;
  SelectAllBtn = new QPushButton(QStringLiteral("&Select All"), this);
  ClearAllBtn = new QPushButton(QStringLiteral("&Clear All"), this);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  HelpBtn = new QPushButton(QStringLiteral("&Help"), this);
  OKBtn->setDefault(true);
  for (QPushButton* b : {SelectAllBtn, ClearAllBtn, OKBtn, CancelBtn, HelpBtn}) buttons->addWidget(b);
  layout->addWidget(label);
  layout->addWidget(IncludedDgmList);
  layout->addLayout(buttons);
  connect(SelectAllBtn, &QPushButton::clicked, this, &TChooseDgmDlg::SelectAllBtnClick);
  connect(ClearAllBtn, &QPushButton::clicked, this, &TChooseDgmDlg::ClearAllBtnClick);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [helpContext] { helpViewer().showContext(helpContext); });
}

void TChooseDgmDlg::SelectAllBtnClick() {
  for (int i = 0; i < IncludedDgmList->count(); ++i) IncludedDgmList->item(i)->setCheckState(Qt::Checked);
}

void TChooseDgmDlg::ClearAllBtnClick() {
  for (int i = 0; i < IncludedDgmList->count(); ++i) IncludedDgmList->item(i)->setCheckState(Qt::Unchecked);
}

// The result has one entry per line of the list, so it can be longer than the ticks the dialog was
// given.
std::vector<bool> TChooseDgmDlg::Ticks() const {
  std::vector<bool> ticks;
  for (int i = 0; i < IncludedDgmList->count(); ++i)
    ticks.push_back(IncludedDgmList->item(i)->checkState() == Qt::Checked);
  return ticks;
}

bool RunDiagramChooser(QWidget* parent, const QStringList& captions, std::vector<bool>& ticks, int helpContext) {
  TChooseDgmDlg dialog(parent, captions, ticks, helpContext);
  const bool ok = dialog.exec() == QDialog::Accepted;
  // Read while the dialog still exists, and before the result is looked at, so the caller's ticks
  // are replaced after a Cancel too.
  ticks = dialog.Ticks();
  return ok;
}

// ---------------------------------------------------------------- printer job

PrinterJob::PrinterJob(QPrinter& printer, PrintDialogRoutine dialog, FileNameRoutine askFile, ProgressMaker progress)
    : printer_(printer),
      dialog_(std::move(dialog)),
      askFile_(std::move(askFile)),
      makeProgress_(std::move(progress)),
      keptOutput_(printer.outputFileName()) {}

// The progress window goes first, because its Cancel action holds a pointer to this job. The
// printer outlives the job and gets back the output name noted in the constructor.
PrinterJob::~PrinterJob() {
  hideProgress();
  // The output file holds for one run only.
  if (printer_.outputFileName() != keptOutput_) printer_.setOutputFileName(keptOutput_);
}

bool PrinterJob::runPrintDialog(PrintDialogState& state) {
  // Set before the dialog runs, so that it opens with the preferred orientation. The value 1 means
  // landscape and every other value portrait. Without a dialog routine the run counts as
  // cancelled.
  printer_.setPageOrientation(LayoutPrefs.PageOrientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
  return dialog_ && dialog_(printer_, state);
}

QPagedPaintDevice* PrinterJob::beginDocument(const QString& title, const QString& fileName) {
  printer_.setDocName(title);
  // An empty name leaves the printer's output as the dialog set it. The returned device is the
  // borrowed printer, which the caller must not delete.
  if (!fileName.isEmpty()) printer_.setOutputFileName(fileName);
  return &printer_;
}

// Nothing is left to do here: Qt closes the document when the painter on the printer ends.
void PrinterJob::endDocument(bool) {}

bool PrinterJob::monochrome() const { return printer_.colorMode() == QPrinter::GrayScale; }

void PrinterJob::showProgress(int maximum) {
  if (!makeProgress_) return;
  progress_ = makeProgress_();
  // Without a window the run goes on, and the other progress methods do nothing.
  if (!progress_) return;
  progress_->ProgressBar->setRange(0, maximum);
  progress_->ProgressBar->setValue(0);
  progress_->CancelAction = [this] {
    // Pressed between pages, while the document is open: its pages go.
    aborted_ = true;
    // The printer is aborted only while a document is open on it; before or after that the flag
    // alone tells the caller to stop.
    if (printer_.printerState() == QPrinter::Active) printer_.abort();
  };
  progress_->ShowBusy();
}

void PrinterJob::stepProgress() {
  if (!progress_) return;
  QProgressBar* bar = progress_->ProgressBar;
  // Held at the maximum, so steps beyond the announced count leave the bar full: with a maximum of
  // 5, a sixth step stays at 5.
  bar->setValue(std::min(bar->maximum(), bar->value() + 1));
}

// A click on Cancel is delivered inside this call, so aborted() has to be asked after it, not
// before.
void PrinterJob::pageDone() {
  // Between pages only: the windows' own drawings may run then.
  if (progress_) QApplication::processEvents();
}

// May be called repeatedly: the guarded pointer turns null once the window is deleted, here or by
// its owner. The action is cleared first so that nothing can call back into the job while the
// window goes.
void PrinterJob::hideProgress() {
  if (progress_) {
    progress_->CancelAction = nullptr;
    delete progress_.data();
  }
}

// ---------------------------------------------------------------- dialogs

bool RunPageSetupDialog(QWidget* parent, QPrinter& printer) {
  QPageSetupDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

bool RunPrintDialog(QWidget* parent, QPrinter& printer, PrintDialogState& state) {
  QPrintDialog dialog(&printer, parent);
  dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                    QAbstractPrintDialog::PrintSelection | QAbstractPrintDialog::PrintCollateCopies |
                    QAbstractPrintDialog::PrintShowPageSize);
  dialog.setMinMax(1, state.MaxPage);
  // The state is both input and output: its page numbers fill the dialog, and a Cancel returns
  // before any of its fields is changed.
  printer.setFromTo(state.FromPage, state.ToPage);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Whatever is neither a selection nor a page range is taken as all pages.
  switch (printer.printRange()) {
    case QPrinter::Selection: state.Range = PrintRange::Selection; break;
    case QPrinter::PageRange: state.Range = PrintRange::Pages; break;
    default: state.Range = PrintRange::All; break;
  }
  state.FromPage = printer.fromPage();
  state.ToPage = printer.toPage();
  state.Copies = printer.copyCount();
  state.Collate = printer.collateCopies();
  state.PrinterMakesCopies = printer.supportsMultipleCopies();
  // Printing to a file is recognised by the PDF output format, whether or not a file name is known
  // yet.
  state.PrintToFile = printer.outputFormat() == QPrinter::PdfFormat;
  state.FileName = printer.outputFileName();
  return true;
}

}  // namespace wl
