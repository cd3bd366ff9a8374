// Drawings leave the document alone. With the sample open in the real main
// window: pictures saved through File > Save As, a drawing at printer
// resolution into an image and the window's own drawing read the arterials
// without changing them, and afterwards a click on each column the window
// shows still selects its intersection.
#include "diagram/renderdiagram.h"
#include "diagram/renderhooks.h"
#include "diagram/ui/diagramview.h"
#include "files/diagramfiles.h"
#include "model/diagramform.h"
#include "model/lists.h"
#include "model/preferences.h"
#include "shell/dispatcher.h"
#include "shell/filedialogs.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/mainmdi.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace wl {
namespace {

constexpr const char* SampleName = "Riverside.Dgm";

// The real window, its Save dialog answered with a name and a file kind.
class ScriptedMainWindow : public TQLARDMainMDI {
public:
  explicit ScriptedMainWindow(const QString& folder) : TQLARDMainMDI(folder, folder) {}
  QString answer;
  int filter = SFDiagram;
  bool runFileDialog(FileDialogState& dialog) override {
    dialog.FileName = answer;
    dialog.FilterIndex = filter;
    return true;
  }
};

std::vector<uint8_t> diagramFlags() {
  std::vector<uint8_t> flags;
  ForEachArterialFrame([&](TDiagramForm* w) { flags.push_back(w->FDiagramFlags); });
  return flags;
}

// Checks at every step of every drawing that the document is as it was.
struct WatchingHooks : RenderHooks {
  QByteArray stream;
  std::vector<uint8_t> flags;
  int steps = 0, changed = 0;
  void progressStep() override {
    ++steps;
    if (diagramFlags() != flags || StoreDiagramStream(nullptr) != stream) ++changed;
  }
};

void click(QWidget* surface, QPoint p) {
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, QPointF(p), surface->mapToGlobal(QPointF(p)), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &e);
  }
}

class Drawings : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    const QString copy = dir.filePath(QLatin1String(SampleName));
    ASSERT_TRUE(QFile::copy(QStringLiteral(WENDREL_SOURCE_DIR "/Samples/") + QLatin1String(SampleName), copy));
    root = std::make_unique<WendrelRoot>(dir.path(), dir.path(),
                                         [this] { return std::make_unique<ScriptedMainWindow>(dir.path()); });
    window = static_cast<ScriptedMainWindow*>(&root->Window());
    window->FormShow({copy});
    diagram = dispatcherHost().selectedDiagram();
    ASSERT_TRUE(diagram && diagram->FFirstIntersection && diagram->FFirstIntersection->Next);
    view = window->DiagramViewOf(diagram);
    ASSERT_TRUE(view);
    // A zoom of the window's own, so that a picture at the diagram's size
    // puts every column somewhere else.
    view->setZoom(150);
    // Whatever the window has queued is drawn now, not in the middle of a
    // later command.
    QApplication::processEvents();
    paint();
    ASSERT_TRUE(view->frame().Valid);
    ForEachColumn(*diagram, view->frame(), [&](IntersectionLink* n, const DiagramColumn& c) {
      if (c.X > view->frame().PlotRect.left && c.X < view->frame().PlotRect.right) columns.push_back({n, c.X});
    });
    ASSERT_GE(columns.size(), 2u);
  }
  void TearDown() override {
    installRenderHooks(nullptr);
    if (window) window->close();
    window = nullptr;
    root.reset();
    ResetApplicationSettings();
  }

  // The window paints as the screen would.
  void paint() {
    QImage img(view->surface()->size(), QImage::Format_RGB32);
    QPainter p(&img);
    view->surface()->render(&p);
  }

  // Save As with the file kind and name a user picks; the picture's first
  // bytes tell what was written.
  void saveAs(const QString& name, int filter, const QByteArray& startsWith) {
    window->answer = dir.filePath(name);
    window->filter = filter;
    window->FileSaveAs->trigger();
    QFile file(window->answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
    EXPECT_TRUE(file.read(64).contains(startsWith)) << qPrintable(name);
  }

  // A drawing of the diagram into an image at a printer's resolution.
  void drawAt300Dpi() {
    QImage image(int(diagram->FDiagramParms.Width * 300) + 600, 3600, QImage::Format_RGB32);
    image.setDotsPerMeterX(11811);  // 300 dpi
    image.setDotsPerMeterY(11811);
    image.fill(Qt::white);
    QPainter p(&image);
    DiagramFrame frame;
    RenderDiagram(*diagram, p, DrawingTarget{DrawingKind::Print, TraitsOfPainter(p), PageSize{8.5, 11}}, frame);
    ASSERT_TRUE(frame.Valid);
    EXPECT_EQ(frame.PixelsPerInchX, 300);
  }

  // A click on each column noted at the start selects its intersection.
  void expectClicksSelectTheirColumns(const char* after) {
    const DiagramFrame& f = view->frame();
    const int y = (f.PlotRect.top + f.PlotRect.bottom) / 2;
    for (const auto& [node, x] : columns) {
      click(view->surface(), QPoint(x, y));
      EXPECT_EQ(diagram->FSelectedIntersection, node) << "after " << after << ", column at " << x;
      EXPECT_EQ(diagram->SelectionState, SSIntersection) << "after " << after;
    }
  }

  QTemporaryDir dir;
  std::unique_ptr<WendrelRoot> root;
  ScriptedMainWindow* window = nullptr;
  TDiagramForm* diagram = nullptr;
  TDiagramView* view = nullptr;
  std::vector<std::pair<IntersectionLink*, int>> columns;
};

TEST_F(Drawings, ClicksSelectTheirColumnsAfterPicturesAndPrints) {
  struct Case {
    const char* what;
    std::function<void()> draw;
  } cases[] = {
      {"Save As picture (SVG)", [this] { saveAs(QStringLiteral("picture.EMF"), SFMetafile, "<?xml"); }},
      {"Save As PNG", [this] { saveAs(QStringLiteral("picture.PNG"), SFPNG, "PNG"); }},
      {"a drawing at 300 dpi", [this] { drawAt300Dpi(); }},
  };
  for (const Case& c : cases) {
    const int drawn = view->renderCount();
    c.draw();
    // Exposing the window copies its back buffer: nothing draws it again.
    QApplication::processEvents();
    paint();
    EXPECT_EQ(view->renderCount(), drawn) << c.what;
    expectClicksSelectTheirColumns(c.what);
  }
}

TEST_F(Drawings, LeaveTheDocumentUnchangedWhileTheyDraw) {
  WatchingHooks hooks;
  hooks.stream = StoreDiagramStream(nullptr);
  hooks.flags = diagramFlags();
  installRenderHooks(&hooks);
  saveAs(QStringLiteral("picture.EMF"), SFMetafile, "<?xml");
  saveAs(QStringLiteral("picture.PNG"), SFPNG, "PNG");
  drawAt300Dpi();
  diagram->InvalidateDiagram();
  paint();
  installRenderHooks(nullptr);
  EXPECT_GT(hooks.steps, 4 * 2);
  EXPECT_EQ(hooks.changed, 0);
  EXPECT_EQ(StoreDiagramStream(nullptr), hooks.stream);
}

}  // namespace
}  // namespace wl
