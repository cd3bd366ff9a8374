/*
 * Builds two example documents from fixed tables and writes either of them to a file. A builder
 * first empties the current document and sets up two timing plans, because makeArterial fills one
 * timing record for each plan that exists at that moment. The larger example then links its two
 * arterials where they cross, gives every intersection a surveyed position and adds simulated trip
 * logs; the other sets lanes and traffic volumes. writeDocument runs a builder, stores the result
 * under the requested name and leaves the built document as the current one.
 */
#include "sampledocument.h"
#include "model/document.h"

#include "files/diagramfiles.h"
#include "gps/kinematicrun.h"
#include "gps/triplogcollection.h"
#include "gps/triplogsections.h"
#include "model/diagramform.h"
#include "model/hooks.h"
#include "model/intersection.h"
#include "model/linked.h"
#include "model/linkrings.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/scales.h"
#include "model/timingplans.h"

#include <QTextStream>
#include <cmath>
#include <vector>

namespace wl::test {

namespace {

// One row of an arterial's table, in order along the street. The splits hold for both plans; only
// the offset differs between them.
struct Crossing {
  const char* name;
  int id;
  float feetFromPrevious;
  float arterialThrough;  // percent of the cycle, per plan
  float arterialLeft;
  // Indexed by plan in makeArterial, so the network may have at most two plans when that runs. As
  // a share of the cycle, Ferry Road's 52 in the 120-second evening plan means 62.4 seconds.
  float offset[2];        // percent, per plan
  float speed;            // mph toward the next intersection
};

// Creates an arterial of the given crossings.
TDiagramForm* makeArterial(const char* name, const char* notes, uint8_t orientation,
                           const std::vector<Crossing>& crossings) {
  // Made as File > New makes an arterial, with its count and direction.
  struct Answer : ArterialListEvents {
    NewArteryChoice choice;
    std::optional<NewArteryChoice> askNewArtery() override { return choice; }
  } answer;
  // The count comes from the table, so the new arterial gets one intersection for each row.
  answer.choice = {int(crossings.size()), orientation};
  // The answer lives on this function's stack, so the earlier handler has to be put back as soon
  // as the arterial exists; otherwise a pointer to a dead object would stay installed.
  ArterialListEvents* previous = &arterialListEvents();
  installArterialListEvents(&answer);
  TDiagramForm* w = CreateArterialFrame(true, false);
  installArterialListEvents(previous);
  w->Caption = QString::fromLatin1(name);
  // Name and notes are each held both by the window and by the arterial's parameters, and are set
  // in both so that they agree.
  w->ArterialParms().Name.assign(w->Caption);
  w->FArterialNotes = QString::fromLatin1(notes);
  w->ArterialParms().Notes.assign(w->FArterialNotes);

  // The intersections and the table are walked side by side without a test for the end of the
  // list. This relies on the arterial having been created with exactly as many intersections as
  // there are rows.
  IntersectionLink* node = w->FFirstIntersection;
  for (const Crossing& c : crossings) {
    IntersectionRecord& r = node->Intersection->Record;
    r.Name.assign(QString::fromLatin1(c.name));
    r.IDNumber = c.id;
    r.Distance = c.feetFromPrevious;
    for (int plan = 0; plan < int(NetworkTimingPlans().size()); ++plan) {
      IntersectionTimingRecord& t = node->Intersection->Timings[size_t(plan)];
      const double cycle = NetworkTimingPlans()[size_t(plan)].CycleLength;
      t.Offset = c.offset[plan];
      for (int k = 0; k < ApproachCount; ++k) {
        ApproachTimingRecord& a = t.Approaches[k];
        // Approaches 0 and 1 belong to the arterial, the later ones to the cross street.
        if (k < 2) {
          a.Splits[MVThrough].Split = c.arterialThrough;
          // Without a left-turn phase the left split is 0, whatever the table says.
          a.Splits[MVLeft].Split = a.LeftTurnPhasing == LTPNone ? 0.0f : c.arterialLeft;
          a.DesignSpeed = c.speed;
          a.PostedSpeed = 35.0f;
        } else {
          const bool arterialLefts = t.Approaches[0].LeftTurnPhasing != LTPNone;
          // The cross street gets what the arterial leaves of the cycle. Mill Street with 45
          // through and 12 left leaves 43 percent, or 55 when the arterial has no left-turn phase.
          // Whether it has one is read from approach 0 alone.
          a.Splits[MVThrough].Split = 100.0f - c.arterialThrough - (arterialLefts ? c.arterialLeft : 0.0f);
          a.DesignSpeed = 30.0f;
          a.PostedSpeed = 30.0f;
        }
        // The arterial's through volume grows with the plan, 620 in the first and 660 in the
        // second; the cross street keeps 240 in both.
        a.Volumes[LGThrough].Volume = uint16_t(k < 2 ? 620 + 40 * plan : 240);
        a.Volumes[LGLeft].Volume = uint16_t(k < 2 ? 90 : 60);
        a.Volumes[LGRight].Volume = uint16_t(k < 2 ? 70 : 55);
      }
      // Comes after the approach loop because the timing record passed on must already hold its
      // final splits, speeds and offset. It runs once for each direction of the arterial.
      for (int direction = 0; direction < 2; ++direction)
        callRecomputeBandOffsets(w->ArterialParms(), r, t, direction, cycle);
    }
    node = node->Next;
  }
  FitHorizontalScale(*w);
  PlaceFirstIntersection(*w);
  return w;
}

// Returns the first intersection with exactly this name, letter case included, or null.
// BuildSampleDocument passes the result on without a test, so a name changed in a table must be
// changed in the lookups too.
IntersectionLink* findByName(TDiagramForm* w, const char* name) {
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
    if (n->Intersection->Record.Name.toQString() == QLatin1String(name)) return n;
  return nullptr;
}

// Surveyed positions (east and north of Mill Street, feet) of every
// intersection of an arterial, one measurement each.
void placeIntersections(TDiagramForm* w, const test::LocalFrame& frame, double east, double north, double alongEast,
                        double alongNorth) {
  // The first intersection's own distance is left out, so it lies exactly at the given start.
  // Harbor Blvd, the third on Riverside Drive, comes to 1450 + 1900 = 3350 feet.
  double travelled = 0;
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
    if (n != w->FFirstIntersection) travelled += n->Intersection->Record.Distance;
    GPSPositionMeasurement m{};
    m.Name.assign(QStringLiteral("Survey"));
    m.Latitude = frame.Latitude + frame.dLatitude(north + alongNorth * travelled);
    m.Longitude = frame.Longitude + frame.dLongitude(east + alongEast * travelled);
    m.Height = 0;
    // Replaces whatever measurements the intersection had, so exactly one remains.
    n->Intersection->Measurements.assign(1, m);
  }
}

// A run along Riverside Drive made from kinematics, at one reading a second.
void addRun(const test::LocalFrame& frame, const test::KinematicRun& run, const char* name, uint8_t type,
            double startTime) {
  // Sampling also takes the current plan's cycle start time, so the plans must be set up before
  // any run is added.
  auto log = run.sample(frame, 1.0, startTime, CurrentPlan().SignalCycleStartTime, name);
  log->Header.TripType = type;
  log->Header.Period = 2;  // AM
  log->Header.Origin = TOTextUnverifiable;
  log->Note = QStringLiteral("Made from kinematics for the sample; not a recorded run.");
  // Left unsigned, so that the file is the same wherever it is written.
  log->SignatureState = DSInvalid;
  // Hands the log over to the collection, so every field has to be set before this line.
  TripLogs().Add(std::move(log));
}

// Before and after the retiming, northbound and southbound along Riverside
// Drive (Mill Street at north 0, North Gate at north 10100).
void addRiversideRuns(const test::LocalFrame& frame) {
  // Headings in radians: the southbound runs are turned by half a circle.
  constexpr double North = 0, South = 3.141592653589793;
  // 35 mph is 51.33 ft/s; braking at 10 ft/s^2 takes 132 ft.
  test::KinematicRun northBefore(0, -300, 35, North);
  // Starts 300 feet before Mill Street and stops 40 feet short of Harbor Blvd. Cruising 3478 feet
  // from -300 reaches 3178, and braking over 132 feet ends at 3310, with the crossing at 3350.
  northBefore.cruiseFeet(300 + 3350 - 40 - 132).brakeTo(0, 10).stand(25).accelerateTo(35, 7).cruiseFeet(4800)
      .brakeTo(0, 10).stand(15).accelerateTo(35, 7).cruiseFeet(1500);
  addRun(frame, northBefore, "Riverside northbound before", TTBefore, 45419.31);
  test::KinematicRun northAfter(0, -300, 35, North);
  // No stops after the retiming: 10700 feet from -300 ends at 10400, 300 feet beyond North Gate.
  northAfter.cruiseFeet(10700);
  addRun(frame, northAfter, "Riverside northbound after", TTAfter, 45447.32);
  test::KinematicRun southBefore(0, 10400, 35, South);
  // Southbound positions count down from 10400. Cruising 3928 feet reaches 6472 and braking ends
  // at 6340, 40 feet before Canal Street at 6300.
  southBefore.cruiseFeet(300 + 3800 - 40 - 132).brakeTo(0, 10).stand(30).accelerateTo(35, 7).cruiseFeet(5300)
      .brakeTo(0, 10).stand(20).accelerateTo(35, 7).cruiseFeet(900);
  addRun(frame, southBefore, "Riverside southbound before", TTBefore, 45419.35);
  test::KinematicRun southAfter(0, 10400, 35, South);
  // The one remaining stop is before Elm Street at 4600: 10400 less 5628 is 4772, and braking
  // brings the car to 4640.
  southAfter.cruiseFeet(300 + 5500 - 40 - 132).brakeTo(0, 10).stand(8).accelerateTo(35, 7).cruiseFeet(4500);
  addRun(frame, southAfter, "Riverside southbound after", TTAfter, 45447.36);
}

}  // namespace

void BuildSampleDocument() {
  ResetDiagramDocument();
  ResetNetworkParameters(NetworkParms());
  NetworkTimingPlanRecord& am = NetworkTimingPlans()[0];
  am.Name.assign(QStringLiteral("AM Peak"));
  am.Notes.assign(QStringLiteral("Weekdays 6:30 to 9:00"));
  am.CycleLength = 100.0f;
  // A copy, so the evening plan starts with every setting of the morning plan and changes only
  // what follows.
  NetworkTimingPlanRecord pm = am;
  pm.Name.assign(QStringLiteral("PM Peak"));
  pm.Notes.assign(QStringLiteral("Weekdays 15:30 to 18:30"));
  pm.CycleLength = 120.0f;
  // Adding a plan may move the list's storage, after which the reference am is no longer valid; it
  // must not be used below this line.
  NetworkTimingPlans().push_back(pm);
  NetworkParms().CurrentTimingPlan = 0;

  // Offsets progress northbound in the morning and southbound in the evening.
  TDiagramForm* riverside = makeArterial(
      "Riverside Drive", "Four-lane arterial along the river; coordinated since the 2019 retiming.", ORNorth,
      {{"Mill Street", 101, 600, 45, 12, {0, 72}, 35},
       {"Ferry Road", 102, 1450, 50, 10, {31, 52}, 35},
       {"Harbor Blvd", 103, 1900, 42, 14, {67, 30}, 35},
       {"Elm Street", 104, 1250, 52, 10, {93, 12}, 35},
       {"Canal Street", 105, 1700, 48, 12, {23, 90}, 40},
       {"Stadium Way", 106, 2300, 46, 12, {60, 64}, 40},
       {"North Gate", 107, 1500, 55, 10, {88, 45}, 40}});
  TDiagramForm* harbor = makeArterial(
      "Harbor Boulevard", "Port access route; heavy trucks in the morning.", OREast,
      {{"Dock Street", 201, 600, 50, 10, {10, 5}, 30},
       {"Pier 7 Driveway", 202, 800, 60, 8, {35, 28}, 30},
       {"Harbor Market", 203, 650, 55, 10, {52, 44}, 30},
       {"Riverside Dr", 204, 1600, 30, 14, {80, 70}, 35},
       {"Foundry Lane", 205, 1350, 50, 10, {12, 98}, 35},
       {"Hill Avenue", 206, 1800, 48, 12, {44, 30}, 35}});

  // The crossing appears in both arterials as one intersection.
  IntersectionLink* onRiverside = findByName(riverside, "Harbor Blvd");
  IntersectionLink* onHarbor = findByName(harbor, "Riverside Dr");
  // The two places must be joined before the links are resolved and the contents copied from
  // Riverside Drive to Harbor Boulevard.
  JoinLinkRings(onHarbor, onRiverside, harbor, LKEverything, riverside);
  ResolveIntersectionLinks();
  CopyLinkedIntersectionOnLink(riverside, harbor, onRiverside, LKEverything, onHarbor);
  // Set after the copy, so that on Harbor Boulevard the crossing carries the name of the street it
  // meets there, whatever the copy brought over.
  onHarbor->Intersection->Record.Name.assign(QStringLiteral("Riverside Dr"));
  // The driveway and the market run on one controller: their offsets move together.
  JoinLinkRings(findByName(harbor, "Pier 7 Driveway"), findByName(harbor, "Harbor Market"), harbor, LKOffsetsOnly,
                harbor);
  // Resolved again because another pair has been joined since the first time; the rings are
  // checked once both joins are in place.
  ResolveIntersectionLinks();
  CheckLinkRings();

  // Surveyed positions: Riverside Drive runs north, Harbor Boulevard east
  // across it at Harbor Blvd; and runs before and after the retiming.
  test::LocalFrame frame;
  // The origin of the local frame is Mill Street, converted from degrees to radians. All positions
  // and runs are measured from it, so it must be set before them.
  frame.Latitude = 33.9806 * 3.141592653589793 / 180;
  frame.Longitude = -117.3755 * 3.141592653589793 / 180;
  placeIntersections(riverside, frame, 0, 0, 0, 1);
  // Dock Street lies 3050 feet west of Riverside Drive because 800 + 650 + 1600 feet lead from it
  // to the crossing. Both arterials thus place the shared intersection at east 0, north 3350.
  placeIntersections(harbor, frame, -3050, 3350, 1, 0);
  addRiversideRuns(frame);

  EqualizeDiagramScales(nullptr);
  // Side by side in a main window of the designed size.
  diagramFileHost().applyPlacement(*riverside, {0, 0, 505, 600, 0, 0});
  // Begins at 505, where the first window ends.
  diagramFileHost().applyPlacement(*harbor, {505, 0, 505, 600, 0, 0});
  // Marks the document as having unsaved changes, since nothing has been written yet.
  CurrentDocument().DiagramSaved = false;
}

// Sets up its plans in the same order as the other builder: both must exist before makeArterial
// runs.
void BuildPlatoonExample() {
  ResetDiagramDocument();
  ResetNetworkParameters(NetworkParms());
  NetworkTimingPlanRecord& am = NetworkTimingPlans()[0];
  am.Name.assign(QStringLiteral("AM Peak"));
  am.Notes.assign(QStringLiteral("Weekdays 7:00 to 9:00"));
  am.CycleLength = 90.0f;
  NetworkTimingPlanRecord pm = am;
  pm.Name.assign(QStringLiteral("PM Peak"));
  pm.Notes.assign(QStringLiteral("Weekdays 16:00 to 18:00"));
  pm.CycleLength = 110.0f;
  NetworkTimingPlans().push_back(pm);
  NetworkParms().CurrentTimingPlan = 0;

  // Inbound (northbound) in the morning, outbound in the evening.
  TDiagramForm* cedar = makeArterial(
      "Cedar Avenue", "Commuter corridor into downtown; platoons from the freeway ramps at the south end.", ORNorth,
      {{"Freeway Ramps", 301, 600, 50, 12, {0, 40}, 40},
       {"Orchard Road", 302, 1320, 48, 12, {22, 18}, 40},
       {"Lakeview Drive", 303, 1650, 52, 10, {45, 96}, 40},
       {"Birch Street", 304, 900, 55, 10, {58, 82}, 35},
       {"Civic Center", 305, 1100, 45, 12, {74, 64}, 35},
       {"Maple Avenue", 306, 1480, 50, 12, {96, 45}, 35},
       {"Fifth Street", 307, 780, 55, 10, {10, 30}, 30},
       {"Market Street", 308, 660, 46, 12, {22, 16}, 30},
       {"Depot Plaza", 309, 720, 58, 8, {36, 2}, 30}});
  // Each direction in every other cycle, so that neither hides the other.
  cedar->FDiagramParms.DiagramType = DTPlatoonProgression;
  for (DirectionDisplayRecord& d : cedar->FArterial.Directions) d.ShowFlow = SFAlternating;

  // Two through lanes and a left-turn bay on the avenue, one lane on the
  // side streets; the heavier direction changes with the plan.
  struct Demand {
    int inbound[2], outbound[2];  // through veh/h per plan
    int crossThrough, crossTurn;
  };
  const Demand demand[] = {{{1150, 620}, {560, 1080}, 260, 90}, {{1080, 600}, {540, 1020}, 320, 110},
                           {{990, 580}, {520, 960}, 180, 70},   {{1040, 640}, {600, 990}, 420, 140},
                           {{920, 600}, {560, 930}, 300, 120},  {{980, 660}, {620, 970}, 380, 130},
                           {{860, 560}, {520, 880}, 200, 80},   {{900, 620}, {560, 860}, 450, 160},
                           {{780, 520}, {480, 800}, 240, 100}};
  int i = 0;
  // Rows of the demand table are matched to intersections by position alone. There are nine of
  // each, and an intersection added to the avenue needs a row at the same place, or the index runs
  // past the table.
  for (IntersectionLink* node = cedar->FFirstIntersection; node; node = node->Next, ++i) {
    IntersectionRecord& r = node->Intersection->Record;
    for (int k = 0; k < ApproachCount; ++k) {
      ApproachRecord& a = r.Approaches[k];
      a.LaneGroups[LGThrough].Lanes = k < 2 ? 2 : 1;
      a.LaneGroups[LGLeft].Lanes = k < 2 ? 1 : 0;
      a.LaneGroups[LGRight].Lanes = 0;
      if (k < 2) a.DownstreamSaturationFlow = 3600;
      // Overwrites the general volumes that makeArterial filled in. The count of two plans matches
      // the arrays in Demand.
      for (int plan = 0; plan < 2; ++plan) {
        ApproachTimingRecord& t = node->Intersection->Timings[size_t(plan)].Approaches[k];
        const Demand& v = demand[i];
        // Approach 0 is inbound, 1 outbound and the rest the side street, whose volume does not
        // change with the plan. At Freeway Ramps the evening gives 620 inbound and 1080 outbound.
        t.Volumes[LGThrough].Volume = uint16_t(k == 0 ? v.inbound[plan] : k == 1 ? v.outbound[plan] : v.crossThrough);
        // Turning volumes vary by position instead of coming from the table: lefts on the avenue
        // repeat 80, 90, 100 and rights alternate between 60 and 75.
        t.Volumes[LGLeft].Volume = uint16_t(k < 2 ? 80 + 10 * (i % 3) : v.crossTurn);
        t.Volumes[LGRight].Volume = uint16_t(k < 2 ? 60 + 15 * (i % 2) : v.crossTurn);
      }
    }
  }
  // Called once after the loop, when all lanes and volumes have their final values.
  UpdateMaximumCapacity();
  EqualizeDiagramScales(nullptr);
  diagramFileHost().applyPlacement(*cedar, {0, 0, 1010, 640, 0, 0});
  CurrentDocument().DiagramSaved = false;
}

namespace {

// Runs the builder and stores the result. Returns false when storing throws, after printing the
// file name and the reason; the settings changed here are put back in that case too.
bool writeDocument(void (*build)(), const QString& fileName) {
  // The trip logs go into the file as the program writes them.
  const bool sectionsInstalled = DocumentTripLogsInstalled();
  // Installed only when absent and removed again at the end under the same condition, so a caller
  // that already has the trip logs in place keeps its own.
  if (!sectionsInstalled) InstallTripLogCollectionSections();
  build();
  const QString previous = DiagramFileName();
  // StoreDiagramFile is given no name, so the target is set as the document's file name for the
  // duration of the call.
  DiagramFileName() = fileName;
  bool written = true;
  try {
    StoreDiagramFile(nullptr, 0);
  } catch (const std::exception& e) {
    QTextStream(stderr) << fileName << ": " << e.what() << '\n';
    written = false;
  }
  DiagramFileName() = previous;
  if (!sectionsInstalled) InstallDocumentTripLogs(nullptr);
  return written;
}

}  // namespace

// The built document stays current after the call, and a caller that needs an empty one has to
// reset it.
bool WriteSampleDocument(const QString& fileName) { return writeDocument(&BuildSampleDocument, fileName); }
bool WritePlatoonExample(const QString& fileName) { return writeDocument(&BuildPlatoonExample, fileName); }

}  // namespace wl::test
