#pragma once
// View > TT & D Report: the runs of a diagram chosen in their dialog, then
// the report window among the main window's children.
class QMdiArea;
class QWidget;

namespace wl {

class TDiagramForm;
class TTravelTimeAndDelayForm;

// The report window, or nullptr when the dialog was cancelled or no run was checked.
TTravelTimeAndDelayForm* OpenTTandDReport(QWidget* owner, QMdiArea* area, TDiagramForm* diagram);

}  // namespace wl
