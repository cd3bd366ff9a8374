/*
 * Turns a diagram's size in inches into scales, and scales back into positions. The side label
 * width drives both: it is taken off the plot width on each side before the arterial length is
 * divided by what remains, and, multiplied by the resulting scale, it becomes the first
 * intersection's distance. Placement therefore has to follow any change of the horizontal scale.
 * Equalizing copies one window's scales to the others, and centring works only from the stored
 * sizes.
 */
#include "model/scales.h"

#include "model/diagramform.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/units.h"
#include "platform/installslots.h"
#include "platform/numeric.h"

#include <algorithm>

namespace wl {

namespace {

TextWidthInchesFn& installedWidth() {
  static TextWidthInchesFn fn = nullptr;
  return fn;
}

// Starts at the second intersection, because the first one's Distance holds the left margin set by
// PlaceFirstIntersection. A single intersection thus gives 0.
double arteryLength(const TDiagramForm& w) {
  double sum = 0;
  if (w.FFirstIntersection)
    for (const IntersectionLink* n = w.FFirstIntersection->Next; n; n = n->Next) sum += n->Parameters().Record.Distance;
  return sum;
}

// Null for a negative index or one past the window's layouts, so callers must test the result. It
// points into the vector and does not survive a resize.
const DiagramTimingPlanRecord* planRecord(const TDiagramForm& w, int plan) {
  return plan >= 0 && size_t(plan) < w.FTimingPlanLayouts.size() ? &w.FTimingPlanLayouts[size_t(plan)] : nullptr;
}

}  // namespace

void installTextWidthInches(TextWidthInchesFn fn) { installedWidth() = fn; }
const InstallSlotRegistration textWidthSlot("installTextWidthInches", [] { return installedWidth() == nullptr; });

double TextWidthInches(const LabelFontRecord& font, const QString& text, int pointSize) {
  if (installedWidth()) return installedWidth()(font, text, pointSize);
  const int size = pointSize > 0 ? pointSize : font.Size;
  // Ten characters at 12 points give 10 * 12 * 0.5 / 72 = 0.83 inch.
  return text.size() * size * 0.5 / 72.0;
}

double SideLabelWidthInches(const TDiagramForm& window, const LabelFontRecord& labelFont) {
  const LayoutOptionsRecord& l = LayoutPrefs;
  const bool splits = l.SplitFlags & SPShow;
  const bool volumes = l.VolumeFlags & VFShow;
  if (splits || volumes) {
    QString label;
    if (splits) {
      static const char* const prefixes[4] = {"-", "TL", "TBL", "f2"};
      // 100.44 stands in for a wide split value; with one decimal it prints as 100.4.
      label = QString::fromLatin1(prefixes[l.SplitLabelStyle < 4 ? l.SplitLabelStyle : 0]) + QLatin1Char(' ') +
              QString::asprintf("%.*f", int(std::min<uint8_t>(UnitPrefs.SplitDecimals, 7)), 100.44);
      if (l.SplitFlags & SPUnits) label += QLatin1Char(' ') + SplitUnitName(UnitPrefs.SplitUnit);
    } else {
      static const char* const prefixes[3] = {"-", "TL", "TBL"};
      label = QString::fromLatin1(prefixes[l.VolumeLabelStyle < 3 ? l.VolumeLabelStyle : 0]) +
              QStringLiteral(" 1000");
      if (l.VolumeFlags & VFUnits) label += QStringLiteral(" vph");
    }
    double width = TextWidthInches(labelFont, label) + 0.075;
    // Makes room for two labels but counts the 0.075 padding once: a text of 0.5 inch gives 2 *
    // 0.575 - 0.075 = 1.075.
    if (splits && (l.SplitFlags & SPMinimum)) width = 2 * width - 0.075;
    return width;
  }
  if (l.LabelTimeMarkers) {
    int size = labelFont.Size;
    // Shrinks the font as marks move closer together: 10 seconds per mark at a vertical scale of
    // 20 caps it at 15 points.
    if (const DiagramTimingPlanRecord* plan = planRecord(window, CurrentPlanIndex()); plan && plan->VerticalScale > 0)
      size = std::min(size, Round<int>(l.SecondsPerMark * 30.0 / plan->VerticalScale));
    // The size is kept at 1 or more because 0 would select the font's own size.
    return std::max(0.075, TextWidthInches(labelFont, QStringLiteral("2000s"), std::max(size, 1)) + 0.0225);
  }
  return 0.075;
}

double SideLabelWidthInches(const TDiagramForm& window) {
  return SideLabelWidthInches(window, window.FLabelFonts[LFSplits]);
}

void FitHorizontalScale(TDiagramForm& window) {
  const double length = arteryLength(window);
  if (length == 0) return;
  const double plotWidth = window.FDiagramParms.Width - 2 * SideLabelWidthInches(window);
  if (plotWidth <= 0) return;  // no room for a plot: the scale stays
  // A length of 4500 on a 10 inch diagram with 0.5 inch labels gives 4500 / 9 = 500 per inch.
  double scale = length / plotWidth;
  if (LayoutPrefs.StandardHScale) RoundToStandardScale(scale);
  window.FDiagramParms.HorizontalScale = float(scale);
  window.FDiagramFlags |= DFPagesStale;
}

void PlaceFirstIntersection(TDiagramForm& window) {
  if (!window.FFirstIntersection) return;
  window.FFirstIntersection->Parameters().Record.Distance =
      float(SideLabelWidthInches(window) * window.FDiagramParms.HorizontalScale);
}

void FitVerticalScale(TDiagramForm& window, DiagramTimingPlanRecord& plan, double cycle) {
  FitVerticalScale(plan, window.FLabelFonts, cycle);
}

void EqualizeDiagramScales(TDiagramForm* reference) {
  if (!FirstArterialFrame()) return;
  // Horizontal.
  TDiagramForm* ref = reference;
  if (!ref)
    ForEachArterialFrame([&ref](TDiagramForm* w) {
      if (!ref || w->FDiagramParms.HorizontalScale > ref->FDiagramParms.HorizontalScale) ref = w;
    });
  if (NetworkParms().SynchronizeHorizontalScales) {
    const float scale = ref->FDiagramParms.HorizontalScale;
    ForEachArterialFrame([scale](TDiagramForm* w) {
      if (w->FDiagramParms.HorizontalScale != scale) {
        w->FDiagramParms.HorizontalScale = scale;
        // The first distance is in arterial units, so it must be recomputed for the margin to keep
        // its width in inches.
        PlaceFirstIntersection(*w);
        w->FDiagramFlags |= DFPagesStale;
      }
      w->InvalidateDiagram();
    });
  }
  // Vertical, plan by plan.
  for (size_t i = 0; i < NetworkTimingPlans().size(); ++i) {
    if (!NetworkTimingPlans()[i].SynchronizeVerticalScales) continue;
    // A given window without this plan leaves the plan unsynchronized; there is no fallback to the
    // largest scale.
    const DiagramTimingPlanRecord* refPlan = reference ? planRecord(*reference, int(i)) : nullptr;
    if (!reference)
      ForEachArterialFrame([&](TDiagramForm* w) {
        const DiagramTimingPlanRecord* p = planRecord(*w, int(i));
        if (p && (!refPlan || p->VerticalScale > refPlan->VerticalScale)) refPlan = p;
      });
    if (!refPlan) continue;
    const float scale = refPlan->VerticalScale;
    ForEachArterialFrame([&](TDiagramForm* w) {
      if (i < w->FTimingPlanLayouts.size()) w->FTimingPlanLayouts[i].VerticalScale = scale;
      if (int(i) == CurrentPlanIndex()) w->InvalidateDiagram();
    });
  }
}

void ComputePageCenteringMargins(const TDiagramForm& window, double pageWidthInches, double pageHeightInches,
                                 double& left, double& top) {
  left = (pageWidthInches - window.FDiagramParms.Width) / 2;
  const DiagramTimingPlanRecord* plan = planRecord(window, CurrentPlanIndex());
  // Height belongs to the plan while width is shared by the window. Without a plan the height
  // counts as 0, so top is half the page.
  top = (pageHeightInches - (plan ? plan->Height : 0.0)) / 2;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
}

}  // namespace wl
