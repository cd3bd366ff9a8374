/*
 * Zooms a diagram window, splits a long arterial into pages and reverses an arterial. A zoom
 * request becomes a percentage stored on the window, from which the paint box is sized with the
 * device metrics registered for that window. Paging measures the arterial, caches page starts
 * until a stale flag asks for a new division, and shows a page by shifting the first
 * intersection's distance, from which the page shown is read back. The peek functions do this on a
 * local list and leave the window unchanged.
 */
#include "model/diagramwindow.h"

#include "model/hooks.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/scales.h"
#include "model/undohooks.h"
#include "platform/numeric.h"
#include "model/document.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <vector>
#include <cstring>
#include <utility>

namespace wl {

namespace {

QHash<const TDiagramForm*, DiagramWindowMetrics*>& metricsTable() {
  static QHash<const TDiagramForm*, DiagramWindowMetrics*> table;
  return table;
}

const DiagramTimingPlanRecord* currentPlanRecord(const TDiagramForm& w) {
  // A negative plan index turns into a huge size_t and fails the same bounds test as one past the
  // end, so both give nullptr.
  const int plan = CurrentPlanIndex();
  return size_t(plan) < w.FTimingPlanLayouts.size() ? &w.FTimingPlanLayouts[size_t(plan)] : nullptr;
}

// Label margin a, page width b and arterial length e of the page division;
// false when there is no page width. Time-Location diagrams follow the
// spacing given, or else that of the window's drawing.
bool pageGeometry(const TDiagramForm& w, const TimeLocationSpacing* given, double& a, double& b, double& e) {
  if (w.FDiagramParms.DiagramType == DTTimeLocation) {
    TimeLocationSpacing s;
    if (given) {
      s = *given;
      if (!(s.SpacingFeet > 0)) return false;
    } else {
      DiagramWindowMetrics* m = diagramWindowMetrics(&w);
      if (!m || !m->timeLocationFrame(s.FeetPerPixel, s.SpacingFeet)) return false;
      s.PixelsPerInchX = m->pixelsPerInchX();
    }
    int count = 0;
    for (const IntersectionLink* n = w.FFirstIntersection; n; n = n->Next) ++count;
    b = s.FeetPerPixel * w.FDiagramParms.Width * s.PixelsPerInchX;
    a = s.SpacingFeet;
    e = (count + 1) * s.SpacingFeet;
  } else {
    // Side labels take a feet off both ends of the page: at 300 feet per inch, 9 inches and labels
    // 1 inch wide, a = 300 and b = 2700 - 600 = 2100.
    a = SideLabelWidthInches(w) * w.FDiagramParms.HorizontalScale;
    b = double(w.FDiagramParms.HorizontalScale) * w.FDiagramParms.Width - 2 * a;
    e = 0;
    // The first intersection's own distance is left out, since paging changes it to scroll and it
    // is no link length.
    for (IntersectionLink* n = w.FFirstIntersection ? w.FFirstIntersection->Next : nullptr; n; n = n->Next)
      e += n->Parameters().Record.Distance;
  }
  return b > 0;
}

enum class PageDivision { None, OnePage, Pages };

// The page starts of the arterial (empty unless it takes several pages).
PageDivision dividePages(const TDiagramForm& w, const TimeLocationSpacing* given, std::vector<float>& starts) {
  starts.clear();
  double a = 0, b = 0, e = 0;
  if (!w.FFirstIntersection || !pageGeometry(w, given, a, b, e)) return PageDivision::None;
  // The 0.1 percent allowance keeps a tiny excess from opening a second page: e = 10000 still fits
  // b = 9995.
  if (e <= b + 0.001 * e) return PageDivision::OnePage;
  if (w.FDiagramParms.DiagramType == DTTimeLocation) {
    // With e = 2500 and b = 1000 this is Trunc(3.5) = 3 pages, starting at 0, 1000 and 2000.
    const int64_t pages = Trunc((e + b) / b);
    for (int64_t i = 0; i < pages; ++i) starts.push_back(float(double(i) * b));
  } else {
    double x = 0;  // position of the intersection the link leaves
    // A page starts at the intersection whose link would run past the page end: with a = 300, b =
    // 1000 and three links of 600, the starts are 0, 600 and 1200. A link longer than a page is
    // cut every b feet.
    for (IntersectionLink* n = w.FFirstIntersection->Next; n; n = n->Next) {
      double l = x;
      const double m = x + n->Parameters().Record.Distance;
      while (starts.empty() || m > double(starts.back()) + b) {
        // A start no more than a feet past the last one replaces it: with a = 300, a last start of
        // 0 and l = 200, the last start becomes 200. Starts thus stay more than a apart, which
        // shownPage needs to tell them apart.
        if (starts.empty() || l > double(starts.back()) + a)
          starts.push_back(float(l));
        else
          starts.back() = float(l);
        const double advanced = std::min(l + b, m);
        if (advanced <= l) break;  // a link of no length cannot start another page
        l = advanced;
      }
      x = m;
    }
  }
  return PageDivision::Pages;
}

int shownPage(const TDiagramForm& w, const std::vector<float>& starts) {
  if (starts.empty() || !w.FFirstIntersection) return 0;
  // Page start s is shown with the first intersection at a - s, so the negated distance is s - a.
  // With a = 300 and starts 0, 600, 1200, a distance of -300 gives 300, and the first start not
  // below it is 600, page 1.
  const double from = -double(w.FFirstIntersection->Parameters().Record.Distance);
  const int last = int(starts.size()) - 1;
  for (int i = 0; i < last; ++i)
    if (starts[size_t(i)] >= from) return i;
  return last;
}

bool allHaveGPSPositions() {
  bool all = true, any = false;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* n) {
    any = true;
    bool has = false;
    for (const GPSPositionMeasurement& m : n->Parameters().Measurements)
      if (MeasurementHasPosition(m)) has = true;
    if (!has) all = false;
  });
  return any && all;
}

}  // namespace

const QStringList& ZoomBoxItems() {
  // ZoomIndex holds a position in this list, so inserting or moving an item would change the
  // meaning of stored indices.
  static const QStringList items = {
      QStringLiteral("To Fit"), QStringLiteral("20%"),   QStringLiteral("25%"),   QStringLiteral("30%"),
      QStringLiteral("40%"),    QStringLiteral("50%"),   QStringLiteral("60%"),   QStringLiteral("80%"),
      QStringLiteral("100%"),   QStringLiteral("125%"),  QStringLiteral("150%"),  QStringLiteral("175%"),
      QStringLiteral("200%"),   QStringLiteral("250%"),  QStringLiteral("300%"),  QStringLiteral("350%"),
      QStringLiteral("400%"),   QStringLiteral("450%"),  QStringLiteral("500%"),  QStringLiteral("600%"),
      QStringLiteral("800%"),   QStringLiteral("1000%"), QStringLiteral("1250%"), QStringLiteral("1500%"),
      QStringLiteral("1750%"),  QStringLiteral("2000%"), QStringLiteral("2500%"), QStringLiteral("3000%"),
      QStringLiteral("3500%"),  QStringLiteral("4000%"), QStringLiteral("4500%"), QStringLiteral("5000%")};
  return items;
}

void ScaleIndexToZoomPercent(int index, bool& fit, int& percent) {
  const QStringList& items = ZoomBoxItems();
  fit = index <= 0 || index >= items.size();
  if (fit) return;
  const QString& item = items.at(index);
  int digits = 0;
  while (digits < item.size() && item.at(digits).isDigit()) ++digits;
  if (digits) percent = item.left(digits).toInt();
}

int ZoomPercentToScaleIndex(bool fit, int percent) {
  if (fit) return 0;
  return int(ZoomBoxItems().indexOf(QStringLiteral("%1%").arg(percent)));
}

void setDiagramWindowMetrics(const TDiagramForm* window, DiagramWindowMetrics* metrics) {
  if (metrics) metricsTable().insert(window, metrics);
  else metricsTable().remove(window);
}

DiagramWindowMetrics* diagramWindowMetrics(const TDiagramForm* window) { return metricsTable().value(window, nullptr); }

int ZoomedPixels(int pixelsPerInch, double inches, int scalingFactor) {
  // A 32-bit base keeps the 64-bit product exact; the size fits an int.
  const int64_t base = Round<int32_t>(double(pixelsPerInch) * inches);
  // Adding 99 rounds up to a whole pixel: 96 pixels per inch, 9 inches and zoom 33 give 864 * 33 =
  // 28512, then 28611 / 100 = 286.
  return int(std::clamp<int64_t>((base * int64_t(scalingFactor) + 99) / 100, INT32_MIN, INT32_MAX));
}

int FittedZoom(int clientWidth, int clientHeight, int pixelsPerInchX, int pixelsPerInchY, double widthInches,
               double heightInches) {
  if (!(widthInches > 0) || !(heightInches > 0) || pixelsPerInchX <= 0 || pixelsPerInchY <= 0) return 0;
  const int64_t w = Round<int32_t>(pixelsPerInchX * widthInches + 0.5);
  const int64_t h = Round<int32_t>(pixelsPerInchY * heightInches + 0.5);
  if (w <= 0 || h <= 0) return 0;
  // 1000 client pixels and w = 864 give 99137 / 864 = 114, at which a base of 864 pixels is drawn
  // 985 wide.
  const int64_t zx = (int64_t(clientWidth) * 100 - w + 1) / w;
  const int64_t zy = (int64_t(clientHeight) * 100 - h + 1) / h;
  // The tighter side decides. A client area too small for the diagram still yields 2, so 0 remains
  // the mark for a missing size.
  return int(std::clamp<int64_t>(std::min(zx, zy), 2, 65535));
}

void ResizePaintBox(TDiagramForm& window) {
  // Cleared before the metrics check, so the selection goes even when no window is registered.
  window.SelectionState = SSNothing;
  DiagramWindowMetrics* m = diagramWindowMetrics(&window);
  if (!m) return;
  const DiagramTimingPlanRecord* plan = currentPlanRecord(window);
  m->setPaintBoxSize(ZoomedPixels(m->pixelsPerInchX(), window.FDiagramParms.Width, window.ScalingFactor),
                     ZoomedPixels(m->pixelsPerInchY(), plan ? plan->Height : 0.0, window.ScalingFactor));
}

void SetScalingFactor(TDiagramForm& window, int percent) {
  if (percent <= 0) return;
  window.ScalingFactor = percent;
  ResizePaintBox(window);
  window.InvalidateDiagram();
}

void SetScaleToFit(TDiagramForm& window, bool fit) {
  window.ScaleToFit = fit;
  if (!fit) return;
  DiagramWindowMetrics* m = diagramWindowMetrics(&window);
  const DiagramTimingPlanRecord* plan = currentPlanRecord(window);
  // The flag is already stored, so without metrics or a plan record the window is marked as
  // fitting while its last zoom stays.
  if (!m || !plan) return;
  const int zoom = FittedZoom(m->clientWidth(), m->clientHeight(), m->pixelsPerInchX(), m->pixelsPerInchY(),
                              window.FDiagramParms.Width, plan->Height);
  if (zoom > 0) SetScalingFactor(window, zoom);
}

void ApplyZoomSetting(TDiagramForm& window, bool fromScaleBox) {
  DiagramWindowMetrics* m = diagramWindowMetrics(&window);
  const int index = fromScaleBox ? (m ? m->scaleBoxIndex() : 0) : window.FDiagramParms.ZoomIndex;
  bool fit = false;
  // Starts from the current factor because ScaleIndexToZoomPercent leaves percent untouched on a
  // fit.
  int percent = window.ScalingFactor;
  ScaleIndexToZoomPercent(index, fit, percent);
  SetScaleToFit(window, fit);
  if (!fit) SetScalingFactor(window, percent);
}

int UpdateDiagramPages(TDiagramForm& w) {
  if (w.FDiagramFlags & DFPagesStale) {
    w.FDiagramFlags &= uint8_t(~DFPagesStale);
    // OnePage implies that a first intersection exists, which the dereference needs. A negative
    // distance is what paging to a later start leaves behind.
    if (dividePages(w, nullptr, w.FPageStarts) == PageDivision::OnePage &&
        w.FFirstIntersection->Parameters().Record.Distance < 0) {
      // One page: a scrolled diagram is put back.
      PlaceFirstIntersection(w);
      w.InvalidateDiagram();
    }
  }
  return shownPage(w, w.FPageStarts);
}

namespace {

// The page starts as they stand, or divided afresh into `fresh` when stale,
// without touching the arterial.
const std::vector<float>& peekPageStarts(const TDiagramForm& w, const TimeLocationSpacing& spacing,
                                         std::vector<float>& fresh) {
  // The result refers either to the window's own list or to fresh, so the caller has to keep fresh
  // alive while using it.
  if (!(w.FDiagramFlags & DFPagesStale)) return w.FPageStarts;
  dividePages(w, &spacing, fresh);
  return fresh;
}

}  // namespace

DiagramPages PeekDiagramPages(const TDiagramForm& w, const TimeLocationSpacing& spacing) {
  std::vector<float> fresh;
  const std::vector<float>& starts = peekPageStarts(w, spacing, fresh);
  return DiagramPages{shownPage(w, starts), starts.size() < 2 ? 1 : int(starts.size())};
}

DrawnPage PeekDiagramPage(const TDiagramForm& w, const TimeLocationSpacing& spacing, int n) {
  DrawnPage page;
  if (!w.FFirstIntersection) return page;
  page.FirstDistance = w.FFirstIntersection->Parameters().Record.Distance;
  std::vector<float> fresh;
  const std::vector<float>& starts = peekPageStarts(w, spacing, fresh);
  double a = 0, b = 0, e = 0;
  // The margin a has to come from the same spacing as the starts: the given one when they were
  // divided afresh, otherwise that of the window's drawing.
  if (starts.size() < 2 || !pageGeometry(w, (w.FDiagramFlags & DFPagesStale) ? &spacing : nullptr, a, b, e))
    return page;
  n = std::clamp(n, 0, int(starts.size()) - 1);
  // As GoToDiagramPage places it; the page shown stays where it is.
  if (n != shownPage(w, starts)) page.FirstDistance = float(a - starts[size_t(n)]);
  page.First = n == 0;
  page.Last = n == int(starts.size()) - 1;
  return page;
}

void GoToDiagramPage(TDiagramForm& w, int n, bool withUndo) {
  const int shown = UpdateDiagramPages(w);
  // Compared before clamping, so a request past the end while the last page is shown goes on and
  // places that page again.
  if (n == shown || w.FPageStarts.size() < 2 || !w.FFirstIntersection) return;
  if (withUndo) undoRecorder().PageDiagram(&w);
  n = std::clamp(n, 0, int(w.FPageStarts.size()) - 1);
  double a = 0, b = 0, e = 0;
  pageGeometry(w, nullptr, a, b, e);
  w.FFirstIntersection->Parameters().Record.Distance = float(a - w.FPageStarts[size_t(n)]);
  MarkDocumentChanged(DCArterial, false, &w);
  w.InvalidateDiagram();
  documentEvents().updateActionStates();
}

int DiagramPageCount(TDiagramForm& w) {
  UpdateDiagramPages(w);
  return w.FPageStarts.size() < 2 ? 1 : int(w.FPageStarts.size());
}

void FlipOrientation(TDiagramForm& w, bool recordUndo) {
  if (recordUndo) undoRecorder().FlipOrientation(&w);
  for (DiagramTimingPlanRecord& p : w.FTimingPlanLayouts) p.ForwardWeight = 1.0f - p.ForwardWeight;
  ArterialParmRecord& art = w.ArterialParms();
  if (art.OneWay < 2) art.OneWay = OppositeApproach[art.OneWay];
  if (art.Orientation >= 4 && art.Orientation < 8) art.Orientation = OppositeOrientation[art.Orientation];
  std::swap(w.FArterial.Directions[0].ShowFlow, w.FArterial.Directions[1].ShowFlow);

  if (w.FFirstIntersection) {
    // PreviousInLinkRing follows the link pointers, so they must be up to date with the slots
    // first.
    ResolveIntersectionLinks();
    const int n = CountIntersections(&w);
    const float d1 = w.FFirstIntersection->Parameters().Record.Distance;
    // Ring predecessors by the pointers, taken before any slot changes.
    std::vector<std::array<IntersectionLink*, LinkKindCount>> predecessors;
    for (IntersectionLink* node = w.FFirstIntersection; node; node = node->Next) {
      std::array<IntersectionLink*, LinkKindCount> p{};
      for (int k = 0; k < LinkKindCount; ++k) p[size_t(k)] = PreviousInLinkRing(node, k);
      predecessors.push_back(p);
    }
    int k = 0;
    for (IntersectionLink* node = w.FFirstIntersection; node; ++k) {
      IntersectionLink* next = node->Next;
      IntersectionRecord& r = node->Parameters().Record;
      if (r.Orientation >= 4 && r.Orientation < 8) r.Orientation = OppositeOrientation[r.Orientation];
      // Each link is now stored at its other end. For A, B, C with distances d1, 500, 700, A takes
      // 500 and B takes 700; C, the new first, gets d1 after the loop. Walking forward reads each
      // successor before it changes.
      if (next) r.Distance = next->Parameters().Record.Distance;
      // After the swaps entry 1 holds what entry 0 held, so copying its pedestrian movement back
      // gives entry 0 its own again; entries 2 and 3 work alike.
      std::swap(r.Approaches[0], r.Approaches[1]);
      std::swap(r.Approaches[2], r.Approaches[3]);
      // The pedestrian movement stays with approaches 0 and 2.
      r.Approaches[0].Movements[MVPedestrian] = r.Approaches[1].Movements[MVPedestrian];
      r.Approaches[2].Movements[MVPedestrian] = r.Approaches[3].Movements[MVPedestrian];
      for (IntersectionTimingRecord& t : node->Parameters().Timings) {
        std::swap(t.Approaches[0], t.Approaches[1]);
        std::swap(t.Approaches[2], t.Approaches[3]);
        for (int first : {0, 2}) {
          ApproachTimingRecord& a = t.Approaches[first];
          const ApproachTimingRecord& b = t.Approaches[first + 1];
          a.PedestrianPhasing = b.PedestrianPhasing;
          a.Splits[MVPedestrian] = b.Splits[MVPedestrian];
        }
        std::swap(t.Directions[0], t.Directions[1]);
      }
      for (int kind = 0; kind < LinkKindCount; ++kind) {
        // Intersection numbers count from 1, so node k of n becomes n - k: of 5, the first becomes
        // 5 and the last 1. The number goes into the slot of the node that links here.
        IntersectionLink* p = predecessors[size_t(k)][size_t(kind)];
        if (p) p->Parameters().Record.LinkSlots[kind].Intersection = uint16_t(n - k);
      }
      std::swap(node->Next, node->Previous);
      // The handle toward the next intersection now leads to the old
      // previous one: the curves keep their shape.
      SetCurveHandles(r, GetCurveHandles(r).swapped());
      node = next;
    }
    std::swap(w.FFirstIntersection, w.FLastIntersection);
    w.FFirstIntersection->Parameters().Record.Distance = d1;
    // In the new order each node takes its successor's mark before that is overwritten, and the
    // last keeps its own. A mark on B in A, B, C moves to C in C, B, A, so it stays between the
    // same two.
    for (IntersectionLink* node = w.FFirstIntersection; node && node->Next; node = node->Next)
      node->Parameters().Record.SectionBoundary = node->Next->Parameters().Record.SectionBoundary;
    MarkLinksChanged();
  }
  ResetAnalysisRange(&w);
  std::swap(w.FPlotTitles[0], w.FPlotTitles[1]);
  std::swap(w.FPlotTitleFlags[0], w.FPlotTitleFlags[1]);
  // The layout refresh is asked for only when every intersection has a GPS position; the
  // coordinate is unset if it returns false.
  if (w.FFirstIntersection && allHaveGPSPositions() && !arterialListEvents().refreshNetworkLayout())
    w.FFirstIntersection->Parameters().Record.LayoutX = UnsetCoordinate;
  NotifyDocumentChange(DCArterials);
  w.InvalidateDiagram();
  MarkDocumentChanged(DCArterial, false, &w);
}

}  // namespace wl
