#include "editing/intersectioneditor.h"

namespace wl {

EditorFields::EditorFields() {}

EditorRunMemory& IntersectionEditorMemory() {
  static EditorRunMemory memory;
  return memory;
}

IntersectionEditor::IntersectionEditor() = default;
IntersectionEditor::~IntersectionEditor() = default;

void IntersectionEditor::LoadIntersection(IntersectionLink* node, TDiagramForm* diagram) {
  PrepareForDiagram(diagram);
  LoadIntersectionFields(node);
}
void IntersectionEditor::PrepareForDiagram(TDiagramForm* diagram) { diagram_ = diagram; }
void IntersectionEditor::LoadIntersectionFields(IntersectionLink* node) { node_ = node; }
void IntersectionEditor::RecordToControls(const IntersectionRecord&, const IntersectionTimingRecord&) {}
void IntersectionEditor::ControlsToRecord(IntersectionRecord&, IntersectionTimingRecord&) const {}
EditorWorkingCopy IntersectionEditor::ControlsAsRecords() const { return PendingRecords(); }
const EditorWorkingCopy& IntersectionEditor::PendingRecords() const { return pending_ ? *pending_ : nodeRecords_; }
bool IntersectionEditor::HasPendingChanges() const { return pending_ != nullptr; }
void IntersectionEditor::BuildWorkingCopy() {}
void IntersectionEditor::ShowWorkingCopy() {}
int IntersectionEditor::ApproachServiceState(int) const { return 0; }
int IntersectionEditor::MovementServiceState(int, int) const { return 0; }
void IntersectionEditor::NameOfIntExit() {}
void IntersectionEditor::SplitExit(int, int) {}
void IntersectionEditor::LeftPhaseChange(int) {}
void IntersectionEditor::PedestrianPhaseChange(int) {}
void IntersectionEditor::AdjustedCycleClick() {}
void IntersectionEditor::PhaseTableEditExit(int) {}
void IntersectionEditor::RotatePhasesBtnClick(bool) {}
void IntersectionEditor::ReversePhaseClick(bool) {}
void IntersectionEditor::LocalOneWayDesignationChange() {}
void IntersectionEditor::OrientationChange() {}
void IntersectionEditor::OffsetExit(bool) {}
void IntersectionEditor::OffsetForSideStreetClick() {}
void IntersectionEditor::LockedOffsetClick() {}
void IntersectionEditor::BandActionChange(int, int) {}
void IntersectionEditor::SpeedChange(int) {}
void IntersectionEditor::ShowSatFlowClick() {}
void IntersectionEditor::PageChanged(int) {}
void IntersectionEditor::UpdateTravelTimeLabels() {}
void IntersectionEditor::UpdateGreenStart() {}
void IntersectionEditor::TrackGreenStartShift() {}
void IntersectionEditor::UpdateEffectiveSaturationFlows() {}
void IntersectionEditor::UpdateCoordinateLabels() {}
EditorWorkingCopy IntersectionEditor::PictureRecords() const { return PendingRecords(); }
void IntersectionEditor::SetHotSpots(const TMovementHotSpotsArray& spots, int width) {
  hotSpots_ = spots;
  pictureWidth_ = width;
}
int IntersectionEditor::HotSpotAt(int, int) const { return -1; }
bool IntersectionEditor::BeginBoundaryDrag(int, int) { return false; }
void IntersectionEditor::MoveBoundaryDrag(int) {}
void IntersectionEditor::EndBoundaryDrag(int) {}
bool IntersectionEditor::GetNextIntClick(int) { return false; }
void IntersectionEditor::GoToNeighbour(int) {}
bool IntersectionEditor::FormCloseQuery(bool) { return true; }
bool IntersectionEditor::ApplyBtnClick() { return false; }
void IntersectionEditor::Cancel() {}
void IntersectionEditor::FormClose() {}

}  // namespace wl
