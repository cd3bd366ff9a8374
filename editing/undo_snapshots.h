#pragma once
// Undo operations that keep a whole diagram or a whole intersection as a
// diagram stream: deleting a diagram, joining and splitting arterials,
// editing or deleting an intersection and linking intersections; and the
// network-layout snapshot that the deletion of an intersection nests.
#include "editing/undolist.h"
#include "editing/undooperations.h"
#include "model/diagramrecords.h"
#include "model/intersection.h"

#include <QByteArray>
#include <array>
#include <memory>
#include <vector>

namespace wl {

// Every intersection's layout position, in ring and list order.
class TUndoNetworkLayout : public TUndoOperation {
public:
  TUndoNetworkLayout();
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Network Layout"); }

private:
  std::vector<std::array<float, 2>> positions_;
};

// Keeps the whole diagram (with the network part) as a stream, every
// intersection's link slots and whether the outline window was active.
// Undoing reads the diagram back and puts it at its old number.
class TUndoDeleteDiagram : public TUndoDiagramOperation {
public:
  explicit TUndoDeleteDiagram(TDiagramForm* diagram);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Delete Diagram"); }

  // The window whose outline was active at deletion is brought back by this.
  using ShowOutlineFn = void (*)(TDiagramForm* diagram);
  using OutlineActiveFn = bool (*)();
  static void installOutlineHooks(OutlineActiveFn active, ShowOutlineFn show);

  // The parts of Undo that a join's undo runs apart: the diagram read back
  // at its old number (nullptr when there is no snapshot), and the link
  // table written back. TakeLinkTable takes the table again, over the whole
  // document as it is now.
  TDiagramForm* RestoreDiagram();
  void RestoreLinkTable();
  void TakeLinkTable();

private:
  QByteArray snapshot_;
  std::vector<std::array<LinkSlot, LinkKindCount>> links_;
  // Per plan: the first intersection's forward and the last one's reverse
  // through-band action, which reading the snapshot makes band starts.
  std::vector<std::array<uint8_t, 2>> endActions_;
  bool outlineWasActive_ = false;
};

class TUndoFlipOrientation;

// Joining two arterials: the arterial the join reverses first (when it
// does), and from RecordConcatenation on the target's view, the appended
// arterial as a deleted diagram holding only the intersections the join
// discards, and what the join resets on the intersections that stay.
// Undoing cuts the appended intersections off the target again.
class TUndoConcatenateDgm : public TUndoDiagramOperation {
public:
  TUndoConcatenateDgm(TDiagramForm* diagram, bool flipped);
  ~TUndoConcatenateDgm() override;
  // Before any intersection moves: `target` keeps its list up to `joint`,
  // the intersections of `appended` from `firstAppended` on follow it.
  void RecordConcatenation(TDiagramForm* target, TDiagramForm* appended, IntersectionLink* firstAppended,
                           IntersectionLink* joint);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Concatenate Diagrams"); }

private:
  std::unique_ptr<TUndoFlipOrientation> flip_;
  std::unique_ptr<TUndoDeleteDiagram> appended_;
  int targetNumber_ = 0, jointNumber_ = 0;
  DiagramParmRecord view_{};
  TDiagramTimingPlanRecordArray layouts_;
  TLabelFonts labels_{};
  float targetFirst_ = 0, appendedFirst_ = 0;
  // Per plan: the first appended intersection's forward and the joint's
  // reverse through-band action.
  std::vector<std::array<uint8_t, 2>> joinActions_;
  // The appended intersections' own forward codes, which the join makes
  // explicit.
  std::vector<uint8_t> orientations_;
  std::vector<std::array<int32_t, 2>> cycleTimerRefs_;  // per plan: artery, intersection
};

// Splitting an arterial: its horizontal scale and first distance. Undoing
// hangs the new arterial's intersections, without the copy of the split
// intersection, behind the split one again and removes the new arterial.
class TUndoSplitDgm : public TUndoDiagramOperation {
public:
  explicit TUndoSplitDgm(TDiagramForm* diagram);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Split Diagram"); }

private:
  float scale_ = 0, firstDistance_ = 0;
};

// Keeps one intersection as its stream. An editor change is undone by
// reading the stream back (and the speeds the editor may have given
// downstream); a deletion by pasting it back at its number, linking it into
// its old rings and restoring what the deletion repaired around it.
class TUndoEditIntersection : public TUndoIntersectionOperation {
public:
  TUndoEditIntersection(TDiagramForm* diagram, bool deleting, IntersectionLink* intersection);
  ~TUndoEditIntersection() override;
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Intersection Change"); }

private:
  bool UndoEdit();
  bool UndoDeletion();

  QByteArray snapshot_;
  std::array<LinkSlot, LinkKindCount> slots_{};
  DiagramParmRecord view_{};
  bool deleting_ = false;
  // Editor change: current-plan design speeds of approach 0 here and after,
  // and of approach 1 here and before.
  std::vector<float> forwardSpeeds_, reverseSpeeds_;
  // Deletion: the layout, and what the deletion repairs around the node.
  std::unique_ptr<TUndoNetworkLayout> layout_;
  NeighbourRepairs previous_, next_;
  float firstDistance_ = 0;
  uint16_t stableIntersection_ = 0;
  std::vector<std::array<int32_t, 2>> cycleTimerRefs_;  // per plan: artery, intersection
};

// Keeps both intersections of a link (or the one of a break) and the link
// slot of the kind; undoing exchanges the ring slots back. With layout it
// also keeps the network layout, which an Everything link shifts.
class TUndoLinkIntersection : public TUndoIntersectionOperation {
public:
  TUndoLinkIntersection(TDiagramForm* diagram, int kind, IntersectionLink* otherIntersection,
                        IntersectionLink* intersection, TDiagramForm* otherDiagram, bool layout = false);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Intersection Link"); }

private:
  int kind_;
  LinkSlot slot_{};
  std::unique_ptr<TUndoEditIntersection> own_;
  std::unique_ptr<TUndoEditIntersection> other_;
  std::unique_ptr<TUndoNetworkLayout> layout_;
};

// Keeps the whole document as a stream before a change of the whole
// document; undoing reads it into a document of its own and swaps that in,
// with the undo history.
class TUndoReplaceDocument : public TUndoOperation {
public:
  TUndoReplaceDocument(QByteArray before, QString description)
      : before_(std::move(before)), description_(std::move(description)) {}
  bool Undo() override;
  QString Description() const override { return description_; }

private:
  QByteArray before_;
  QString description_;
};

// The recorder the program installs: the structure operations, and the
// snapshots of a diagram or an intersection about to be deleted.
class DocumentUndoRecorder : public UndoListRecorder {
public:
  explicit DocumentUndoRecorder(TUndoList* list = nullptr) : UndoListRecorder(list) {}
  void EditDiagram(TDiagramForm* window, bool withIntersections) override;
  void RenameDiagram(TDiagramForm* window) override;
  void RenameIntersection(TDiagramForm* window, IntersectionLink* node) override;
  void DeleteDiagram(TDiagramForm* window) override;
  void DeleteIntersection(TDiagramForm* window, IntersectionLink* node) override;
  void LinkIntersection(TDiagramForm* fromWindow, int kind, IntersectionLink* to, IntersectionLink* from,
                        TDiagramForm* toWindow, bool layout) override;
  void ReplaceDocument(const QByteArray& before, const QString& description) override;
  void ConcatenateDiagrams(TDiagramForm* window, bool flipped) override;
  void RecordConcatenation(TDiagramForm* target, TDiagramForm* appended, IntersectionLink* firstAppended,
                           IntersectionLink* joint) override;
  void SplitDiagram(TDiagramForm* window) override;
  void EditAnnotation(TDiagramForm* window, bool deleting, const TBasicAnnotation& annotation, int index) override;
  void AddAnnotation(TDiagramForm* window) override;
};

}  // namespace wl
