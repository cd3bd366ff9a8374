// Mouse and keys on a diagram, without a window: hit tests, offset drags and
// key steps with their linked copies, the rubber band and the status text.
#include "../model/documentfixture.h"
#include "diagram/diagramcommands.h"
#include "diagram/diagrammouse.h"
#include "diagram/renderdiagram.h"
#include "model/network.h"
#include "model/scales.h"
#include "model/undohooks.h"
#include "platform/prompt.h"
#include "model/document.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace wl::test {
namespace {

struct CountingRecorder : UndoRecorder {
  int offsetShifts = 0;
  int rescales = 0;
  void OffsetShift(TDiagramForm*, IntersectionLink*) override { ++offsetShifts; }
  void Rescale() override { ++rescales; }
};

struct RecordingCommands : DiagramCommands {
  QStringList status;
  int intersectionEdits = 0, settingsEdits = 0, networkEdits = 0, popups = 0;
  void showStatusText(const QString& text) override { status << text; }
  void editIntersection(TDiagramForm&, IntersectionLink&) override { ++intersectionEdits; }
  void editDiagramSettings(TDiagramForm&) override { ++settingsEdits; }
  void editNetworkParameters() override { ++networkEdits; }
  void popupMenu(TDiagramForm&, QPoint) override { ++popups; }
  // The selection the window holds when the actions are told of it.
  TDiagramForm* window = nullptr;
  std::vector<int> statesSeen;
  void updateIntersectionActions(bool) override {
    if (window) statesSeen.push_back(window->SelectionState);
  }
};

struct FakeHost : DiagramMouseHost {
  DiagramFrame f;
  bool hintVisible = false;
  QStringList hints;
  std::vector<std::pair<TDiagramForm*, int>> bandRedraws;
  std::vector<IntersectionLink*> columns;
  const DiagramFrame& frame() const override { return f; }
  void showDragHint(QPoint, const QString& text) override {
    hints << text;
    hintVisible = true;
  }
  void updateDragHint(const QString& text) override { hints << text; }
  void hideDragHint() override { hintVisible = false; }
  void redrawIntersectionColumn(TDiagramForm*, IntersectionLink* node) override { columns.push_back(node); }
  void redrawDraggedBands(const DragSetEntry& e, int mode) override { bandRedraws.emplace_back(e.Window, mode); }
};

class Mouse : public DocumentTest {
protected:
  void SetUp() override {
    DocumentTest::SetUp();
    NetworkTimingPlans()[0].CycleLength = 100.0f;
    installUndoRecorder(&recorder);
    installDiagramCommands(&commands);
    installPrompter(&prompts);
  }
  void TearDown() override {
    installPrompter(nullptr);
    installDiagramCommands(nullptr);
    installUndoRecorder(nullptr);
    DocumentTest::TearDown();
  }

  // Lays the arterial out as a 96-dpi window would and keeps the frame.
  static void layOut(TDiagramForm* d, DiagramFrame& f) {
    RecordingCanvas canvas;
    DeviceTraits device;
    device.WindowDC = true;
    RenderDiagram(*d, canvas, DrawingTarget{DrawingKind::Screen, device, {}}, f);
  }
  static float offsetOf(IntersectionLink* n) { return n->Parameters().Timing(0)->Offset; }
  static const DiagramColumn& column(const DiagramFrame& f, const IntersectionLink* n) {
    const DiagramColumn* c = f.columnOf(n);
    EXPECT_TRUE(c);
    static const DiagramColumn none;
    return c ? *c : none;
  }
  static QPoint inPlot(const DiagramFrame& f, IntersectionLink* n) {
    return {column(f, n).X, (f.PlotRect.top + f.PlotRect.bottom) / 2};
  }
  // Columns at the given x, in the arterial's order, with their name labels ending at nameBottom.
  static void placeColumns(const TDiagramForm* d, DiagramFrame& f, const std::vector<int>& xs, int nameBottom = 0) {
    f.Columns.clear();
    size_t i = 0;
    for (IntersectionLink* n = d->FFirstIntersection; n && i < xs.size(); n = n->Next, ++i) {
      DiagramColumn& c = f.Columns.emplace_back();
      c.Node = n;
      c.X = xs[i];
      c.NameBottomY = nameBottom;
    }
  }

  CountingRecorder recorder;
  RecordingCommands commands;
  ScriptedPrompter prompts;
};

TEST_F(Mouse, TheActionsAreToldOfTheSelectionTheWindowHoldsAlready) {
  // The keys of the pop-up (Ctrl+F and the others) read the window's
  // selection when they are told: told before it changed, they kept the
  // state of the click before.
  TDiagramForm* d = makeArtery(3);
  commands.window = d;
  d->FSelectedIntersection = d->FFirstIntersection;
  SetSelectionState(*d, SSIntersection);
  SetSelectionState(*d, SSNothing);
  SetSelectionState(*d, SSIntersection);
  EXPECT_EQ(commands.statesSeen, (std::vector<int>{SSIntersection, SSNothing, SSIntersection}));
  commands.window = nullptr;
}

TEST_F(Mouse, HitTestTakesTheNearestColumnWithinTheTolerance) {
  TDiagramForm* d = makeArtery(3);
  DiagramFrame f;
  f.PlotRect = {0, 50, 600, 400};
  f.NameLineHeight = 15;
  placeColumns(d, f, {100, 108, 300}, 430);
  struct Case {
    int x, y;
    int want;  // 1-based, 0 none
  } cases[] = {
      {104, 200, 1},  // as far from 100 as from 108: the earlier one
      {105, 200, 2},
      {304, 200, 3},  // exactly the tolerance beside the column
      {305, 200, 0},  // one pixel further
      {296, 200, 3},
      {295, 200, 0},
      {300, 49, 0},   // above the plot
      {300, 50, 3},
      {340, 430, 3},  // below the plot: the name label of the nearest column
      {340, 415, 3},
      {340, 414, 0},
      {340, 431, 0},
  };
  for (const Case& c : cases) {
    IntersectionLink* hit = IntersectionAtPoint(*d, f, {c.x, c.y}, 4);
    EXPECT_EQ(IndexOfIntersection(d, hit) * (hit != nullptr), c.want) << c.x << "," << c.y;
  }
  TDiagramForm* empty = CreateArterialFrame(false, false);
  EXPECT_EQ(IntersectionAtPoint(*empty, f, {100, 200}, 4), nullptr);
  // A frame drawn before an intersection was inserted hits only the columns
  // up to the change.
  InsertIntersection(d, 2, false);
  EXPECT_EQ(IntersectionAtPoint(*d, f, {100, 200}, 4), d->FFirstIntersection);
  EXPECT_EQ(IntersectionAtPoint(*d, f, {300, 200}, 4), nullptr);
}

TEST_F(Mouse, DragHintKeepsTheDecimalPointInPlace) {
  TDiagramForm* d = makeArtery(2);
  d->FSelectedIntersection = d->FFirstIntersection;
  struct Case {
    uint8_t unit;  // 0 percent, 1 seconds
    uint8_t decimals;
    float cycle;
    float offsetPercent;
    const char* want;
  } cases[] = {
      {0, 1, 100, 5.0f, "__5.0 percent"},
      {0, 1, 100, 100.0f, "100.0 percent"},
      {0, 1, 100, 45.24f, "_45.2 percent"},
      {0, 0, 100, 5.0f, "__5 percent"},  // without a point the blank stands in for it
      {1, 1, 80, 5.0f, "_4.0 seconds"},  // cycles up to 99.9 s: two digits
      {1, 0, 80, 50.0f, "40 seconds"},
      {1, 1, 120, 5.0f, "__6.0 seconds"},
      {1, 1, 150, 99.0f, "148.5 seconds"},
      {1, 1, 9, 50.0f, "4.5 seconds"},   // up to 9.9 s: one digit
      {1, 2, 90, 4.0f, "_3.60 seconds"},
  };
  for (const Case& c : cases) {
    UnitPrefs.OffsetUnit = c.unit;
    UnitPrefs.OffsetDecimals = c.decimals;
    NetworkTimingPlans()[0].CycleLength = c.cycle;
    d->FSelectedIntersection->Parameters().Timing(0)->Offset = c.offsetPercent;
    EXPECT_EQ(FormatDragOffsetHint(*d), QString::fromLatin1(c.want)) << c.want;
  }
  d->FSelectedIntersection = nullptr;
  EXPECT_TRUE(FormatDragOffsetHint(*d).isEmpty());
}

TEST_F(Mouse, ArrowKeyStepsInPixels) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    int want;
  } cases[] = {
      {Qt::Key_Up, Qt::NoModifier, -4},
      {Qt::Key_Down, Qt::NoModifier, 4},
      {Qt::Key_Up, Qt::AltModifier, -1},
      {Qt::Key_Down, Qt::ControlModifier, 16},
      {Qt::Key_Up, Qt::ControlModifier, -16},
      {Qt::Key_Up, Qt::ShiftModifier, -4},
      {Qt::Key_Up, Qt::AltModifier | Qt::ControlModifier, -4},
      {Qt::Key_Down, Qt::AltModifier | Qt::KeypadModifier, 1},
      {Qt::Key_Left, Qt::NoModifier, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(OffsetKeyStep(c.key, c.modifiers), c.want) << c.key << " " << c.modifiers;
}

TEST_F(Mouse, KeyStepsShiftTheSelectedOffsetAndItsLinkedCopy) {
  TDiagramForm* a = makeArtery(3);
  TDiagramForm* b = makeArtery(3);
  IntersectionLink* n = IntersectionAt(a, 2);
  IntersectionLink* copy = IntersectionAt(b, 3);
  linkSlots(n, copy, LKOffsetsOnly);
  FakeHost host;
  layOut(a, host.f);
  const double spp = host.f.SecondsPerPixel;
  ASSERT_GT(spp, 0);
  TDiagramMouse mouse(*a, host);

  // Without a selected intersection the keys do nothing.
  EXPECT_FALSE(mouse.keyUp(Qt::Key_Up, Qt::NoModifier));
  a->FSelectedIntersection = n;
  a->SelectionState = SSIntersection;
  struct Step {
    int key;
    Qt::KeyboardModifiers modifiers;
    double pixels;  // later offset positive
  } steps[] = {{Qt::Key_Up, Qt::AltModifier, 1}, {Qt::Key_Down, Qt::ControlModifier, -16},
               {Qt::Key_Up, Qt::ShiftModifier, 4}};
  double expected = 50;
  for (IntersectionLink* x : {n, copy}) x->Parameters().Timing(0)->Offset = 50;
  int undoSteps = 0;
  for (const Step& s : steps) {
    EXPECT_TRUE(mouse.keyUp(s.key, s.modifiers));
    expected += s.pixels * spp;  // cycle of 100 s: seconds are percent
    EXPECT_NEAR(offsetOf(n), expected, 1e-3);
    EXPECT_NEAR(offsetOf(copy), expected, 1e-3);
    EXPECT_EQ(recorder.offsetShifts, ++undoSteps);
    EXPECT_EQ(a->SelectionState, SSIntersection);
  }
  // Both windows are drawn again as a key step: in full.
  ASSERT_FALSE(host.bandRedraws.empty());
  EXPECT_EQ(host.bandRedraws.back().second, int(DragKeyboard));

  // A locked offset stays, but the undo step is there all the same.
  n->Parameters().Timing(0)->OffsetLocked = 1;
  CurrentDocument().DiagramSaved = true;
  EXPECT_TRUE(mouse.keyUp(Qt::Key_Up, Qt::NoModifier));
  EXPECT_NEAR(offsetOf(n), expected, 1e-3);
  EXPECT_EQ(recorder.offsetShifts, undoSteps + 1);
  EXPECT_TRUE(DiagramSaved());
  // Other keys are left to the window.
  EXPECT_FALSE(mouse.keyUp(Qt::Key_Left, Qt::NoModifier));
}

TEST_F(Mouse, DraggingASelectedColumnMovesItsOffsetAndTheLinkedCopy) {
  TDiagramForm* a = makeArtery(3);
  TDiagramForm* b = makeArtery(3);
  IntersectionLink* n = IntersectionAt(a, 2);
  IntersectionLink* copy = IntersectionAt(b, 1);
  linkSlots(n, copy, LKOffsetsOnly);
  for (IntersectionLink* x : {n, copy}) x->Parameters().Timing(0)->Offset = 20;
  FakeHost host;
  layOut(a, host.f);
  TDiagramMouse mouse(*a, host);
  const QPoint p = inPlot(host.f, n);

  // The first click selects, the second on the same column starts the drag.
  mouse.mouseDown(p, Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(a->SelectionState, SSIntersection);
  EXPECT_EQ(a->FSelectedIntersection, n);
  EXPECT_FALSE(mouse.dragPending());
  EXPECT_EQ(recorder.offsetShifts, 0);
  mouse.mouseDown(p, Qt::LeftButton, Qt::NoModifier);
  ASSERT_TRUE(mouse.offsetDragRunning());
  EXPECT_EQ(recorder.offsetShifts, 1);
  EXPECT_TRUE(host.hintVisible);
  EXPECT_EQ(a->SelectionState, SSNothing);
  ASSERT_EQ(mouse.dragSet().size(), 2u);
  EXPECT_EQ(mouse.dragSet()[1].Window, b);

  CurrentDocument().DiagramSaved = true;
  CurrentDocument().AAPExported = true;
  mouse.dragOver(p - QPoint(0, 10));
  mouse.dragOver(p - QPoint(0, 25));
  const double moved = 25 * host.f.SecondsPerPixel;  // upward: later
  EXPECT_NEAR(offsetOf(n), 20 + moved, 1e-3);
  EXPECT_NEAR(offsetOf(copy), 20 + moved, 1e-3);
  EXPECT_FALSE(DiagramSaved());
  EXPECT_FALSE(AAPExported());
  EXPECT_EQ(host.hints.last(), FormatDragOffsetHint(*a));
  // Each step redraws the columns of both copies and the bands of both windows.
  EXPECT_EQ(std::count(host.columns.begin(), host.columns.end(), copy), 2);
  EXPECT_EQ(std::count(host.bandRedraws.begin(), host.bandRedraws.end(), std::make_pair(b, int(DragStep))), 2);

  mouse.endDrag(p - QPoint(0, 25));
  EXPECT_FALSE(mouse.dragPending());
  EXPECT_FALSE(host.hintVisible);
  EXPECT_EQ(a->SelectionState, SSIntersection);
  EXPECT_NEAR(offsetOf(n), 20 + moved, 1e-3);
  EXPECT_EQ(host.bandRedraws.back(), std::make_pair(b, int(DragFinal)));
  EXPECT_EQ(recorder.offsetShifts, 1);
}

TEST_F(Mouse, AClickOnTheSelectedColumnWithoutMovingLeavesOnlyAnUndoStep) {
  TDiagramForm* a = makeArtery(3);
  IntersectionLink* n = IntersectionAt(a, 2);
  FakeHost host;
  layOut(a, host.f);
  TDiagramMouse mouse(*a, host);
  const QByteArray before = documentBytes();
  const QPoint p = inPlot(host.f, n);
  mouse.mouseDown(p, Qt::LeftButton, Qt::NoModifier);
  mouse.mouseDown(p, Qt::LeftButton, Qt::NoModifier);
  mouse.endDrag(p);
  EXPECT_EQ(documentBytes(), before);
  EXPECT_EQ(recorder.offsetShifts, 1);
  EXPECT_TRUE(host.bandRedraws.empty());
  // Still selected, so that a double click on it opens the editor.
  EXPECT_EQ(a->SelectionState, SSIntersection);
  EXPECT_EQ(a->FSelectedIntersection, n);
  // The second click of a double click starts no drag.
  SetSelectionState(*a, SSNothing);
  a->FSelectedIntersection = nullptr;
  mouse.mouseDown(p, Qt::LeftButton, Qt::NoModifier);
  mouse.mouseDown(p, Qt::LeftButton, Qt::NoModifier, true);
  EXPECT_FALSE(mouse.dragPending());
  EXPECT_EQ(recorder.offsetShifts, 1);
}

TEST_F(Mouse, ClicksOutsideThePlot) {
  TDiagramForm* a = makeArtery(3);
  FakeHost host;
  layOut(a, host.f);
  const DiagramFrame& f = host.f;
  TDiagramMouse mouse(*a, host);
  IntersectionLink* n = IntersectionAt(a, 3);
  ASSERT_GT(f.PlotRect.top, 0);
  // Title area: the cycle text opens the network parameters, the rest the diagram settings.
  mouse.mouseDown({0, 0}, Qt::LeftButton, Qt::NoModifier);
  mouse.mouseDown({f.CycleTextWidth + 1, 0}, Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(commands.networkEdits, 1);
  EXPECT_EQ(commands.settingsEdits, 1);
  // A click on a name opens the editor at once.
  mouse.mouseDown({column(f, n).X, column(f, n).NameBottomY - 1}, Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(commands.intersectionEdits, 1);
  EXPECT_EQ(a->SelectionState, SSIntersection);
  // Below the plot away from names: the diagram is selected; a double click opens its settings.
  mouse.mouseDown({(f.FrameRect.left + f.FrameRect.right) / 2, f.FrameRect.bottom - 1}, Qt::LeftButton,
                  Qt::NoModifier);
  EXPECT_EQ(a->SelectionState, SSDiagram);
  mouse.doubleClick();
  EXPECT_EQ(commands.settingsEdits, 2);
  // Outside the frame the selection is dropped and the intersection kept.
  a->FSelectedIntersection = n;
  mouse.mouseDown({f.FrameRect.right + 5, f.PlotRect.top + 5}, Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(a->SelectionState, SSNothing);
  EXPECT_EQ(a->FSelectedIntersection, n);
  // The right button opens the pop-up menu for this window.
  CurrentDiagramWindow() = nullptr;
  mouse.mouseDown(inPlot(f, n), Qt::RightButton, Qt::NoModifier);
  EXPECT_EQ(commands.popups, 1);
  EXPECT_EQ(CurrentDiagramWindow(), a);
  mouse.mouseDown(inPlot(f, n), Qt::RightButton, Qt::AltModifier);
  EXPECT_EQ(commands.popups, 1);
  // A window that is not the active one ignores clicks.
  struct Inactive : FakeHost {
    bool isActiveDiagram() const override { return false; }
  } inactive;
  inactive.f = f;
  TDiagramMouse other(*a, inactive);
  other.mouseDown({0, 0}, Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(commands.networkEdits, 1);
}

TEST_F(Mouse, DragSetFollowsTheLinkRingsAndClippedBandsUpstream) {
  TDiagramForm* a = makeArtery(4);
  TDiagramForm* b = makeArtery(3);
  TDiagramForm* c = makeArtery(3);
  IntersectionLink* n = IntersectionAt(a, 3);
  linkSlots(n, IntersectionAt(b, 3), LKOffsetsOnly);
  linkSlots(n, IntersectionAt(b, 1), LKAllTimings);  // two copies on one artery
  c->FDiagramParms.DiagramType = DTPlatoonProgression;
  linkSlots(n, IntersectionAt(c, 2), LKEverything);
  auto action = [](IntersectionLink* x, int direction) -> uint8_t& {
    return x->Parameters().Timing(0)->Directions[direction].Bands[0].Action;
  };
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* x) {
    action(x, 0) = BAContinue;
    action(x, 1) = BAContinue;
  });
  // Forward bands clipped at the selected one and at the one before it
  // come from the first intersection.
  action(n, 0) = BAClip;
  action(IntersectionAt(a, 2), 0) = BAClipAndStart;
  action(n, 1) = BAStop;
  a->FSelectedIntersection = n;
  DragSet set;
  CollectLinkedDragSet(*a, set, true);
  ASSERT_EQ(set.size(), 3u);
  EXPECT_EQ(set[0].Window, a);
  EXPECT_EQ(set[1].Window, c);  // ring 0 is visited first
  EXPECT_EQ(set[2].Window, b);
  // a: forward clipped (affected) and moved upstream; reverse stops here (not affected).
  EXPECT_TRUE(set[0].BandsAffected[0]);
  EXPECT_FALSE(set[0].BandsAffected[1]);
  EXPECT_EQ(set[0].DragRangeStart[0], IntersectionAt(a, 1));
  EXPECT_EQ(set[0].DragRangeStart[1], n);
  // b: the lower copy starts the forward range, the higher the reverse one;
  // the reverse direction enters the artery at its last intersection.
  EXPECT_EQ(set[2].DragRangeStart[0], IntersectionAt(b, 1));
  EXPECT_EQ(set[2].DragRangeStart[1], IntersectionAt(b, 3));
  EXPECT_TRUE(set[2].BandsAffected[0]);  // enters at the first
  EXPECT_TRUE(set[2].BandsAffected[1]);
  // A platoon diagram always redraws its flows.
  EXPECT_TRUE(set[1].BandsAffected[0] && set[1].BandsAffected[1]);

  // Without a reset the set stays and only the affected directions are found again.
  action(n, 0) = BAContinue;
  CollectLinkedDragSet(*a, set, false);
  ASSERT_EQ(set.size(), 3u);
  EXPECT_FALSE(set[0].BandsAffected[0]);
}

TEST_F(Mouse, RubberBandCollectsTheColumnsItSpansLeftToRightOnly) {
  TDiagramForm* a = makeArtery(4);
  DiagramFrame f;
  f.PlotRect = {0, 10, 500, 300};
  f.ColumnHalfSpan = 6;
  placeColumns(a, f, {100, 200, 300, 400});
  RubberBand band;
  band.Active = true;
  band.Left = band.Right = 200;
  band.Top = band.Bottom = 50;
  TrackRubberBand(*a, f, band, {300, 120});
  ASSERT_EQ(band.Columns.size(), 2u);  // both edges inclusive
  EXPECT_EQ(band.Columns[0].Node, IntersectionAt(a, 2));
  EXPECT_EQ(band.Columns[1].Rect, (FrameRectangle{294, 10, 306, 300}));
  EXPECT_EQ(band.normalized(), QRect(QPoint(200, 50), QPoint(300, 120)));
  TrackRubberBand(*a, f, band, {50, 120});
  EXPECT_TRUE(band.Columns.empty());
  EXPECT_EQ(band.normalized(), QRect(QPoint(50, 50), QPoint(200, 120)));
}

TEST_F(Mouse, RescaleToSelection) {
  struct Case {
    const char* what;
    std::vector<int> collected;  // 1-based
    int from, to;                // the span that fills the plot, 1-based
  } cases[] = {
      {"two columns", {2, 3}, 2, 3},
      {"three columns", {1, 2, 3}, 1, 3},
      {"a single column widens to its neighbours", {2}, 1, 3},
      {"at the end only the existing neighbour widens it", {4}, 3, 4},
      {"at the start likewise", {1}, 1, 2},
      {"none fits the whole artery", {}, 1, 4},
  };
  for (const Case& c : cases) {
    ResetDiagramDocument();
    TDiagramForm* a = makeArtery(4);  // 200, 300, 400 ft apart
    a->FDiagramParms.HScaleUnlocked = 1;
    LayoutPrefs.StandardHScale = 0;
    std::vector<IntersectionLink*> collected;
    for (int i : c.collected) collected.push_back(IntersectionAt(a, i));
    recorder.rescales = 0;
    RescaleToSelection(*a, collected);
    EXPECT_EQ(recorder.rescales, 1) << c.what;
    double spanLength = 0, toFrom = 0;
    for (int i = 2; i <= c.to; ++i) {
      const double d = IntersectionAt(a, i)->Parameters().Record.Distance;
      if (i > c.from) spanLength += d;
      if (i <= c.from) toFrom += d;
    }
    const double side = SideLabelWidthInches(*a);
    const double scale = spanLength / (a->FDiagramParms.Width - 2 * side);
    EXPECT_NEAR(a->FDiagramParms.HorizontalScale, scale, 1e-3 * scale) << c.what;
    // The span's first intersection stands at the plot's left edge.
    EXPECT_NEAR(a->FFirstIntersection->Parameters().Record.Distance + toFrom, side * scale, 0.01) << c.what;
    EXPECT_FALSE(DiagramSaved()) << c.what;
  }
}

TEST_F(Mouse, RescaleLeavesLockedAndTimeLocationDiagramsAlone) {
  TDiagramForm* a = makeArtery(4);
  a->FDiagramParms.HScaleUnlocked = 0;
  const std::vector<IntersectionLink*> two = {IntersectionAt(a, 2), IntersectionAt(a, 3)};
  CurrentDocument().DiagramSaved = true;
  QByteArray before = documentBytes();
  prompts.answer(PbNo);
  RescaleToSelection(*a, two);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text,
            QStringLiteral("The Horizontal Scale is currently locked.\r\nWould you like rescale the diagram anyway?"));
  EXPECT_EQ(prompts.requests()[0].kind, PromptKind::Confirmation);
  EXPECT_EQ(prompts.requests()[0].buttons, PbYesNo);
  EXPECT_EQ(prompts.requests()[0].helpContext, 6);
  EXPECT_EQ(documentBytes(), before);
  EXPECT_EQ(recorder.rescales, 0);
  EXPECT_TRUE(DiagramSaved());

  prompts.answer(PbYes);
  RescaleToSelection(*a, two);
  EXPECT_EQ(recorder.rescales, 1);
  EXPECT_NE(documentBytes(), before);
  EXPECT_EQ(a->FDiagramParms.HScaleUnlocked, 0);  // rescaled, still locked

  a->FDiagramParms.DiagramType = DTTimeLocation;
  before = documentBytes();
  prompts.clear();
  RescaleToSelection(*a, two);
  RescaleToSelection(*a, {});
  EXPECT_EQ(documentBytes(), before);
  EXPECT_TRUE(prompts.requests().isEmpty());
  EXPECT_EQ(recorder.rescales, 1);
}

TEST_F(Mouse, RubberBandGestures) {
  struct Case {
    const char* what;
    int startColumn, startDx, endColumn, endDx;  // 1-based columns and pixels beside them
    int from, to;                                // the span that then fills the plot; 0: unchanged
  } cases[] = {
      {"left to right over two columns", 2, -6, 3, 6, 2, 3},
      {"right to left fits the whole artery", 3, 6, 2, -6, 1, 4},
      {"across no column fits the whole artery", 2, -30, 2, -10, 1, 4},
      {"no wider than the tolerance is ignored", 2, -6, 2, -2, 0, 0},
      {"a single column widens to its neighbours", 2, -5, 2, 1, 1, 3},
  };
  for (const Case& c : cases) {
    ResetDiagramDocument();
    TDiagramForm* a = makeArtery(4);
    LayoutPrefs.StandardHScale = 0;
    FakeHost host;
    layOut(a, host.f);
    TDiagramMouse mouse(*a, host);
    const int y = host.f.PlotRect.top + 10;
    const QPoint from(column(host.f, IntersectionAt(a, c.startColumn)).X + c.startDx, y);
    const QPoint to(column(host.f, IntersectionAt(a, c.endColumn)).X + c.endDx, y + 20);
    mouse.mouseDown(from, Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(mouse.dragPending()) << c.what;
    EXPECT_FALSE(mouse.offsetDragRunning()) << c.what;
    mouse.dragOver(to);
    EXPECT_TRUE(mouse.rubberBand().drawable()) << c.what;
    const float scaleBefore = a->FDiagramParms.HorizontalScale;
    recorder.rescales = 0;
    mouse.endDrag(to);
    EXPECT_FALSE(mouse.rubberBand().Active) << c.what;
    if (!c.from) {
      EXPECT_EQ(recorder.rescales, 0) << c.what;
      EXPECT_EQ(a->FDiagramParms.HorizontalScale, scaleBefore) << c.what;
      continue;
    }
    EXPECT_EQ(recorder.rescales, 1) << c.what;
    double spanLength = 0, toFrom = 0;
    for (int i = 2; i <= c.to; ++i) {
      const double d = IntersectionAt(a, i)->Parameters().Record.Distance;
      (i > c.from ? spanLength : toFrom) += d;
    }
    const double side = SideLabelWidthInches(*a);
    EXPECT_NEAR(a->FDiagramParms.HorizontalScale, spanLength / (a->FDiagramParms.Width - 2 * side), 0.01) << c.what;
    EXPECT_NEAR(a->FFirstIntersection->Parameters().Record.Distance + toFrom,
                side * a->FDiagramParms.HorizontalScale, 0.01)
        << c.what;
  }
}

TEST_F(Mouse, StatusTextNamesPlaceAndTime) {
  TDiagramForm* a = makeArtery(3);
  DiagramFrame f;
  f.PlotRect = {50, 0, 550, 400};
  f.PixelsPerFoot = 0.1;
  f.PixelsPerSecond = 2;
  placeColumns(a, f, {100, 200, 300});
  NetworkTimingPlans()[0].CycleLength = 100;
  EXPECT_EQ(DiagramStatusText(*a, f, {250, 340}),
            QStringLiteral("1500 feet (Link: 500 feet),   30.0 seconds (Cycle: 30.0 seconds)"));
  EXPECT_EQ(DiagramStatusText(*a, f, {60, 140}),
            QStringLiteral("-400 feet (Link: -400 feet),   130.0 seconds (Cycle: 30.0 seconds)"));
  EXPECT_TRUE(DiagramStatusText(*a, f, {250, 400}).isEmpty());  // below the plot
  a->FDiagramParms.DiagramType = DTTimeLocation;
  EXPECT_EQ(DiagramStatusText(*a, f, {250, 340}),
            QStringLiteral("(arbitrary),   30.0 seconds (Cycle: 30.0 seconds)"));
  // Without scales nothing is divided by zero.
  a->FDiagramParms.DiagramType = DTTimeSpace;
  f.PixelsPerFoot = 0;
  f.PixelsPerSecond = 0;
  NetworkTimingPlans()[0].CycleLength = 0;
  EXPECT_EQ(DiagramStatusText(*a, f, {250, 340}),
            QStringLiteral("0 feet (Link: 0 feet),   0.0 seconds (Cycle: 0.0 seconds)"));

  // The mouse move reports it and clears it outside the plot.
  FakeHost host;
  host.f = f;
  host.f.PixelsPerSecond = 2;
  TDiagramMouse mouse(*a, host);
  mouse.mouseMove({250, 340});
  mouse.mouseMove({250, 450});
  ASSERT_EQ(commands.status.size(), 2);
  EXPECT_TRUE(commands.status[0].endsWith(QStringLiteral("30.0 seconds (Cycle: 30.0 seconds)")));
  EXPECT_TRUE(commands.status[1].isEmpty());
}

}  // namespace
}  // namespace wl::test
