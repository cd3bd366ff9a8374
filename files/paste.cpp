#include "files/paste.h"

#include "files/diagramfiles.h"
#include "model/diagramform.h"
#include "model/lists.h"
#include "model/movementnames.h"
#include "model/offsets.h"
#include "model/scales.h"
#include "platform/prompt.h"

#include <utility>

namespace wl {

namespace {

bool IsCompass(int code) { return code >= 4 && code <= 7; }

uint8_t TurnedClockwise(uint8_t code) {
  switch (code) {
    case 4: return 6;  // North to East
    case 6: return 5;  // East to South
    case 5: return 7;  // South to West
    case 7: return 4;  // West to North
    default: return code;
  }
}

template <typename T>
void TurnBlocks(T (&blocks)[ApproachCount]) {
  T old[ApproachCount];
  for (int a = 0; a < ApproachCount; ++a) old[a] = blocks[a];
  for (int a = 0; a < ApproachCount; ++a) blocks[a] = old[TurnFeedApproach[a]];
}

}  // namespace

void TurnIntersectionQuarter(TIntersectionParameters& x) {
  TurnBlocks(x.Record.Approaches);
  for (IntersectionTimingRecord& t : x.Timings) TurnBlocks(t.Approaches);
  x.Record.Orientation = TurnedClockwise(x.Record.Orientation);
}

IntersectionLink* PasteIntersectionStream(const QByteArray& stream, TDiagramForm* window, IntersectionLink* after,
                                          bool recordUndo) {
  if (!window) {
    messageDlg(QStringLiteral("Cannot paste intersection.\r\nNo artery/diagram selected."), PromptKind::Warning, PbOk);
    return nullptr;
  }
  {
    // Nothing changes unless the whole stream is sound.
    ByteReader check(stream);
    CheckSectionStream(check, false);
  }
  const int n = after ? IndexOfIntersection(window, after) + 1 : 1;
  const int k = IndexOfArterialFrame(window);
  if (n <= CountIntersections(window)) RenumberLinksAfter(window, IntersectionAt(window, n), +1);
  IntersectionLink* node = InsertIntersection(window, n, recordUndo);
  LoadIntersectionStream(stream, window, node);

  TIntersectionParameters& x = *node->Intersection;
  const ArterialParmRecord& arterial = window->ArterialParms();
  // Turn only between compass codes, which meet within three quarter turns.
  int turns = 0;
  while (turns < 3 && EffectiveForwardOrientation(arterial, x.Record) != arterial.Orientation &&
         IsCompass(EffectiveForwardOrientation(arterial, x.Record)) && IsCompass(arterial.Orientation)) {
    TurnIntersectionQuarter(x);
    ++turns;
  }
  x.Record.Orientation = 0;
  const bool odd = turns % 2 == 1;
  if (odd) x.Record.OffsetReferencesCrossStreet = x.Record.OffsetReferencesCrossStreet ? 0 : 1;
  for (size_t p = 0; p < x.Timings.size(); ++p) {
    IntersectionTimingRecord& t = x.Timings[p];
    if (turns == 2) std::swap(t.Directions[0], t.Directions[1]);
    if (odd) {
      const double cycle = PlanCycleLength(int(p));
      for (int d = 0; d < 2; ++d) {
        RecomputeBandOffsets(arterial, x.Record, t, d, cycle);
        RecomputeBandWidths(arterial, x.Record, t, d, cycle);
      }
    }
  }
  arterialListEvents().refreshTripLogs(window);
  for (LinkSlot& slot : x.Record.LinkSlots) slot = LinkSlot{uint16_t(k), uint16_t(n)};
  x.Record.LayoutX = UnsetCoordinate;

  if (node == window->FFirstIntersection) {
    if (node->Next) node->Next->Intersection->Record.Distance = 500.0f;
    for (IntersectionTimingRecord& t : x.Timings) t.Directions[0].Bands[0].Action = BAContinue;
  } else if (node == window->FLastIntersection) {
    for (IntersectionTimingRecord& t : x.Timings) t.Directions[1].Bands[0].Action = BAContinue;
  }
  if (window->FDiagramParms.HScaleUnlocked) {
    FitHorizontalScale(*window);
    PlaceFirstIntersection(*window);
    EqualizeDiagramScales(window);
  }
  window->InvalidateDiagram();
  return node;
}

}  // namespace wl
