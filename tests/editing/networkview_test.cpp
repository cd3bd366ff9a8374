// The network view's window on the offscreen platform: what its scene
// paints (probed pixels), the vehicle marker, and the mouse and keys
// through their undo steps: a Shift-drag of a node shared by two arterials,
// a handle dropped back on its node, Escape during a drag and a Shift-click
// that moves nothing.
#include "editing/ui/networkview.h"
#include "editing/undolist.h"
#include "editing/undooperations.h"
#include "editing/undo_snapshots.h"
#include "gps/gpsreceiver.h"
#include "gps/kinematicrun.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "model/document.h"
#include "model/documentfixture.h"
#include "model/intersection.h"
#include "model/lists.h"
#include "model/networkbackground.h"
#include "model/annotations.h"
#include "model/ui/backgroundmap.h"
#include "diagram/ui/annotationeditor.h"
#include "model/undohooks.h"
#include "platform/colorref.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextCursor>

#include <gtest/gtest.h>
#include <cmath>

namespace wl {
namespace {

// Drives a real view window with synthetic mouse and key events and judges the outcome by probed
// pixels, the undo count and the document's bytes. The fixture builds four arterials, two pairs of
// them linked, and a test opens the view once its document is arranged. Events go straight to the
// view or its surface and are handled before the call returns, so results can be checked on the
// next line. This host stands in for the surrounding window and records what the view reports to
// it. Snapshots are taken before a gesture and compared after its undo or after Escape.
class RecordingHost : public NetworkWindowHost {
public:
  int zoomBoxIndex() const override { return zoomIndex; }
  void setZoomBoxIndex(int index) override { zoomIndex = index; }
  void showStatusText(const QString& text) override { status = text; }
  void editIntersection(TDiagramForm*, IntersectionLink* node) override { edited = node; }
  int zoomIndex = 0;
  QString status;
  IntersectionLink* edited = nullptr;
};

// A receiver standing at a fixed place.
class StandingReceiver : public TGPSReceiver {
public:
  // Reports success every time, so a test steers the view purely by changing the public values
  // between two calls.
  bool GetPosition(double& latitude, double& longitude, double& altitude) override {
    latitude = Latitude;
    longitude = Longitude;
    altitude = 0;
    return true;
  }
  bool GetVelocity(double& speed, double& heading) override {
    speed = Speed;
    heading = Heading;
    return true;
  }
  // Heading is in radians, as the tests set it in fractions of pi.
  double Latitude = 0, Longitude = 0, Speed = 0, Heading = 0;
};

class NetworkViewTest : public test::DocumentTest {
protected:
  void SetUp() override {
    DocumentTest::SetUp();
    // Undo is switched on and the recorder hooked up before the view exists, so gestures made
    // later find a working undo list.
    EnableDocumentUndo(true);
    recorder = std::make_unique<DocumentUndoRecorder>();
    installed = std::make_unique<ScopedInstall>(installUndoRecorder, recorder.get());
    // North-south arterial of four, east-west of three crossing it at the
    // second intersection (Everything), a short arterial running south from
    // the last one (Offsets Only) and an unlinked one.
    northSouth = test::makeArtery(4, 101);
    northSouth->ArterialParms().Orientation = 4;
    eastWest = test::makeArtery(3, 201);
    eastWest->ArterialParms().Orientation = 6;
    south = test::makeArtery(2, 301);
    south->ArterialParms().Orientation = 5;
    unlinked = test::makeArtery(3, 401);
    unlinked->ArterialParms().Orientation = 6;
    ForEachIntersection([](TDiagramForm*, IntersectionLink* n) { n->Parameters().Record.LayoutX = UnsetCoordinate; });
    // The slots are linked first and resolved together afterwards. Positions count from 1, so 4 is
    // the last intersection of the first arterial.
    test::linkSlots(IntersectionAt(northSouth, 2), IntersectionAt(eastWest, 2), LKEverything);
    test::linkSlots(IntersectionAt(northSouth, 4), IntersectionAt(south, 1), LKOffsetsOnly);
    ResolveIntersectionLinks();
  }
  // The order matters. The view goes first, while the document and host it works with still exist.
  // The undo list is emptied while the recorder is still installed, and the hook is removed before
  // the recorder, because it holds a bare pointer to it.
  void TearDown() override {
    view.reset();
    if (TUndoList* list = DocumentUndoList()) list->Clear();
    installed.reset();
    recorder.reset();
    EnableDocumentUndo(false);
    DocumentTest::TearDown();
  }
  TNetworkView& open() {
    view = std::make_unique<TNetworkView>(host);
    view->resize(640, 480);
    view->show();
    // Lets the pending show and resize events arrive, so the geometry fits the 640 by 480 window
    // before a test reads pixels from it.
    QApplication::processEvents();
    return *view;
  }
  // A node missing from the layout is recorded as a failure and yields (0, 0), so the test goes on
  // instead of dereferencing null.
  QPoint pixelOf(IntersectionLink* node) const {
    const NodePixels* p = view->geometry().PixelsOf(node);
    EXPECT_TRUE(p);
    return p ? p->Pixel : QPoint();
  }
  QImage scene() const {
    QImage image(view->surface()->size(), QImage::Format_ARGB32);
    // Starts transparent, so a pixel the scene leaves unpainted cannot pass for one of the opaque
    // colours the tests look for.
    image.fill(Qt::transparent);
    QPainter p(&image);
    EXPECT_TRUE(view->renderScene(p, QRect(QPoint(0, 0), image.size())));
    return image;
  }
  void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
    // Qt separates the button that caused an event from the buttons held during it. A release
    // holds none, a press holds its own button, and a move, passed here with NoButton, is sent as
    // if the left button were still down.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button == Qt::NoButton ? Qt::LeftButton : button);
    QMouseEvent e(type, QPointF(at), view->surface()->mapToGlobal(QPointF(at)), button, buttons, mods);
    QApplication::sendEvent(view->surface(), &e);
  }
  void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods) {
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
    // Passes through the midpoint, so the view sees a continuing movement and not one jump to the
    // target.
    mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, mods);
    mouse(QEvent::MouseMove, to, Qt::NoButton, mods);
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, mods);
  }
  // Keys go to the view itself, while mouse events go to its surface.
  void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(view.get(), &e);
  }
  // A missing undo list gives -1, which no test can mistake for an empty one.
  static int undoCount() { return DocumentUndoList() ? DocumentUndoList()->Count() : -1; }

  // Members are destroyed in reverse order of declaration: the view before the host it was given,
  // and the hook before the recorder, in step with TearDown.
  RecordingHost host;
  std::unique_ptr<DocumentUndoRecorder> recorder;
  std::unique_ptr<ScopedInstall> installed;
  test::ScriptedPrompts prompts;
  std::unique_ptr<TNetworkView> view;
  TDiagramForm *northSouth = nullptr, *eastWest = nullptr, *south = nullptr, *unlinked = nullptr;
};

}  // namespace

TEST_F(NetworkViewTest, NodesAreColouredByTheirLinkAndExtentsDrawnOnRequest) {
  open();
  ASSERT_TRUE(view->canPaint());
  QImage image = scene();
  const QColor maroon(128, 0, 0), green(0, 128, 0), black(Qt::black);
  EXPECT_EQ(image.pixelColor(pixelOf(IntersectionAt(northSouth, 2))), maroon);
  EXPECT_EQ(image.pixelColor(pixelOf(IntersectionAt(eastWest, 2))), maroon);
  EXPECT_EQ(image.pixelColor(pixelOf(IntersectionAt(south, 1))), green);
  EXPECT_EQ(image.pixelColor(pixelOf(IntersectionAt(unlinked, 2))), black);
  // Linked copies share one node.
  EXPECT_EQ(pixelOf(IntersectionAt(northSouth, 2)), pixelOf(IntersectionAt(eastWest, 2)));
  // The background around the nodes.
  const QPoint c = pixelOf(IntersectionAt(unlinked, 1));
  // Twelve pixels below the node is clear of its dot, so the background shows.
  EXPECT_EQ(image.pixelColor(c + QPoint(0, 12)), ColorOfRef(GetNetworkBackgroundColor()));

  // A capture radius of 20 pixels: a red circle only while extents are shown.
  IntersectionLink* n = IntersectionAt(unlinked, 1);
  // The radius is stored in network units and Scale is pixels per unit, so dividing 20 by it gives
  // a circle 20 pixels from the centre at the current zoom.
  n->CaptureRadius = float(20 / view->geometry().Scale);
  view->setShowExtents(false);
  image = scene();
  EXPECT_NE(image.pixelColor(c + QPoint(20, 0)), QColor(Qt::red));
  view->setShowExtents(true);
  image = scene();
  EXPECT_EQ(image.pixelColor(c + QPoint(20, 0)), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(c + QPoint(0, -20)), QColor(Qt::red));
  view->setShowExtents(false);
}

TEST_F(NetworkViewTest, TheScenePaintsIntoItsBufferOnlyAfterAChange) {
  open();
  view->surface()->repaint();
  const int first = view->renderCount();
  EXPECT_GE(first, 1);
  // repaint() paints at once, unlike update(), so the count can be compared straight away. An
  // unchanged document is shown from the buffer without rendering the scene again.
  view->surface()->repaint();
  EXPECT_EQ(view->renderCount(), first);
  NotifyDocumentChange(DCSelection);
  view->surface()->repaint();
  // Exactly one more: the notification makes the buffer stale, and a single paint refreshes it.
  EXPECT_EQ(view->renderCount(), first + 1);
}

TEST_F(NetworkViewTest, TheVehicleMarkerIsDrawnOnlyAfterRepaintWithVehiclePosition) {
  // Every intersection measured: the view has an Earth radius.
  const test::LocalFrame frame;
  int k = 0;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    GPSPositionMeasurement m{};
    m.Name.assign(QStringLiteral("m"));
    // Lays the twelve intersections out as a grid of three columns of four. For k = 5 the offsets
    // are 100 north and 120 east, for k = 6 they are 200 and 120.
    m.Latitude = frame.Latitude + frame.dLatitude(100.0 * (k % 4));
    m.Longitude = frame.Longitude + frame.dLongitude(120.0 * (k / 4));
    ++k;
    n->Parameters().Measurements = {m};
  });
  open();
  ASSERT_GT(view->geometry().EarthRadius, 0);
  StandingReceiver receiver;
  // Halfway between the grid points of k = 5 and k = 6, so no node lies under the marker's centre
  // when its colour is probed.
  receiver.Latitude = frame.Latitude + frame.dLatitude(150);
  receiver.Longitude = frame.Longitude + frame.dLongitude(120);
  receiver.Speed = 5;
  receiver.Heading = M_PI / 2;
  view->surface()->repaint();
  EXPECT_FALSE(view->vehicleMarkerShown());
  view->RepaintWithVehiclePosition(&receiver);
  EXPECT_TRUE(view->vehicleMarkerShown());
  const QPoint c = view->geometry().NetworkToScreen(view->geometry().Vehicle.Position);
  QImage shot = view->surface()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(c), QColor(Qt::red));
  EXPECT_DOUBLE_EQ(view->geometry().Vehicle.Heading, M_PI / 2);
  // Standing still: the heading stays.
  receiver.Speed = 0.3;
  receiver.Heading = 0;
  view->RepaintWithVehiclePosition(&receiver);
  EXPECT_DOUBLE_EQ(view->geometry().Vehicle.Heading, M_PI / 2);
  // A paint it did not ask for draws none.
  view->invalidate();
  EXPECT_FALSE(view->vehicleMarkerShown());

  // While a playback runs, its vehicle and not the receiver's.
  TTripLogCollection& logs = TripLogs();
  auto log = std::make_unique<TTripLog>();
  log->Header.RefLatitude = frame.Latitude;
  log->Header.RefLongitude = frame.Longitude;
  TTripLogPoint q;
  // Log points hold offsets from the reference position in the header, not absolute coordinates.
  q.Latitude = float(frame.dLatitude(50));
  q.Longitude = float(frame.dLongitude(240));
  q.Speed = 10;
  q.Heading = float(M_PI);
  log->Points.push_back(q);
  // The collection now owns the log; the plain pointer serves to select it for playback.
  TTripLog* played = logs.Add(std::move(log));
  logs.PlaybackLog = played;
  logs.PlaybackIndex = 0;
  view->RepaintWithVehiclePosition(&receiver);
  ASSERT_TRUE(view->vehicleMarkerShown());
  const NetworkPoint at = view->geometry().Vehicle.Position;
  // Built from the stored floats rather than the original doubles, so their rounding is part of
  // the expected value and the tight tolerance holds.
  const NetworkPoint expected =
      view->geometry().GeographicToNetwork(frame.Latitude + double(q.Latitude), frame.Longitude + double(q.Longitude));
  EXPECT_NEAR(at.X, expected.X, 1e-6);
  EXPECT_NEAR(at.Y, expected.Y, 1e-6);
  EXPECT_FLOAT_EQ(float(view->geometry().Vehicle.Heading), float(M_PI));
  // Playback is detached before the logs are deleted, so the collection is not left pointing at a
  // deleted log.
  logs.PlaybackLog = nullptr;
  logs.PlaybackIndex = -1;
  logs.DeleteAllTripLogs();
}

TEST_F(NetworkViewTest, AShiftDragMovesTheSharedNodeAndOneUndoPutsTheBytesBack) {
  open();
  const QByteArray before = test::documentBytes();
  IntersectionLink* shared = IntersectionAt(northSouth, 2);
  const QPoint from = pixelOf(shared);
  const QPoint to = from + QPoint(30, 20);
  drag(from, to, Qt::ShiftModifier);
  ASSERT_EQ(undoCount(), 1);
  EXPECT_EQ(DocumentUndoList()->LastOperation()->Description(), QStringLiteral("Network Drag"));
  EXPECT_FALSE(DiagramSaved());
  // Both copies moved together.
  const IntersectionRecord& a = shared->Parameters().Record;
  const IntersectionRecord& b = IntersectionAt(eastWest, 2)->Parameters().Record;
  // The coordinates are compared exactly: the linked copies must receive the same value, not
  // merely land on the same pixel.
  EXPECT_EQ(a.LayoutX, b.LayoutX);
  EXPECT_EQ(a.LayoutY, b.LayoutY);
  EXPECT_NE(test::documentBytes(), before);
  DocumentUndoList()->Undo();
  EXPECT_EQ(test::documentBytes(), before);
}

TEST_F(NetworkViewTest, AHandleDroppedOnItsNodeStartsTheCurveStraight) {
  IntersectionLink* node = IntersectionAt(northSouth, 3);
  open();
  // A handle 40 pixels east of the node, toward the next intersection.
  CurveHandles h;
  // Handles are in network units too, so 40 pixels are divided by the scale.
  h.NextX = float(40 / view->geometry().Scale);
  SetCurveHandles(node->Parameters().Record, h);
  // The record was changed directly, behind the view's back, so its geometry has to be rebuilt
  // before the handle has a place on the screen.
  view->RefreshLayout(false);
  const QByteArray before = test::documentBytes();
  const NodePixels* px = view->geometry().PixelsOf(node);
  ASSERT_TRUE(px);
  const QPoint end = NetworkViewGeometry::HandleEnd(*px, 0);
  // If the handle ended on the node itself, the drag would begin where it is meant to finish and
  // prove nothing.
  ASSERT_NE(end, px->Pixel);
  // Shift with Ctrl takes hold of the handle instead of the node. The drop lands one pixel off in
  // both directions and still counts as on the node, which resets the handles to zero rather than
  // leaving a tiny curve.
  drag(end, px->Pixel + QPoint(1, 1), Qt::ShiftModifier | Qt::ControlModifier);
  ASSERT_EQ(undoCount(), 1);
  EXPECT_EQ(GetCurveHandles(node->Parameters().Record), CurveHandles{});
  DocumentUndoList()->Undo();
  EXPECT_EQ(test::documentBytes(), before);
}

TEST_F(NetworkViewTest, EscapeAndAClickWithoutMovementChangeNothing) {
  open();
  SetDocumentSavedState(true, true);
  const QByteArray before = test::documentBytes();
  IntersectionLink* node = IntersectionAt(unlinked, 2);
  const QPoint p = pixelOf(node);
  // A Shift-click: no step.
  mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::ShiftModifier);
  mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::ShiftModifier);
  // A press and release at the same place must not leave an empty step behind.
  EXPECT_EQ(undoCount(), 0);
  // Escape during a node drag, a handle drag and a link drag.
  for (Qt::KeyboardModifiers mods :
       {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::ShiftModifier | Qt::ControlModifier, Qt::KeyboardModifiers()}) {
    mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, mods);
    mouse(QEvent::MouseMove, p + QPoint(25, 25), Qt::NoButton, mods);
    key(Qt::Key_Escape);
    EXPECT_EQ(view->gesture(), NetworkGesture::None);
    // The button is still down when Escape is pressed, so its release arrives after the gesture
    // has ended and must not complete it.
    mouse(QEvent::MouseButtonRelease, p + QPoint(25, 25), Qt::LeftButton, mods);
  }
  EXPECT_EQ(undoCount(), 0);
  EXPECT_EQ(test::documentBytes(), before);
  EXPECT_TRUE(DiagramSaved());
}

TEST_F(NetworkViewTest, AClickSelectsTheIntersectionAndADoubleClickEditsIt) {
  open();
  IntersectionLink* node = IntersectionAt(northSouth, 4);
  const QPoint p = pixelOf(node);
  mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::NoModifier);
  mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(view->selectedIntersection(), node);
  EXPECT_EQ(view->selectedDiagram(), northSouth);
  EXPECT_EQ(northSouth->FSelectedIntersection, node);
  // The arterial is numbered from 101, so its fourth intersection is 104.
  EXPECT_TRUE(host.status.contains(QStringLiteral("#104"))) << host.status.toStdString();
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(p), view->surface()->mapToGlobal(QPointF(p)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  // Sent straight to the surface, since separately sent clicks are not joined into a double click.
  QApplication::sendEvent(view->surface(), &dbl);
  EXPECT_EQ(host.edited, node);
  // A click on empty space clears the selection.
  mouse(QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton, Qt::NoModifier);
  mouse(QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(view->selectedIntersection(), nullptr);
}

// A picture of 200 x 100 pixels as the document's map.
class NetworkViewMapTest : public NetworkViewTest {
protected:
  void SetUp() override {
    NetworkViewTest::SetUp();
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    const QString file = dir.filePath(QStringLiteral("map.png"));
    ASSERT_TRUE(picture.save(file));
    NetworkParmRecord& parms = NetworkParms();
    ASSERT_TRUE(StoreMapPathField(parms.BackgroundMapFile, file));
    parms.HideBackgroundMap = 0;
    parms.MapImageTransparency = 0;
    // A picture loaded earlier could otherwise be used in place of the file just stored.
    DropBackgroundMapCache();
    // Comes last, so the setup's own changes do not count as unsaved work in the tests.
    SetDocumentSavedState(true, true);
  }
  // Removes the directory and the picture when the fixture is destroyed, so the file exists for
  // the whole test.
  QTemporaryDir dir;
};

TEST_F(NetworkViewMapTest, AnUnplacedMapLiesAtTheTopLeftAndNodesGetAWhiteOutline) {
  open();
  ASSERT_FALSE(BackgroundMapPicture().isNull());
  const QImage image = scene();
  EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::yellow));
  // The picture is 200 pixels wide and starts at the left edge, so x = 220 is already beyond it.
  EXPECT_EQ(image.pixelColor(220, 5), ColorOfRef(GetNetworkBackgroundColor()));
  // Painting stored nothing.
  EXPECT_EQ(NetworkParms().MapImagePixelsPerUnit, 0.0f);
  // A node over the map: its outline is white.
  IntersectionLink* n = IntersectionAt(unlinked, 1);
  const QPoint c = pixelOf(n);
  const QImage again = scene();
  EXPECT_EQ(again.pixelColor(c + QPoint(3, 3)), QColor(Qt::white));
}

TEST_F(NetworkViewMapTest, MovingTheMapIsOneStepAndEscapeTakesItsOwnStepBack) {
  open();
  const QByteArray before = test::documentBytes();
  // Escape while moving: the gesture's own step goes, nothing changed.
  view->armMapMove();
  mouse(QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton, Qt::NoModifier);
  // The step is recorded at the press, before anything has moved, so Escape has to remove it again
  // as well as restore the map.
  EXPECT_EQ(undoCount(), 1);
  mouse(QEvent::MouseMove, QPoint(80, 70), Qt::NoButton, Qt::NoModifier);
  EXPECT_NE(test::documentBytes(), before);
  key(Qt::Key_Escape);
  EXPECT_EQ(undoCount(), 0);
  EXPECT_EQ(test::documentBytes(), before);
  EXPECT_TRUE(DiagramSaved());
  EXPECT_EQ(view->gesture(), NetworkGesture::None);

  // A move: one step; its undo gives the bytes back.
  view->armMapMove();
  drag(QPoint(50, 50), QPoint(90, 80), Qt::NoModifier);
  ASSERT_EQ(undoCount(), 1);
  EXPECT_EQ(DocumentUndoList()->LastOperation()->Description(), QStringLiteral("Background Map Change"));
  // Moving the map gives it a stored placement, where it had none before.
  EXPECT_GT(NetworkParms().MapImagePixelsPerUnit, 0.0f);
  EXPECT_FALSE(DiagramSaved());
  // The drag is by (40, 30), so the picture's corner now lies there and (45, 35) is five pixels
  // inside it.
  EXPECT_EQ(scene().pixelColor(45, 35), QColor(Qt::yellow));
  DocumentUndoList()->Undo();
  EXPECT_EQ(test::documentBytes(), before);
}

TEST_F(NetworkViewMapTest, AResizeKeepsTheAnchorWhereItWasAndEscapeBetweenItsPressesOnlyDisarms) {
  open();
  const QByteArray before = test::documentBytes();
  view->armMapResize();
  mouse(QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton, Qt::NoModifier);
  mouse(QEvent::MouseButtonRelease, QPoint(20, 20), Qt::LeftButton, Qt::NoModifier);
  // The first press just sets the anchor; the step belongs to the drag that follows.
  EXPECT_EQ(undoCount(), 0);
  key(Qt::Key_Escape);
  EXPECT_EQ(view->mapGesture().Arm, MapArm::None);
  EXPECT_EQ(test::documentBytes(), before);

  // Anchor at (20, 20), then drag from (60, 60) away to (100, 100): the
  // picture grows about the anchor.
  view->armMapResize();
  mouse(QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton, Qt::NoModifier);
  mouse(QEvent::MouseButtonRelease, QPoint(20, 20), Qt::LeftButton, Qt::NoModifier);
  // From the anchor, the drag goes from 40 pixels away to 80 on both axes, a factor of 2. The
  // corner was 20 pixels from the anchor and is now 40, so it ends at 20 - 40 = -20.
  drag(QPoint(60, 60), QPoint(100, 100), Qt::NoModifier);
  ASSERT_EQ(undoCount(), 1);
  // Twice the size, the anchor's pixel kept: the corner moved from (0, 0)
  // to (-20, -20) and the picture spans 400 by 200 pixels.
  const NetworkParmRecord& parms = NetworkParms();
  const QPoint nw = view->geometry().NetworkToScreen({parms.MapImageNWX, parms.MapImageNWY});
  EXPECT_LE(std::abs(nw.x() + 20), 1);
  EXPECT_LE(std::abs(nw.y() + 20), 1);
  const QImage image = scene();
  // The picture now reaches x = -20 + 400 = 380 and y = -20 + 200 = 180. This probe lies five
  // pixels inside both edges, and the next one lies five pixels beyond the right edge.
  EXPECT_EQ(image.pixelColor(375, 175), QColor(Qt::yellow));
  EXPECT_NE(image.pixelColor(385, 5), QColor(Qt::yellow));
  DocumentUndoList()->Undo();
  EXPECT_EQ(test::documentBytes(), before);
}

TEST_F(NetworkViewTest, ANetworkAnnotationIsCreatedEditedAndDeletedEachWithItsUndo) {
  open();
  const int count = NetworkAnnotations().Count();
  // The last mouse-down point is where it goes.
  mouse(QEvent::MouseButtonPress, QPoint(40, 40), Qt::RightButton, Qt::NoModifier);
  // The right press may open the context menu; it is closed and the command is called directly.
  if (view->popupMenu()) view->popupMenu()->hide();
  view->CreateAnnotationAtClick();
  ASSERT_EQ(NetworkAnnotations().Count(), count + 1);
  TNetworkAnnotation* a = NetworkAnnotations().At(count);
  ASSERT_EQ(view->selectedAnnotation(), a);
  ASSERT_TRUE(view->annotationEditor());
  EXPECT_EQ(view->openAnnotation(), a);
  const std::optional<QRect> rect = view->annotationRect(*a);
  ASSERT_TRUE(rect);
  // One pixel of tolerance covers rounding between screen and network coordinates.
  EXPECT_LE(std::abs(rect->left() - 40), 1);
  EXPECT_LE(std::abs(rect->top() - 40), 1);
  view->annotationEditor()->insertPlainText(QStringLiteral("Depot"));
  // Ending the edit is what carries the typed text from the editor into the annotation.
  view->endAnnotationEdit();
  EXPECT_FALSE(a->RichText().isEmpty());
  // Creating and typing may take more than one step, so later checks count from here instead of
  // from a fixed number.
  const int steps = undoCount();
  EXPECT_GE(steps, 1);
  // A click on it selects it (a change step) and opens it again.
  mouse(QEvent::MouseButtonPress, rect->center(), Qt::LeftButton, Qt::NoModifier);
  mouse(QEvent::MouseButtonRelease, rect->center(), Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(view->selectedAnnotation(), a);
  EXPECT_EQ(undoCount(), steps + 1);
  // Emptied: deleted with a step of its own; undo brings it back.
  QTextCursor cursor = view->annotationEditor()->textCursor();
  cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
  view->endAnnotationEdit();
  // From here the test compares counts and leaves the earlier pointer alone, since its annotation
  // has been removed from the list.
  EXPECT_EQ(NetworkAnnotations().Count(), count);
  DocumentUndoList()->Undo();
  EXPECT_EQ(NetworkAnnotations().Count(), count + 1);
  while (undoCount() > 0) DocumentUndoList()->Undo();
  // Undoing every step takes back the creation as well, so the list is as long as at the start.
  EXPECT_EQ(NetworkAnnotations().Count(), count);
}

}  // namespace wl
