#pragma once
// The background of the maps of the network (the network view and the
// intersection positions map).
#include <cstdint>

namespace wl {

// A Windows colour value: the network's own colour when it overrides the
// default.
uint32_t GetNetworkBackgroundColor();

}  // namespace wl
