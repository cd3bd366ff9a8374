/*
 * Turns mouse and key events on a diagram into selections, offset shifts and horizontal rescaling,
 * using the pixel geometry of the last drawing. A press in TDiagramMouse::mouseDown settles what
 * was hit and may start a gesture; dragOver then feeds that gesture and endDrag finishes it.
 * Offset drags and arrow keys meet in DragOffsetTo, which needs lastDragY_ and the drag set from
 * CollectLinkedDragSet prepared beforehand, as well as an undo step already recorded.
 * FSelectedIntersection and SelectionState are separate: during a shift the state is SSNothing
 * while the pointer still names the intersection being moved. Redrawing is left to the host,
 * dialogs and menus mostly to diagramCommands().
 */
#include "diagram/diagrammouse.h"

#include "diagram/diagramcommands.h"
#include "model/cyclechange.h"
#include "model/linked.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/rings.h"
#include "model/scales.h"
#include "model/undohooks.h"
#include "model/units.h"
#include "platform/numeric.h"
#include "platform/prompt.h"
#include "model/document.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace wl {

namespace {

// The right and bottom edges are exclusive, so a point at y == PlotRect.bottom already belongs to
// the name area, matching the >= bottom tests in the hit test and in mouseDown.
bool inPlot(const DiagramFrame& f, QPoint p) {
  return p.x() >= f.PlotRect.left && p.x() < f.PlotRect.right && p.y() >= f.PlotRect.top &&
         p.y() < f.PlotRect.bottom;
}

// Accepts a null node or one without an Intersection and returns nullptr for both, so callers can
// pass the selected intersection unchecked. The plan index is looked up on every call.
const IntersectionTimingRecord* currentTiming(const IntersectionLink* node) {
  return node && node->Intersection ? node->Parameters().Timing(CurrentPlanIndex()) : nullptr;
}

// False also when there is no current timing; the node is dereferenced only after that test has
// passed.
bool throughExists(const TDiagramForm& window, const IntersectionLink* node, int direction) {
  const IntersectionTimingRecord* timing = currentTiming(node);
  return timing && ClassifyMovement(window.ArterialParms(), node->Parameters().Record, *timing, MVThrough,
                                    direction) != MDAbsent;
}

// Looks at the first band alone. Without a timing the answer is BAContinue, which neither marks a
// direction as affected nor lets the upstream search in CollectLinkedDragSet go on.
uint8_t firstBandAction(const IntersectionLink* node, int direction) {
  const IntersectionTimingRecord* timing = currentTiming(node);
  return timing ? timing->Directions[direction].Bands[0].Action : uint8_t(BAContinue);
}

bool isClip(uint8_t action) { return action == BAClip || action == BAClipOrStart || action == BAClipAndStart; }

// Distance (ft) from the first intersection to the node along the artery.
double lengthTo(const TDiagramForm& diagram, const IntersectionLink* node) {
  // A record's Distance counts from the previous intersection, so the first one's own value is
  // left out: with distances 50, 300 and 400 the third intersection lies at 700. A node that is
  // not in the list yields the whole length.
  double sum = 0;
  if (!diagram.FFirstIntersection) return 0;
  for (const IntersectionLink* n = diagram.FFirstIntersection; n && n != node; n = n->Next)
    if (n->Next) sum += n->Next->Parameters().Record.Distance;
  return sum;
}

}  // namespace

IntersectionLink* IntersectionAtPoint(const TDiagramForm& diagram, const DiagramFrame& frame, QPoint point,
                                      int tolerance) {
  if (point.y() < frame.PlotRect.top) return nullptr;
  const int x = point.x();
  // From the first column on, as long as the next one is nearer.
  IntersectionLink* node = nullptr;
  // Stays null when the frame has no column that still matches the arterial, which ends in a miss
  // below.
  const DiagramColumn* column = nullptr;
  bool nearer = true;
  ForEachColumn(diagram, frame, [&](IntersectionLink* n, const DiagramColumn& c) {
    if (!nearer) return;
    // Strictly less, so a tie keeps the earlier column. Columns run from left to right, so once
    // the gap stops shrinking no later column can be nearer: with columns at 100, 200 and 300 and
    // x = 160, the gaps 60 and 40 are taken and 140 ends the search.
    nearer = !column || std::abs(c.X - x) < std::abs(column->X - x);
    if (nearer) {
      node = n;
      column = &c;
    }
  });
  if (!column) return nullptr;
  // Below the plot the height decides, not the tolerance: the point must lie within one line
  // height above the label's bottom, and x merely picks the nearest column. A label that is not
  // drawn has NameBottomY 0 and so is not hit below the plot.
  if (point.y() >= frame.PlotRect.bottom)
    return point.y() >= column->NameBottomY - frame.NameLineHeight && point.y() <= column->NameBottomY ? node
                                                                                                        : nullptr;
  return std::abs(x - column->X) <= tolerance ? node : nullptr;
}

void CollectLinkedDragSet(TDiagramForm& window, DragSet& set, bool reset) {
  IntersectionLink* selected = window.FSelectedIntersection;
  if (!selected) return;
  // The rings are walked through LinkedWindow and LinkedNode, so the links have to be resolved
  // before the first step.
  ResolveIntersectionLinks();

  // The members of the three rings, each ring from the selected intersection
  // round to it. A ring that does not close is cut off where it breaks.
  struct Member {
    TDiagramForm* window;
    IntersectionLink* node;
  };
  std::vector<Member> members;
  int limit = 0;
  // Counts the intersections to bound the walk: a ring that runs into a loop not containing the
  // selected intersection would otherwise never end.
  ForEachIntersection([&limit](TDiagramForm*, IntersectionLink*) { ++limit; });
  for (int k = 0; k < LinkKindCount; ++k) {
    TDiagramForm* w = &window;
    IntersectionLink* n = selected;
    for (int steps = 0; n && w && steps <= limit; ++steps) {
      // The selected intersection heads every ring and so is entered once per link kind. Repeats
      // do no harm, as the steps below only widen ranges and set flags.
      members.push_back({w, n});
      // Window and node must advance together; the next window is read before n is overwritten.
      TDiagramForm* nextWindow = n->LinkedWindow[k];
      n = n->LinkedNode[k];
      w = nextWindow;
      if (n == selected) break;
    }
  }

  // Pointers into the set become invalid when push_back reallocates it, so the entry is looked up
  // again for each member.
  auto find = [&set](TDiagramForm* w) -> DragSetEntry* {
    for (DragSetEntry& e : set)
      if (e.Window == w) return &e;
    return nullptr;
  };

  if (reset) {
    set.clear();
    // The dragging window goes in first with empty ranges; the selected intersection, the first
    // member, fills them in below.
    set.push_back(DragSetEntry{&window, {false, false}, {nullptr, nullptr}});
  } else {
    // Ranges and windows stay as they were; the flags start from false because the loop below can
    // only set them.
    for (DragSetEntry& e : set) e.BandsAffected[0] = e.BandsAffected[1] = false;
  }

  for (const Member& m : members) {
    DragSetEntry* e = find(m.window);
    if (reset) {
      if (!e) {
        set.push_back(DragSetEntry{m.window, {false, false}, {m.node, m.node}});
        e = &set.back();
      } else {
        // One window can hold several members. Direction 0 runs from first to last, so its range
        // starts at the lowest index; direction 1 runs the other way and starts at the highest.
        // Members at 2 and 5 give starts 2 and 5.
        const int at = IndexOfIntersection(m.window, m.node);
        if (!e->DragRangeStart[0] || at < IndexOfIntersection(m.window, e->DragRangeStart[0]))
          e->DragRangeStart[0] = m.node;
        if (!e->DragRangeStart[1] || at > IndexOfIntersection(m.window, e->DragRangeStart[1]))
          e->DragRangeStart[1] = m.node;
      }
    }
    // Without reset, a member whose window is not in the set is passed over rather than added.
    if (!e) continue;
    const bool platoon = m.window->FDiagramParms.DiagramType == DTPlatoonProgression;
    for (int j = 0; j < 2; ++j) {
      if (!throughExists(*m.window, m.node, j)) continue;
      const uint8_t action = firstBandAction(m.node, j);
      const bool entersHere = j == 0 ? m.window->FFirstIntersection == m.node : m.window->FLastIntersection == m.node;
      // Bands change in a direction if they start, taper or are clipped at the member, or if it is
      // where that direction enters the arterial. In a platoon diagram any existing through
      // movement is enough.
      if (platoon || action == BAStart || (action >= BATaper && action <= BAClipAndStart) || entersHere)
        e->BandsAffected[j] = true;
    }
  }

  // Bands clipped at the range start come from further upstream.
  for (DragSetEntry& e : set) {
    if (e.Window->FDiagramParms.DiagramType == DTPlatoonProgression) continue;
    for (int j = 0; j < 2; ++j) {
      IntersectionLink*& start = e.DragRangeStart[j];
      if (!start || !throughExists(*e.Window, start, j)) continue;
      for (;;) {
        IntersectionLink* upstream = j == 0 ? start->Previous : start->Next;
        if (!upstream || !isClip(firstBandAction(start, j))) break;
        // Moves one intersection at a time until a band is not clipped or the arterial ends. If 4
        // and 3 clip but 2 does not, a direction 0 range starting at 4 ends up starting at 2.
        start = upstream;
      }
    }
  }
}

QString FormatDragOffsetHint(const TDiagramForm& diagram) {
  const IntersectionTimingRecord* timing = currentTiming(diagram.FSelectedIntersection);
  if (!timing) return QString();
  const bool seconds = UnitPrefs.OffsetUnit != 0;
  const int decimals = std::min<int>(UnitPrefs.OffsetDecimals, 7);
  const double value = SafeDiv(timing->Offset, CycleUnitFactorsFor(timing->AdjustedCycle).OffsetUnitToPercent);
  QString text = QString::asprintf("%.*f %s", decimals, value, seconds ? "seconds" : "percent");
  // Where the decimal point (or the blank) stands: after three digits, or
  // after as many as the cycle in seconds can have.
  int wanted = 3;
  // The padding width follows the cycle: at 90 s two digits suffice and 5.0 becomes "_5.0
  // seconds", while at 120 s it becomes "__5.0 seconds". Percent keeps three places, enough for
  // 100.
  if (seconds) {
    const double cycle = CurrentPlan().CycleLength;
    if (cycle <= 9.9)
      wanted = 1;
    else if (cycle <= 99.9)
      wanted = 2;
  }
  // With zero decimals there is no point, and the blank before the unit marks the end of the
  // digits instead.
  qsizetype point = text.indexOf(QLatin1Char('.'));
  if (point < 0) point = text.indexOf(QLatin1Char(' '));
  if (point >= 0 && point < wanted) text.prepend(QString(wanted - point, QLatin1Char('_')));
  return text;
}

QString DiagramStatusText(const TDiagramForm& diagram, const DiagramFrame& frame, QPoint point) {
  if (!diagram.FFirstIntersection || frame.Columns.empty() || !inPlot(frame, point)) return QString();
  // Time runs upwards from the plot's bottom edge, whereas y grows downwards.
  const float t = float(SafeDiv(frame.PlotRect.bottom - point.y(), frame.PixelsPerSecond));
  const double cycle = CurrentPlan().CycleLength;
  // Brings the time into the current cycle: 130 s with a 90 s cycle gives 40 s. With no cycle
  // length the time is left as it is, which also avoids dividing by zero.
  const double tc = cycle > 0 ? t - std::floor(t / cycle) * cycle : double(t);
  QString place;
  if (diagram.FDiagramParms.DiagramType == DTTimeLocation) {
    place = QStringLiteral("(arbitrary)");
  } else {
    const DiagramColumn& first = frame.Columns.front();
    const DiagramColumn* left = &first;
    // Finds the last column at or left of the point. Left of the first column the search stays on
    // that one, and both distances come out negative.
    for (size_t i = 1; i < frame.Columns.size() && frame.Columns[i].X <= point.x(); ++i) left = &frame.Columns[i];
    auto distance = [&](const DiagramColumn& c) {
      return FormatDistance(LongDistanceNames, SafeDiv(point.x() - c.X, frame.PixelsPerFoot));
    };
    place = QStringLiteral("%1 (Link: %2)").arg(distance(first), distance(*left));
  }
  return place + QString::asprintf(",   %.1f seconds (Cycle: %.1f seconds)", double(t), tc);
}

int OffsetKeyStep(int key, Qt::KeyboardModifiers modifiers) {
  int step = 0;
  if (key == Qt::Key_Up)
    step = -4;
  else if (key == Qt::Key_Down)
    step = 4;
  else
    return 0;
  // Arrow keys of the number pad carry the keypad flag; it is no modifier here.
  const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
  // The test is for equality, so Ctrl and Alt together, or either with Shift, leave the plain step
  // of 4 pixels. Alt gives 1 pixel and Ctrl 16.
  if (held == Qt::AltModifier)
    step /= 4;
  else if (held == Qt::ControlModifier)
    step *= 4;
  return step;
}

// QRect built from two corner points includes both, so its width is one more than the difference
// between Left and Right.
QRect RubberBand::normalized() const {
  return QRect(QPoint(std::min(Left, Right), std::min(Top, Bottom)),
               QPoint(std::max(Left, Right), std::max(Top, Bottom)));
}

void TrackRubberBand(const TDiagramForm& diagram, const DiagramFrame& frame, RubberBand& band, QPoint point) {
  // Cleared before the early return, so a band pulled back to the left of its anchor loses what it
  // had collected. In endDrag an empty collection then means fitting the whole artery.
  band.Columns.clear();
  band.Right = point.x();
  band.Bottom = point.y();
  if (band.Right <= band.Left) return;
  ForEachColumn(diagram, frame, [&](IntersectionLink* n, const DiagramColumn& c) {
    if (c.X >= band.Left && c.X <= band.Right)
      band.Columns.push_back({n, FrameRectangle{c.X - frame.ColumnHalfSpan, frame.PlotRect.top,
                                                c.X + frame.ColumnHalfSpan, frame.PlotRect.bottom}});
  });
}

void RescaleToSelection(TDiagramForm& diagram, const std::vector<IntersectionLink*>& collected) {
  if (diagram.FDiagramParms.DiagramType == DTTimeLocation) return;
  // The question is put before anything changes; any answer but yes leaves the diagram untouched.
  if (!diagram.FDiagramParms.HScaleUnlocked &&
      messageDlg(QStringLiteral("The Horizontal Scale is currently locked.\r\nWould you like rescale the diagram anyway?"),
                 PromptKind::Confirmation, PbYesNo, 6) != PbYes)
    return;
  if (!collected.empty()) {
    IntersectionLink* a = collected.front();
    IntersectionLink* b = collected.back();
    // A single intersection spans no length, so its neighbours widen the range; at an end of the
    // arterial there is just one to add.
    if (a == b) {
      if (a->Previous) a = a->Previous;
      if (b->Next) b = b->Next;
    }
    double length = 0;
    for (IntersectionLink* n = a; n && n != b; n = n->Next)
      if (n->Next) length += n->Next->Parameters().Record.Distance;
    // A zero length would give a zero scale. This and the plot width test come before the undo
    // step, so a rescale that is given up records none.
    if (length == 0) return;
    const double side = SideLabelWidthInches(diagram);
    const double plotWidth = diagram.FDiagramParms.Width - 2 * side;
    // No room for a plot: the scale stays, as when fitting the whole artery.
    if (!(plotWidth > 0)) return;
    undoRecorder().Rescale();
    double scale = length / plotWidth;
    // Rounding has to come before the first distance is worked out, since that uses the final
    // scale.
    if (LayoutPrefs.StandardHScale) RoundToStandardScale(scale);
    diagram.FDiagramParms.HorizontalScale = float(scale);
    // Places a exactly one side margin from the left edge. With a 0.5 inch side, 200 ft per inch
    // and a at 1000 ft, the first distance becomes 100 - 1000 = -900, which puts a at 100 ft, or
    // 0.5 inch.
    diagram.FFirstIntersection->Parameters().Record.Distance = float(side * scale - lengthTo(diagram, a));
  } else {
    undoRecorder().Rescale();
    FitHorizontalScale(diagram);
    PlaceFirstIntersection(diagram);
  }
  // Pages are marked stale and the scales equalized before the document is reported changed and
  // the diagram redrawn.
  diagram.FDiagramFlags |= DFPagesStale;
  EqualizeDiagramScales(&diagram);
  MarkDocumentChanged(DCArterials, false, &diagram);
  diagramCommands().updateActionStates();
  diagram.InvalidateDiagram();
}

void SetSelectionState(TDiagramForm& diagram, SelectionStateIndex state) {
  // The actions read the selection: it is set before they are told.
  diagram.SelectionState = state;
  diagramCommands().updateIntersectionActions(state == SSIntersection);
}

// ---- TDiagramMouse ----------------------------------------------------------

void TDiagramMouse::mouseDown(QPoint point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                              bool secondClick) {
  // Happens before the active-window test, so even an otherwise ignored click clears the trip log
  // selection.
  diagramCommands().clearSelectedTripLogPoint();
  if (!host_.isActiveDiagram()) return;
  band_ = RubberBand();
  lastMouseDown_ = point;
  const DiagramFrame& f = host_.frame();

  if (button == Qt::LeftButton) {
    if (point.y() < f.PlotRect.top) {
      if (point.x() < f.CycleTextWidth)
        diagramCommands().editNetworkParameters();
      else
        diagramCommands().editDiagramSettings(diagram_);
      return;
    }
    // Kept because the selection is overwritten next: a drag starts only on the intersection that
    // was already selected, and a click outside the frame puts it back.
    IntersectionLink* previous = diagram_.FSelectedIntersection;
    IntersectionLink* hit = IntersectionAtPoint(diagram_, f, point, host_.hitTolerance());
    diagram_.FSelectedIntersection = hit;
    const bool insideFrame = point.x() >= f.FrameRect.left && point.x() < f.FrameRect.right &&
                             point.y() >= f.FrameRect.top && point.y() < f.FrameRect.bottom;
    // Below the plot a hit can only be a name label, because IntersectionAtPoint accepts nothing
    // else there.
    if (point.y() >= f.PlotRect.bottom && hit) {
      // A click on an intersection's name opens its editor at once.
      SetSelectionState(diagram_, SSIntersection);
      host_.overlayChanged();
      diagramCommands().editIntersection(diagram_, *hit);
    } else if (!insideFrame) {
      SetSelectionState(diagram_, SSNothing);
      // The pointer is restored although nothing counts as selected any more; keyUp and
      // doubleClick look at SelectionState first and so ignore it.
      diagram_.FSelectedIntersection = previous;
      host_.overlayChanged();
    } else if (!secondClick) {
      // The first press on a column selects it and a later press starts the drag, so a single
      // click cannot shift an offset. The second press of a double click does neither and is left
      // to doubleClick.
      if (hit && hit == previous && diagram_.SelectionState == SSIntersection) {
        startOffsetDrag(point);
      } else if (hit) {
        SetSelectionState(diagram_, SSIntersection);
        host_.overlayChanged();
      } else if (diagramCommands().pickAnnotation(diagram_, point)) {
        SetSelectionState(diagram_, SSAnnotation);
        host_.overlayChanged();
      } else if (point.y() >= f.PlotRect.bottom) {
        // Makes a following double click open the diagram settings.
        SetSelectionState(diagram_, SSDiagram);
        host_.overlayChanged();
      } else if (point.y() >= f.PlotRect.top) {
        SetSelectionState(diagram_, SSNothing);
        band_.Active = true;
        // Both corners start at the press, so the band is not drawable until it has gained width
        // and height.
        band_.Left = band_.Right = point.x();
        band_.Top = band_.Bottom = point.y();
        gesture_ = Gesture::RubberBand;
        dragMoved_ = false;
        host_.overlayChanged();
      }
    }
    return;
  }

  if (button == Qt::RightButton) {
    // The pick comes first because both modifier commands act on the trip log point it selects.
    diagramCommands().pickTripLogPoint(diagram_, host_.frame(), point);
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    if (held == Qt::AltModifier) {
      diagramCommands().disableSelectedTripLogPoint();
    } else if (held == Qt::ControlModifier) {
      diagramCommands().splitAtSelectedTripLogPoint();
    } else {
      // Set before the menu opens, so that its commands find this window as the current one.
      CurrentDiagramWindow() = &diagram_;
      diagramCommands().popupMenu(diagram_, host_.globalPoint(point));
    }
  }
}

void TDiagramMouse::doubleClick() {
  if (!host_.isActiveDiagram()) return;
  // Relies on the state left by the presses before it; after SSNothing or SSAnnotation a double
  // click does nothing.
  if (diagram_.SelectionState == SSDiagram)
    diagramCommands().editDiagramSettings(diagram_);
  else if (diagram_.SelectionState == SSIntersection && diagram_.FSelectedIntersection)
    diagramCommands().editIntersection(diagram_, *diagram_.FSelectedIntersection);
}

void TDiagramMouse::startOffsetDrag(QPoint point) {
  IntersectionLink* selected = diagram_.FSelectedIntersection;
  // One undo step per drag, pushed before anything moves, also when nothing
  // will (a locked offset, a click without movement).
  undoRecorder().OffsetShift(&diagram_, selected);
  // The starting point for DragOffsetTo, which shifts by the difference from the previous y.
  lastDragY_ = point.y();
  CollectLinkedDragSet(diagram_, dragSet_, true);
  host_.showDragHint(QPoint(point.x() + 2 * host_.hitTolerance(), point.y()), FormatDragOffsetHint(diagram_));
  hintShown_ = true;
  // While the state is SSNothing keyUp refuses arrow keys, so a key step cannot disturb lastDragY_
  // or the drag set in mid-drag.
  SetSelectionState(diagram_, SSNothing);
  host_.overlayChanged();
  dragMoved_ = false;
  gesture_ = Gesture::OffsetDrag;
}

void TDiagramMouse::showStatus(QPoint point) {
  diagramCommands().showStatusText(DiagramStatusText(diagram_, host_.frame(), point));
}

void TDiagramMouse::mouseMove(QPoint point) {
  if (!diagram_.FFirstIntersection) return;
  diagramCommands().armTripLogPointHint(diagram_, point);
  const DiagramFrame& f = host_.frame();
  if (inPlot(f, point)) {
    host_.setMouseCursor(DiagramCursor::Arrow);
    showStatus(point);
    return;
  }
  diagramCommands().showStatusText(QString());
  // The hand appears where a click opens something: the area above the plot and the name labels.
  const bool hand = point.y() < f.PlotRect.top || IntersectionAtPoint(diagram_, f, point, host_.hitTolerance());
  host_.setMouseCursor(hand ? DiagramCursor::PointingHand : DiagramCursor::Arrow);
}

void TDiagramMouse::dragOver(QPoint point) {
  if (gesture_ == Gesture::None) return;
  if (diagram_.FFirstIntersection) showStatus(point);
  if (gesture_ == Gesture::OffsetDrag) {
    dragMoved_ = true;
    DragOffsetTo(point.y(), DragStep);
  } else {
    TrackRubberBand(diagram_, host_.frame(), band_, point);
    drawRubberBand();
  }
}

void TDiagramMouse::drawRubberBand() {
  // Once set, the flag stays even if the band shrinks to a line again; endDrag therefore checks
  // the final width as well.
  if (band_.drawable()) dragMoved_ = true;
  host_.overlayChanged();
}

void TDiagramMouse::endDrag(QPoint point) {
  const Gesture gesture = gesture_;
  // Reset before the work below, so dragPending() is already false during the redraws and while
  // the question about a locked scale is open.
  gesture_ = Gesture::None;
  if (gesture == Gesture::OffsetDrag) {
    if (hintShown_) host_.hideDragHint();
    // Cleared before the final shift, otherwise DragOffsetTo would update a hint that is already
    // hidden.
    hintShown_ = false;
    // Needed even if y has not changed since the last step: the shift is then zero, but the bands
    // are redrawn in DragFinal mode.
    if (dragMoved_) DragOffsetTo(point.y(), DragFinal);
    // A click that never moved leaves the intersection selected as it was,
    // so that a double click on it still opens the editor.
    if (diagram_.FSelectedIntersection) {
      SetSelectionState(diagram_, SSIntersection);
      host_.overlayChanged();
    }
  } else if (gesture == Gesture::RubberBand) {
    TrackRubberBand(diagram_, host_.frame(), band_, point);
    const bool drawn = dragMoved_;
    const int width = std::abs(band_.Right - band_.Left);
    std::vector<IntersectionLink*> collected;
    // The nodes are copied out first, because resetting the band below discards its columns.
    for (const RubberBandColumn& c : band_.Columns) collected.push_back(c.Node);
    band_ = RubberBand();
    host_.overlayChanged();
    dragMoved_ = false;
    // Width counts in either direction, so a wide enough leftward band arrives here with nothing
    // collected and fits the whole artery. With a tolerance of 4 a band of 4 pixels does nothing
    // and one of 5 rescales.
    if (drawn && width > host_.hitTolerance()) RescaleToSelection(diagram_, collected);
  }
  dragMoved_ = false;
  band_ = RubberBand();
  dragSet_.clear();
}

bool TDiagramMouse::keyUp(int key, Qt::KeyboardModifiers modifiers) {
  if (diagram_.SelectionState != SSIntersection || !diagram_.FSelectedIntersection) return false;
  const int step = OffsetKeyStep(key, modifiers);
  if (step == 0) return false;
  SetSelectionState(diagram_, SSNothing);
  // With the previous point at 0, the key step can be passed as y: Up gives (0 - -4) = 4 pixels,
  // which at 0.5 s per pixel makes the offset 2 s later.
  lastDragY_ = 0;
  undoRecorder().OffsetShift(&diagram_, diagram_.FSelectedIntersection);
  CollectLinkedDragSet(diagram_, dragSet_, true);
  DragOffsetTo(step, DragKeyboard);
  dragSet_.clear();
  SetSelectionState(diagram_, SSIntersection);
  host_.overlayChanged();
  return true;
}

void TDiagramMouse::DragOffsetTo(int y, int mode) {
  IntersectionLink* selected = diagram_.FSelectedIntersection;
  const IntersectionTimingRecord* timing = currentTiming(selected);
  // A locked offset silently stays.
  if (!timing || timing->OffsetLocked) return;
  // Upward movement makes the offset later.
  const double shift = (lastDragY_ - y) * host_.frame().SecondsPerPixel;
  // Moving the reference point makes successive steps add up to the whole distance dragged: from
  // 200 to 190 and then 185 shifts by 10 and 5 pixels.
  lastDragY_ = y;
  std::vector<TDiagramForm*> shiftedWindows;
  ShiftLinkedOffsets(selected, &diagram_, true, shift, [&](TDiagramForm* window, IntersectionLink* node) {
    host_.redrawIntersectionColumn(window, node);
    // A window may report several shifted intersections; it is listed once so that its bands are
    // not redrawn for each of them.
    if (std::find(shiftedWindows.begin(), shiftedWindows.end(), window) == shiftedWindows.end())
      shiftedWindows.push_back(window);
  });
  // Offsets are intersection data that an exported transfer file carries.
  MarkDocumentChanged(DCIntersection, true, &diagram_, selected);
  // Comes after the shift, because the hint text is read from the selected intersection's current
  // offset.
  if (hintShown_) host_.updateDragHint(FormatDragOffsetHint(diagram_));
  for (const DragSetEntry& entry : dragSet_) host_.redrawDraggedBands(entry, mode);
  // Copies reached through the rings of other copies lie outside the drag
  // set; their windows are drawn again as well.
  for (TDiagramForm* window : shiftedWindows) {
    const bool inSet = std::any_of(dragSet_.begin(), dragSet_.end(),
                                   [window](const DragSetEntry& e) { return e.Window == window; });
    // No ranges were collected for such a window, so both directions are marked affected and the
    // range starts stay null.
    if (!inSet) host_.redrawDraggedBands(DragSetEntry{window, {true, true}, {nullptr, nullptr}}, mode);
  }
}

}  // namespace wl
