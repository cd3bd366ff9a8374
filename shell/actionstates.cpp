#include "shell/actionstates.h"

#include "files/diagramfiles.h"
#include "gps/triplogcollection.h"
#include "model/diagramwindow.h"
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

bool clipboardHasDocumentData(bool diagramExists) {
  const Clipboard& c = clipboard();
  return !c.text().isEmpty() || c.hasFormat(DiagramFormat) || (c.hasFormat(TemplateFormat) && diagramExists);
}

}  // namespace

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
  s.Paste = clipboardHasDocumentData(d) && !clipboard().hasFormat(IntersectionFormat);
  s.Save = d && !IsDocumentEmpty();
  if (d) {
    TDiagramForm* selected = SelectedDiagram(child, true);
    s.TTandDReport = selected && !selected->FShownTripLogs.empty();
  }
  if (child.Kind == ChildKind::Diagram && child.Diagram && IndexOfArterialFrame(child.Diagram)) {
    const int shown = UpdateDiagramPages(*child.Diagram);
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
  return s;
}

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
