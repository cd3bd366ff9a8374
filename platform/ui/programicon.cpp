/*
 * Builds an icon from the compiled-in PNG files found for a program's name and can make it the
 * application's window icon.
 */
#include "platform/ui/programicon.h"

#include <QApplication>
#include <QFile>

// Outside any namespace, as the resource compiler's initialiser is.
static void initIconResources() { Q_INIT_RESOURCE(icons); }

namespace wl {

QIcon ProgramIcon(const QString& program) {
  // Comes before the lookups, which read the resources it registers.
  initIconResources();
  QIcon icon;
  for (int size : ProgramIconSizes) {
    const QString path = QStringLiteral(":/icons/%1-%2.png").arg(program).arg(size);
    if (QFile::exists(path)) icon.addFile(path, QSize(size, size));
  }
  return icon;
}

void SetProgramIcon(const QString& program) { QApplication::setWindowIcon(ProgramIcon(program)); }

}  // namespace wl
