#pragma once
// How the model records undo steps: the list routines call the installed
// recorder just before they change the document (or, for a creation, just
// after it). The editing layer installs the one that builds the operations
// and pushes them onto the undo list; nothing is recorded until then.
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace wl {

class TDiagramForm;
class TBasicAnnotation;
struct IntersectionLink;
class TTripLog;

class UndoRecorder {
public:
  virtual ~UndoRecorder() = default;
  // After a diagram window was created.
  virtual void AddDiagram(TDiagramForm* /*window*/) {}
  // Before the arterial's settings are stored ("Diagram / Arterial"); with
  // intersections its intersections are kept too, as the change rewrites them.
  virtual void EditDiagram(TDiagramForm* /*window*/, bool /*withIntersections*/) {}
  // Before the arterial is renamed.
  virtual void RenameDiagram(TDiagramForm* /*window*/) {}
  // Before the style of the diagram's trip-log plots changes (the fonts of
  // its plots, their custom titles and whether they are used).
  virtual void EditTripLogPlot(TDiagramForm* /*window*/) {}
  // Before the intersection is renamed.
  virtual void RenameIntersection(TDiagramForm* /*window*/, IntersectionLink* /*node*/) {}
  // Before a diagram window is deleted (the whole diagram is kept).
  virtual void DeleteDiagram(TDiagramForm* /*window*/) {}
  // After an intersection was inserted.
  virtual void AddIntersection(TDiagramForm* /*window*/, IntersectionLink* /*node*/) {}
  // Before an intersection is deleted (the whole intersection is kept).
  virtual void DeleteIntersection(TDiagramForm* /*window*/, IntersectionLink* /*node*/) {}
  // Before a copy of the current timing plan is appended.
  virtual void AddTimingPlan() {}
  // Before the timing plans of another file are appended, with the number of
  // network annotations and trip logs the merge brings along.
  virtual void MergeTimingPlans(int /*addedAnnotations*/, int /*addedTripLogs*/) {}
  // Before timing plan `index` is deleted.
  virtual void DeleteTimingPlan(int /*index*/) {}
  // Before the design speeds of the current plan are scaled.
  virtual void ScaleSpeeds() {}
  // Before the first intersection's distance moves to show another page.
  virtual void PageDiagram(TDiagramForm* /*window*/) {}
  // Before the diagram's orientation is flipped.
  virtual void FlipOrientation(TDiagramForm* /*window*/) {}
  // Before an offset is dragged or stepped with the keys on a diagram.
  virtual void OffsetShift(TDiagramForm* /*window*/, IntersectionLink* /*node*/) {}
  // Before the diagrams' horizontal scales and first distances change.
  virtual void Rescale() {}
  // Before the through-band actions of a direction are copied downstream.
  virtual void DownstreamBandAction(TDiagramForm* /*window*/, int /*direction*/, IntersectionLink* /*node*/) {}
  // Before an approach's queue lane group changes (at the node or downstream).
  virtual void QueueLaneGroup(TDiagramForm* /*window*/, int /*approach*/, IntersectionLink* /*node*/) {}
  // Before geographic positions are estimated for unmeasured intersections.
  virtual void ExtrapolateGPSPositions() {}
  // Before geographic measurements of any intersections are assigned.
  virtual void EditGPSPositions() {}
  // Before the distances between intersections are recomputed.
  virtual void ResetDistances() {}
  // Before one intersection's measurements (and its linked copies') change.
  virtual void EditIntersectionGPSPosition(TDiagramForm* /*window*/, IntersectionLink* /*node*/) {}
  // Before two intersections are linked with that kind (From, To); with
  // layout the network layout is kept too, as an Everything link moves it.
  virtual void LinkIntersection(TDiagramForm* /*fromWindow*/, int /*kind*/, IntersectionLink* /*to*/,
                                IntersectionLink* /*from*/, TDiagramForm* /*toWindow*/, bool /*layout*/) {}
  // Before two arterials are joined end to end; flipped: the join first
  // reverses `window`.
  virtual void ConcatenateDiagrams(TDiagramForm* /*window*/, bool /*flipped*/) {}
  // Within the join, before any intersection moves: `target` keeps its list
  // up to `joint` (its last intersection) and the intersections of
  // `appended` from `firstAppended` on follow it.
  virtual void RecordConcatenation(TDiagramForm* /*target*/, TDiagramForm* /*appended*/,
                                   IntersectionLink* /*firstAppended*/, IntersectionLink* /*joint*/) {}
  // Before an arterial is split in two.
  virtual void SplitDiagram(TDiagramForm* /*window*/) {}
  // Before annotation `index` of the diagram (nullptr: of the network) is
  // changed or deleted.
  virtual void EditAnnotation(TDiagramForm* /*window*/, bool /*deleting*/, const TBasicAnnotation& /*annotation*/,
                              int /*index*/) {}
  // Before an annotation is appended to the diagram's list (nullptr: the
  // network's).
  virtual void AddAnnotation(TDiagramForm* /*window*/) {}
  // Before the offset optimiser changes the arterial; with network it may
  // also change the cycle length (and with it splits and scales).
  virtual void OptimizeDiagram(TDiagramForm* /*window*/, bool /*withNetwork*/) {}
  // Before fine tuning changes the arterial's offsets.
  virtual void FineTuneDiagram(TDiagramForm* /*window*/) {}
  // Before every offset of the network moves by the same seconds.
  virtual void OverallOffsetShift(double /*seconds*/) {}
  // After a change of the whole document (a merge): `before` is the whole
  // document's stream as it was, which undoing swaps back in.
  virtual void ReplaceDocument(const QByteArray& /*before*/, const QString& /*description*/) {}

  // Trip logs of the document, found again by their index in its collection.
  // A log taken out of the collection: the operation takes it over (one
  // that records nothing leaves it where it is, and its owner frees it).
  virtual void DeleteTripLog(int /*index*/, std::unique_ptr<TTripLog>& /*log*/) {}
  // Every log of the collection, taken out in list order, likewise.
  virtual void DeleteAllTripLogs(std::vector<std::unique_ptr<TTripLog>>& /*logs*/) {}
  // Before logs are imported or pasted: undoing removes the logs added since.
  virtual void ImportTripLog() {}
  virtual void PasteTripLog() {}
  // Before the log at the index is split at a point.
  virtual void SplitTripLog(int /*index*/) {}
  // Before the log at firstIndex gets the points of the log that was at
  // appendedIndex (already taken out of the collection and handed over).
  virtual void JoinTripLog(int /*firstIndex*/, int /*appendedIndex*/, std::unique_ptr<TTripLog>& /*appended*/) {}
  // Before points of the log are disabled or enabled, filtered, before it is
  // renamed or its header and note change.
  virtual void DisableTripLogPoints(int /*index*/) {}
  virtual void FilterTripLog(int /*index*/) {}
  virtual void RenameTripLog(int /*index*/) {}
  virtual void ChangeTripLog(int /*index*/) {}
  // Before the headers of several logs change.
  virtual void ChangeMultiTripLogs() {}
};

// nullptr restores the one that records nothing.
void installUndoRecorder(UndoRecorder* recorder);
UndoRecorder& undoRecorder();

}  // namespace wl
