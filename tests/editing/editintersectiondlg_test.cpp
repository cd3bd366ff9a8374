// The "Edit Intersection" dialog on the offscreen platform, opened on the
// sample document as a double click would open it: a phase boundary dragged
// on the dual-ring picture, Apply, the diagram following, and one Undo (or
// Cancel) giving back the document byte for byte.
#include "diagram/ui/diagramview.h"
#include "editing/intersectioneditor.h"
#include "editing/ui/editintersectiondlg.h"
#include "editing/ui/networkdlg.h"
#include "editing/ui/parameterforms.h"
#include "gps/ui/intersectgpspositionform.h"
#include "editing/movementparameters.h"
#include "editing/lanegroupparameters.h"
#include "editing/undolist.h"
#include "files/diagramfiles.h"
#include "model/diagramform.h"
#include "model/network.h"
#include "model/preferences.h"
#include "controls/ui/customcontrols.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/mainmdi.h"
#include "support/testsupport.h"
#include "model/document.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QAction>
#include <QCheckBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>
#include <tuple>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Runs the real application window on a copy of a sample document and drives the intersection
// editor through its widgets. Because the editor is modal, each test passes a script that a
// zero-length timer starts inside the dialog's own event loop, while the opening call is still
// blocked. Edits collect in the dialog until Apply or OK stores them. Tests compare the serialised
// document before, during and after, and usually undo one step to get the first bytes back. The
// application settings are global, so they are reset around each test.
constexpr const char* SampleName = "Riverside.Dgm";

class EditIntersectionDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    // Works on a copy in the temporary folder, so the sample in the source tree stays as it is.
    const QString copy = dir.filePath(QLatin1String(SampleName));
    ASSERT_TRUE(QFile::copy(QStringLiteral(WENDREL_SOURCE_DIR "/Samples/") + QLatin1String(SampleName), copy));
    root = std::make_unique<WendrelRoot>(dir.path(), dir.path());
    window = &root->Window();
    // Created after the root and before the file is opened, so that questions asked during loading
    // already find the scripted prompts.
    prompts.emplace();
    window->FormShow({copy});
    ASSERT_TRUE(FirstArterialFrame());
    diagram = FirstArterialFrame();
    // Two intersections are needed, because the tests edit the second one.
    ASSERT_TRUE(diagram->FFirstIntersection && diagram->FFirstIntersection->Next);
    node = diagram->FFirstIntersection->Next;
    ASSERT_TRUE(DocumentUndoList());
  }
  void TearDown() override {
    // The window closes while the scripted prompts still exist, then the prompts go, then the root
    // that owns the window. The bare pointer is cleared last, as it dangles once the root is gone.
    if (window) window->close();
    prompts.reset();
    root.reset();
    window = nullptr;
    ResetApplicationSettings();
  }

  // Opens the editor as the diagram window does and runs `script` on the
  // dialog while it is shown modally; the script closes it.
  void editIntersection(const std::function<void(TEditIntersectionDlg&)>& script) {
    // Selection and state are set as a double click would leave them before the command runs.
    diagram->FSelectedIntersection = node;
    diagram->SelectionState = SSIntersection;
    bool ran = false;
    // Queued before the blocking call below: the timer fires once the dialog's event loop is
    // running. Capturing by reference works because this function does not return until the dialog
    // has closed.
    QTimer::singleShot(0, window, [&] {
      auto* dialog = window->findChild<TEditIntersectionDlg*>();
      ASSERT_TRUE(dialog);
      ran = true;
      script(*dialog);
      // A failed ASSERT in the script returns early and leaves the dialog open; without this the
      // modal loop would never end and the test would hang.
      if (dialog->isVisible()) dialog->reject();
    });
    diagramCommands().editIntersection(*diagram, *node);
    // Catches the case in which no dialog opened and the script's checks were silently skipped.
    EXPECT_TRUE(ran);
    EXPECT_FALSE(window->findChild<TEditIntersectionDlg*>()) << "the dialog is released after it closes";
  }

  // Drags the first boundary within the arterial's ring by dx pixels.
  static void dragBoundary(TEditIntersectionDlg& dialog, int dx) {
    // The page with the picture has to be current before the box is painted.
    dialog.Notebook->setCurrentIndex(1);
    QWidget* box = dialog.DualRingImagePaintBox;
    box->grab();  // paints, which hands the hot spots to the editor
    const TMovementHotSpotsArray& spots = dialog.editor()->hotSpots();
    ASSERT_FALSE(spots.empty());
    const auto spot = std::find_if(spots.begin(), spots.end(), [](const MovementHotSpot& s) { return s.Kind == 0; });
    ASSERT_NE(spot, spots.end());
    // Copied as a value, because spots refers to the editor's own array, which a repaint during
    // the drag fills again.
    const QPoint from = spot->Rect.center();
    // A move with no button down comes first: the resize cursor proves that the point hits the
    // boundary before the press begins.
    QMouseEvent hover(QEvent::MouseMove, QPointF(from), QPointF(box->mapToGlobal(from)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(box, &hover);
    EXPECT_EQ(box->cursor().shape(), Qt::SizeHorCursor);
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, from);
    // Moves in two steps as a real drag would: for dx = 40 to 20 and then 40, for -30 to -15 and
    // then -30.
    QTest::mouseMove(box, from + QPoint(dx / 2, 0));
    QTest::mouseMove(box, from + QPoint(dx, 0));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, from + QPoint(dx, 0));
  }

  // Reads the split fields in a fixed order of approach and movement, skipping combinations that
  // have no field, so two lists from one dialog can be compared directly.
  static QStringList splitTexts(const TEditIntersectionDlg& dialog) {
    QStringList texts;
    for (int a = 0; a < ApproachCount; ++a)
      for (int m = 0; m < MovementCount; ++m)
        if (dialog.SplitField[a][m]) texts << dialog.SplitField[a][m]->text();
    return texts;
  }

  // Returns a copy, so a timing taken before an edit keeps its old values when the document
  // changes.
  IntersectionTimingRecord currentTiming() const { return *node->Parameters().Timing(CurrentPlanIndex()); }

  // The settings root and the folder are declared before the application root, so they are built
  // earlier and destroyed later than the program that uses them.
  test::TempSettingsRoot settings;
  QTemporaryDir dir;
  std::unique_ptr<WendrelRoot> root;
  TQLARDMainMDI* window = nullptr;
  std::optional<test::ScriptedPrompts> prompts;
  TDiagramForm* diagram = nullptr;
  IntersectionLink* node = nullptr;
};

TEST_F(EditIntersectionDialogTest, DraggedBoundaryAppliesAndOneUndoRestoresTheDocument) {
  const QByteArray before = StoreDiagramStream(nullptr);
  const IntersectionTimingRecord timingBefore = currentTiming();
  const int undoBefore = DocumentUndoList()->Count();
  TDiagramView* view = window->DiagramViewOf(diagram);
  ASSERT_TRUE(view);

  editIntersection([&](TEditIntersectionDlg& dialog) {
    EXPECT_TRUE(IntersectionDisplayName(node->Parameters().Record).startsWith(dialog.NameOfInt->text()));
    // The helper set SSIntersection just before, so opening the editor is what cleared it.
    EXPECT_EQ(diagram->SelectionState, SSNothing);
    const QStringList shown = splitTexts(dialog);
    dragBoundary(dialog, 40);
    EXPECT_NE(splitTexts(dialog), shown) << "the drag moves the splits on both sides of the boundary";
    EXPECT_EQ(QByteArray(StoreDiagramStream(nullptr)), before) << "nothing changes before Apply";

    // Brings the view's buffer up to date first, so that a higher count afterwards can only come
    // from Apply.
    view->surface()->grab();
    const int renders = view->renderCount();
    QTest::mouseClick(dialog.ApplyBtn, Qt::LeftButton);
    EXPECT_TRUE(prompts->requests().isEmpty()) << prompts->texts().join('\n').toStdString();
    EXPECT_TRUE(dialog.isVisible()) << "Apply keeps the dialog open";
    view->surface()->grab();
    EXPECT_GT(view->renderCount(), renders) << "the diagram is drawn again after Apply";
    // Cancel after Apply does not take the applied change back; the checks below still find it in
    // the document.
    dialog.CancelBtn->click();
  });

  // Read after the dialog has closed, hence from the document and not from the editor's working
  // copy.
  const IntersectionTimingRecord timingAfter = currentTiming();
  bool splitChanged = false;
  for (int a = 0; a < ApproachCount; ++a)
    for (int m = 0; m < MovementCount; ++m)
      splitChanged |= timingAfter.Approaches[a].Splits[m].Split != timingBefore.Approaches[a].Splits[m].Split;
  EXPECT_TRUE(splitChanged);
  ASSERT_EQ(DocumentUndoList()->Count(), undoBefore + 1) << "one applied change is one undo step";
  DocumentUndoList()->Undo();
  EXPECT_EQ(QByteArray(StoreDiagramStream(nullptr)), before);
}

TEST_F(EditIntersectionDialogTest, CancelAfterADragAndRotationChangesNothing) {
  const QByteArray before = StoreDiagramStream(nullptr);
  const int undoBefore = DocumentUndoList()->Count();
  editIntersection([&](TEditIntersectionDlg& dialog) {
    // Three kinds of edit are made, a drag, a rotation and typed text, so that Cancel has to
    // discard each of them.
    dragBoundary(dialog, -30);
    dialog.RotatePhaseCWBtn->click();
    dialog.Offset->setText(QStringLiteral("7"));
    dialog.CancelBtn->click();
    EXPECT_FALSE(dialog.isVisible());
  });
  EXPECT_EQ(QByteArray(StoreDiagramStream(nullptr)), before);
  // Equal bytes alone would not reveal an empty step left on the undo list.
  EXPECT_EQ(DocumentUndoList()->Count(), undoBefore);
}

TEST_F(EditIntersectionDialogTest, OkWithAnEditedOffsetCommitsThroughTheFocusedFieldsExit) {
  const QByteArray before = StoreDiagramStream(nullptr);
  editIntersection([&](TEditIntersectionDlg& dialog) {
    dialog.Offset->setFocus();
    // Selects the old text so that the typed 12 replaces it instead of being added to it.
    QTest::keyClick(dialog.Offset, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog.Offset, QStringLiteral("12"));
    // click() does not move the keyboard focus, so the field has not been left yet and OK itself
    // must take over the pending text.
    dialog.OKBtn->click();
    EXPECT_FALSE(dialog.isVisible());
  });
  EXPECT_NE(QByteArray(StoreDiagramStream(nullptr)), before);
  DocumentUndoList()->Undo();
  EXPECT_EQ(QByteArray(StoreDiagramStream(nullptr)), before);
}

TEST_F(EditIntersectionDialogTest, PageDownMovesToTheNextIntersection) {
  // The node is already the second intersection, so the sample needs a third for this step
  // forward.
  IntersectionLink* next = node->Next;
  ASSERT_TRUE(next);
  editIntersection([&](TEditIntersectionDlg& dialog) {
    ASSERT_TRUE(dialog.NavigationActions[0]->isEnabled());
    dialog.NavigationActions[0]->trigger();
    EXPECT_EQ(dialog.editor()->node(), next);
    // The diagram's selection moves along with the editor, so both point to the same intersection.
    EXPECT_EQ(diagram->FSelectedIntersection, next);
    EXPECT_TRUE(IntersectionDisplayName(next->Parameters().Record).startsWith(dialog.NameOfInt->text()));
    EXPECT_TRUE(dialog.NavigationActions[0]->shortcuts().contains(QKeySequence(Qt::Key_PageDown)));
    EXPECT_TRUE(dialog.NavigationActions[1]->shortcuts().contains(QKeySequence(QStringLiteral("Shift+Ctrl+B"))));
    dialog.CancelBtn->click();
  });
}

// Runs `script` on the modal dialog of type D that opens next, then lets the
// caller's click return.
template <typename D>
void onNextModal(const std::function<void(D&)>& script, bool& ran) {
  // The script is captured by value, because the argument may be a temporary that is gone when the
  // timer fires. The flag is captured by reference and must outlive the modal run, which holds as
  // the caller's click blocks until the dialog closes.
  QTimer::singleShot(0, [script, &ran] {
    // The cast gives null when another kind of dialog is on top; ran then stays false and the
    // caller's check fails too.
    auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    ran = true;
    script(*dialog);
  });
}

TEST_F(EditIntersectionDialogTest, ASplitArrowRaisesTheYellowOfThisIntersectionUntilApplyAndUndoTakesItBack) {
  const QByteArray before = StoreDiagramStream(nullptr);
  // Read before the editor opens, as the reference for the raise of half a second.
  const float yellow = node->Parameters().Record.Approaches[0].Movements[MVThrough].Yellow;
  editIntersection([&](TEditIntersectionDlg& dialog) {
    dialog.Notebook->setCurrentIndex(EPTimings);
    bool ran = false;
    // Has to be queued before the click below, which does not return until the parameter form
    // closes.
    onNextModal<TMovementParametersForm>(
        [&](TMovementParametersForm& form) {
          EXPECT_TRUE(form.windowTitle().startsWith(QStringLiteral("Phase & Movement Parameters, ")));
          form.Fields[MIYellow]->setText(QString::number(double(yellow) + 0.5, 'f', 3));
          // The checks that follow rely on this first entry keeping the change within the
          // intersection being edited.
          form.ApplyMovementComboBox->setCurrentIndex(0);
          form.OKBtn->click();
        },
        ran);
    dialog.SplitArrow[0][MVThrough]->click();
    EXPECT_TRUE(ran);
    // OK in the inner form hands the value to the editor's working copy; the document gets it from
    // the editor's Apply.
    EXPECT_EQ(QByteArray(StoreDiagramStream(nullptr)), before) << "this intersection waits for Apply";
    dialog.ApplyBtn->click();
    EXPECT_FLOAT_EQ(node->Parameters().Record.Approaches[0].Movements[MVThrough].Yellow, yellow + 0.5f);
    dialog.CancelBtn->click();
  });
  DocumentUndoList()->Undo();
  EXPECT_EQ(QByteArray(StoreDiagramStream(nullptr)), before);
}

TEST_F(EditIntersectionDialogTest, AFactorButtonOpensTheLaneGroupParameters) {
  const QByteArray before = StoreDiagramStream(nullptr);
  editIntersection([&](TEditIntersectionDlg& dialog) {
    dialog.Notebook->setCurrentIndex(EPVolumes);
    bool ran = false;
    onNextModal<TSatFlowAdjustFactDlg>(
        [&](TSatFlowAdjustFactDlg& form) {
          EXPECT_TRUE(form.windowTitle().startsWith(QStringLiteral("Lane Group Parameters, ")));
          EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral(" Left turn")));
          form.PeakHourFactor->setText(QStringLiteral("0.850"));
          form.OKBtn->click();
        },
        ran);
    dialog.FactorBtn[0][LGLeft]->click();
    EXPECT_TRUE(ran);
    // The editor's OK stores the factor here, without a separate Apply, and closes the dialog.
    dialog.OKBtn->click();
  });
  EXPECT_FLOAT_EQ(node->Parameters().Timing(CurrentPlanIndex())->Approaches[0].Volumes[LGLeft].PeakHourFactor, 0.85f);
  DocumentUndoList()->Undo();
  EXPECT_EQ(QByteArray(StoreDiagramStream(nullptr)), before);
}

TEST_F(EditIntersectionDialogTest, TheCoordinatesButtonOpensThePositionsDialogAndOKStoresItsListAsOneStep) {
  const QByteArray before = StoreDiagramStream(nullptr);
  const size_t count = node->Parameters().Measurements.size();
  // The script copies measurement 0, so the list must not be empty.
  ASSERT_GT(count, 0u);
  editIntersection([&](TEditIntersectionDlg& dialog) {
    EXPECT_TRUE(dialog.GPSPositionBtn->isEnabled());
    bool ran = false;
    onNextModal<TIntersectGPSPositionForm>(
        [&](TIntersectGPSPositionForm& form) {
          EXPECT_EQ(TIntersectGPSPositionForm::Open(), &form);
          EXPECT_EQ(form.PositionList->topLevelItemCount(), int(count));
          EXPECT_TRUE(form.CaptionLabel->text().startsWith(dialog.NameOfInt->text()));
          // A copy of an existing measurement with a new name and a slightly shifted latitude, so
          // the added entry is valid yet distinct.
          GPSPositionMeasurement m = node->Parameters().Measurements[0];
          m.Name.assign(QStringLiteral("added"));
          m.Latitude += 1e-6;
          form.AddMeasurement(m);
          form.OKBtn->click();
        },
        ran);
    dialog.GPSPositionBtn->click();
    EXPECT_TRUE(ran);
    // The registered open form is cleared on closing, so a later lookup does not return a dead
    // dialog.
    EXPECT_EQ(TIntersectGPSPositionForm::Open(), nullptr);
    // Unlike the yellow time, the positions are stored by their own dialog's OK, so cancelling the
    // editor must leave the added entry in place.
    dialog.CancelBtn->click();
  });
  ASSERT_EQ(node->Parameters().Measurements.size(), count + 1);
  EXPECT_FALSE(DiagramSaved());
  DocumentUndoList()->Undo();
  EXPECT_EQ(node->Parameters().Measurements.size(), count);
  EXPECT_EQ(QByteArray(StoreDiagramStream(nullptr)), before);
}

TEST_F(EditIntersectionDialogTest, F5EditsTheNetworkParametersAndTheCaptionFollows) {
  QAction* f5 = nullptr;
  // Finds the action by its shortcut, as a key press would, and checks its text afterwards.
  for (QAction* a : window->findChildren<QAction*>())
    if (a->shortcut() == QKeySequence(Qt::Key_F5)) f5 = a;
  ASSERT_TRUE(f5);
  EXPECT_EQ(f5->text(), QStringLiteral("&Network Parameters..."));
  EXPECT_TRUE(f5->isEnabled());
  bool ran = false;
  onNextModal<TNetworkDlg>(
      [&](TNetworkDlg& dlg) {
        EXPECT_EQ(dlg.TimingPlanID->text(), CurrentPlan().Name.toQString());
        // The program installs the constraints window it opens.
        EXPECT_TRUE(dlg.ViewCycleLengthConstraintsBtn->isEnabled());
        dlg.TimingPlanID->setText(QStringLiteral("Morning Rush"));
        dlg.OKBtn->click();
      },
      ran);
  // Blocks while the network dialog is open; the script queued above edits the plan name and
  // closes it.
  f5->trigger();
  EXPECT_TRUE(ran);
  EXPECT_EQ(CurrentPlan().Name.toQString(), QStringLiteral("Morning Rush"));
  EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - Morning Rush"))) << window->windowTitle().toStdString();
  DocumentUndoList()->Undo();
  // Undo has to refresh the window caption too, not just the plan's name.
  EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("Morning Rush")));
}

// Tests find the controls by the names the design gives them.
TEST_F(EditIntersectionDialogTest, ControlsCarryTheirComponentNames) {
  editIntersection([&](TEditIntersectionDlg& dialog) {
    // A sample of names across the pages. The lookup goes by object name and searches nested
    // children, so a renamed or missing control is reported by name.
    const char* const names[] = {
        "ThroughSplitRight", "PedestrianSplitInto", "LagLeftSplitFixedOutOf", "SplitArrowLeftLeftBtn",
        "LeftPhaseInto", "PedestrianPhaseRight", "PhaseSeqLockedLeft", "FixedSplitPanelOutOf",
        "BandActionRightThrough", "OffsetLeftLagLeft", "LockedWidthRightRight", "SpeedLimitInto",
        "ThroughVolumeOutOf", "LeftCapacityRight", "NumLanesRightInto", "LanesSharedLeftLeft",
        "DownStreamSaturationLeft", "ShowQueueRight0", "ArrowThroughRightBtn", "PhaseTableEdit13", "PhaseTableLabel1",
        "DualRingImagePaintBox", "OrientationOfRight", "GetNextIntRight", "GetNextIntLeft", "ApplyBtn"};
    for (const char* name : names)
      EXPECT_TRUE(dialog.findChild<QWidget*>(QLatin1String(name))) << name;
    // A button group is not a widget, so the widget lookup above could not find it.
    EXPECT_TRUE(dialog.findChild<QButtonGroup*>(QStringLiteral("ShowQueueRight")));
    EXPECT_TRUE(dialog.SplitArrow[0][0]->isEnabled());
    // The factor buttons sit beside the volumes.
    EXPECT_TRUE(dialog.Notebook->widget(EPVolumes)->isAncestorOf(dialog.FactorBtn[0][LGThrough]));
    EXPECT_EQ(dialog.FactorBtn[0][LGLeft]->toolTip(),
              QStringLiteral("View Left-Turn Volume & Saturation Flow Adjustment Factors"));
    dialog.CancelBtn->click();
  });
}

TEST(EditIntersectionDialogLayout, LeftHandTrafficMirrorsTurnsAndApproaches) {
  ResetApplicationSettings();
  // Puts the global preferences back however the test ends. Declared before the dialogs, so it
  // runs after they are destroyed.
  struct Restore {
    ~Restore() { ResetApplicationSettings(); }
  } restore;
  // Reduces the layout to three facts: whether the left-turn lanes stand above the right-turn
  // lanes, the grid column of approach 0, and the caption of the turn-on-red control.
  auto positions = [](const TEditIntersectionDlg& dialog) {
    auto* lanes = qobject_cast<QGridLayout*>(dialog.NumLanes[0][LGLeft]->parentWidget()->layout());
    int leftRow = 0, rightRow = 0, c = 0, rs = 0, cs = 0;
    lanes->getItemPosition(lanes->indexOf(dialog.NumLanes[0][LGLeft]), &leftRow, &c, &rs, &cs);
    lanes->getItemPosition(lanes->indexOf(dialog.NumLanes[0][LGRight]), &rightRow, &c, &rs, &cs);
    auto* timings = qobject_cast<QGridLayout*>(dialog.ApproachBox[0]->parentWidget()->layout());
    int row = 0, forwardColumn = 0;
    timings->getItemPosition(timings->indexOf(dialog.ApproachBox[0]), &row, &forwardColumn, &rs, &cs);
    return std::tuple(leftRow < rightRow, forwardColumn, dialog.RightTurnOnRed[0]->text());
  };
  {
    TEditIntersectionDlg dialog;
    EXPECT_EQ(positions(dialog), std::tuple(true, 0, QStringLiteral("RTOR")));
  }
  // Set before the second dialog is built, because the arrangement is checked straight after
  // construction.
  LayoutPrefs.DriveRule = 1;
  TEditIntersectionDlg dialog;
  // Each of the three facts flips: left turns move below right turns, approach 0 goes from column
  // 0 to 1, and RTOR becomes LTOR.
  EXPECT_EQ(positions(dialog), std::tuple(false, 1, QStringLiteral("LTOR")));
  // The index stays MVLeft while the wording says right turn: mirroring changes texts and
  // positions, not the movement numbering.
  EXPECT_EQ(dialog.FixedBox[0][MVLeft]->toolTip(), QStringLiteral("Hold Right-Turn Split Time Fixed when Cycle Length Changes"));
}

}  // namespace
}  // namespace wl
