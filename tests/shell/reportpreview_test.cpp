// The timings report's preview window on the offscreen platform: its pages
// at 100 %, Print through a print job into a PDF file, and Cancel in the
// status window between pages.
#include "model/diagramform.h"
#include "model/lists.h"
#include "model/preferences.h"
#include "sampledocument.h"
#include "shell/printdiagrams.h"
#include "shell/ui/progressdlg.h"
#include "shell/ui/reportpreview.h"
#include "support/testsupport.h"

#include <QFile>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wl {
namespace {

// A print job into a PDF file, its dialog answered with OK.
class PdfJob : public PrintJob {
public:
  explicit PdfJob(QString file) : file_(std::move(file)) {}
  // Keeps a copy of what the dialog would have been offered, such as the highest page number, and
  // returns true as if OK had been pressed.
  bool runPrintDialog(PrintDialogState& state) override {
    offered = state;
    return true;
  }
  bool askPrintFileName(QString&) override { return false; }
  // The job keeps ownership of the writer. The returned pointer is valid only until endDocument,
  // which destroys the writer.
  QPagedPaintDevice* beginDocument(const QString& t, const QString&) override {
    title = t;
    writer_ = std::make_unique<QPdfWriter>(file_);
    return writer_.get();
  }
  void endDocument(bool c) override {
    completed = c;
    // Destroying the writer completes the PDF on disk, so the file can be read only after this
    // point.
    writer_.reset();
  }
  void stepProgress() override { ++steps; }
  PrintDialogState offered;
  QString title;
  bool completed = false;
  int steps = 0;

private:
  QString file_;
  std::unique_ptr<QPdfWriter> writer_;
};

// Asks the external pdfinfo tool for the page count. The result is -1 when its output has no
// "Pages:" line, which is also the case when the tool cannot be started, so the page checks then
// fail instead of passing unnoticed.
int pdfPages(const QString& file) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {file});
  p.waitForFinished(30000);
  const QString info = QString::fromUtf8(p.readAllStandardOutput());
  const qsizetype at = info.indexOf(QLatin1String("Pages:"));
  // Skips the six characters of "Pages:" and takes the rest of that line, so "Pages:   3" gives 3.
  return at < 0 ? -1 : info.mid(at + 6).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
}

class ReportPreviewTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    test::BuildSampleDocument();
    // The flag is added to those already set, so the other flags of each arterial's window stay as
    // they were.
    ForEachArterialFrame([](TDiagramForm* w) { w->FDiagramFlags |= DFChosenForPrinting; });
  }
  void TearDown() override {
    ResetDiagramDocument();
    ResetApplicationSettings();
  }
  test::TempSettingsRoot settings_;
  test::ScriptedPrompts prompts_;
  QTemporaryDir dir_;
};

TEST_F(ReportPreviewTest, OpensAtFullSizeWithEveryPage) {
  TReportPreviewForm form(nullptr, CollectTimingsReport(), {});
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Report Preview"));
  EXPECT_TRUE(form.isModal());
  form.show();
  // The preview is laid out explicitly here, so that its page count can be compared without
  // waiting for the event loop.
  form.Preview->updatePreview();
  EXPECT_DOUBLE_EQ(form.Preview->zoomFactor(), 1.0);
  // At least two pages are needed, since with a single page "every page" would prove nothing.
  EXPECT_GE(form.PageCount(), 2);
  EXPECT_EQ(form.Preview->pageCount(), form.PageCount());
}

TEST_F(ReportPreviewTest, PrintNamesTheJobAndPrintsEveryPage) {
  const QString file = dir_.filePath(QStringLiteral("printed.pdf"));
  PdfJob* made = nullptr;
  TReportPreviewForm::Services services;
  services.MakePrintJob = [&]() -> std::unique_ptr<PrintJob> {
    auto job = std::make_unique<PdfJob>(file);
    made = job.get();
    return job;
  };
  TReportPreviewForm form(nullptr, CollectTimingsReport(), services);
  PdfJob job(file);
  ASSERT_TRUE(form.PrintReport(job));
  EXPECT_EQ(job.title, QStringLiteral("Meridane QLAR Report"));
  EXPECT_EQ(job.offered.MaxPage, form.PageCount());
  EXPECT_TRUE(job.completed);
  // One progress step is expected for each page that really reached the file, which ties the job's
  // own count to an independent reading of the PDF.
  EXPECT_EQ(job.steps, pdfPages(file));
  EXPECT_GE(pdfPages(file), 2);
  (void)made;
}

// Runs once for each file kind, first with a status window that cancels itself and then without
// one.
TEST_F(ReportPreviewTest, CancelStopsBetweenPagesAndLeavesNoFile) {
  struct Case {
    const char* name;
    ReportFileKind kind;
  };
  const Case cases[] = {{"r.pdf", ReportFileKind::Pdf},
                        {"r.html", ReportFileKind::Html},
                        {"r.rtf", ReportFileKind::Rtf},
                        {"r.txt", ReportFileKind::Text}};
  for (const Case& c : cases) {
    int pagesSeen = 0;
    TReportPreviewForm::Services services;
    services.MakeStatus = [&]() {
      auto* status = new TProgressDlg(nullptr, true, false);
      // Cancel is clicked from inside the progress bar's own signal, as soon as the first page is
      // reported. If saving went on regardless, a later value would overwrite pagesSeen and the
      // check for 1 would fail.
      QObject::connect(status->ProgressBar, &QProgressBar::valueChanged, [status, &pagesSeen](int value) {
        pagesSeen = value;
        if (value == 1) status->CancelBtn->click();
      });
      return status;
    };
    TReportPreviewForm form(nullptr, CollectTimingsReport(), services);
    const QString file = dir_.filePath(QLatin1String(c.name));
    EXPECT_FALSE(form.SaveReport(file, c.kind)) << c.name;
    EXPECT_FALSE(QFile::exists(file)) << c.name;
    EXPECT_EQ(pagesSeen, 1) << c.name;
    // Without Cancel the file is written.
    TReportPreviewForm plain(nullptr, CollectTimingsReport(), {});
    // Saves to the same path with the same kind, which shows that the file was absent above
    // because of Cancel and not because the path or the kind cannot be written.
    EXPECT_TRUE(plain.SaveReport(file, c.kind)) << c.name;
    EXPECT_TRUE(QFile::exists(file)) << c.name;
  }
}

TEST(ReportSaveFilters, NameTheFourKinds) {
  EXPECT_EQ(ReportSaveFilters(), (QStringList{QStringLiteral("Adobe Acrobat (PDF) (*.pdf)"),
                                              QStringLiteral("Web Page (HTML) (*.html *.htm)"),
                                              QStringLiteral("Rich Text Format (RTF) (*.rtf)"),
                                              QStringLiteral("Plain Text (TXT) (*.txt)")}));
  // The chosen filter outweighs the file name, so x.pdf under the RTF filter is Rtf. With an empty
  // filter the extension decides, in either letter case, and a name without an extension becomes
  // Pdf.
  EXPECT_EQ(ReportFileKindOf(QStringLiteral("Rich Text Format (RTF) (*.rtf)"), QStringLiteral("x.pdf")),
            ReportFileKind::Rtf);
  EXPECT_EQ(ReportFileKindOf(QString(), QStringLiteral("x.HTM")), ReportFileKind::Html);
  EXPECT_EQ(ReportFileKindOf(QString(), QStringLiteral("x.txt")), ReportFileKind::Text);
  EXPECT_EQ(ReportFileKindOf(QString(), QStringLiteral("x")), ReportFileKind::Pdf);
}

}  // namespace
}  // namespace wl
