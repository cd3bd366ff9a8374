/*
 * Builds the parameter record of a new arterial from the preferences as they stand at the call;
 * fields not assigned here, such as OneWay, keep the struct's initial values.
 */
#include "model/arterial.h"

#include "model/preferences.h"

#include <QString>

namespace wl {

ArterialParmRecord DefaultArterialParms(int arterialNumber) {
  ArterialParmRecord r;
  r.Name.assign(QStringLiteral("Arterial/Diagram Window #%1").arg(arterialNumber));
  r.OffsetReferencePoint = DefaultPrefs.OffsetReference;
  r.VehicleLength = DefaultPrefs.VehicleLength;
  r.PlatoonDispersionFactor = DefaultPrefs.PlatoonDispersion;
  r.MaximumDispersionTime = DefaultPrefs.MaxDispersionTime;
  return r;
}

}  // namespace wl
