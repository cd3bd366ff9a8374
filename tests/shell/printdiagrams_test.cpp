// Printing without a window: the page plan, the captions, the choice of
// diagrams, and print runs into PDF files that leave the document as it was.
#include "diagram/renderdiagram.h"
#include "diagram/renderhooks.h"
#include "model/diagramwindow.h"
#include "model/documentfixture.h"
#include "model/units.h"
#include "platform/installslots.h"
#include "shell/printdiagrams.h"

#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <stdexcept>

namespace wl {
namespace {

using test::documentBytes;
using test::makeArtery;

// Checks printing from the page plan down to finished PDF files. The plan tests feed plain numbers
// to PlanPrintedPages, while the caption, header and chooser tests work on arterials built in
// memory. The run tests drive PrintDiagrams through PdfJob, a PrintJob that answers the dialogs
// from its fields, paints into a QPdfWriter and counts the calls it gets. The last tests go inside
// a page, with render hooks that fail and with drawings into images.
std::vector<PlannedPage> pages(std::initializer_list<std::pair<int, int>> list) {
  std::vector<PlannedPage> out;
  for (const auto& [d, p] : list) out.push_back(PlannedPage{d, p});
  return out;
}

// Page numbers in the dialog run on through the diagrams from 1, while a PlannedPage counts from
// 0. With 3 and 2 pages, number 3 is {0, 2} and number 4 is {1, 0}, so pages 3 to 4 cross into the
// second diagram. A selection takes the page each diagram shows.
TEST(PrintPagePlan, RangesSelectionAndCopies) {
  // Diagrams of 3 and 2 pages; the first shows its second page.
  const std::vector<PrintedDiagram> diagrams = {{3, 1, 4, 2}, {2, 0, 3, 2}};
  struct Case {
    const char* name;
    PrintRange range;
    int from, to, copies;
    // Collated copies repeat the whole range, uncollated ones repeat each page in turn. When the
    // printer makes the copies the plan holds a single set, or 3 copies would come out as 9.
    bool collate, printerCopies;
    std::vector<PlannedPage> want;
  };
  const Case cases[] = {
      {"all", PrintRange::All, 1, 5, 1, false, false, pages({{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}})},
      {"pages 3 to 4", PrintRange::Pages, 3, 4, 1, false, false, pages({{0, 2}, {1, 0}})},
      {"page 5 only", PrintRange::Pages, 5, 5, 1, false, false, pages({{1, 1}})},
      {"selection", PrintRange::Selection, 1, 5, 1, false, false, pages({{0, 1}, {1, 0}})},
      {"3 collated", PrintRange::Pages, 3, 4, 3, true, false,
       pages({{0, 2}, {1, 0}, {0, 2}, {1, 0}, {0, 2}, {1, 0}})},
      {"3 uncollated", PrintRange::Pages, 3, 4, 3, false, false,
       pages({{0, 2}, {0, 2}, {0, 2}, {1, 0}, {1, 0}, {1, 0}})},
      {"the printer copies", PrintRange::Pages, 3, 4, 3, true, true, pages({{0, 2}, {1, 0}})},
  };
  for (const Case& c : cases) {
    PrintDialogState state;
    state.Range = c.range;
    state.FromPage = c.from;
    state.ToPage = c.to;
    state.Copies = c.copies;
    state.Collate = c.collate;
    state.PrinterMakesCopies = c.printerCopies;
    EXPECT_EQ(PlanPrintedPages(diagrams, state).Pages, c.want) << c.name;
  }
}

// The third number of a PrintedDiagram counts intersections, so 4 gives 3 links. Two copies of 2
// pages make 4 planned pages: 4 * (1 + 6) + 1 = 29 steps two-way, 4 * (1 + 3) + 1 = 17 one-way.
TEST(PrintPagePlan, ProgressMaximumCountsLinksPerTravelDirection) {
  PrintDialogState all;
  all.Copies = 2;
  // Per page one step and one per link and direction; then the end step.
  EXPECT_EQ(PlanPrintedPages({{2, 0, 4, 2}}, all).ProgressMaximum, 2 * 2 * (1 + 3 * 2) + 1);
  // A one-way arterial carries traffic one way.
  EXPECT_EQ(PlanPrintedPages({{2, 0, 4, 1}}, all).ProgressMaximum, 2 * 2 * (1 + 3) + 1);
  PrintDialogState none;
  none.Range = PrintRange::Pages;
  none.FromPage = 4;
  none.ToPage = 9;
  EXPECT_TRUE(PlanPrintedPages({{2, 0, 4, 2}}, none).Pages.empty());
}

class PrintTest : public test::DocumentTest {};

// The number is a bit mask: 2 asks for the horizontal scale, 1 for the vertical, 3 for both, 0 for
// an empty caption. On a time-location diagram the horizontal part drops out together with its
// separator, so 3 gives the same as 1.
TEST_F(PrintTest, ScaleCaptionShowsTheScalesAskedForAndNoHorizontalOneOnTimeLocation) {
  TDiagramForm* w = makeArtery(3);
  const QString h = FormatHorizontalScale(w->FDiagramParms);
  const QString v = FormatVerticalScale(w->FTimingPlanLayouts[0]);
  ASSERT_FALSE(h.isEmpty());
  EXPECT_EQ(PrintScaleCaption(*w, 3), QStringLiteral("H: ") + h + QStringLiteral(",    V: ") + v);
  EXPECT_EQ(PrintScaleCaption(*w, 2), QStringLiteral("H: ") + h);
  EXPECT_EQ(PrintScaleCaption(*w, 1), QStringLiteral("V: ") + v);
  EXPECT_EQ(PrintScaleCaption(*w, 0), QString());
  w->FDiagramParms.DiagramType = DTTimeLocation;
  EXPECT_EQ(PrintScaleCaption(*w, 3), QStringLiteral("V: ") + v);
}

TEST_F(PrintTest, HeaderNameIsCapitalisedAndShortenedWithAnEllipsis) {
  const QFontMetrics metrics(QFont(QStringLiteral("Arial"), 9));
  EXPECT_EQ(PrintHeaderName(QStringLiteral("/data/main street.dgm"), metrics, 2000),
            QStringLiteral("/Data/Main Street.Dgm"));
  const QString longName = QStringLiteral("/data/") + QString(200, QLatin1Char('x')) + QStringLiteral(".dgm");
  const QString shortened = PrintHeaderName(longName, metrics, 150);
  EXPECT_TRUE(shortened.endsWith(QChar(0x2026))) << shortened.toStdString();
  EXPECT_LE(metrics.horizontalAdvance(shortened), 150);
}

TEST_F(PrintTest, ChooserSetsTheIncludedFlagsAndKeepsTheTicksOfCancel) {
  int asked = 0;
  const DiagramChooser never = [&](const QStringList&, std::vector<bool>&, int) { return ++asked, true; };
  EXPECT_FALSE(ChooseDiagramsToPrint(nullptr, true, never));  // an empty document

  TDiagramForm* a = makeArtery(3);
  a->Caption = QStringLiteral("A");
  EXPECT_TRUE(ChooseDiagramsToPrint(nullptr, true, never));
  EXPECT_EQ(asked, 0);  // one diagram: no chooser
  EXPECT_TRUE(a->FDiagramFlags & DFChosenForPrinting);

  TDiagramForm* b = makeArtery(2);
  b->Caption = QStringLiteral("B");
  QStringList shown;
  std::vector<bool> offered;
  int context = 0;
  // Cancel after ticking A and unticking B: the ticks stay, nothing prints.
  const DiagramChooser cancel = [&](const QStringList& captions, std::vector<bool>& ticks, int help) {
    shown = captions;
    offered = ticks;
    context = help;
    ticks = {true, false};
    return false;
  };
  EXPECT_FALSE(ChooseDiagramsToPrint(b, true, cancel));
  EXPECT_EQ(shown, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
  // A still carries its flag from the earlier call, yet it is offered unticked: with a preferred
  // diagram the old flags don't count.
  EXPECT_EQ(offered, (std::vector<bool>{false, true}));  // only the preferred one
  EXPECT_EQ(context, 80);
  EXPECT_TRUE(a->FDiagramFlags & DFChosenForPrinting);
  EXPECT_FALSE(b->FDiagramFlags & DFChosenForPrinting);

  // OK with nothing ticked prints nothing; the report's chooser has its help.
  const DiagramChooser clear = [&](const QStringList&, std::vector<bool>& ticks, int help) {
    context = help;
    ticks = {false, false};
    return true;
  };
  EXPECT_FALSE(ChooseDiagramsToPrint(nullptr, false, clear));
  EXPECT_EQ(context, 78);
}

// A print job into a PDF file with the dialog's answers given.
class PdfJob : public PrintJob {
public:
  explicit PdfJob(QString file) : file_(std::move(file)) {}
  PrintDialogState answer;
  bool dialogOk = true;
  std::optional<QString> fileAnswer;  // the "Print to File" question; empty: Cancel
  PrintDialogState offered;
  int begun = 0, ended = 0, steps = 0, maximum = 0;
  bool completed = false;
  QPageSize pageSize{QPageSize::Letter};

  // Records what the run proposed, then puts the scripted answer in its place. MaxPage comes from
  // the run and isn't part of the answer, so it is carried over; a default answer would otherwise
  // overwrite it.
  bool runPrintDialog(PrintDialogState& state) override {
    offered = state;
    const int maxPage = state.MaxPage;
    state = answer;
    state.MaxPage = maxPage;
    return dialogOk;
  }
  bool askPrintFileName(QString& fileName) override {
    if (!fileAnswer) return false;
    fileName = *fileAnswer;
    return true;
  }
  // The job keeps the device: the returned pointer is good only until endDocument destroys the
  // writer. A name passed in wins over the file given to the constructor.
  QPagedPaintDevice* beginDocument(const QString&, const QString& fileName) override {
    ++begun;
    writer_ = std::make_unique<QPdfWriter>(fileName.isEmpty() ? file_ : fileName);
    writer_->setResolution(150);
    writer_->setPageSize(pageSize);
    writer_->setPageOrientation(QPageLayout::Landscape);
    return writer_.get();
  }
  // Called after success and after failure, with done telling them apart. Destroying the writer
  // releases the file before a test reads it; a painter still active on it has to end first.
  void endDocument(bool done) override {
    ++ended;
    completed = done;
    writer_.reset();
  }
  void showProgress(int max) override { maximum = max; }
  void stepProgress() override { ++steps; }
  // Cancel pressed once this many pages are done; -1: never.
  int abortAfter = -1, pagesDone = 0;
  void pageDone() override { ++pagesDone; }
  bool aborted() const override { return abortAfter >= 0 && pagesDone >= abortAfter; }

private:
  QString file_;
  std::unique_ptr<QPdfWriter> writer_;
};

// Runs the external pdfinfo tool, waiting up to 30 seconds. If it can't be started the result is
// empty, which pdfPages turns into -1, so the page checks fail.
QString pdfInfo(const QString& file) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {file});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& file) {
  for (const QString& line : pdfInfo(file).split(QLatin1Char('\n')))
    if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
  return -1;
}

// Two arterials of several pages each, both included.
class PrintRunTest : public PrintTest {
protected:
  // The scale is written straight into the parameters, so the pages are marked stale before they
  // are counted. The page numbers in the tests rest on the counts 3 and 2; a failed assertion here
  // keeps the test body from running. The saved mark is set last, so a run that changes it can be
  // noticed.
  void SetUp() override {
    PrintTest::SetUp();
    first = makeArtery(5);
    second = makeArtery(4);
    for (TDiagramForm* w : {first, second}) {
      w->FDiagramParms.HorizontalScale = 100.0f;
      w->FDiagramFlags |= DFPagesStale | DFChosenForPrinting;
    }
    firstPages = PeekDiagramPages(*first, {}).Count;
    secondPages = PeekDiagramPages(*second, {}).Count;
    ASSERT_EQ(firstPages, 3);
    ASSERT_EQ(secondPages, 2);
    SetDiagramSaved(true);
  }
  static void SetDiagramSaved(bool saved) { CurrentDocument().DiagramSaved = saved; }

  QTemporaryDir dir;
  TDiagramForm *first = nullptr, *second = nullptr;
  int firstPages = 0, secondPages = 0;
};

TEST_F(PrintRunTest, PrintsTheChosenPagesIntoAFileAndLeavesTheDocumentAsItWas) {
  const QByteArray before = documentBytes();
  // Compared besides the stored bytes because moving an arterial to another page changes this
  // field, as the last test shows.
  const float firstDistance = first->FFirstIntersection->Parameters().Record.Distance;
  PdfJob job(dir.filePath(QStringLiteral("all.pdf")));
  EXPECT_TRUE(PrintDiagrams(job));
  EXPECT_EQ(job.offered.MaxPage, 5);
  EXPECT_EQ(job.offered.FromPage, 1);
  EXPECT_EQ(job.offered.ToPage, 5);
  EXPECT_EQ(pdfPages(dir.filePath(QStringLiteral("all.pdf"))), 5);
  EXPECT_TRUE(job.completed);
  EXPECT_EQ(job.ended, 1);
  EXPECT_GT(job.steps, 5);
  // Five intersections give 4 links and four give 3, each in 2 directions: 3 * 9 + 2 * 7 + 1 = 42.
  EXPECT_EQ(job.maximum, 3 * (1 + 4 * 2) + 2 * (1 + 3 * 2) + 1);

  // Page 3 is the last of the first arterial and page 4 the first of the second. With the name
  // filled in, the file question is not needed; fileAnswer is unset and would cancel the run.
  job.answer.Range = PrintRange::Pages;
  job.answer.FromPage = 3;
  job.answer.ToPage = 4;
  job.answer.PrintToFile = true;
  job.answer.FileName = dir.filePath(QStringLiteral("range.pdf"));
  EXPECT_TRUE(PrintDiagrams(job));
  EXPECT_EQ(pdfPages(dir.filePath(QStringLiteral("range.pdf"))), 2);

  EXPECT_EQ(documentBytes(), before);
  EXPECT_TRUE(DiagramSaved());
  EXPECT_EQ(first->FFirstIntersection->Parameters().Record.Distance, firstDistance);
}

TEST_F(PrintRunTest, CancelInTheDialogOrTheFileQuestionPrintsNothing) {
  PdfJob job(dir.filePath(QStringLiteral("none.pdf")));
  job.dialogOk = false;
  EXPECT_FALSE(PrintDiagrams(job));
  job.dialogOk = true;
  job.answer.Copies = 0;
  EXPECT_FALSE(PrintDiagrams(job));
  // Print to file without a name: the question, answered with Cancel.
  job.answer.Copies = 1;
  job.answer.PrintToFile = true;
  EXPECT_FALSE(PrintDiagrams(job));
  EXPECT_EQ(job.begun, 0);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.pdf"))));
  // Named there, it prints into that file.
  job.fileAnswer = dir.filePath(QStringLiteral("named.pdf"));
  EXPECT_TRUE(PrintDiagrams(job));
  EXPECT_EQ(pdfPages(*job.fileAnswer), 5);
}

TEST_F(PrintRunTest, CancelStopsBeforeTheNextPage) {
  const QString file = dir.filePath(QStringLiteral("cancelled.pdf"));
  PdfJob job(file);
  job.abortAfter = 2;
  EXPECT_FALSE(PrintDiagrams(job));
  EXPECT_EQ(job.pagesDone, 2);
  EXPECT_FALSE(job.completed);
  // The two finished pages stay in the file; cancel ends the job without discarding them.
  EXPECT_EQ(pdfPages(file), 2);
}

// Fails in the middle of the second page's drawing.
class FailingHooks : public RenderHooks {
public:
  // Counts down to the failing step. Exactly the step that brings it to 0 throws; started at 0 it
  // turns negative and doesn't throw.
  int left = 0;
  void progressStep() override {
    if (--left == 0) throw std::runtime_error("injected");
  }
};

TEST_F(PrintRunTest, AFailureInsideAPageEndsTheJobAndChangesNothing) {
  const QByteArray before = documentBytes();
  FailingHooks failing;
  failing.left = 9;
  // Declared after the hooks it installs, so they are taken out before the object is destroyed.
  ScopedInstall hooks(installRenderHooks, &failing);
  PdfJob job(dir.filePath(QStringLiteral("failed.pdf")));
  EXPECT_THROW(PrintDiagrams(job), std::runtime_error);
  EXPECT_EQ(job.ended, 1);
  EXPECT_FALSE(job.completed);
  EXPECT_EQ(&renderHooks(), &failing);  // the run's own hooks are gone
  EXPECT_EQ(documentBytes(), before);
  EXPECT_TRUE(DiagramSaved());
}

TEST_F(PrintRunTest, APrintedPageIsTheDrawingOfThatPage) {
  // A page drawn from a frame of its own equals the drawing after the
  // arterial was moved to that page.
  LayoutPrefs.ShowDateTime = 0;  // two drawings may straddle a second
  DrawingTarget target;
  target.Kind = DrawingKind::Print;
  target.Device.LogicalDpiX = target.Device.LogicalDpiY = 72;
  target.Device.RasterDisplay = false;
  target.Page = PageSize{11, 8.5};
  // With a page the drawing uses that page's data; with nullopt it shows the arterial as it now
  // stands. At 72 dots per inch the 11 by 8.5 inch page is 792 by 612 pixels.
  const auto draw = [&](const std::optional<DrawnPage>& page) {
    QImage image(11 * 72, int(8.5 * 72), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DiagramFrame frame;
    frame.Page = page;
    RenderDiagram(*first, painter, target, frame);
    return image;
  };
  for (int page = 0; page < firstPages; ++page) {
    const DrawnPage drawn = PeekDiagramPage(*first, {}, page);
    const QImage printed = draw(drawn);
    // Going to a page rewrites the first distance, so it is kept and put back for the next pass.
    // The page is printed before the move, which shows that printing doesn't depend on it.
    const float kept = first->FFirstIntersection->Parameters().Record.Distance;
    GoToDiagramPage(*first, page, false);
    EXPECT_EQ(first->FFirstIntersection->Parameters().Record.Distance, float(drawn.FirstDistance)) << page;
    EXPECT_EQ(printed, draw(std::nullopt)) << "page " << page;
    first->FFirstIntersection->Parameters().Record.Distance = kept;
  }
}

}  // namespace
}  // namespace wl
