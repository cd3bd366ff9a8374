#pragma once
// The one undo stack of the open document. A command builds an operation
// that remembers what it is about to change, pushes it, then changes the
// model; Undo pops the newest operation and lets it restore. There is no
// redo. Operations find diagrams and intersections again by number, never by
// pointer, so they stay valid while they wait on the stack.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace wl {

class TDiagramForm;
struct IntersectionLink;

class TUndoOperation {
public:
  virtual ~TUndoOperation() = default;
  // Restores what the constructor remembered; True when the target was found.
  virtual bool Undo() { return true; }
  // The text of the Undo menu item after "&Undo ".
  virtual QString Description() const = 0;

private:
  friend class TUndoList;
  uint64_t serial_ = 0;  // its number among the operations added to the list
};

// The main window's Undo command, as the list refreshes it.
class UndoActionView {
public:
  virtual ~UndoActionView() = default;
  virtual void setUndoAction(const QString& caption, bool enabled) = 0;
};

class TUndoList {
public:
  static constexpr int MaxOperations = 64;

  TUndoList() = default;
  ~TUndoList();
  TUndoList(const TUndoList&) = delete;
  TUndoList& operator=(const TUndoList&) = delete;

  // Takes the operation over. At 64 operations the oldest is dropped and the
  // state at the start of the history can no longer be reached.
  void Add(std::unique_ptr<TUndoOperation> operation);
  // Undoes and frees the newest operation; the document flags follow the
  // history (saved again exactly when everything is undone and the document
  // was saved when the history began). An operation that throws goes back
  // onto the list and the flags stay: the command runner puts the document
  // back as it was.
  void Undo();
  void Clear();
  // The value DiagramSaved takes when every step has been undone.
  void SetUnchangedAtStart(bool value) { unchangedAtStart_ = value; }
  bool UnchangedAtStart() const { return unchangedAtStart_; }
  TUndoOperation* LastOperation() const { return operations_.empty() ? nullptr : operations_.back().get(); }
  int Count() const { return int(operations_.size()); }
  // How many operations were ever added; DropAddedSince takes back those of
  // a command that failed, without undoing them.
  uint64_t AddedCount() const { return added_; }
  void DropAddedSince(uint64_t addedCount);
  // Caption "&Undo " + the newest description, enabled when not empty.
  void UpdateUndoAction();
  QString UndoCaption() const;

private:
  std::vector<std::unique_ptr<TUndoOperation>> operations_;  // oldest first
  bool unchangedAtStart_ = false;
  uint64_t added_ = 0;
};

// The main window's Undo command; the list of the document on screen
// refreshes it. nullptr while there is none.
void SetUndoActionView(UndoActionView* view);
// Runs at the start of every Undo, before the newest operation is taken:
// an open in-place editor closes there, and a step its closing pushes is
// then the one this Undo takes back. nullptr removes it.
using PreUndoCallback = void (*)();
void SetPreUndoCallback(PreUndoCallback callback);

// Base of the operations on one diagram window: keeps its number in the ring
// (0 for none). At undo time a number that no longer names a window finds
// nothing and the operation does nothing.
class TUndoDiagramOperation : public TUndoOperation {
public:
  explicit TUndoDiagramOperation(TDiagramForm* diagram);
  bool Undo() override;
  int DiagramNumber() const { return diagramNumber_; }

protected:
  // Refits a window whose zoom fits its client area, else resizes its paint box.
  void RefreshScales();
  TDiagramForm* diagram_ = nullptr;  // resolved by Undo, not owned

private:
  int diagramNumber_ = 0;
};

// Base of the operations on one intersection: the diagram's number and the
// intersection's position along it.
class TUndoIntersectionOperation : public TUndoDiagramOperation {
public:
  TUndoIntersectionOperation(TDiagramForm* diagram, IntersectionLink* intersection);
  bool Undo() override;
  int IntersectionNumber() const { return intersectionNumber_; }

protected:
  IntersectionLink* intersection_ = nullptr;  // resolved by Undo, not owned

private:
  int intersectionNumber_ = 0;
};

class Document;

// The current document's undo list. Each document keeps its own once the
// main window enables recording; until then (headless use) there is none
// and commands record nothing. A list installed here (tests) stands in for
// every document's.
void EnableDocumentUndo(bool enabled);
void installDocumentUndoList(TUndoList* list);
TUndoList* DocumentUndoList();
// Hands the undo history of one document to another (a document swapped in
// in place of the one it was made from keeps the history).
void ExchangeUndoLists(Document& a, Document& b);

}  // namespace wl
