/*
 * Adds the timing plans of a diagram file to the open document as new plans behind the existing
 * ones. Load reads the file into a document of its own; MergeLoadedTimingPlans then appends as
 * many plans, moves annotations and trip logs across, and copies timings between intersections
 * with the same ID. Streets are matched by compass direction, so an arterial in the file may run
 * the same way as the open one, against it or across it. Plan q of the file becomes plan E + q
 * throughout, where E is the number of plans before the merge. CurrentDocumentScope decides which
 * of the two documents the global accessors refer to.
 */
#include "files/timingplanmerge.h"

#include "files/diagramfiles.h"
#include "model/annotations.h"
#include "model/document.h"
#include "model/documentsections.h"
#include "model/lists.h"
#include "model/messageboxes.h"
#include "model/movementnames.h"
#include "model/offsets.h"
#include "model/scales.h"
#include "model/tables.h"
#include "model/timingplans.h"
#include "model/undohooks.h"
#include "platform/bytestream.h"

#include <unordered_map>
#include <vector>

namespace wl {

namespace {

// The skipped diagrams and intersections are listed under this help page.
constexpr int MergeNoticeHelpContext = 14;

template <typename F>
void forEachDiagramOf(const Document& document, F&& f) {
  // Starts from the given document's own first diagram, so it can walk the loaded file while the
  // open document stays current.
  TDiagramForm* w = document.FirstArterialFrame;
  if (!w) return;
  do {
    f(w);
    w = w->FNextDiagram;
  } while (w && w != document.FirstArterialFrame);
}

// Keeps the effective forward direction along with the node, so that it need not be worked out
// again for each match.
struct DocumentIntersection {
  TDiagramForm* window;
  IntersectionLink* node;
  int orientation;
};

// The open document's intersections that can receive timings (a compass
// orientation and an ID), by ID, in ring order. Built once per merge.
std::unordered_map<int32_t, std::vector<DocumentIntersection>> indexByID() {
  std::unordered_map<int32_t, std::vector<DocumentIntersection>> index;
  ForEachIntersection([&](TDiagramForm* w, IntersectionLink* n) {
    const IntersectionRecord& r = n->Parameters().Record;
    const int o = EffectiveForwardOrientation(w->ArterialParms(), r);
    // Several intersections may share an ID, for example where two arterials cross; all of them
    // are kept and all receive the timings.
    if (r.IDNumber > 0 && IsCompassOrientation(o)) index[r.IDNumber].push_back({w, n, o});
  });
  return index;
}

// Gives L (in diagram D) the timings of the file's intersection X (in file
// diagram A) for the new plans E.. of the open document.
void applyIntersection(const TDiagramForm& A, IntersectionLink& X, int fileOrientation, const DocumentIntersection& L,
                       int firstNew, int planCount) {
  TDiagramForm& D = *L.window;
  TIntersectionParameters& target = L.node->Parameters();
  TIntersectionParameters& source = X.Parameters();
  const int oD = L.orientation, oA = fileOrientation;
  // Three cases follow: same direction, opposite direction (file North, document South), and
  // crossing (file North, document East), where the file's arterial is the side street here.
  const bool same = oD == oA;
  const bool reverse = oD == OppositeOrientation[oA];
  const int last = firstNew + planCount;

  // The layout belongs to the arterial's diagram, so it is taken over only when both arterials lie
  // along the same street.
  if (same || reverse) {
    for (int p = firstNew; p < last; ++p) {
      const size_t q = size_t(p - firstNew);
      if (size_t(p) < D.FTimingPlanLayouts.size() && q < A.FTimingPlanLayouts.size())
        D.FTimingPlanLayouts[size_t(p)] = A.FTimingPlanLayouts[q];
    }
  }
  for (int p = firstNew; p < last; ++p) {
    // With three plans before the merge and two in the file, the new plans 3 and 4 take the file's
    // plans 0 and 1.
    const int q = p - firstNew;
    IntersectionTimingRecord* t = target.Timing(p);
    IntersectionTimingRecord* x = source.Timing(q);
    if (!t || !x) continue;
    // The table takes both directions, counted from North as 0, and tells which approach here is
    // the file's approach a.
    for (int a = 0; a < ApproachCount; ++a)
      t->Approaches[ApproachMapping[a][oD - ORNorth][oA - ORNorth]] = x->Approaches[a];

    // This has to follow the copying of the approaches, because the green start of the target is
    // worked out from its new splits.
    const double cycle = PlanCycleLength(p);
    // gL and gX must describe the same physical street. Where the arterials cross, the file's
    // arterial is the side street of the target, hence the other function.
    const double gL = same || reverse ? ArterialGreenStartOffset(D.ArterialParms(), target.Record, *t, cycle)
                                      : SideStreetGreenStartOffset(D.ArterialParms(), target.Record, *t, cycle);
    const double gX = ArterialGreenStartOffset(A.ArterialParms(), source.Record, *x, cycle);
    // Keeps the target's distance between offset and green start, but counts it from the file's
    // green start: with gX 30, an old offset of 20 and gL 5 the result is 45.
    double offset = gX + (double(t->Offset) - gL);
    WrapPercent(offset);
    // The adjusted value is used only when both records have the same reference setting; otherwise
    // x->Offset is passed on as it stands.
    if ((source.Record.OffsetReferencesCrossStreet != 0) == (target.Record.OffsetReferencesCrossStreet != 0))
      x->Offset = float(offset);
    t->Offset = x->Offset;
    t->AdjustedCycle = x->AdjustedCycle;
    t->OffsetLocked = x->OffsetLocked;
    t->OneWayDesignation = x->OneWayDesignation;
    // For opposite arterials the two directions trade places. For crossing ones neither branch
    // runs, and the target keeps the band data of the plan it was copied from.
    if (same) {
      t->Directions[0] = x->Directions[0];
      t->Directions[1] = x->Directions[1];
    } else if (reverse) {
      t->Directions[0] = x->Directions[OppositeApproach[0]];
      t->Directions[1] = x->Directions[OppositeApproach[1]];
    }
    // The pedestrian phase of each street sits on the approach that holds it.
    for (int j : {0, 2}) {
      const int b = PedestrianPhaseApproach[ApproachMapping[j][oD - ORNorth][oA - ORNorth]];
      t->Approaches[b].Splits[MVPedestrian] = x->Approaches[j].Splits[MVPedestrian];
    }
  }
}

// Moves what the read found besides the diagrams (network annotations and
// trip logs) into the open document; their plan sets then refer to the plans
// appended from `firstNew` on.
void takeOverExtras(Document& loaded, int firstNew) {
  std::vector<std::unique_ptr<TNetworkAnnotation>> annotations;
  {
    // Within this scope NetworkAnnotations() is the list of the file; after it the same call gives
    // the open document's list. The annotations wait in a local vector in between.
    CurrentDocumentScope scope(loaded);
    TNetworkAnnotationList& list = NetworkAnnotations();
    while (list.Count() > 0) annotations.push_back(list.Take(0));
  }
  TNetworkAnnotationList& target = NetworkAnnotations();
  for (auto& annotation : annotations) {
    // Each insertion at the front pushes the set up by one plan and marks the new place as not
    // applicable. With firstNew 3, a mark on the file's plan 0 ends up on plan 3.
    for (int k = 0; k < firstNew; ++k) annotation->Plans().PlanInserted(0, false);
    target.Append(std::move(annotation));
  }

  TTripLogSections& fileLogs = DocumentTripLogs(loaded);
  if (fileLogs.Count() == 0) return;
  QByteArray bytes;
  {
    // Trip logs cross over as bytes: written while the file is current, then read into the open
    // document by its own section reader.
    CurrentDocumentScope scope(loaded);
    ByteWriter out(bytes);
    fileLogs.WriteSections(out);
  }
  TTripLogSections& logs = DocumentTripLogs();
  // The count before the read separates the existing logs from the new ones; only the plan sets
  // from this index on are shifted below.
  const int before = logs.Count();
  ByteReader in(bytes);
  logs.ReadSections(in, CurrentDgmVersion, NetworkParms().CurrentTimingPlan);
  logs.CommitRead(false);
  const std::vector<TApplicableTimingPlans*> sets = planSetOwners().tripLogPlanSets();
  for (size_t i = size_t(before); i < sets.size(); ++i)
    if (sets[i])
      for (int k = 0; k < firstNew; ++k) sets[i]->PlanInserted(0, false);
}

}  // namespace

TTimingPlanLoadingParser::TTimingPlanLoadingParser() = default;
TTimingPlanLoadingParser::~TTimingPlanLoadingParser() = default;

void TTimingPlanLoadingParser::Load(const QString& fileName, int version) {
  // The read fills a separate document, so an error while loading leaves the open one without any
  // of the file's data.
  loaded_ = ReadIntoNewDocument([&] {
    TDiagramLoadingParser parser;
    parser.Quiet = true;
    LoadDiagramFile(fileName, version, parser);
  });
}

bool TTimingPlanLoadingParser::MergeLoadedTimingPlans() {
  if (!loaded_ || !FirstArterialFrame()) return false;
  Document& file = *loaded_;
  // E is the index of the first new plan and N the number of plans to add; later loops run from E
  // up to but not including E + N.
  const int E = int(NetworkTimingPlans().size());
  const int N = int(file.NetworkTimingPlans.size());
  if (N <= 0) return false;

  int fileAnnotations = 0;
  {
    CurrentDocumentScope scope(file);
    fileAnnotations = NetworkAnnotations().Count();
  }
  // The counts are taken before takeOverExtras empties the file's annotation list, and the step is
  // recorded before the first change.
  undoRecorder().MergeTimingPlans(fileAnnotations, DocumentTripLogs(file).Count());

  // The new plans start as copies, so intersections without a match in the file still have
  // complete timings in them.
  for (int k = 0; k < N; ++k) AddCopyOfTimingPlan(false);
  takeOverExtras(file, E);
  // Put in place before the intersections are matched, because applyIntersection asks for the
  // cycle lengths of these plans.
  for (int k = 0; k < N; ++k) NetworkTimingPlans()[size_t(E + k)] = file.NetworkTimingPlans[size_t(k)];

  TMultiErrorMsgBox notice;
  notice.HelpContext = MergeNoticeHelpContext;
  const auto index = indexByID();
  forEachDiagramOf(file, [&](TDiagramForm* A) {
    const int oA = A->ArterialParms().Orientation;
    // Without a declared direction the approaches cannot be matched, so the whole diagram is left
    // out and named in the notice.
    if (!IsCompassOrientation(oA)) {
      notice.StringList << QStringLiteral(
                               "Skipping diagram \"%1\"\nThe \"forward direction\" (North, South, East, West) for "
                               "this diagram has not been declared.\nOpen the file with the timing plans, set the "
                               "orientation of this diagram, save the file, then try again.")
                               .arg(A->Caption);
      return;
    }
    for (IntersectionLink* X = A->FFirstIntersection; X; X = X->Next) {
      const IntersectionRecord& r = X->Parameters().Record;
      if (r.IDNumber <= 0) {
        notice.StringList << QStringLiteral(
                                 "Skipping intersection \"%1\" of diagram \"%2\"\nThe intersection ID has not been "
                                 "set.\nOpen the file with the timing plans, set the intersection ID, save the "
                                 "file, then try again.")
                                 .arg(r.Name.toQString(), A->Caption);
        continue;
      }
      const int oX = EffectiveForwardOrientation(A->ArterialParms(), r);
      // Left out without a notice, as are intersections whose ID does not occur in the open
      // document.
      if (!IsCompassOrientation(oX)) continue;
      const auto found = index.find(r.IDNumber);
      if (found == index.end()) continue;
      for (const DocumentIntersection& L : found->second) applyIntersection(*A, *X, oX, L, E, N);
    }
  });
  // What reading the merged document again would make of the new plans:
  // their layouts are copies fitted to another plan's cycle, and an
  // automatic vertical scale fits the plan's own; the timings came from
  // anywhere along the file's arterials, and at this arterial's ends a band
  // starts.
  TDiagramForm* w = FirstArterialFrame();
  do {
    for (int p = E; p < E + N && size_t(p) < w->FTimingPlanLayouts.size(); ++p) {
      DiagramTimingPlanRecord& layout = w->FTimingPlanLayouts[size_t(p)];
      if (layout.AutoVScale != 0) FitVerticalScale(*w, layout, PlanCycleLength(p));
    }
    // Direction 0 enters at the first intersection and direction 1 at the last. If there is just
    // one intersection, it gets both.
    const std::pair<IntersectionLink*, int> ends[] = {{w->FFirstIntersection, 0}, {w->FLastIntersection, 1}};
    for (const auto& [end, direction] : ends) {
      if (!end) continue;
      TIntersectionTimingArray& timings = end->Intersection->Timings;
      for (int p = E; p < E + N && size_t(p) < timings.size(); ++p) {
        BandEntry& band = timings[size_t(p)].Directions[direction].Bands[0];
        // A stopped band stays stopped; any other action becomes a start, since no band can
        // continue from beyond the end.
        if (band.Action != BAStop) band.Action = BAStart;
      }
    }
    w = w->FNextDiagram;
  } while (w && w != FirstArterialFrame());
  // Comes after the layouts have been fitted, so that it works with the final scales.
  EqualizeDiagramScales(nullptr);
  MarkDocumentChanged(DCEverything);
  // The skipped items are gathered and shown in one box once the merge is complete; they do not
  // interrupt it.
  if (!notice.StringList.isEmpty()) {
    notice.ShowAsNotice();
    notice.ShowModal();
  }
  return true;
}

void MergeTimingPlansOfFile(const QString& fileName, int version) {
  TTimingPlanLoadingParser parser;
  // An exception from Load leaves this function before the merge has begun.
  parser.Load(fileName, version);
  parser.MergeLoadedTimingPlans();
}

}  // namespace wl
