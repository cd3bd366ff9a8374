// The assignment of candidate positions to intersections: the proposals
// from IDs, replace and merge, the names of unnamed intersections, the one
// undo step, the positions dialog's list that only its own intersection's
// measurements join, and the window's association lists, sorting and OK.
#include "editing/recordingtest.h"
#include "files/diagramfiles.h"
#include "gps/ui/geographicposform.h"
#include "gps/ui/waypointlistform.h"
#include "support/modaldialog.h"
#include "model/linking.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Checks how candidate waypoints become measurements of intersections. The first tests call
// ProposeWaypointAssociations and AssignWaypoints directly; the later ones drive
// TWaypointListForm, which is given waypoints, fills its list, takes a selection, then a diagram
// and an intersection, and applies the result in OKBtnClick. Two arteries with overlapping IDs are
// shared by the tests, so an ID alone does not identify an intersection. Whether the document
// changed is judged by comparing its stored stream and the count of undo steps. Angles are written
// in degrees and held in radians, which is what this factor is for.
constexpr double DegreesPerRadian = 57.29577951308232;

// The altitude is fixed at 150, unlike the 100 that M gives, so a test can tell a measurement made
// from a waypoint from one that was there before. An ID of 0 means the waypoint names no
// intersection.
TGPSWaypoint W(const QString& name, double latDeg, double lonDeg, int32_t id = 0, const QString& comment = {}) {
  TGPSWaypoint w;
  w.Name = name;
  w.Latitude = latDeg / DegreesPerRadian;
  w.Longitude = lonDeg / DegreesPerRadian;
  w.Altitude = 150;
  w.ID = id;
  w.Comment = comment;
  return w;
}

GPSPositionMeasurement M(const char* name, double latDeg, double lonDeg) {
  GPSPositionMeasurement m{};
  m.Name.assign(QString::fromLatin1(name));
  m.Latitude = latDeg / DegreesPerRadian;
  m.Longitude = lonDeg / DegreesPerRadian;
  m.Height = 100;
  return m;
}

// The points share a longitude and lie 0.00001 degrees of latitude apart, about a metre, like
// repeated readings at one spot. They all have ID 0.
TGPSWaypointArray Unnumbered(int n) {
  TGPSWaypointArray out;
  for (int i = 0; i < n; ++i) out.push_back(W(QStringLiteral("P%1").arg(i), 32.5 + i * 1e-5, -97.25));
  return out;
}

// The base class is set up first, then the arteries are made. Its undo list, used in the tests as
// list, tells how many steps were recorded.
class WaypointAssignment : public test::RecordingDocumentTest {
protected:
  void SetUp() override {
    test::RecordingDocumentTest::SetUp();
    // Two arteries: IDs 11, 12, 0 and 12, 0 (an ID shared far apart, and
    // intersections without one).
    a = test::makeArtery(3, 11);
    IntersectionAt(a, 3)->Parameters().Record.IDNumber = 0;
    b = test::makeArtery(2, 12);
    IntersectionAt(b, 2)->Parameters().Record.IDNumber = 0;
  }
  // Intersections are numbered from 1, so node(a, 3) is the last one of the three in a.
  IntersectionLink* node(TDiagramForm* w, int n) { return IntersectionAt(w, n); }
  TDiagramForm* a = nullptr;
  TDiagramForm* b = nullptr;
};

// The call may change its input: waypoints without an ID can take over the ID of the intersection
// the dialog was opened for. Both the resulting IDs and the proposals are therefore checked.
TEST_F(WaypointAssignment, ProposalsFromIDs) {
  struct Case {
    const char* what;
    TGPSWaypointArray waypoints;
    int openedFor;  // 0 none, 1 a's ID 12, 2 a's ID 0, 3 b's ID 12
    std::vector<int32_t> ids;
    std::vector<IntersectionLink*> proposed;
  };
  IntersectionLink* a12 = node(a, 2);
  IntersectionLink* a0 = node(a, 3);
  IntersectionLink* b12 = node(b, 1);
  TGPSWaypointArray named = Unnumbered(3);
  // A single waypoint with a matching ID is enough to stop the others from taking over the ID of
  // the opened intersection.
  named[1].ID = 11;
  // In the first case b's intersection is the opened one, yet a's is proposed, because the search
  // by ID meets a first. For ID 0 there is nothing to search by, so the opened intersection itself
  // is proposed, but just for fewer than five waypoints: four get it, five do not.
  const Case cases[] = {
      {"without IDs for ID 12: all take 12, the first 12 in ring order", Unnumbered(6), 3,
       std::vector<int32_t>(6, 12), std::vector<IntersectionLink*>(6, a12)},
      {"without IDs for ID 0, four", Unnumbered(4), 2, std::vector<int32_t>(4, 0), std::vector<IntersectionLink*>(4, a0)},
      {"without IDs for ID 0, five stay unassigned", Unnumbered(5), 2, std::vector<int32_t>(5, 0),
       std::vector<IntersectionLink*>(5, nullptr)},
      {"one names an intersection: the others keep 0", named, 1, {0, 11, 0}, {nullptr, node(a, 1), nullptr}},
      {"opened for nothing", Unnumbered(2), 0, {0, 0}, {nullptr, nullptr}},
      {"an ID no intersection has", {W("x", 32.5, -97.2, 99)}, 0, {99}, {nullptr}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy is needed because the call writes IDs into the array and the case is const.
    TGPSWaypointArray waypoints = c.waypoints;
    IntersectionLink* opened = c.openedFor == 1 ? a12 : c.openedFor == 2 ? a0 : c.openedFor == 3 ? b12 : nullptr;
    TDiagramForm* openedWindow = c.openedFor == 3 ? b : opened ? a : nullptr;
    const TWaypointAssociations proposed = ProposeWaypointAssociations(waypoints, opened, openedWindow);
    ASSERT_EQ(proposed.size(), waypoints.size());
    for (size_t i = 0; i < waypoints.size(); ++i) {
      EXPECT_EQ(waypoints[i].ID, c.ids[i]) << i;
      EXPECT_EQ(proposed[i].Intersection, c.proposed[i]) << i;
      // The diagram is filled in together with the intersection or not at all, and it must be the
      // window that holds that intersection.
      EXPECT_EQ(proposed[i].Diagram, c.proposed[i] ? ArterialFrameOf(c.proposed[i]) : nullptr) << i;
    }
  }
}

TEST_F(WaypointAssignment, ReplaceMergeAndNames) {
  IntersectionLink* target = node(a, 1);
  const TGPSPositionMeasurementArray five = {M("1", 32, -97), M("2", 32, -97), M("3", 32, -97), M("4", 32, -97),
                                             M("5", 32, -97)};
  TGPSWaypointArray waypoints = {W("Main & 1st", 32.5, -97.25), W("b", 32.50001, -97.25), W("c", 32.50002, -97.25)};
  // Three equal associations send the three waypoints to the same intersection, which tells
  // replacing apart from overwriting: the later waypoints must not throw out the earlier ones.
  const TWaypointAssociations to(3, {a, target});
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace);
    // Both values are put back for each pass, since the previous one changed the measurements and
    // the name.
    target->Parameters().Measurements = five;
    target->Parameters().Record.Name.assign(QStringLiteral("Intersection #7"));
    TWaypointAssignmentOptions options;
    options.Replace = replace;
    EXPECT_EQ(AssignWaypoints(waypoints, to, {0, 1, 2}, options), 3);
    const TGPSPositionMeasurementArray& now = target->Parameters().Measurements;
    // Replacing drops the five old measurements and leaves the three new ones. Merging gives 5 + 3
    // = 8, with the first new one at index 5.
    ASSERT_EQ(now.size(), replace ? 3u : 8u);
    EXPECT_EQ(now[replace ? 0 : 5].Name.toQString(), QStringLiteral("Main & 1st"));
    EXPECT_DOUBLE_EQ(now.back().Latitude, waypoints[2].Latitude);
    EXPECT_DOUBLE_EQ(now.back().Height, 150);
    // The default name takes the first waypoint's; the second keeps it.
    EXPECT_EQ(target->Parameters().Record.Name.toQString(), QStringLiteral("Main & 1st"));
  }

  struct NameCase {
    const char* what;
    const char* before;
    TGPSWaypoint waypoint;
    bool assignNames;
    const char* after;
  };
  const QString longName = QStringLiteral("A waypoint name of more than thirty-one characters");
  // "Intersection #7" counts as a default name although the target is the first intersection and
  // has ID 11, so the number in it need not fit. For a placeholder waypoint name the comment is
  // searched instead, and its empty first line is skipped. If that yields nothing, the default
  // name stays. The long name ends after "th", its 31st character.
  const NameCase names[] = {
      {"a changed name stays", "Elm St", W("Oak", 32, -97), true, "Elm St"},
      {"the box unchecked", "Intersection #7", W("Oak", 32, -97), false, "Intersection #7"},
      {"a placeholder name: the comment's first non-empty line",  "Intersection #7",
       W("Imported from Coordinate File", 32, -97, 0, QStringLiteral("\r\nSecond line\r\nthird")), true, "Second line"},
      {"a placeholder, in another case, without comment", "Intersection #7", W("untitled placemark", 32, -97), true,
       "Intersection #7"},
      {"the measurement's name cut to 31", "Intersection #7", W(longName, 32, -97), true,
       "A waypoint name of more than th"},
  };
  for (const NameCase& c : names) {
    SCOPED_TRACE(c.what);
    target->Parameters().Record.Name.assign(QString::fromLatin1(c.before));
    TWaypointAssignmentOptions options;
    options.AssignNames = c.assignNames;
    AssignWaypoints({c.waypoint}, {{a, target}}, {0}, options);
    EXPECT_EQ(target->Parameters().Record.Name.toQString(), QString::fromLatin1(c.after));
  }
}

TEST_F(WaypointAssignment, OneUndoStepGivesTheDocumentBackAndNothingAssignedRecordsNothing) {
  // Gives the replacement below something to remove, so the undo must bring a measurement back and
  // not just delete new ones.
  node(a, 2)->Parameters().Measurements = {M("old", 32.4, -97.2)};
  const QByteArray before = StoreDiagramStream(nullptr);
  TGPSWaypointArray waypoints = {W("x", 32.5, -97.25), W("y", 32.6, -97.25), W("z", 32.7, -97.25)};
  // Each of the three associations is incomplete: empty, a diagram without an intersection, and an
  // intersection without a diagram. They are skipped, and no empty undo step may be left behind.
  EXPECT_EQ(AssignWaypoints(waypoints, {{}, {a, nullptr}, {nullptr, node(a, 1)}}, {0, 1, 2}, {}), 0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(StoreDiagramStream(nullptr), before);

  TWaypointAssignmentOptions replace;
  replace.Replace = true;
  // The index list sets the order, so z comes first, then y, then x. Replacing clears an
  // intersection just once per call, at its first waypoint: z removes "old" and x joins z. Both
  // diagrams are changed within one undo step.
  EXPECT_EQ(AssignWaypoints(waypoints, {{a, node(a, 2)}, {b, node(b, 1)}, {a, node(a, 2)}}, {2, 1, 0}, replace), 3);
  EXPECT_EQ(list.Count(), 1);
  // In list order: z replaced the old measurement, x was added after it.
  ASSERT_EQ(node(a, 2)->Parameters().Measurements.size(), 2u);
  EXPECT_EQ(node(a, 2)->Parameters().Measurements[0].Name.toQString(), QStringLiteral("z"));
  // Makes sure the document really differs, as the comparison after the undo would otherwise prove
  // nothing.
  EXPECT_NE(StoreDiagramStream(nullptr), before);
  list.Undo();
  EXPECT_EQ(StoreDiagramStream(nullptr), before);
}

// The positions dialog's list takes what goes to its own intersection (or an
// Everything copy of it), never what goes to another one with the same ID.
TEST_F(WaypointAssignment, TheOwnerListTakesOnlyItsOwnIntersection) {
  IntersectionLink* shown = node(a, 3);   // ID 0
  IntersectionLink* other = node(b, 2);   // ID 0 too
  IntersectionLink* shown12 = node(a, 2);
  IntersectionLink* copy12 = node(b, 1);  // ID 12, an Everything copy of shown12
  // The link must be resolved before the comparisons below. It is the Everything link that makes
  // copy12 count as shown12; an equal ID is not enough, as shown and other prove with their common
  // 0.
  test::linkSlots(shown12, copy12, LKEverything);
  ResolveIntersectionLinks();
  EXPECT_TRUE(ShowsSameIntersection(shown, shown));
  EXPECT_FALSE(ShowsSameIntersection(shown, other));
  EXPECT_TRUE(ShowsSameIntersection(shown12, copy12));
  EXPECT_FALSE(ShowsSameIntersection(nullptr, other));

  TWaypointListForm form(nullptr, shown, a);
  std::vector<QString> joined;
  // The callback stands in for the positions dialog and records the names of the measurements
  // handed to it.
  form.SetOwnerList(shown, [&](const GPSPositionMeasurement& m) { joined.push_back(m.Name.toQString()); });
  form.SetWaypoints({W("to the other", 32.5, -97.25), W("to this one", 32.6, -97.25)});
  form.FillWaypointList();
  // Both were proposed for the dialog's intersection (ID 0, fewer than 5).
  ASSERT_EQ(form.Associations()[0].Intersection, shown);
  form.SelectWaypoints({0});
  // The handlers are called directly with list indexes. The diagram has to come first, since
  // choosing one resets the intersection and decides what the second list contains. Index 1 is the
  // first intersection, so 2 picks b's second.
  form.DiagramChosen(form.AssociatedDiagramList->findText(b->Caption));
  form.IntersectionChosen(2);
  ASSERT_EQ(form.Associations()[0].Intersection, other);
  // The distance offer follows the assignment; No changes nothing.
  test::onNextModal<TResetDistanceForm>([](TResetDistanceForm& offer) { offer.reject(); });
  // The handler for the distance offer is registered beforehand, because a modal dialog would
  // otherwise block the test here. The result counts both assigned waypoints, although just one of
  // them joins the owner's list.
  EXPECT_EQ(form.OKBtnClick(), 2);
  EXPECT_EQ(joined, std::vector<QString>{QStringLiteral("to this one")});
  EXPECT_EQ(other->Parameters().Measurements.size(), 1u);
}

TEST_F(WaypointAssignment, TheWindowAppliesTheListsToTheSelection) {
  // This one measurement makes the choice between replace and merge appear, and later supplies the
  // position shown after the intersection's name.
  node(a, 1)->Parameters().Measurements = {M("m", 32.5, -97.25)};
  a->Caption = QStringLiteral("Main Street");
  b->Caption = QStringLiteral("Elm Street");
  TWaypointListForm form(nullptr, nullptr, nullptr);
  // isVisibleTo tells whether the box would show with the form. isVisible would be false here, as
  // the form itself has not been shown.
  EXPECT_TRUE(form.ReplaceExistingCoordinates->isVisibleTo(&form)) << "some intersection has a measurement";
  EXPECT_TRUE(form.AssignIntersectNames->isChecked());
  EXPECT_TRUE(form.MergeButton->isChecked());
  // The mixed case and the longitudes give a different order by name than by position. C alone has
  // an ID, so it is the one waypoint with a proposal from the start.
  form.SetWaypoints({W("b", 32.5, -97.30), W("C", 32.5, -97.10, 11), W("a", 32.5, -97.20)});
  form.FillWaypointList();
  TWaypointListModel& model = *form.Model;
  // Sorted by name ignoring case, without a selection, comments hidden.
  EXPECT_EQ(form.RowOrder(), (std::vector<int>{2, 0, 1}));
  EXPECT_TRUE(form.WaypointList->selectionModel()->selectedRows().isEmpty());
  EXPECT_TRUE(form.WaypointList->isColumnHidden(TWaypointListModel::CComment));
  EXPECT_FALSE(form.AssociationGroup->isEnabled());
  EXPECT_TRUE(form.OKBtn->isEnabled()) << "C names intersection 11";
  // Model rows follow the sorted order, so row 2 is C, with its proposal, and row 0 is a, which
  // has none.
  EXPECT_EQ(model.data(model.index(2, TWaypointListModel::CDiagram), Qt::DisplayRole).toString(),
            QStringLiteral("Main Street"));
  EXPECT_EQ(model.data(model.index(0, TWaypointListModel::CIntersection), Qt::DisplayRole).toString(),
            QStringLiteral("(unassigned)"));
  // Longitude by its number, west most first.
  form.WaypointList->sortByColumn(TWaypointListModel::CLongitude, Qt::AscendingOrder);
  // The values run -97.30, -97.20, -97.10, which are waypoints 0, 2 and 1.
  EXPECT_EQ(form.RowOrder(), (std::vector<int>{0, 2, 1}));

  // Two rows that disagree blank the lists; a choice applies to both.
  form.SelectWaypoints({1, 2});
  EXPECT_TRUE(form.AssociationGroup->isEnabled());
  // C belongs to Main Street and a to nothing, so no entry fits both. The -1 differs from index 0,
  // which a single unassigned waypoint shows further down.
  EXPECT_EQ(form.AssociatedDiagramList->currentIndex(), -1);
  EXPECT_EQ(form.AssociatedIntersectionList->currentIndex(), -1);
  form.DiagramChosen(form.AssociatedDiagramList->findText(QStringLiteral("Elm Street")));
  // Choosing a diagram drops the intersection C had before. With no complete association left, OK
  // is disabled until an intersection is chosen too.
  EXPECT_EQ(form.Associations()[1], (TWaypointAssociation{b, nullptr}));
  EXPECT_EQ(form.Associations()[2], (TWaypointAssociation{b, nullptr}));
  EXPECT_FALSE(form.OKBtn->isEnabled());
  // Elm Street has two intersections, and one entry comes before them, so the list index equals
  // the intersection number.
  ASSERT_EQ(form.AssociatedIntersectionList->count(), 3);
  EXPECT_EQ(form.AssociatedIntersectionList->itemText(1), QStringLiteral("Intersection #1 (#12) (no coordinates)"));
  form.IntersectionChosen(1);
  EXPECT_EQ(form.Associations()[2], (TWaypointAssociation{b, node(b, 1)}));
  EXPECT_TRUE(form.OKBtn->isEnabled());
  // One row shows its association.
  form.SelectWaypoints({2});
  EXPECT_EQ(form.AssociatedDiagramList->currentText(), QStringLiteral("Elm Street"));
  EXPECT_EQ(form.AssociatedIntersectionList->currentIndex(), 1);
  form.SelectWaypoints({0});
  EXPECT_EQ(form.AssociatedDiagramList->currentIndex(), 0);
  form.SelectWaypoints({});
  EXPECT_FALSE(form.AssociationGroup->isEnabled());

  // Main Street's first intersection shows its averaged position.
  form.SelectWaypoints({0});
  form.DiagramChosen(form.AssociatedDiagramList->findText(QStringLiteral("Main Street")));
  EXPECT_TRUE(form.AssociatedIntersectionList->itemText(1).startsWith(QStringLiteral("Intersection #1 (#11) (W 97")))
      << form.AssociatedIntersectionList->itemText(1).toStdString();

  // Cancel changes nothing.
  const QByteArray before = StoreDiagramStream(nullptr);
  // The choices made above live in the form's associations until OK is pressed, so rejecting the
  // form leaves the document and the undo list as they were.
  form.reject();
  EXPECT_EQ(StoreDiagramStream(nullptr), before);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(WaypointAssignment, WithoutMeasurementsTheReplaceChoiceIsHiddenAndEmptyListsShowNothing) {
  TWaypointListForm form(nullptr, nullptr, nullptr);
  EXPECT_FALSE(form.ReplaceExistingCoordinates->isVisibleTo(&form));
  // Nothing has been given to the form yet, so it returns at once and no modal dialog can hold up
  // the test.
  EXPECT_FALSE(form.ShowWaypoints()) << "no candidate: nothing shown";
  form.SetWaypoints({W("with comment", 32.5, -97.25, 0, QStringLiteral("note"))});
  form.FillWaypointList();
  // One waypoint with a comment is enough to bring up the comment column, which is hidden when
  // none has any.
  EXPECT_FALSE(form.WaypointList->isColumnHidden(TWaypointListModel::CComment));
  EXPECT_FALSE(form.OKBtn->isEnabled());
  // Applying with nothing assigned is harmless even though the button is disabled: the count is 0
  // and no undo step is recorded.
  EXPECT_EQ(form.OKBtnClick(), 0);
  EXPECT_EQ(list.Count(), 0);
}

// A long track from a polyline shapefile fills the list at once: the rows
// are read when drawn, and sorting compares keys made once per row.
TEST_F(WaypointAssignment, FiftyThousandWaypointsFillAndSort) {
  TGPSWaypointArray many;
  many.reserve(50000);
  // 7919 shares no factor with 50000, so the names run through the numbers 0 to 49999 once each in
  // scattered order, and the sort has real work to do. The largest product, about 396 million,
  // still fits an int. Latitude rises with i.
  for (int i = 0; i < 50000; ++i)
    many.push_back(W(QStringLiteral("Vertex %1").arg((i * 7919) % 50000), 30 + i * 1e-4, -97.25));
  TWaypointListForm form(nullptr, nullptr, nullptr);
  // The array is moved into the form, so the names are read back through form.Waypoints() from
  // here on.
  form.SetWaypoints(std::move(many));
  form.FillWaypointList();
  ASSERT_EQ(form.Model->rowCount(), 50000);
  const int first = form.RowOrder().front();
  EXPECT_EQ(form.Waypoints()[size_t(first)].Name, QStringLiteral("Vertex 0"));
  form.WaypointList->sortByColumn(TWaypointListModel::CLatitude, Qt::DescendingOrder);
  // The last waypoint lies farthest north, at 30 + 4.9999 degrees, so it leads the descending
  // order.
  EXPECT_EQ(form.RowOrder().front(), 49999);
}

}  // namespace
}  // namespace wl
