/*
 * Builds and tears down arterials and resets the document to an empty one. ResetDiagramDocument
 * drops the undo list first; FreeAllArterialFrames then clears the annotations and trip logs
 * before it deletes the arterials, and each destructor frees its own intersection list. For a
 * document on screen, the views hear of a freed arterial while it still exists.
 */
#include "model/diagramform.h"
#include "model/tripplotstyle.h"

#include "model/document.h"
#include "model/documentsections.h"
#include "model/hooks.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/units.h"

#include <algorithm>

namespace wl {

TDiagramForm::TDiagramForm() {
  FDiagramParms.ZoomIndex = DefaultPrefs.ZoomIndex;
  // 300 miles or kilometres per inch would make no sense.
  if (UnitPrefs.DistanceUnit == 2 || UnitPrefs.DistanceUnit == 4) FDiagramParms.HorizontalScale = 1.0f;
  DiagramTimingPlanRecord layout;
  layout.ForwardWeight = 0.0f;
  FTimingPlanLayouts.assign(NetworkTimingPlans().size(), layout);
  FLabelFonts = DefaultLabelFonts();
  // The fit takes the label fonts and the plan's cycle length, so the fonts must be set before
  // this loop.
  for (size_t i = 0; i < FTimingPlanLayouts.size(); ++i)
    FitVerticalScale(FTimingPlanLayouts[i], FLabelFonts, PlanCycleLength(int(i)));
  FPlotFonts = TripLogPlotFontPrefs;
  FArterial.Parms = DefaultArterialParms(0);
  FArterial.Parms.Name = {};
}

TDiagramForm::~TDiagramForm() { FreeIntersectionList(); }

void TDiagramForm::InvalidateDiagram() {
  SelectionState = SSNothing;
  NotifyDocumentChange(DCArterial | DCSelection, this);
}

void SetTripPlotStyle(TDiagramForm& diagram, const TPlotFonts& fonts) {
  diagram.FPlotFonts = fonts;
  MarkDocumentChanged(DCArterial, false, &diagram);
}

void TDiagramForm::FreeIntersectionList() {
  IntersectionLink* node = FFirstIntersection;
  // The arterial's own pointers into the list are cleared before the first delete, so none of them
  // is left on a freed node.
  FFirstIntersection = FLastIntersection = nullptr;
  FAnalysisFirst = FAnalysisLast = nullptr;
  FSelectedIntersection = nullptr;
  while (node) {
    IntersectionLink* next = node->Next;
    FreeIntersectionLink(node);
    node = next;
  }
}

void FreeIntersectionLink(IntersectionLink* node) { delete node; }

void FreeArterialFrame(TDiagramForm* window) {
  if (!window) return;
  // Only the arterials on screen have windows to close.
  if (CurrentDocumentIsShown()) {
    documentEvents().arterialFreed(window);
    CurrentDocument().Notifier().arterialFreed(window);
  }
  delete window;
}

void FreeAllArterialFrames() {
  DocumentEvents& events = documentEvents();
  DocumentNetworkAnnotations().Clear();
  DocumentTripLogs().DeleteAllTripLogs();
  events.freeNetworkAnnotations();
  events.freeTripLogs();
  // Walk the old ring once, then free; a ring that does not close is
  // followed to its end.
  std::vector<TDiagramForm*> ring;
  // Stopping at any arterial already collected, not just at the head, ends the walk when a link
  // leads back into the middle and keeps an arterial from being freed twice.
  for (TDiagramForm* w = FirstArterialFrame(); w && std::find(ring.begin(), ring.end(), w) == ring.end();
       w = w->FNextDiagram)
    ring.push_back(w);
  // FreeArterialFrame expects arterials that are out of the ring, so the head is cleared first and
  // the vector keeps them reachable.
  FirstArterialFrame() = nullptr;
  for (TDiagramForm* w : ring) FreeArterialFrame(w);
  CurrentDiagramWindow() = nullptr;
  MarkDocumentChanged(DCArterials);
  events.enableGeoCoordinateCommands(false);
}

void ResetDiagramDocument() {
  DocumentEvents& events = documentEvents();
  events.clearUndoList();
  FreeAllArterialFrames();
  AAPExportNotNeeded() = true;
  // FreeAllArterialFrames marks the document changed, so the saved state is set after it.
  SetDocumentSavedState(true, true);
  UncoordinatedWarned() = false;
  ResetTimingPlans();
  MarkLinksChanged();
  events.updateActionStates();
  events.enableGeoCoordinateCommands(false);
}

}  // namespace wl
