/*
 * Takes snapshots of a diagram's settings when an operation is constructed and writes them back in
 * Undo. Each operation must therefore be built before the change it covers. The base class's Undo
 * runs first, and nothing is restored when it fails. Restored settings are followed by a change
 * notice so that the views catch up.
 */
#include "editing/diagramundo.h"

#include "model/diagramform.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/network.h"

namespace wl {

TUndoEditDiagram::TUndoEditDiagram(TDiagramForm* diagram, bool withIntersections) : TUndoDiagramOperation(diagram) {
  if (!diagram) return;
  view_ = diagram->FDiagramParms;
  plan_ = CurrentPlanIndex();
  // If the current plan has no layout record, layout_ keeps its default value; Undo repeats the
  // same range test and so never writes that default back.
  if (plan_ >= 0 && size_t(plan_) < diagram->FTimingPlanLayouts.size())
    layout_ = diagram->FTimingPlanLayouts[size_t(plan_)];
  fonts_ = diagram->FLabelFonts;
  arterial_ = diagram->FArterial;
  caption_ = diagram->Caption;
  notes_ = diagram->FArterialNotes;
  // The scales are stored by position in the frame order, without naming their diagram, so Undo
  // relies on meeting the frames in the same order.
  ForEachArterialFrame([this](TDiagramForm* w) {
    std::vector<float> scales;
    for (const DiagramTimingPlanRecord& r : w->FTimingPlanLayouts) scales.push_back(r.VerticalScale);
    vertical_.push_back(std::move(scales));
  });
  if (withIntersections)
    for (IntersectionLink* n = diagram->FFirstIntersection; n; n = n->Next)
      intersections_.push_back(std::make_unique<TUndoEditIntersection>(diagram, false, n));
}

TUndoEditDiagram::~TUndoEditDiagram() = default;

bool TUndoEditDiagram::Undo() {
  if (!TUndoDiagramOperation::Undo()) return false;
  diagram_->FDiagramParms = view_;
  if (plan_ >= 0 && size_t(plan_) < diagram_->FTimingPlanLayouts.size())
    diagram_->FTimingPlanLayouts[size_t(plan_)] = layout_;
  diagram_->FLabelFonts = fonts_;
  diagram_->FArterial = arterial_;
  diagram_->Caption = caption_;
  diagram_->FArterialNotes = notes_;
  diagram_->FDiagramFlags |= DFPagesStale;
  bool result = true;
  // Undo stands before the && so that the remaining intersections are still restored after one has
  // failed; the failure shows only in the result.
  for (const auto& intersection : intersections_) result = intersection->Undo() && result;
  if (!intersections_.empty()) arterialListEvents().refreshNetworkLayout();
  arterialListEvents().refreshTripLogs(diagram_);
  // The scales exactly as they were, rather than equalised again.
  size_t i = 0;
  // Frames or plans beyond those saved keep their present scales.
  ForEachArterialFrame([&](TDiagramForm* w) {
    if (i >= vertical_.size()) return;
    const std::vector<float>& scales = vertical_[i++];
    for (size_t p = 0; p < scales.size() && p < w->FTimingPlanLayouts.size(); ++p)
      w->FTimingPlanLayouts[p].VerticalScale = scales[p];
  });
  // The horizontal part goes back last, after the records and vertical scales, and RefreshScales
  // then works from the fully restored state.
  horizontal_.Undo();
  RefreshScales();
  NotifyDocumentChange(DCArterial, diagram_);
  return result;
}

TUndoRenameDiagram::TUndoRenameDiagram(TDiagramForm* diagram) : TUndoDiagramOperation(diagram) {
  if (!diagram) return;
  caption_ = diagram->Caption;
  name_ = diagram->ArterialParms().Name;
}

bool TUndoRenameDiagram::Undo() {
  if (!TUndoDiagramOperation::Undo()) return false;
  diagram_->ArterialParms().Name = name_;
  diagram_->Caption = caption_;
  NotifyDocumentChange(DCArterial, diagram_);
  return true;
}

TUndoEditTripLogPlot::TUndoEditTripLogPlot(TDiagramForm* diagram) : TUndoDiagramOperation(diagram) {
  if (!diagram) return;
  fonts_ = diagram->FPlotFonts;
  for (int d = 0; d < 2; ++d) {
    titles_[d] = diagram->FPlotTitles[d];
    titleFlags_[d] = diagram->FPlotTitleFlags[d];
  }
}

bool TUndoEditTripLogPlot::Undo() {
  // As in the other operations, a failed base Undo leaves fonts and titles alone.
  if (!TUndoDiagramOperation::Undo()) return false;
  for (int d = 0; d < 2; ++d) {
    diagram_->FPlotTitles[d] = titles_[d];
    diagram_->FPlotTitleFlags[d] = titleFlags_[d];
  }
  diagram_->FPlotFonts = fonts_;
  NotifyDocumentChange(DCArterial, diagram_);
  return true;
}

}  // namespace wl
