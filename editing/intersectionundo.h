#pragma once
// Undo operations on one intersection of one diagram, or on the run of
// intersections downstream of it: offsets, phase sequences, cycle codes,
// reference points, band actions, queue lane groups, values the editor
// carries downstream, names, geographic measurements and network positions.
// Each finds its diagram and intersection again by number; when either is
// gone its Undo changes nothing and answers false.
#include "editing/undolist.h"
#include "model/intersection.h"

#include <array>
#include <cstdint>
#include <vector>

namespace wl {

// Taken before an offset is dragged or stepped with the keys. Keeps the
// current plan's timing of the intersection and of every intersection linked
// to it, so that undoing puts each back exactly (shifting the copies back by
// seconds would drift by rounding, and across the zero offset would move a
// copy with another adjusted cycle by the wrong amount).
class TUndoOffset : public TUndoIntersectionOperation {
public:
  TUndoOffset(TDiagramForm* diagram, IntersectionLink* intersection);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Offset Shift"); }

private:
  struct Member {
    int diagram = 0, intersection = 0;
    IntersectionTimingRecord timing{};
  };
  int plan_ = 0;
  float offset_ = 0;
  std::vector<Member> members_;  // the intersection first, then its linked copies
};

}  // namespace wl
