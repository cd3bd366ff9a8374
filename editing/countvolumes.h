#pragma once
// The turning-movement-count branch of the intersection editor's Read
// Volumes: the count file of one intersection, the chooser of the counting
// intervals to average, and their hourly volumes in the editor's working
// copy.
#include "editing/editorworkingcopy.h"
#include "platform/installslots.h"
#include "utdf/utdfvolume.h"

#include <QStringList>
#include <vector>

namespace wl {

class TDiagramForm;

// The chooser of counting intervals; the program installs the window, the
// default chooses nothing (as Cancel).
class TurningMovementCountChooser {
public:
  virtual ~TurningMovementCountChooser() = default;
  // Shows the counts below the file's header lines; true on OK with the
  // times of day of the checked intervals.
  virtual bool Choose(const UtdfCountsList& counts, const QStringList& headerLines, std::vector<int32_t>& checked) {
    (void)counts;
    (void)headerLines;
    (void)checked;
    return false;
  }
};
// nullptr restores the default.
void installTurningMovementCountChooser(TurningMovementCountChooser* chooser);
TurningMovementCountChooser& turningMovementCountChooser();

// Reads the count file and lets the user choose the intervals; OK writes
// their hourly volumes into the working copy (clamped to the Volumes page's
// 0..30000). False, with the message, when the file gives no counts; a
// cancelled chooser still counts as read.
bool ReadCountVolumeFile(const QString& fileName, const TDiagramForm* diagram, EditorWorkingCopy& copy);

}  // namespace wl
