/*
 * Works out which commands, popup items and captions the shell should offer, from the active child
 * window, the diagrams, the current timing plan, the clipboard and the trip logs. The Compute
 * functions return plain state structs and leave it to the caller to apply them. SelectedDiagram
 * and SelectedIntersection turn the active child into the objects that commands act on. Window
 * pointers can outlive their diagrams, so several functions look them up with
 * IndexOfArterialFrame, where zero means not found, before using them.
 */
#include "shell/actionstates.h"

#include "files/diagramfiles.h"
#include "gps/triplogcollection.h"
#include "model/diagramwindow.h"
#include "model/downstream.h"
#include "model/linking.h"
#include "model/movementnames.h"
#include "model/rings.h"
#include "model/tables.h"
#include "model/intersection.h"
#include "model/lists.h"
#include "model/network.h"
#include "platform/clipboard.h"

#include <QFileInfo>

namespace wl {

namespace {

const QString DiagramFormat = QStringLiteral("QLARD Diagram");
const QString TemplateFormat = QStringLiteral("QLARD Template");
const QString IntersectionFormat = QStringLiteral("QLARD Intersection");

// Non-empty text of whatever content counts, as does a copied diagram; a template counts only
// while a diagram exists. The intersection format is left to the callers, which treat it
// differently.
bool clipboardHasDocumentData(bool diagramExists) {
  const Clipboard& c = clipboard();
  return !c.text().isEmpty() || c.hasFormat(DiagramFormat) || (c.hasFormat(TemplateFormat) && diagramExists);
}

}  // namespace

// A diagram, outline or network view names its own diagram; other children get the first one. If
// the named diagram is null or gone, allowNone decides: with it set, the first diagram steps in
// only when it is the sole one, so with three open the result is null; without it, the first is
// taken. With no diagrams the result is null.
TDiagramForm* SelectedDiagram(const ActiveChild& child, bool allowNone) {
  TDiagramForm* result = nullptr;
  switch (child.Kind) {
    case ChildKind::Diagram:
    case ChildKind::Outline:
    case ChildKind::NetworkView:
      result = child.Diagram;
      break;
    default:
      result = FirstArterialFrame();
      break;
  }
  // A child may still name an arterial that was freed since.
  if (result && !IndexOfArterialFrame(result)) result = nullptr;
  if (!result && !(allowNone && CountArterialFrames() != 1)) result = FirstArterialFrame();
  return result;
}

IntersectionLink* SelectedIntersection(const ActiveChild& child) {
  switch (child.Kind) {
    case ChildKind::Diagram:
      // The lookup comes before SelectionState is read, because the pointer may name a freed
      // diagram. An intersection counts as selected only in the SSIntersection state, even if
      // FSelectedIntersection is still set.
      if (child.Diagram && IndexOfArterialFrame(child.Diagram) && child.Diagram->SelectionState == SSIntersection)
        return child.Diagram->FSelectedIntersection;
      return nullptr;
    case ChildKind::NetworkView:
    case ChildKind::Outline:
      return child.Selected;
    default:
      return nullptr;
  }
}

ActionStates ComputeActionStates(const ActiveChild& child) {
  ActionStates s;
  const bool d = FirstArterialFrame() != nullptr;
  s.DiagramExists = d;
  // An intersection on the clipboard turns this Paste off, even when there is text beside it;
  // ComputeIntersectionActions offers its own Paste for that format.
  s.Paste = clipboardHasDocumentData(d) && !clipboard().hasFormat(IntersectionFormat);
  s.Save = d && !IsDocumentEmpty();
  if (d) {
    // With allowNone set, an outline or view that names no live diagram among several leaves the
    // report disabled instead of picking the first.
    TDiagramForm* selected = SelectedDiagram(child, true);
    s.TTandDReport = selected && !selected->FShownTripLogs.empty();
  }
  if (child.Kind == ChildKind::Diagram && child.Diagram && IndexOfArterialFrame(child.Diagram)) {
    const int shown = UpdateDiagramPages(*child.Diagram);
    // Pages count from zero: with three page starts last is 2, so Next is offered on pages 0 and 1
    // and Previous on 1 and 2. Without page starts last is -1 and Next stays off.
    const int last = int(child.Diagram->FPageStarts.size()) - 1;
    s.NextPage = shown < last;
    s.PreviousPage = shown > 0;
  } else if (child.Kind == ChildKind::TripPlot) {
    s.NextPage = child.PlotCurrentPage < child.PlotPageCount - 1;
    s.PreviousPage = child.PlotCurrentPage > 0;
  }
  s.CycleTimer = CurrentPlan().SignalCycleStartTime > 0;
  return s;
}

// The caller says whether an intersection is selected; the details come from the current diagram
// window, which need not be the active child.
IntersectionActionStates ComputeIntersectionActions(bool selected) {
  IntersectionActionStates s;
  const bool d = FirstArterialFrame() != nullptr;
  s.Paste = clipboardHasDocumentData(d) || (clipboard().hasFormat(IntersectionFormat) && selected);
  s.IntersectionCommands = selected;
  TDiagramForm* window = CurrentDiagramWindow();
  const bool withWindow = selected && window && IndexOfArterialFrame(window);
  s.PopupIntersectionItems = withWindow;
  if (withWindow && d && window->FSelectedIntersection && window->FSelectedIntersection->Intersection)
    s.StatusText = IntersectionDisplayName(*window->FSelectedIntersection->Intersection);
  IntersectionLink* I = window && d ? window->FSelectedIntersection : nullptr;
  // Null when the link has no intersection or there is no timing for the current plan.
  const IntersectionTimingRecord* t = I && I->Intersection ? I->Parameters().Timing(CurrentPlanIndex()) : nullptr;
  // Paste, the command flags and the status text are already set and are returned as they are; the
  // crossing artery, bands and queues keep their defaults.
  if (!withWindow || !t) return s;
  s.ViewCrossingArtery = LinkedAcrossArtery(window, I);
  const int type = window->FDiagramParms.DiagramType;
  for (int dir = 0; dir < 2; ++dir) {
    const MovementDesignation through =
        ClassifyMovement(window->ArterialParms(), I->Parameters().Record, *t, MVThrough, dir);
    // Direction 0 runs from the first intersection to the last, direction 1 the other way. At the
    // last one, direction 0 therefore gets no band but may have a queue; for direction 1 it is the
    // reverse.
    const IntersectionLink* exit = dir == 0 ? window->FLastIntersection : window->FFirstIntersection;
    const IntersectionLink* entry = dir == 0 ? window->FFirstIntersection : window->FLastIntersection;
    s.Band[dir] = type == DTTimeSpace && I != exit && through == MDControlled;
    // A queue needs just some through movement, while a band needs one classed as controlled.
    s.Queue[dir] = type == DTPlatoonProgression && I != entry && through != MDAbsent;
  }
  return s;
}

// With the base "Main", the file /plans/east.dat and several plans, this gives "Main [east.dat] -
// " and the current plan's name. A single plan is not named.
QString MainCaption(const QString& baseCaption) {
  QString caption = baseCaption;
  if (!DiagramFileName().isEmpty()) caption += QStringLiteral(" [") + QFileInfo(DiagramFileName()).fileName() + QLatin1Char(']');
  if (NetworkTimingPlans().size() > 1) caption += QStringLiteral(" - ") + CurrentPlan().Name.toQString();
  return caption;
}

TripLogPointActionStates ComputeTripLogPointActions() {
  const TTripLogCollection& logs = TripLogs();
  const bool picked = logs.SelectedTripLog() && logs.SelectedPoint >= 0 && logs.PointSelected;
  return TripLogPointActionStates{picked, picked};
}

}  // namespace wl

namespace wl {

namespace {

// Callers append "bound" directly to the word, so it carries no trailing space.
QString directionWord(int orientation, int direction) {
  return QLatin1String(OrientationNames[ApproachDirectionName(orientation, direction)]);
}

// The Phase Sequence or Side-Street Phase parent and its four items.
void phaseItems(PopupItemState& parent, PopupItemState (&items)[4], const IntersectionTimingRecord& t, int a) {
  // A is the left-turn phasing of approach a, B that of the approach opposite. The items offer the
  // lead and lag choices for whichever of the two has one; captions put A's name before B's. With
  // neither, the parent and items stay as the caller left them.
  const int A = t.Approaches[a].LeftTurnPhasing;
  const int B = t.Approaches[OppositeApproach[a]].LeftTurnPhasing;
  auto leadOrLag = [](int p) { return p == LTPLead || p == LTPLag || p == LTPSplitLead || p == LTPSplitLag; };
  // A value outside 0 to 5 takes the first caption instead of reading past the table.
  auto name = [](int p) { return QString::fromLatin1(LeftTurnPhasingCaptions[p >= 0 && p < 6 ? p : 0]); };
  if (!leadOrLag(A) && !leadOrLag(B)) return;
  parent.Enabled = true;
  for (int i = 0; i < 2; ++i) items[i].Visible = items[i].Enabled = true;
  const bool oneSplit = leadOrLag(A) && leadOrLag(B) && PhasingIsSplit(A) != PhasingIsSplit(B);
  if (oneSplit) {
    // The split approach is the one the items set; the other is named beside it.
    const bool aSplit = PhasingIsSplit(A);
    const int split = aSplit ? A : B, other = aSplit ? B : A;
    // Relies on split lag directly following split lead, so that lead checks item 0 and lag item
    // 1.
    items[split - LTPSplitLead].Checked = true;
    for (int i = 0; i < 2; ++i)
      items[i].Caption = aSplit ? name(LTPSplitLead + i) + QStringLiteral(" - ") + name(other)
                                : name(other) + QStringLiteral(" - ") + name(LTPSplitLead + i);
  } else if (leadOrLag(A) && leadOrLag(B)) {
    const bool split = PhasingIsSplit(A);
    const int lead = split ? LTPSplitLead : LTPLead, lag = split ? LTPSplitLag : LTPLag;
    const int pairs[4][2] = {{lead, lead}, {lead, lag}, {lag, lead}, {lag, lag}};
    for (int i = 0; i < 4; ++i) {
      // Two split approaches offer just the mixed pairs, lead-lag and lag-lead; otherwise the four
      // combinations are shown.
      items[i].Visible = items[i].Enabled = !split || i == 1 || i == 2;
      items[i].Caption = name(pairs[i][0]) + QStringLiteral("-") + name(pairs[i][1]);
    }
    // Finds the current pair's place in pairs by arithmetic on the phasing values, so renumbering
    // them breaks it. With lead 1 and lag 2, lag-lead gives 2 * 2 + 1 - 3 = 2; with split lead 4
    // and split lag 5, lead-lag gives 8 + 5 - 12 = 1.
    const int index = split ? 2 * A + B - 12 : 2 * A + B - 3;
    if (index >= 0 && index < 4) items[index].Checked = true;
  } else if (leadOrLag(A)) {
    // Only A leads or lags: the two items switch it between lead and lag, and B's phasing is named
    // as it stands.
    const int base = PhasingIsSplit(A) ? LTPSplitLead : LTPLead;
    items[A - base].Checked = true;
    for (int i = 0; i < 2; ++i) items[i].Caption = name(base + i) + QStringLiteral(" - ") + name(B);
  } else {
    const int base = PhasingIsSplit(B) ? LTPSplitLead : LTPLead;
    items[B - base].Checked = true;
    for (int i = 0; i < 2; ++i) items[i].Caption = name(A) + QStringLiteral(" - ") + name(base + i);
  }
}

}  // namespace

// Captions are filled in even without a diagram; what is enabled, checked or visible then depends
// on w, its selection and its type.
DiagramPopupStates ComputeDiagramPopupStates(TDiagramForm* w) {
  DiagramPopupStates s;
  static const char* const types[3] = {"Time-Space", "Platoon-Progression", "Time-Location"};
  static const char* const flows[4] = {"All", "Alternating", "Alternate 2", "No cycles"};
  s.Type.Caption = QStringLiteral("&Type of Diagram");
  for (int i = 0; i < 3; ++i) s.TypeItems[i].Caption = QLatin1String(types[i]);
  // Without a diagram, -1 matches no type item, so none is checked.
  const int type = w ? w->FDiagramParms.DiagramType : -1;
  s.Type.Enabled = w != nullptr;
  for (int i = 0; i < 3; ++i) {
    s.TypeItems[i].Enabled = w != nullptr;
    s.TypeItems[i].Checked = i == type;
  }
  IntersectionLink* I = w && w->SelectionState == SSIntersection ? w->FSelectedIntersection : nullptr;
  if (I && !I->Intersection) I = nullptr;
  const IntersectionTimingRecord* t = I ? I->Parameters().Timing(CurrentPlanIndex()) : nullptr;
  const bool is = t != nullptr;
  const int oneWay = w ? w->ArterialParms().OneWay : TwoWay;
  const double cycle = CurrentPlan().CycleLength;

  for (int d = 0; d < 2; ++d) {
    const int forward = w ? w->ArterialParms().Orientation : 0;
    // Band and Queue are named by the orientation at the selected intersection, which can differ
    // from that of the artery as a whole; Flow keeps the artery's.
    const int atI = w && w->FSelectedIntersection && w->FSelectedIntersection->Intersection
                        ? EffectiveForwardOrientation(w->ArterialParms(), w->FSelectedIntersection->Parameters().Record)
                        : forward;
    s.Flow[d].Caption = directionWord(forward, d) + QStringLiteral("bound Flow");
    s.Band[d].Caption = QStringLiteral("&") + directionWord(atI, d) + QStringLiteral("bound Band");
    s.Queue[d].Caption = QStringLiteral("&") + directionWord(atI, d) + QStringLiteral("bound Queue");
    s.Flow[d].Visible = s.Queue[d].Visible = type == DTPlatoonProgression;
    s.Band[d].Visible = type == DTTimeSpace || type == DTTimeLocation;
    // The direction equal to OneWay is the one treated as carrying no traffic; its flow, band and
    // queue are disabled.
    const bool running = d != oneWay;
    s.Flow[d].Enabled = running && type == DTPlatoonProgression;
    for (int i = 0; i < 4; ++i) {
      s.FlowItems[d][i].Caption = QLatin1String(flows[i]);
      s.FlowItems[d][i].Enabled = s.Flow[d].Enabled;
      s.FlowItems[d][i].Checked = w && w->DirectionDisplay()[d].ShowFlow == i;
      s.QueueItems[d][i].Caption = QueueLaneGroupName(i);
    }
    // Where traffic of direction d enters the artery: the first intersection for 0, the last for
    // 1.
    const bool entry = I && I == (d == 0 ? w->FFirstIntersection : w->FLastIntersection);
    const bool through =
        is && ClassifyMovement(w->ArterialParms(), I->Parameters().Record, *t, MVThrough, d) == MDControlled;
    s.Band[d].Enabled = is && running && type != DTPlatoonProgression && through;
    for (int i = 0; i < 8; ++i) {
      s.BandItems[d][i].Caption = QLatin1String(BandActionCaptions[i]);
      // At the entry just the start and stop actions can be chosen; elsewhere the eight follow the
      // parent.
      s.BandItems[d][i].Enabled = s.Band[d].Enabled && (!entry || i == BAStart || i == BAStop);
      s.BandItems[d][i].Checked = is && t->Directions[d].Bands[0].Action == i;
    }
    const bool present =
        is && ClassifyMovement(w->ArterialParms(), I->Parameters().Record, *t, MVThrough, d) != MDAbsent;
    s.Queue[d].Enabled = is && running && type == DTPlatoonProgression && !entry && present;
    for (int i = 0; i < 4; ++i) {
      s.QueueItems[d][i].Enabled = s.Queue[d].Enabled;
      s.QueueItems[d][i].Checked = is && I->Parameters().Record.Approaches[d].QueueLaneGroup == i;
    }
  }

  s.Phase[0].Caption = QStringLiteral("&Phase Sequence");
  s.Phase[1].Caption = QStringLiteral("Si&de-Street Phase ");
  // Hidden first, since phaseItems turns on just the items that apply and returns early when there
  // are none.
  for (auto& items : s.PhaseItems)
    for (auto& item : items) item.Visible = false;
  if (is) {
    phaseItems(s.Phase[0], s.PhaseItems[0], *t, 0);
    phaseItems(s.Phase[1], s.PhaseItems[1], *t, 2);
  }

  s.Cycle.Caption = QStringLiteral("&Cycle Length");
  s.Cycle.Enabled = is;
  for (int i = 0; i < AdjustedCycleCount; ++i) {
    // The seconds are rounded to a whole number: a cycle of 90 with a factor of 0.5 reads "(45
    // sec)".
    s.CycleItems[i].Caption = QStringLiteral("%1 (%2 sec)")
                                  .arg(QLatin1String(AdjustedCycleCaptions[i]))
                                  .arg(cycle * AdjustedCycleFactors[i], 0, 'f', 0);
    s.CycleItems[i].Enabled = is;
    s.CycleItems[i].Checked = is && t->AdjustedCycle == i;
  }
  s.OffsetReference.Caption = QStringLiteral("Offs&et Reference");
  s.OffsetReference.Enabled = is;
  for (int i = 0; i < OffsetReferencePointCount; ++i) {
    s.OffsetReferenceItems[i].Caption = QLatin1String(OffsetReferencePointCaptions[i]);
    s.OffsetReferenceItems[i].Enabled = is;
    s.OffsetReferenceItems[i].Checked = is && I->Parameters().Record.OffsetReferencePoint == i;
  }

  s.ArterialDiagram.Enabled = w != nullptr;
  s.CreateAnnotation.Visible = w && w->SelectionState != SSAnnotation;
  s.CreateAnnotation.Enabled = w && type != DTTimeLocation;
  s.TripReports.Enabled = w && !w->FShownTripLogs.empty();
  s.Intersection.Enabled = is;
  // Offered between the two ends, where the artery has intersections on both sides.
  s.SplitArtery.Enabled = is && I != w->FFirstIntersection && I != w->FLastIntersection;
  s.ViewCrossingArtery.Enabled = is && LinkedAcrossArtery(w, I);
  return s;
}

}  // namespace wl
