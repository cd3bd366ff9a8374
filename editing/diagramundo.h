#pragma once
// Undo operations on an arterial's own settings: the "Diagram / Arterial"
// dialog's change and a rename.
#include "editing/undo_snapshots.h"
#include "model/arterial.h"
#include "model/diagramrecords.h"

#include <QString>
#include <memory>
#include <vector>

namespace wl {

// The view record, the current plan's layout record, the label fonts and the
// arterial's settings with its name and notes. When the change rewrites the
// intersections (orientation, offset reference point, one-way), each of them
// is kept as its stream too and restored after the arterial's records. The
// scales of every diagram are kept as well: a new scale moves this diagram's
// first intersection, and keeping scales equal moves the others'.
class TUndoEditDiagram : public TUndoDiagramOperation {
public:
  TUndoEditDiagram(TDiagramForm* diagram, bool withIntersections);
  ~TUndoEditDiagram() override;
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Diagram Change"); }

private:
  DiagramParmRecord view_{};
  int plan_ = 0;
  DiagramTimingPlanRecord layout_{};
  TLabelFonts fonts_{};
  ArterialBlock arterial_{};
  QString caption_, notes_;
  std::vector<std::unique_ptr<TUndoEditIntersection>> intersections_;
  TUndoRescaleOperation horizontal_;
  std::vector<std::vector<float>> vertical_;  // per diagram, per plan
};

// The arterial's full name.
class TUndoRenameDiagram : public TUndoDiagramOperation {
public:
  explicit TUndoRenameDiagram(TDiagramForm* diagram);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Diagram Rename"); }

private:
  QString caption_;
  ShortString<63> name_{};  // the stored name, which need not be the caption's start
};

// The style of the diagram's trip-log plots: the seven fonts, and the custom
// titles of both directions with whether each is used (the style dialog
// changes a title beside the fonts, and the diagram file stores both).
// Undoing restyles the diagram's open plots.
class TUndoEditTripLogPlot : public TUndoDiagramOperation {
public:
  explicit TUndoEditTripLogPlot(TDiagramForm* diagram);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Trip Plot Change"); }

private:
  TPlotFonts fonts_{};
  QString titles_[2];
  bool titleFlags_[2] = {false, false};
};

}  // namespace wl
