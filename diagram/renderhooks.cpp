/*
 * Keeps the installed hooks as an unowned pointer, falling back to a silent default object so that
 * callers need no null check.
 */
#include "diagram/renderhooks.h"

#include "platform/installslots.h"

namespace wl {

namespace {
RenderHooks silentHooks;
RenderHooks* installed = &silentHooks;
}  // namespace

void installRenderHooks(RenderHooks* hooks) { installed = hooks ? hooks : &silentHooks; }
RenderHooks& renderHooks() { return *installed; }
const InstallSlotRegistration renderHooksSlot("installRenderHooks", [] { return installed == &silentHooks; });

}  // namespace wl
