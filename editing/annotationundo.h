#pragma once
// Undo operations on annotations: a change or deletion keeps the annotation
// as its chunks (kind 4) and its place in the owner list; an addition keeps
// the place the new one took.
#include "editing/undolist.h"

#include <QByteArray>

namespace wl {

class TBasicAnnotation;

// window nullptr: a network annotation.
class TUndoEditAnnotation : public TUndoDiagramOperation {
public:
  TUndoEditAnnotation(TDiagramForm* window, bool deleting, const TBasicAnnotation& annotation, int index);
  bool Undo() override;
  QString Description() const override {
    return deleting_ ? QStringLiteral("Annotation Delete") : QStringLiteral("Annotation Change");
  }

private:
  bool deleting_;
  int index_;
  QByteArray saved_;
};

// Pushed before the annotation is appended: keeps the index it will take.
class TUndoAddAnnotation : public TUndoDiagramOperation {
public:
  explicit TUndoAddAnnotation(TDiagramForm* window);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("New Annotation"); }

private:
  int index_;
};

}  // namespace wl
