#pragma once
// The programs' own icons (Wendrel, Plotwick, Ferrolex), compiled in as PNG
// renderings from 16 to 256 pixels.
#include <QIcon>
#include <QString>

namespace wl {

// Every size of the program's icon; a null icon for an unknown name.
QIcon ProgramIcon(const QString& program);
// The sizes the icon offers.
inline constexpr int ProgramIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
// The application's window icon: every window and dialog shows it.
void SetProgramIcon(const QString& program);

}  // namespace wl
