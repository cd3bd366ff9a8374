#pragma once
// The intersection editor's volume file (*.Vol): a header line and four legs
// North, East, South, West with the left-turn, through and right-turn
// volumes of the approach whose traffic arrives from that leg. Lines end
// with CR LF; the text is Windows-1252.
#include "editing/editorworkingcopy.h"
#include "files/columntext.h"

#include <QByteArray>
#include <QString>

namespace wl {

class TDiagramForm;

inline constexpr const char* VolumeFileHeader = "Approach  Left Through Right";
constexpr int VolumeFileHelpContext = 129;

// The approach whose traffic arrives from leg l (0 North, 1 East, 2 South,
// 3 West) when approach 0 travels the compass direction `forward`.
int VolumeFileLegApproach(int forward, int leg);

// The file's text for the copy's current-plan volumes; left-hand drive puts
// the right-turn group's volume in the Left column.
QByteArray FormatVolumeFile(const EditorWorkingCopy& copy, int forward, bool leftHand);

// Reads the four data lines after the header into the copy. Raises
// EColumnInvalid with the message to show for a value that is not a number
// or lies outside 0 to 30000, and for a file without four data lines; the
// copy is then partly written and must be dropped.
void ReadVolumeFileLines(TextLines& lines, EditorWorkingCopy& copy, int forward, bool leftHand);

// A first line that marks a turning-movement-count file.
bool IsTurningMovementCountLine(const QString& line);

}  // namespace wl
