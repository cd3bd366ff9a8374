#pragma once
// The UTDF exchange of a fresh import, for the UTDF fuzz targets: no nodes,
// feet and mph, the default network times, every count date.
#include "utdf/utdfnode.h"

#include <memory>

namespace wl::fuzz {

inline std::unique_ptr<TUtdfExchange>& ExchangeSlot() {
  static std::unique_ptr<TUtdfExchange> exchange;
  return exchange;
}

// The exchange of the input being checked.
inline TUtdfExchange& Exchange() {
  if (!ExchangeSlot()) ExchangeSlot() = std::make_unique<TUtdfExchange>();
  return *ExchangeSlot();
}

inline void ResetUtdfState(bool combined) {
  ExchangeSlot() = std::make_unique<TUtdfExchange>();
  TUtdfExchange& e = *ExchangeSlot();
  e.UtdfCombinedFormat = combined;
  e.UtdfMetric = false;
  e.UtdfYellowTime = 3.5f;
  e.UtdfAllRedTime = 1.0f;
  e.UtdfVolumeFrom = UtdfDateTimeFromParts(1990, 1, 1);
  e.UtdfVolumeTo = UtdfDateTimeFromParts(2100, 1, 1);
}

}  // namespace wl::fuzz
