#pragma once
// The UTDF exchange state of a fresh import, for the UTDF fuzz targets:
// no nodes, feet and mph, the default network times, every count date.
#include "utdf/utdfnode.h"

namespace wl::fuzz {

inline void ResetUtdfState(bool combined) {
  ClearUtdfNodes();
  UtdfCombinedFormat = combined;
  UtdfMetric = false;
  UtdfYellowTime = 3.5f;
  UtdfAllRedTime = 1.0f;
  UtdfCountMinutes = 0;
  UtdfCollectedBy.clear();
  UtdfFoundFrom = UtdfFoundTo = 0;
  UtdfCountsInRange = false;
  UtdfVolumeFrom = UtdfDateTimeFromParts(1990, 1, 1);
  UtdfVolumeTo = UtdfDateTimeFromParts(2100, 1, 1);
}

}  // namespace wl::fuzz
