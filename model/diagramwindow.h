#pragma once
// What a diagram window does apart from showing itself: its zoom, fitting to
// the client area, the division of a long arterial into pages and the
// reversal of its orientation. The on-screen window supplies its device
// metrics through the arterial's view.
#include "model/diagramform.h"

#include <QStringList>

namespace wl {

// The zoom box's items: "To Fit" and the percentages from "20%" up.
const QStringList& ZoomBoxItems();
// Fit for an index at or below 0 or beyond the items, else the item's percent.
void ScaleIndexToZoomPercent(int index, bool& fit, int& percent);
// 0 when fitting, else the item of that percentage; -1 when there is none.
int ZoomPercentToScaleIndex(bool fit, int percent);

// What the headless half asks of the window on screen; without one there is
// nothing to size or fit.
class DiagramWindowMetrics {
public:
  virtual ~DiagramWindowMetrics() = default;
  // Logical pixels per inch of the paint box's canvas.
  virtual int pixelsPerInchX() const = 0;
  virtual int pixelsPerInchY() const = 0;
  // The form's client size in pixels.
  virtual int clientWidth() const = 0;
  virtual int clientHeight() const = 0;
  // Sets the paint box (and the timer line) to this size in pixels.
  virtual void setPaintBoxSize(int width, int height) = 0;
  // Time-Location diagrams: the renderer's current feet per pixel and equal
  // column spacing (feet); false when no frame is known.
  virtual bool timeLocationFrame(double& feetPerPixel, double& spacing) const {
    (void)feetPerPixel;
    (void)spacing;
    return false;
  }
  // The zoom box's current index (ApplyZoomSetting from the box).
  virtual int scaleBoxIndex() const { return 0; }
};
// Installs the metrics of one arterial's window; nullptr when it closes.
void setDiagramWindowMetrics(const TDiagramForm* window, DiagramWindowMetrics* metrics);
DiagramWindowMetrics* diagramWindowMetrics(const TDiagramForm* window);

// Paint-box size for a zoom: (Round(dpi x inches) x zoom + 99) div 100.
int ZoomedPixels(int pixelsPerInch, double inches, int scalingFactor);
// The largest zoom (2..65535) at which a diagram of the given size fits the
// client area; 0 when the diagram has no positive size.
int FittedZoom(int clientWidth, int clientHeight, int pixelsPerInchX, int pixelsPerInchY, double widthInches,
               double heightInches);

// Zoom values of 0 or less are ignored; otherwise stored and the paint box
// resized.
void SetScalingFactor(TDiagramForm& window, int percent);
// Stores the flag; when set, fits the zoom to the client area.
void SetScaleToFit(TDiagramForm& window, bool fit);
// From the zoom box (fromScaleBox) or the stored zoom index.
void ApplyZoomSetting(TDiagramForm& window, bool fromScaleBox);
// Sizes the paint box for the current zoom and clears the selection.
void ResizePaintBox(TDiagramForm& window);

// Rebuilds the page starts when they are stale; returns the page shown.
int UpdateDiagramPages(TDiagramForm& window);
// The column spacing a Time-Location diagram's pages follow: a drawing's feet
// per pixel and spacing (ft), and its device's pixels per inch.
struct TimeLocationSpacing {
  double FeetPerPixel = 0;
  double SpacingFeet = 0;
  int PixelsPerInchX = 0;
};
// The page shown and the number of pages (1 when fewer than two) as
// UpdateDiagramPages finds them, without changing the arterial: stale page
// starts are worked out aside, a Time-Location diagram's from the spacing.
struct DiagramPages {
  int Shown = 0;
  int Count = 1;
};
DiagramPages PeekDiagramPages(const TDiagramForm& window, const TimeLocationSpacing& spacing);
// A page as a drawing shows it: the first intersection's distance that
// shows it, and whether it is the first or the last page.
struct DrawnPage {
  double FirstDistance = 0;
  bool First = true;
  bool Last = true;
};
// Page n (clamped) of the pages PeekDiagramPages counts, for a drawing of
// that page (a print) that leaves the arterial on the page it shows.
DrawnPage PeekDiagramPage(const TDiagramForm& window, const TimeLocationSpacing& spacing, int n);
// Shows page n (clamped), with an undo step when asked.
void GoToDiagramPage(TDiagramForm& window, int n, bool withUndo);
// The number of pages, 1 when fewer than two.
int DiagramPageCount(TDiagramForm& window);

// Reverses the arterial: directions, intersections, their approaches and
// band entries, link numbers and plot titles (see the diagram window). With
// recordUndo an undo step is pushed first.
void FlipOrientation(TDiagramForm& window, bool recordUndo);

}  // namespace wl
