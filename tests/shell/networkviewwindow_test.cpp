// The network view in the main window on the offscreen platform, made by the
// program's composition root: F4 on the sample, a Shift-drag taken back
// with Ctrl+Z, the zoom box both ways, the placement kept when the view
// closes and in the saved file, File > Close, printing into a PDF, and the
// UTDF export's rectangular grid through the real view.
#include "editing/ui/networkview.h"
#include "editing/undolist.h"
#include "files/diagramfiles.h"
#include "model/document.h"
#include "model/documentfixture.h"
#include "model/diagramwindow.h"
#include "model/downstream.h"
#include "model/lists.h"
#include "sampledocument.h"
#include "shell/printnetworkview.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/mainmdi.h"
#include "support/testsupport.h"
#include "utdf/utdfexport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <deque>
#include <optional>

namespace wl {
namespace {

// Answers the file and print dialogs from its own fields, so no dialog waits for a user. The
// fixture has the composition root create it, and a test sets the fields before it runs the
// command that asks.
class NetworkWindow : public TQLARDMainMDI {
public:
  explicit NetworkWindow(const QString& folder) : TQLARDMainMDI(folder, folder) {}
  std::deque<QString> files;
  bool runFileDialog(FileDialogState& dialog) override {
    // With no name queued the dialog returns false. A queued empty name also returns false, but is
    // used up by the call.
    if (files.empty()) return false;
    dialog.FileName = files.front();
    files.pop_front();
    return !dialog.FileName.isEmpty();
  }
  // The print dialog prints into a PDF file with the copies asked for.
  bool runPrintDialog(QPrinter&, PrintDialogState& state) override {
    // Only the state is filled in; the printer passed along stays untouched. The values are read
    // at the moment of printing, so a test must set copies and pdf before the print command.
    state.Copies = copies;
    state.PrintToFile = true;
    state.FileName = pdf;
    return true;
  }
  int copies = 1;
  QString pdf;
};

// Runs the external pdfinfo tool and waits up to 30 seconds for it. If the tool can't start, the
// text is empty, and then pdfPages gives -1 and pdfPageSize an invalid size.
QString pdfInfo(const QString& file) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {file});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Cuts the six characters of the label, so "Pages:   2" leaves "   2" and gives 2. The -1 for a
// missing line can't be mistaken for a page count.
int pdfPages(const QString& info) {
  for (const QString& line : info.split(QLatin1Char('\n')))
    if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
  return -1;
}

// Width and height of the first page, in points.
QSizeF pdfPageSize(const QString& info) {
  for (const QString& line : info.split(QLatin1Char('\n')))
    if (line.startsWith(QStringLiteral("Page size:"))) {
      // A line "Page size: 595 x 842 pts" splits into "595", "x", "842" and "pts" once the runs of
      // blanks are collapsed. Width and height are therefore parts 0 and 2.
      const QStringList parts = line.mid(10).simplified().split(QLatin1Char(' '));
      if (parts.size() >= 3) return QSizeF(parts[0].toDouble(), parts[2].toDouble());
    }
  // A default QSizeF is -1 by -1, so isValid() is false for it.
  return {};
}

// Searches all descendants of the window and compares only the primary shortcut of an action. The
// first match wins; null means that no action has the key.
QAction* actionWithShortcut(QMainWindow& window, const QKeySequence& key) {
  for (QAction* a : window.findChildren<QAction*>())
    if (a->shortcut() == key) return a;
  return nullptr;
}

class NetworkViewWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Settings and file dialogs are global to the process, so what an earlier test left there must
    // go before the window is made.
    ResetApplicationSettings();
    FileDialogs() = DefaultFileDialogs();
  }
  void TearDown() override {
    // The reverse of the order in openSample, where the prompts come after the root. The settings
    // are reset last, so that whatever the closing window stores in them doesn't reach the next
    // test.
    prompts.reset();
    root.reset();
    ResetApplicationSettings();
  }
  NetworkWindow& openSample() {
    // The maker returns a NetworkWindow, and the static_cast below relies on that. Another type
    // made here would turn the cast into undefined behaviour.
    root.emplace(dir.path(), dir.path(), [this] { return std::make_unique<NetworkWindow>(dir.path()); });
    prompts.emplace();
    auto& window = static_cast<NetworkWindow&>(root->Window());
    window.resize(1000, 760);
    window.show();
    // The tests work on a copy in the temporary folder, because one of them saves over the file
    // and opens it again.
    sample = test::CopySampleInto(dir.path());
    window.FormShow({sample});
    EXPECT_EQ(CountArterialFrames(), 2);
    return window;
  }
  // Triggers the action that owns F4 instead of sending a key event, then lets pending events run
  // so that the view is shown and active before the caller looks at it.
  TNetworkView* pressF4(NetworkWindow& window) {
    QAction* f4 = actionWithShortcut(window, QKeySequence(Qt::Key_F4));
    EXPECT_TRUE(f4);
    // ASSERT macros need a function returning void, so this one checks with EXPECT and returns
    // null by hand. Callers assert on the result.
    if (!f4) return nullptr;
    EXPECT_TRUE(f4->isEnabled());
    f4->trigger();
    QApplication::processEvents();
    return window.NetworkViewWindow();
  }
  static void mouse(TNetworkView& view, QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods) {
    // Qt wants the buttons held after the event: none on release, the left one on press and move.
    // The button that caused the event is a separate argument, and a move has none.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, QPointF(at), view.surface()->mapToGlobal(QPointF(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, mods);
    QApplication::sendEvent(view.surface(), &e);
  }

  // Declared first and so destroyed last: the folder outlives the window that has files in it.
  QTemporaryDir dir;
  QString sample;
  std::optional<WendrelRoot> root;
  std::optional<test::ScriptedPrompts> prompts;
};

}  // namespace

TEST_F(NetworkViewWindowTest, F4ShowsTheSampleAndAShiftDragIsTakenBackByCtrlZ) {
  NetworkWindow& window = openSample();
  TNetworkView* view = pressF4(window);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->windowTitle(), QStringLiteral("Network View"));
  EXPECT_EQ(window.activeChild().Kind, ChildKind::NetworkView);
  ASSERT_TRUE(view->canPaint());
  // Laid out from the sample's coordinates.
  EXPECT_GT(view->geometry().EarthRadius, 0);
  // A second F4 brings the same window forward.
  EXPECT_EQ(pressF4(window), view);

  // Taken after the view has opened, because opening it lays out the network and may change the
  // document. An earlier copy could differ even after a complete undo.
  const QByteArray before = test::documentBytes();
  IntersectionLink* node = FirstArterialFrame()->FFirstIntersection;
  const NodePixels* px = view->geometry().PixelsOf(node);
  ASSERT_TRUE(px);
  // Both points are worked out before the first event, so the drag doesn't depend on px once the
  // node moves. A node at (100, 80) would be dragged to (120, 65).
  const QPoint from = px->Pixel, to = px->Pixel + QPoint(20, -15);
  mouse(*view, QEvent::MouseButtonPress, from, Qt::ShiftModifier);
  mouse(*view, QEvent::MouseMove, to, Qt::ShiftModifier);
  mouse(*view, QEvent::MouseButtonRelease, to, Qt::ShiftModifier);
  EXPECT_NE(test::documentBytes(), before);
  EXPECT_FALSE(DiagramSaved());
  QAction* undo = actionWithShortcut(window, QKeySequence(Qt::CTRL | Qt::Key_Z));
  ASSERT_TRUE(undo);
  EXPECT_TRUE(undo->isEnabled());
  undo->trigger();
  // Equal bytes show that one undo step takes back the whole drag, not just its last move.
  EXPECT_EQ(test::documentBytes(), before);
}

TEST_F(NetworkViewWindowTest, TheZoomBoxDrivesTheViewAndActivationShowsItsZoom) {
  NetworkWindow& window = openSample();
  TNetworkView* view = pressF4(window);
  ASSERT_TRUE(view);
  EXPECT_EQ(window.ScaleBox->currentIndex(), 0);
  EXPECT_TRUE(window.ScaleBox->isEnabled());
  // The index must be above 0, since 0 is what the box shows at the start and choosing it again
  // would prove nothing.
  const int twoHundred = ZoomPercentToScaleIndex(false, 200);
  ASSERT_GT(twoHundred, 0);
  window.ScaleBox->setCurrentIndex(twoHundred);
  // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the test sends
  // the signal itself.
  emit window.ScaleBox->activated(twoHundred);
  EXPECT_EQ(view->zoomIndex(), twoHundred);
  EXPECT_FALSE(view->geometry().ScaleToFit);
  // At 200 % the surface is about twice the visible part, with two pixels allowed for rounding: a
  // visible width of 400 needs at least 798.
  EXPECT_GE(view->surface()->width(), view->visiblePart().width() * 2 - 2);
  // A diagram window shows its own zoom; the view shows 200 % again.
  window.bringToFront(FirstArterialFrame());
  QApplication::processEvents();
  EXPECT_EQ(window.activeChild().Kind, ChildKind::Diagram);
  // The MDI area activates subwindows, not their contents. The view's parent widget is its
  // subwindow.
  window.MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(view->parentWidget()));
  QApplication::processEvents();
  EXPECT_EQ(window.ScaleBox->currentIndex(), twoHundred);
}

TEST_F(NetworkViewWindowTest, ClosingKeepsPlacementAndZoomAndFileCloseClosesTheView) {
  NetworkWindow& window = openSample();
  TNetworkView* view = pressF4(window);
  ASSERT_TRUE(view);
  auto* sub = qobject_cast<QMdiSubWindow*>(view->parentWidget());
  ASSERT_TRUE(sub);
  sub->setGeometry(30, 40, 420, 310);
  const int threeHundred = ZoomPercentToScaleIndex(false, 300);
  window.ScaleBox->setCurrentIndex(threeHundred);
  emit window.ScaleBox->activated(threeHundred);
  sub->close();
  // Outside a running event loop processEvents doesn't carry out deleteLater, so the deferred
  // deletions are sent explicitly. Without this the view could still exist at the null checks.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
  EXPECT_EQ(window.NetworkViewWindow(), nullptr);
  EXPECT_EQ(TNetworkView::Instance(), nullptr);
  EXPECT_EQ(NetworkParms().NetworkViewZoomIndex, threeHundred);

  // The old view and subwindow are gone, so both pointers must be fetched again before use.
  view = pressF4(window);
  ASSERT_TRUE(view);
  sub = qobject_cast<QMdiSubWindow*>(view->parentWidget());
  EXPECT_EQ(sub->geometry(), QRect(30, 40, 420, 310));
  EXPECT_EQ(view->zoomIndex(), threeHundred);

  // Saved with the document and back after reopening it.
  ASSERT_TRUE(window.Commands().SaveCurrentFile());
  window.Commands().FileCloseExecute();
  // The document was saved just before, so closing it must ask nothing. A question here would mean
  // that something changed after the save.
  EXPECT_EQ(prompts->texts(), QStringList());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
  EXPECT_EQ(window.NetworkViewWindow(), nullptr);
  window.Commands().OpenFileWithoutDialog(sample);
  view = pressF4(window);
  ASSERT_TRUE(view);
  EXPECT_EQ(qobject_cast<QMdiSubWindow*>(view->parentWidget())->geometry(), QRect(30, 40, 420, 310));
  EXPECT_EQ(view->zoomIndex(), threeHundred);
}

TEST_F(NetworkViewWindowTest, FilePrintWithTheViewActivePrintsOnePagePerCopy) {
  NetworkWindow& window = openSample();
  TNetworkView* view = pressF4(window);
  ASSERT_TRUE(view);
  window.pdf = dir.filePath(QStringLiteral("network.pdf"));
  window.copies = 2;
  // Printing follows the active child window, so the test makes sure first that the view is the
  // active one.
  ASSERT_EQ(window.activeChild().Kind, ChildKind::NetworkView);
  window.FilePrintExecute();
  QApplication::processEvents();
  const QString info = pdfInfo(window.pdf);
  EXPECT_EQ(pdfPages(info), 2) << info.toStdString();
  // pdfinfo reports the document's properties, not the text drawn on its pages, so the name is
  // looked for in data such as the title.
  EXPECT_TRUE(info.contains(QStringLiteral("Riverside"))) << info.toStdString();
  const QSizeF page = pdfPageSize(info);
  EXPECT_EQ(page.width() > page.height(), view->extentIsWide()) << info.toStdString();
}

// A print job into a PDF file, for the page orientation alone.
class PdfJob : public PrintJob {
public:
  explicit PdfJob(const QString& file) : file_(file) {}
  bool runPrintDialog(PrintDialogState& state) override {
    state.Copies = 1;
    return true;
  }
  bool askPrintFileName(QString&) override { return false; }
  // The job keeps ownership of the writer. The returned pointer is valid until endDocument
  // destroys it, which also releases the file for pdfinfo to read.
  QPagedPaintDevice* beginDocument(const QString& title, const QString&) override {
    writer_ = std::make_unique<QPdfWriter>(file_);
    writer_->setTitle(title);
    return writer_.get();
  }
  void endDocument(bool) override { writer_.reset(); }
  bool monochrome() const override { return false; }
  void showProgress(int) override {}
  void stepProgress() override {}
  void pageDone() override {}
  void hideProgress() override {}
  bool aborted() const override { return false; }

private:
  QString file_;
  std::unique_ptr<QPdfWriter> writer_;
};

TEST(NetworkViewPrinting, AWideNetworkPrintsInLandscapeAndASquareOneInPortrait) {
  QTemporaryDir dir;
  for (const bool wide : {true, false}) {
    const QString file = dir.filePath(wide ? QStringLiteral("wide.pdf") : QStringLiteral("square.pdf"));
    PdfJob job(file);
    PrintedNetworkView printed;
    printed.Size = QSize(300, 300);
    // The size is 300 by 300 in both rounds, so only this flag can turn the page.
    printed.Wide = wide;
    printed.Draw = [](QPainter& p) { p.fillRect(QRect(0, 0, 300, 300), Qt::blue); };
    ASSERT_TRUE(PrintNetworkView(job, printed));
    const QSizeF page = pdfPageSize(pdfInfo(file));
    EXPECT_EQ(page.width() > page.height(), wide);
  }
  // The folder is dropped and each word gets a capital, the extension included. Only the end is
  // compared; what stands before the dash is left open.
  EXPECT_TRUE(NetworkViewJobTitle(QStringLiteral("/tmp/some folder/my network.dgm")).endsWith(QStringLiteral(" - My Network.Dgm")));
}

TEST_F(NetworkViewWindowTest, TheUtdfExportLaysARectangularGridThroughTheViewAndLeavesTheDocument) {
  NetworkWindow& window = openSample();
  // The view lays the network out when it opens; the export changes nothing
  // after that.
  ASSERT_TRUE(pressF4(window));
  ASSERT_TRUE(utdfNetworkView().Available());
  TUndoList* list = DocumentUndoList();
  ASSERT_TRUE(list);
  const QByteArray before = test::documentBytes();
  // The export must leave three things alone: the bytes, the number of undo steps and the saved
  // flag. Equal bytes alone would not reveal an added undo step.
  const int steps = list->Count();
  const bool saved = DiagramSaved();
  TUtdfExchange exchange;
  ASSERT_TRUE(ConvertDiagramsToUtdfData(exchange, true));
  EXPECT_TRUE(TNetworkView::Instance());
  EXPECT_EQ(test::documentBytes(), before);
  EXPECT_EQ(list->Count(), steps);
  EXPECT_EQ(DiagramSaved(), saved);
  // The nodes lie on a grid: along each arterial, one coordinate stays.
  ForEachArterialFrame([&](TDiagramForm* w) {
    std::vector<const TUtdfIntersection*> nodes;
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
      nodes.push_back(exchange.FindUtdfNode(n->Parameters().Record.IDNumber, false));
    // Compares each node with the one before it, so an arterial with fewer than two nodes passes
    // without a comparison. X values of 100.0 and 100.3 count as equal, 100.0 and 101.0 don't.
    for (size_t i = 1; i < nodes.size(); ++i) {
      // Catches an intersection that the exchange doesn't know. A failure leaves only this lambda
      // call, and the remaining arterials are still checked.
      ASSERT_TRUE(nodes[i] && nodes[i - 1]);
      const bool sameX = std::abs(nodes[i]->Layout.X - nodes[i - 1]->Layout.X) < 0.5f;
      const bool sameY = std::abs(nodes[i]->Layout.Y - nodes[i - 1]->Layout.Y) < 0.5f;
      EXPECT_TRUE(sameX || sameY) << w->Caption.toStdString();
    }
  });

  // A document whose intersections were never placed exports.
  ForEachIntersection([](TDiagramForm*, IntersectionLink* n) { n->Parameters().Record.LayoutX = UnsetCoordinate; });
  // A fresh exchange, so that nodes of the first export can't pass for results of the second.
  TUtdfExchange second;
  EXPECT_TRUE(ConvertDiagramsToUtdfData(second, false));
  // Unlike the first export, this one may change the document: the X coordinates cleared above
  // must be set again afterwards.
  EXPECT_TRUE(HasLayoutPositions());
}

}  // namespace wl
