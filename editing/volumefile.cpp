/*
 * Writes and reads the turning volumes of an intersection as a small text table with one line per
 * compass leg. Both directions go through the same two mappings: leg to approach by the direction
 * the traffic travels, and column to lane group by the driving side. A table therefore returns to
 * the same approaches and groups when it is read with the `forward` and `leftHand` it was written
 * with.
 */
#include "editing/volumefile.h"

#include "editing/intersectioneditor.h"
#include "platform/cp1252.h"
#include "platform/numeric.h"
#include "platform/prompt.h"

#include <cmath>

namespace wl {

namespace {

const char* const LegNames[4] = {"North", "East", "South", "West"};
// The direction traffic arriving from a leg travels.
constexpr int LegTravel[4] = {ORSouth, ORWest, ORNorth, OREast};

// The lane groups of the Left and Right columns.
int leftGroup(bool leftHand) { return leftHand ? LGRight : LGLeft; }
int rightGroup(bool leftHand) { return leftHand ? LGLeft : LGRight; }

}  // namespace

// Looks for the approach whose compass direction equals the leg's travel direction, so leg 0
// (North) finds the one that runs ORSouth. Masking with 3 keeps any leg value inside the table;
// without a match the leg number itself serves as the approach.
int VolumeFileLegApproach(int forward, int leg) {
  for (int k = 0; k < ApproachCount; ++k)
    if (ApproachDirectionName(forward, k) == LegTravel[leg & 3]) return k;
  return leg & 3;
}

QByteArray FormatVolumeFile(const EditorWorkingCopy& copy, int forward, bool leftHand) {
  QString text = QLatin1String(VolumeFileHeader) + QStringLiteral("\r\n");
  for (int leg = 0; leg < 4; ++leg) {
    const ApproachTimingRecord& a = copy.Timing.Approaches[VolumeFileLegApproach(forward, leg)];
    text += QString::asprintf("%-5s %8d %7d %5d\r\n", LegNames[leg], int(a.Volumes[leftGroup(leftHand)].Volume),
                              int(a.Volumes[LGThrough].Volume), int(a.Volumes[rightGroup(leftHand)].Volume));
  }
  return toCp1252(text);
}

void ReadVolumeFileLines(TextLines& lines, EditorWorkingCopy& copy, int forward, bool leftHand) {
  QString line;
  bool blank = false;
  bool more = ReadDataLine(lines, line, blank);  // the header
  for (int leg = 0; leg < 4; ++leg) {
    // `more` comes from the previous read, so it is tested before the next one. The result of the
    // fourth read is not tested, which lets the West line be the file's last.
    if (!more)
      throw EColumnInvalid(QStringLiteral("The volumes file ends before the %1 approach.\r\nIt must hold a header "
                                          "line and the lines North, East, South and West.")
                               .arg(QLatin1String(LegNames[leg])),
                           VolumeFileHelpContext);
    more = ReadDataLine(lines, line, blank);
    if (line.isEmpty())
      throw EColumnInvalid(QStringLiteral("The volumes file ends before the %1 approach.\r\nIt must hold a header "
                                          "line and the lines North, East, South and West.")
                               .arg(QLatin1String(LegNames[leg])),
                           VolumeFileHelpContext);
    ApproachTimingRecord& a = copy.Timing.Approaches[VolumeFileLegApproach(forward, leg)];
    const int groups[3] = {leftGroup(leftHand), LGThrough, rightGroup(leftHand)};
    for (int column = 0; column < 3; ++column) {
      double value = 0;
      // Column 1 holds the leg name, which is not compared: a line belongs to a leg by its
      // position.
      ExtractColumnNumber(line, column + 2, value);
      const double rounded = std::nearbyint(value);
      // The range applies to the rounded value, so 30000.4 passes as 30000. Written as a negated
      // test, it also rejects NaN, for which both comparisons are false.
      if (!(rounded >= 0 && rounded <= MaxEditorVolume))
        throw EColumnInvalid(QStringLiteral("The volume %1 of the %2 approach lies outside 0 to %3.")
                                 .arg(QString::number(value), QLatin1String(LegNames[leg]))
                                 .arg(MaxEditorVolume),
                             VolumeFileHelpContext);
      a.Volumes[groups[column]].Volume = uint16_t(Round<int>(value));
    }
  }
}

// The whole line must match, not just its start; lowering it first makes the case irrelevant.
bool IsTurningMovementCountLine(const QString& line) {
  return QString::localeAwareCompare(line.toLower(), QStringLiteral("turning movement count")) == 0;
}

}  // namespace wl
