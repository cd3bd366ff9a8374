/*
 * Shows the timings report page by page and sends it to a printer or a file. One document, laid
 * out on the default page, feeds the preview and the page count, while printing lays out a second
 * one for the printer's paper. Saving writes from the report's values and picks the writer by file
 * kind. Both long jobs call back for each page, which moves a progress bar, lets a click on Cancel
 * arrive and returns false to stop.
 */
#include "shell/ui/reportpreview.h"

#include "shell/printdiagrams.h"
#include "shell/ui/progressdlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTextDocument>
#include <QVBoxLayout>

namespace wl {

// The order must match ReportFileKind, because ReportFileKindOf turns a position in this list
// straight into a kind.
QStringList ReportSaveFilters() {
  return {QStringLiteral("Adobe Acrobat (PDF) (*.pdf)"), QStringLiteral("Web Page (HTML) (*.html *.htm)"),
          QStringLiteral("Rich Text Format (RTF) (*.rtf)"), QStringLiteral("Plain Text (TXT) (*.txt)")};
}

ReportFileKind ReportFileKindOf(const QString& filter, const QString& fileName) {
  const QStringList filters = ReportSaveFilters();
  const int index = int(filters.indexOf(filter));
  // The filter wins over the name: with the HTML filter, at index 1, "report.txt" is still written
  // as HTML.
  if (index >= 0) return ReportFileKind(index);
  // Reached when the filter is empty or not from the list. Case does not matter, so "report.HTM"
  // gives Html, and "report" without an extension falls through to Pdf.
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) return ReportFileKind::Html;
  if (suffix == QLatin1String("rtf")) return ReportFileKind::Rtf;
  if (suffix == QLatin1String("txt")) return ReportFileKind::Text;
  return ReportFileKind::Pdf;
}

namespace {

// The "Report Status" window of one run; Cancel is seen between pages.
class ReportStatus {
public:
  // The window may be null, and then pages are never cancelled. At least 1 is used as the maximum,
  // since Qt shows a range of 0 to 0 as a busy bar without progress. The action captures this
  // object, so the destructor clears it before deleting the window.
  ReportStatus(TProgressDlg* dialog, int pages, const QString& format) : dialog_(dialog) {
    if (!dialog_) return;
    dialog_->setWindowTitle(QStringLiteral("Report Status"));
    dialog_->ProgressBar->setRange(0, std::max(1, pages));
    dialog_->ProgressBar->setValue(0);
    dialog_->ProgressBar->setFormat(format);
    dialog_->CancelAction = [this] { cancelled_ = true; };
    dialog_->ShowBusy();
  }
  ~ReportStatus() {
    if (dialog_) {
      dialog_->CancelAction = nullptr;
      delete dialog_.data();
    }
  }
  bool page(int number) {
    if (dialog_) {
      // The page count is an estimate for some formats, so the bar grows when a number passes it:
      // page 6 of an announced 5 makes the maximum 6.
      if (number > dialog_->ProgressBar->maximum()) dialog_->ProgressBar->setMaximum(number);
      dialog_->ProgressBar->setValue(number);
      // Delivers a waiting click on Cancel, which sets the flag returned just below.
      QApplication::processEvents();
    }
    return !cancelled_;
  }

private:
  QPointer<TProgressDlg> dialog_;
  bool cancelled_ = false;
};

}  // namespace

TReportPreviewForm::TReportPreviewForm(QWidget* parent, TimingsReport report, Services services)
    : QDialog(parent), report_(std::move(report)), services_(std::move(services)) {
  setObjectName(QStringLiteral("ReportPreview"));
  setWindowTitle(QStringLiteral("Report Preview"));
  setModal(true);
  document_ = BuildTimingsReportDocument(report_, page_);
  previewPrinter_ = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
  // The preview printer gets the same paper size and margins that the document was laid out with,
  // so that the pages match it.
  previewPrinter_->setPageLayout(QPageLayout(QPageSize(page_.Paper, QPageSize::Point), QPageLayout::Portrait,
                                             QMarginsF(page_.Margin, page_.Margin, page_.Margin, page_.Margin),
                                             QPageLayout::Point));
  Preview = new QPrintPreviewWidget(previewPrinter_.get(), this);
  connect(Preview, &QPrintPreviewWidget::paintRequested, this, &TReportPreviewForm::paintPreview);
  Preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
  Preview->setZoomFactor(1.0);
  PrintBtn = new QPushButton(QStringLiteral("&Print..."), this);
  SaveBtn = new QPushButton(QStringLiteral("&Save..."), this);
  CloseBtn = new QPushButton(QStringLiteral("&Close"), this);
  connect(PrintBtn, &QPushButton::clicked, this, &TReportPreviewForm::PrintBtnClick);
  connect(SaveBtn, &QPushButton::clicked, this, &TReportPreviewForm::SaveBtnClick);
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(PrintBtn);
  buttons->addWidget(SaveBtn);
  buttons->addStretch();
  buttons->addWidget(CloseBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(Preview, 1);
  resize(900, 800);
}

TReportPreviewForm::~TReportPreviewForm() = default;

int TReportPreviewForm::PageCount() const { return ReportPageCount(*document_); }

// Runs whenever the preview widget wants its pages again. No page callback is given, so this
// painting cannot be cancelled.
void TReportPreviewForm::paintPreview(QPrinter* printer) {
  QPainter painter(printer);
  PaintReportPages(*document_, *printer, painter, {});
}

void TReportPreviewForm::PrintBtnClick() {
  if (!services_.MakePrintJob) return;
  std::unique_ptr<PrintJob> job = services_.MakePrintJob();
  if (job) PrintReport(*job);
}

// The order matters: the dialog fixes the printer before its paper is read, the layout follows the
// paper, and the printer's own layout is put back before the job ends. Returns before
// beginDocument leave nothing to undo here.
bool TReportPreviewForm::PrintReport(PrintJob& job) {
  PrintDialogState state;
  state.MaxPage = PageCount();
  state.FromPage = 1;
  state.ToPage = state.MaxPage;
  if (!job.runPrintDialog(state)) return false;
  QString fileName = state.FileName;
  // The name is asked for only when printing to a file for which the dialog gave none; cancelling
  // that question cancels the print.
  if (state.PrintToFile && fileName.isEmpty() && !job.askPrintFileName(fileName)) return false;
  QPagedPaintDevice* device = job.beginDocument(QString::fromLatin1(ReportJobTitle), fileName);
  if (!device) return false;
  // The report is laid out again on the printer's paper, with the report's
  // margins.
  ReportPage page = page_;
  const QPageLayout kept = device->pageLayout();  // the program's printer keeps its own margins
  // The full sheet is taken, without the printer's margins, because the report's own margins are
  // applied to it separately.
  page.Paper = kept.fullRectPoints().size();
  device->setPageMargins(QMarginsF(page.Margin, page.Margin, page.Margin, page.Margin), QPageLayout::Point);
  std::unique_ptr<QTextDocument> doc = BuildTimingsReportDocument(report_, page);
  // Counted from the new layout, as other paper can give a different number of pages than the
  // preview.
  job.showProgress(std::max(1, doc->pageCount()));
  bool completed = false;
  {
    QPainter painter;
    // If the painter cannot start, completed stays false and the clean-up below still runs.
    if (painter.begin(device)) {
      // The abort flag is read last, because pageDone is where a click on Cancel is handled.
      completed = PaintReportPages(*doc, *device, painter, [&job](int) {
        job.stepProgress();
        job.pageDone();
        return !job.aborted();
      });
      // The painter ends before the old layout returns, so no page is open when the margins
      // change.
      painter.end();
    }
  }
  device->setPageLayout(kept);
  // A Cancel seen after the last page still makes the run count as not completed.
  completed = completed && !job.aborted();
  job.hideProgress();
  job.endDocument(completed);
  return completed;
}

void TReportPreviewForm::SaveBtnClick() {
  QString fileName, filter;
  // A given routine replaces the standard dialog entirely, and its false means cancelled.
  // Otherwise an empty name does.
  if (services_.AskSaveFileName) {
    if (!services_.AskSaveFileName(fileName, filter)) return;
  } else {
    fileName = QFileDialog::getSaveFileName(this, QStringLiteral("Save Report"), QString(),
                                            ReportSaveFilters().join(QStringLiteral(";;")), &filter);
    if (fileName.isEmpty()) return;
  }
  SaveReport(fileName, ReportFileKindOf(filter, fileName));
}

bool TReportPreviewForm::SaveReport(const QString& fileName, ReportFileKind kind) {
  // Lives until the function returns, so the window closes on every path out, failures included.
  ReportStatus status(services_.MakeStatus ? services_.MakeStatus() : nullptr, PageCount(),
                      QStringLiteral("Generating page %v"));
  auto pageStarting = [&status](int number) { return status.page(number); };
  // PDF goes out by file name through its own writer; the other kinds share the file opened below.
  if (kind == ReportFileKind::Pdf) return WriteReportPdf(report_, page_, fileName, pageStarting);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a cancelled or
  // failed run leaves an existing file as it was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  bool ok = false;
  switch (kind) {
    case ReportFileKind::Html: ok = WriteReportHtml(report_, file, pageStarting); break;
    case ReportFileKind::Rtf: ok = WriteReportRtf(report_, file, pageStarting); break;
    default: ok = WriteReportText(report_, page_, file, pageStarting); break;
  }
  if (!ok) {
    file.cancelWriting();
    return false;
  }
  // The replacement itself can fail, so its result decides whether the report counts as saved.
  return file.commit();
}

void RunTimingsReportPreview(QWidget* parent, TReportPreviewForm::Services services) {
  // The report is collected once, before the window opens, and the form then owns it together with
  // the services.
  TReportPreviewForm form(parent, CollectTimingsReport(), std::move(services));
  form.exec();
}

}  // namespace wl
