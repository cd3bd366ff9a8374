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

class TDiagramForm;
struct IntersectionLink;

// The default band offsets (or, with widths, widths) of both directions of
// the intersection in that plan, after a change of its timing.
void RecomputeBothDirections(TDiagramForm* window, IntersectionLink* node, int plan, bool widths);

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

// The geographic measurements. Copies linked with Everything share them, so
// theirs (and their layout positions, which follow the measurements) are
// kept too: restoring the intersection alone would let the copies hand the
// new measurements straight back to it.
class TUndoEditIntersectionGPSPosition : public TUndoIntersectionOperation {
public:
  TUndoEditIntersectionGPSPosition(TDiagramForm* diagram, IntersectionLink* intersection);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Geographic Coordinates Change"); }

private:
  struct Member {
    int diagram = 0, intersection = 0;
    TGPSPositionMeasurementArray measurements;
    float layoutX = 0, layoutY = 0;
  };
  std::vector<Member> members_;  // the intersection first
};

class TUndoRenameIntersection : public TUndoIntersectionOperation {
public:
  TUndoRenameIntersection(TDiagramForm* diagram, IntersectionLink* intersection);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Intersection Rename"); }

private:
  ShortString<63> name_{};
};

// The left-turn phasing of an approach and of its opposite approach.
class TUndoPhaseSequence : public TUndoIntersectionOperation {
public:
  TUndoPhaseSequence(TDiagramForm* diagram, int approach, IntersectionLink* intersection);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Phase Sequence Change"); }

private:
  int plan_ = 0;
  int approach_ = 0;
  uint8_t phasing_ = 0, opposite_ = 0;
};

// The adjusted-cycle code of the current plan.
class TUndoCycleLength : public TUndoIntersectionOperation {
public:
  TUndoCycleLength(TDiagramForm* diagram, IntersectionLink* intersection);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Cycle Length Change"); }

private:
  int plan_ = 0;
  uint8_t code_ = 0;
};

class TUndoOffsetReference : public TUndoIntersectionOperation {
public:
  TUndoOffsetReference(TDiagramForm* diagram, IntersectionLink* intersection);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Offset Reference Point Change"); }

private:
  uint8_t code_ = 0;
};

// The through-band action of one direction in the current plan.
class TUndoBandAction : public TUndoIntersectionOperation {
public:
  TUndoBandAction(TDiagramForm* diagram, int direction, IntersectionLink* intersection);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Band Action Change"); }

private:
  int plan_ = 0;
  int direction_ = 0;
  uint8_t action_ = 0;
};

// Values of the intersections downstream of one (direction 0: those after
// it, direction 1: those before it; not the intersection itself), kept
// before the editor or a prompt gives them the intersection's value. Undo
// writes back as many as there are saved values and intersections now.
class TUndoDownstreamOperation : public TUndoIntersectionOperation {
public:
  bool Undo() override;

protected:
  // What the operation keeps of approach (and travel direction) d.
  struct Values {
    float designSpeed = 0, postedSpeed = 0;
    uint16_t lanes = 0, saturationFlow = 0, volume = 0;
    uint8_t bandAction = 0;
  };
  TUndoDownstreamOperation(TDiagramForm* diagram, int direction, IntersectionLink* intersection, bool synchronise);
  virtual void Restore(IntersectionLink* node, int plan, const Values& saved) const = 0;
  int direction_ = 0;

private:
  int plan_ = 0;
  bool synchronise_ = true;
  std::vector<Values> values_;
};

// Design and posted speed of the approach: the editor's two speed offers
// each change one of them, and both are kept whichever it was.
class TUndoDownstreamSpeedAction : public TUndoDownstreamOperation {
public:
  TUndoDownstreamSpeedAction(TDiagramForm* diagram, int direction, IntersectionLink* intersection)
      : TUndoDownstreamOperation(diagram, direction, intersection, true) {}
  QString Description() const override { return QStringLiteral("Downstream Speed Change"); }

protected:
  void Restore(IntersectionLink* node, int plan, const Values& saved) const override;
};

// Through lanes and the downstream saturation flow, which the lanes offer
// derives from them.
class TUndoDownstreamLanesAction : public TUndoDownstreamOperation {
public:
  TUndoDownstreamLanesAction(TDiagramForm* diagram, int direction, IntersectionLink* intersection)
      : TUndoDownstreamOperation(diagram, direction, intersection, true) {}
  QString Description() const override { return QStringLiteral("Downstream Lanes Change"); }

protected:
  void Restore(IntersectionLink* node, int plan, const Values& saved) const override;
};

class TUndoDownstreamDownStreamCapacityAction : public TUndoDownstreamOperation {
public:
  TUndoDownstreamDownStreamCapacityAction(TDiagramForm* diagram, int direction, IntersectionLink* intersection)
      : TUndoDownstreamOperation(diagram, direction, intersection, true) {}
  QString Description() const override { return QStringLiteral("Downstream Saturation Flows Change"); }

protected:
  void Restore(IntersectionLink* node, int plan, const Values& saved) const override;
};

// The through volume of the approach in the current plan.
class TUndoDownstreamVolumesAction : public TUndoDownstreamOperation {
public:
  TUndoDownstreamVolumesAction(TDiagramForm* diagram, int direction, IntersectionLink* intersection)
      : TUndoDownstreamOperation(diagram, direction, intersection, true) {}
  QString Description() const override { return QStringLiteral("Downstream Volumes Change"); }

protected:
  void Restore(IntersectionLink* node, int plan, const Values& saved) const override;
};

// The through-band action of the direction in the current plan; nothing is
// recomputed or synchronised.
class TUndoDownstreamBandAction : public TUndoDownstreamOperation {
public:
  TUndoDownstreamBandAction(TDiagramForm* diagram, int direction, IntersectionLink* intersection)
      : TUndoDownstreamOperation(diagram, direction, intersection, false) {}
  QString Description() const override { return QStringLiteral("Downstream Band Action Change"); }

protected:
  void Restore(IntersectionLink* node, int plan, const Values& saved) const override;
};

// The queue lane group of an approach, at the intersection and, for an
// arterial approach, at every intersection downstream in its direction: the
// downstream prompt changes those after pushing this operation.
class TUndoQueueLaneGroup : public TUndoIntersectionOperation {
public:
  TUndoQueueLaneGroup(TDiagramForm* diagram, int approach, IntersectionLink* intersection);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Queue Lane Group Change"); }

private:
  int approach_ = 0;
  std::vector<uint8_t> groups_;  // the intersection's first, then downstream
};

// Gives every other member of the node's Everything ring the node's layout
// position and its curve handles: as they are where the member's arterial
// runs the same way at that intersection, exchanged where it runs the
// opposite way, and none for a crossing arterial. Without handles only the
// position.
void MirrorNetworkPosition(TDiagramForm* diagram, IntersectionLink* node, bool withHandles = true);

// The network-view position of the node and its two curve handles.
class TUndoNetworkMove : public TUndoIntersectionOperation {
public:
  TUndoNetworkMove(TDiagramForm* diagram, IntersectionLink* intersection);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Network Drag"); }

private:
  float x_ = 0, y_ = 0;
  CurveHandles handles_;
};

// The intersections that have no geographic measurement yet; undoing empties
// their measurements again.
class TUndoExtrapolateGPSPositions : public TUndoOperation {
public:
  TUndoExtrapolateGPSPositions();
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Extrapolate Geographic Coordinates"); }

private:
  std::vector<int32_t> unmeasured_;  // diagram number x 65536 + intersection number
};

}  // namespace wl
