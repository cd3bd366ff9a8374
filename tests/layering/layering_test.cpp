// The layering is enforced: a lower layer never includes a higher one, logic
// never includes a window, and only window folders use QtWidgets.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Layer of a project folder; folders of equal rank are siblings.
int rankOf(const QString& path) {
  // Libraries of the shell that lower layers' windows and logic use.
  if (path.startsWith(QLatin1String("shell/expressions/")) || path.startsWith(QLatin1String("shell/controls/")))
    return 2;
  const QString top = path.section(QLatin1Char('/'), 0, 0);
  static const QMap<QString, int> ranks = {
      {QStringLiteral("platform"), 0}, {QStringLiteral("resources"), 0}, {QStringLiteral("model"), 1},
      {QStringLiteral("files"), 2},    {QStringLiteral("diagram"), 3},   {QStringLiteral("editing"), 3},
      {QStringLiteral("gps"), 3},      {QStringLiteral("utdf"), 3},      {QStringLiteral("shell"), 4},
      {QStringLiteral("collector"), 5}, {QStringLiteral("copier"), 5},   {QStringLiteral("apps"), 6},
  };
  return ranks.value(top, -1);
}

bool isWindowFile(const QString& path) {
  return path.contains(QLatin1String("/ui/")) || path.startsWith(QLatin1String("apps/"));
}

TEST(Layering, NoFileIncludesAHigherLayerOrAWindowFromLogic) {
  const QDir root(QStringLiteral(WENDREL_SOURCE_DIR));
  const QRegularExpression projectInclude(QStringLiteral(R"re(^\s*#\s*include\s*"([a-z]+/[^"]+)")re"));
  const QRegularExpression widgetsInclude(QStringLiteral(
      R"re(^\s*#\s*include\s*<(QtWidgets/|QWidget>|QDialog>|QMainWindow>|QMessageBox>|QApplication>|QAbstractButton>|QPushButton>|QLabel>|QLineEdit>|QMdiArea>|QMenu>|QAction>))re"));
  QStringList faults;
  int files = 0;
  for (const char* folder : {"platform", "model", "files", "diagram", "shell", "editing", "gps", "utdf",
                                "collector", "copier", "resources", "apps"}) {
    QDirIterator it(root.filePath(QLatin1String(folder)), {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      const QString rel = root.relativeFilePath(file);
      const int rank = rankOf(rel);
      QFile f(file);
      if (!f.open(QIODevice::ReadOnly)) continue;
      ++files;
      int lineNo = 0;
      while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine());
        ++lineNo;
        const auto m = projectInclude.match(line);
        if (m.hasMatch()) {
          const QString target = m.captured(1);
          const int targetRank = rankOf(target);
          if (targetRank < 0) continue;  // not a project folder (e.g. "gtest/...")
          if (targetRank > rank)
            faults << QStringLiteral("%1:%2 includes higher layer %3").arg(rel).arg(lineNo).arg(target);
          if (!isWindowFile(rel) && isWindowFile(target))
            faults << QStringLiteral("%1:%2 (logic) includes window %3").arg(rel).arg(lineNo).arg(target);
        }
        if (!isWindowFile(rel) && widgetsInclude.match(line).hasMatch())
          faults << QStringLiteral("%1:%2 uses QtWidgets outside a window folder").arg(rel).arg(lineNo);
      }
    }
  }
  EXPECT_GT(files, 0);
  EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
