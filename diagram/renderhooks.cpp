#include "diagram/renderhooks.h"

namespace wl {

namespace {
RenderHooks silentHooks;
RenderHooks* installed = &silentHooks;
}  // namespace

void installRenderHooks(RenderHooks* hooks) { installed = hooks ? hooks : &silentHooks; }
RenderHooks& renderHooks() { return *installed; }

}  // namespace wl
