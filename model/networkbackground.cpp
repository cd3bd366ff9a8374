#include "model/networkbackground.h"

#include "model/network.h"

namespace wl {

uint32_t GetNetworkBackgroundColor() {
  return NetworkParms().OverrideBackgroundColor ? uint32_t(NetworkParms().NetworkViewBackgroundColor) : 0x60D8D8u;
}

}  // namespace wl
