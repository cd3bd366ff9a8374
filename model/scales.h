#pragma once
// Diagram scales: fitting the horizontal and vertical scales to a diagram's
// size, keeping them equal across diagram windows, placing the first
// intersection and centring a diagram on a printed page.
#include "model/arterial.h"

#include <QString>

namespace wl {

class TDiagramForm;

// Width in inches of a text in a label font at a point size (size <= 0: the
// font's own). The diagram layer installs one that measures with the real
// font; the built-in estimate takes half the point size per character.
using TextWidthInchesFn = double (*)(const LabelFontRecord& font, const QString& text, int pointSize);
void installTextWidthInches(TextWidthInchesFn fn);
double TextWidthInches(const LabelFontRecord& font, const QString& text, int pointSize = 0);

// Width kept free left and right of the plot for split or volume labels (or
// time-marker labels), at least 0.075 inch.
double SideLabelWidthInches(const TDiagramForm& window, const LabelFontRecord& labelFont);
double SideLabelWidthInches(const TDiagramForm& window);  // with the Splits font

// Horizontal scale := arterial length / (width - 2 side label widths); nothing
// for an arterial of one intersection (or none). Rounded when the standard
// horizontal scale is on; marks the pages stale.
void FitHorizontalScale(TDiagramForm& window);
// The first intersection sits the side label width from the plot's left edge.
void PlaceFirstIntersection(TDiagramForm& window);
// FitVerticalScale of one plan record with the window's fonts.
void FitVerticalScale(TDiagramForm& window, DiagramTimingPlanRecord& plan, double cycle);

// Keeps scales equal across diagram windows where the network (horizontal) or
// a timing plan (vertical) asks for it; the reference is the given window or,
// for nullptr, the one with the largest scale.
void EqualizeDiagramScales(TDiagramForm* reference);

// Margins (inches, never negative) that centre the diagram of the current
// plan on a page of the given size.
void ComputePageCenteringMargins(const TDiagramForm& window, double pageWidthInches, double pageHeightInches,
                                 double& left, double& top);

}  // namespace wl
