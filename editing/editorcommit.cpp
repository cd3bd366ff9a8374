#include "editing/editorcommit.h"

namespace wl {

namespace {

class NoIdIncrement : public IdIncrementChooser {
public:
  bool Choose(const QString&, int&) override { return false; }
};
NoIdIncrement silentChooser;
IdIncrementChooser* installedChooser = &silentChooser;

const char* const ApproachWords[] = {"Right", "Left", "Into", "OutOf"};
const char* const MovementWords[] = {"Through", "Left", "LagLeft", "Pedestrian"};

}  // namespace

void installIdIncrementChooser(IdIncrementChooser* chooser) { installedChooser = chooser ? chooser : &silentChooser; }
IdIncrementChooser& idIncrementChooser() { return *installedChooser; }

QString SplitFieldName(int approach, int movement) {
  return QLatin1String(MovementWords[movement & 3]) + QLatin1String("Split") + QLatin1String(ApproachWords[approach & 3]);
}
QString SplitFixedBoxName(int approach, int movement) {
  return QLatin1String(MovementWords[movement & 3]) + QLatin1String("SplitFixed") +
         QLatin1String(ApproachWords[approach & 3]);
}
QString LeftPhaseComboName(int approach) {
  return QLatin1String("LeftPhase") + QLatin1String(ApproachWords[approach & 3]);
}

// Validation and apply follow with the undo operations they push.
ValidationResult ValidateParameters(EditorCommitInput&, bool) { return {}; }
void CheckStraightLineDistances(EditorCommitInput&) {}
void ApplyChanges(const EditorCommitInput&) {}

}  // namespace wl
