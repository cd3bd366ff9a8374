#pragma once
// Which commands of the main window are enabled, derived from the document,
// the clipboard and the active child window. The main window recomputes them
// when something they depend on changes (never on idle) and applies them to
// its actions.
#include <QString>

namespace wl {

class TDiagramForm;
struct IntersectionLink;

enum class ChildKind { None, Diagram, NetworkView, Outline, TripPlot, Other };

// The active MDI child as the state rules see it.
struct ActiveChild {
  ChildKind Kind = ChildKind::None;
  TDiagramForm* Diagram = nullptr;   // a diagram window's arterial; the network view's or outline's current one
  IntersectionLink* Selected = nullptr;  // outline or network view selection
  int ZoomIndex = -1;                // network view: the zoom box item of its zoom
  int PlotPageCount = 0;             // trip-log plot window
  int PlotCurrentPage = 0;
};

// GetSelectedDiagram: the active diagram (or the one the network view or the
// outline shows), else the first; with allowNone, nullptr unless exactly one
// diagram exists.
TDiagramForm* SelectedDiagram(const ActiveChild& child, bool allowNone);
// GetSelectedIntersection: the selected intersection of the active diagram
// window (in the intersection state), network view or outline.
IntersectionLink* SelectedIntersection(const ActiveChild& child);

struct ActionStates {
  bool Paste = false;
  bool Save = false;        // Save and Save As
  bool DiagramExists = false;  // merges, Extract, Close, Print, ... (every command that needs a diagram)
  bool TTandDReport = false;   // and Plots from Trip Logs
  bool NextPage = false;
  bool PreviousPage = false;
  bool CycleTimer = false;
};

// Computes the document-dependent states; brings the active diagram's pages
// up to date.
ActionStates ComputeActionStates(const ActiveChild& child);

struct IntersectionActionStates {
  bool Paste = false;
  bool IntersectionCommands = false;  // Copy and Cut Intersection, View > Intersection
  bool PopupIntersectionItems = false;  // Phase Sequence, Side-Street Phase, Cycle Length, Offset Reference
  bool ViewCrossingArtery = false;
  bool Band[2] = {false, false};   // Forward and Reverse Band
  bool Queue[2] = {false, false};  // Forward and Reverse Queue
  QString StatusText;               // status panel 0
};

IntersectionActionStates ComputeIntersectionActions(bool selected);

// The diagram pop-up's "Split Trip Log at this Point" and "Disable Point
// from Trip Log": enabled exactly while a trip-log point is picked under the
// mouse.
struct TripLogPointActionStates {
  bool SplitAtPoint = false;
  bool DisablePoint = false;
};
TripLogPointActionStates ComputeTripLogPointActions();

// One item of the diagram pop-up as it is set on opening.
struct PopupItemState {
  bool Visible = true;
  bool Enabled = false;
  bool Checked = false;
  QString Caption;
};

// The diagram pop-up of a diagram window (CurrentDiagramWindow) on opening:
// the parents with their sub-items in menu order.
struct DiagramPopupStates {
  PopupItemState ArterialDiagram, CreateAnnotation, Intersection, SplitArtery, ViewCrossingArtery, TripReports;
  PopupItemState Type;
  PopupItemState TypeItems[3];
  PopupItemState Flow[2];
  PopupItemState FlowItems[2][4];
  PopupItemState Band[2];
  PopupItemState BandItems[2][8];
  PopupItemState Queue[2];
  PopupItemState QueueItems[2][4];
  // Phase Sequence (approach 0) and Side-Street Phase (approach 2).
  PopupItemState Phase[2];
  PopupItemState PhaseItems[2][4];
  PopupItemState Cycle;
  PopupItemState CycleItems[7];
  PopupItemState OffsetReference;
  PopupItemState OffsetReferenceItems[9];
};

DiagramPopupStates ComputeDiagramPopupStates(TDiagramForm* window);

// The main window's caption: the base, " [" file name "]" while a name is
// set, and " - " plan name when more than one timing plan exists.
QString MainCaption(const QString& baseCaption);

}  // namespace wl
