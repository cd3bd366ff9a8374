#pragma once
// The program's own version as the About box and the update check show it.
#include <QString>

namespace wl {

// The application version formatted "%d.%d.%d.%d"; empty when none is set.
QString GetProgramVersionText();

}  // namespace wl
