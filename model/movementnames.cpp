/*
 * Builds the wording for a movement from the forward orientation, the approach and the movement
 * number.
 */
#include "model/movementnames.h"

#include "model/drivingside.h"
#include "model/tables.h"

namespace wl {

int EffectiveForwardOrientation(const ArterialParmRecord& arterial, const IntersectionRecord& intersection) {
  return intersection.Orientation != 0 ? intersection.Orientation : arterial.Orientation;
}

QString MovementName(int movement) {
  static const char* const names[MovementCount] = {"Through", "Left", "LagLeft", "Pedestrian"};
  return QString::fromLatin1(names[movement & 3]);
}

QString DescribeMovement(const ArterialParmRecord& arterial, const IntersectionRecord& intersection, int approach,
                         bool withPhase, int movement) {
  // Masked once here because both values also index the record below: approach 5 is treated as 1.
  approach &= 3;
  movement &= 3;
  const int direction = ApproachDirectionName(EffectiveForwardOrientation(arterial, intersection), approach);
  QString text = QStringLiteral("%1bound %2").arg(QLatin1String(OrientationNames[direction]), MovementName(movement));
  if (movement == MVLeft || movement == MVLagLeft) text += QStringLiteral("-Turn");
  // Runs after "-Turn" is added, so it sees the whole movement name, and before the phase is
  // added, so that part stays as written.
  text = AdaptTextForDrivingSide(text, false);
  if (withPhase)
    text += QStringLiteral(" (Phase %1)").arg(intersection.Approaches[approach].Movements[movement].PhaseNumber);
  return text;
}

}  // namespace wl
