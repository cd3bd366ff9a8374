// The layering is enforced: a lower layer never includes a higher one, logic
// never includes a window, only window folders use QtWidgets, and a file
// includes another library's header only when its own library declares that
// library in its CMake file, directly or through the libraries it declares.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// The folders that hold the program's sources, each with its CMake file.
const char* const SourceFolders[] = {"platform", "model", "files",     "controls", "expressions", "speech",    "diagram",
                                     "editing",  "gps",   "utdf",      "shell",     "collector",   "copier",    "resources",
                                     "apps"};

// Layer of a project path; folders of equal rank are siblings. The custom
// controls, the report-column formulas and the voice commands sit on the
// layer of files/: the diagrams, the editor, the GPS windows and the
// collector use them along declared dependencies, and they use nothing above
// the model.
int rankOf(const QString& path) {
  const QString top = path.section(QLatin1Char('/'), 0, 0);
  static const QMap<QString, int> ranks = {
      {QStringLiteral("platform"), 0},    {QStringLiteral("resources"), 0},   {QStringLiteral("model"), 1},
      {QStringLiteral("files"), 2},       {QStringLiteral("controls"), 2},    {QStringLiteral("expressions"), 2},
      {QStringLiteral("speech"), 2},      {QStringLiteral("diagram"), 3},     {QStringLiteral("editing"), 3},
      {QStringLiteral("gps"), 3},
      {QStringLiteral("utdf"), 3},        {QStringLiteral("shell"), 4},       {QStringLiteral("collector"), 5},
      {QStringLiteral("copier"), 5},      {QStringLiteral("apps"), 6},
  };
  return ranks.value(top, -1);
}

bool isWindowFile(const QString& path) {
  return path.contains(QLatin1String("/ui/")) || path.startsWith(QLatin1String("apps/"));
}

QString folderOf(const QString& path) { return QFileInfo(path).path(); }

struct SourceFile {
  QString path;  // relative to the source root
  QStringList lines;
};

std::vector<SourceFile> sourceFiles() {
  const QDir root(QStringLiteral(WENDREL_SOURCE_DIR));
  std::vector<SourceFile> files;
  for (const char* folder : SourceFolders) {
    QDirIterator it(root.filePath(QLatin1String(folder)), {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      QFile f(file);
      if (!f.open(QIODevice::ReadOnly)) continue;
      files.push_back({root.relativeFilePath(file), QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))});
    }
  }
  return files;
}

// The project header a line includes ("folder/.../file.h"), empty if none.
QString projectInclude(const QString& line) {
  static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([a-z]+/[^"]+)")re"));
  const auto m = include.match(line);
  return m.hasMatch() ? m.captured(1) : QString();
}

// One library or program of the CMake files: the folders whose sources it
// compiles and the project targets it declares.
struct Target {
  QString name;
  QStringList folders;
  QStringList deps;
  // A program's own sources: several programs share the apps folder.
  QStringList files;
};

// Reads the targets of every CMake file in the source folders:
// wendrel_folder(NAME LAYER DEPS ... UI_DEPS ...), wendrel_library(NAME LAYER
// SOURCES...), add_executable(NAME SOURCES...) and target_link_libraries.
QMap<QString, Target> declaredTargets(QStringList& faults) {
  const QDir root(QStringLiteral(WENDREL_SOURCE_DIR));
  QMap<QString, Target> targets;
  const QRegularExpression command(QStringLiteral(R"re((\w+)\s*\(([^)]*)\))re"));
  const QRegularExpression space(QStringLiteral(R"(\s+)"));
  for (const char* folder : SourceFolders) {
    QDirIterator it(root.filePath(QLatin1String(folder)), {"CMakeLists.txt"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString cmakeFile = it.next();
      const QString dir = folderOf(root.relativeFilePath(cmakeFile));
      QFile f(cmakeFile);
      if (!f.open(QIODevice::ReadOnly)) {
        faults << QStringLiteral("%1 cannot be read").arg(cmakeFile);
        continue;
      }
      QString text;
      for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        text += line.section(QLatin1Char('#'), 0, 0) + QLatin1Char('\n');
      for (auto m = command.globalMatch(text); m.hasNext();) {
        const auto c = m.next();
        const QString name = c.captured(1);
        const QStringList args = c.captured(2).split(space, Qt::SkipEmptyParts);
        if (args.isEmpty()) continue;
        if (name == QLatin1String("wendrel_folder")) {
          // The folder's library, and NAME_ui from its ui/ subfolder; the ui
          // library links its folder's library and platform's windows.
          Target logic{args[0], {dir}, {}};
          Target ui{args[0] + QLatin1String("_ui"), {dir + QLatin1String("/ui")}, {args[0], QStringLiteral("wl_platform_ui")}};
          QStringList* into = nullptr;
          for (const QString& a : args.mid(2)) {
            if (a == QLatin1String("DEPS")) into = &logic.deps;
            else if (a == QLatin1String("UI_DEPS")) into = &ui.deps;
            else if (into) *into << a;
          }
          targets.insert(logic.name, logic);
          targets.insert(ui.name, ui);
        } else if (name == QLatin1String("wendrel_library") || name == QLatin1String("add_executable")) {
          Target t{args[0], {}, {}, {}};
          const bool program = name == QLatin1String("add_executable");
          for (const QString& source : args.mid(program ? 1 : 2)) {
            if (program && !source.contains(QLatin1Char('$'))) {
              t.files << QDir::cleanPath(dir + QLatin1Char('/') + source);
              continue;
            }
            const QString sourceDir = QDir::cleanPath(dir + QLatin1Char('/') + folderOf(source));
            if (!t.folders.contains(sourceDir)) t.folders << sourceDir;
          }
          targets.insert(t.name, t);
        } else if (name == QLatin1String("target_link_libraries")) {
          if (!targets.contains(args[0])) {
            faults << QStringLiteral("%1 links %2 before declaring it").arg(cmakeFile, args[0]);
            continue;
          }
          for (const QString& a : args.mid(1))
            if (a != QLatin1String("PUBLIC") && a != QLatin1String("PRIVATE") && a != QLatin1String("INTERFACE"))
              targets[args[0]].deps << a;
        }
      }
    }
  }
  return targets;
}

// Every project target `name` uses, itself included.
QSet<QString> reachable(const QMap<QString, Target>& targets, const QString& name) {
  QSet<QString> seen{name};
  QStringList open{name};
  while (!open.isEmpty()) {
    for (const QString& dep : targets.value(open.takeLast()).deps)
      if (targets.contains(dep) && !seen.contains(dep)) {
        seen.insert(dep);
        open << dep;
      }
  }
  return seen;
}

TEST(Layering, NoFileIncludesAHigherLayerOrAWindowFromLogic) {
  const QRegularExpression widgetsInclude(QStringLiteral(
      R"re(^\s*#\s*include\s*<(QtWidgets/|QWidget>|QDialog>|QMainWindow>|QMessageBox>|QApplication>|QAbstractButton>|QPushButton>|QLabel>|QLineEdit>|QMdiArea>|QMenu>|QAction>))re"));
  QStringList faults;
  const std::vector<SourceFile> files = sourceFiles();
  for (const SourceFile& file : files) {
    const QString& rel = file.path;
    const int rank = rankOf(rel);
    for (int i = 0; i < file.lines.size(); ++i) {
      const QString& line = file.lines[i];
      const QString target = projectInclude(line);
      if (!target.isEmpty()) {
        const int targetRank = rankOf(target);
        if (targetRank < 0) continue;  // not a project folder (e.g. "gtest/...")
        if (targetRank > rank)
          faults << QStringLiteral("%1:%2 includes higher layer %3").arg(rel).arg(i + 1).arg(target);
        if (!isWindowFile(rel) && isWindowFile(target))
          faults << QStringLiteral("%1:%2 (logic) includes window %3").arg(rel).arg(i + 1).arg(target);
      }
      if (!isWindowFile(rel) && widgetsInclude.match(line).hasMatch())
        faults << QStringLiteral("%1:%2 uses QtWidgets outside a window folder").arg(rel).arg(i + 1);
    }
  }
  EXPECT_FALSE(files.empty());
  EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// Siblings (diagram/, editing/, gps/, utdf/) and every other folder include
// one another only along what their CMake files declare; the declarations
// themselves point down the layers.
TEST(Layering, FilesIncludeOnlyWhatTheirLibraryDeclares) {
  QStringList faults;
  const QMap<QString, Target> targets = declaredTargets(faults);
  QMap<QString, QString> ownerOfFolder, ownerOfFile;
  for (const Target& t : targets) {
    for (const QString& folder : t.folders) {
      if (ownerOfFolder.contains(folder))
        faults << QStringLiteral("%1 is compiled by both %2 and %3").arg(folder, ownerOfFolder[folder], t.name);
      ownerOfFolder.insert(folder, t.name);
    }
    for (const QString& file : t.files) {
      if (ownerOfFile.contains(file))
        faults << QStringLiteral("%1 is compiled by both %2 and %3").arg(file, ownerOfFile[file], t.name);
      ownerOfFile.insert(file, t.name);
    }
  }
  ASSERT_TRUE(ownerOfFolder.contains(QStringLiteral("diagram"))) << "no targets read from the CMake files";

  for (const Target& t : targets) {
    const QString place = !t.folders.isEmpty() ? t.folders.front()
                          : !t.files.isEmpty()  ? folderOf(t.files.front())
                                                : QString();
    if (place.isEmpty()) continue;
    const int rank = rankOf(place + QLatin1Char('/'));
    for (const QString& dep : t.deps) {
      if (!dep.startsWith(QLatin1String("wl_"))) continue;  // Qt and system libraries
      if (!targets.contains(dep)) {
        faults << QStringLiteral("%1 declares %2, which no CMake file of the sources builds").arg(t.name, dep);
        continue;
      }
      const Target& used = targets[dep];
      if (!used.folders.isEmpty() && rankOf(used.folders.front() + QLatin1Char('/')) > rank)
        faults << QStringLiteral("%1 declares %2 of a higher layer").arg(t.name, dep);
    }
  }

  QMap<QString, QSet<QString>> usable;
  for (const SourceFile& file : sourceFiles()) {
    const QString owner = ownerOfFile.value(file.path, ownerOfFolder.value(folderOf(file.path)));
    if (owner.isEmpty()) {
      faults << QStringLiteral("%1 is in a folder no library compiles").arg(file.path);
      continue;
    }
    if (!usable.contains(owner)) usable.insert(owner, reachable(targets, owner));
    for (int i = 0; i < file.lines.size(); ++i) {
      const QString header = projectInclude(file.lines[i]);
      if (header.isEmpty() || rankOf(header) < 0) continue;
      const QString library = ownerOfFolder.value(folderOf(header));
      if (library.isEmpty())
        faults << QStringLiteral("%1:%2 includes %3, which no library holds").arg(file.path).arg(i + 1).arg(header);
      else if (!usable[owner].contains(library))
        faults << QStringLiteral("%1:%2 includes %3 of %4, which %5 does not declare")
                      .arg(file.path)
                      .arg(i + 1)
                      .arg(header, library, owner);
    }
  }
  EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The collector is a program of its own: it links the GPS libraries and
// nothing of the main program's other deliverables.
TEST(Layering, TheCollectorLinksNothingOfTheMainProgram) {
  QStringList faults;
  const QMap<QString, Target> targets = declaredTargets(faults);
  ASSERT_TRUE(targets.contains(QStringLiteral("Plotwick")));
  const QSet<QString> linked = reachable(targets, QStringLiteral("Plotwick"));
  for (const char* library :
       {"wl_collector_ui", "wl_collector", "wl_gps_ui", "wl_gps", "wl_controls_ui", "wl_speech_ui"})
    EXPECT_TRUE(linked.contains(QLatin1String(library))) << library;
  for (const char* library : {"wl_shell", "wl_shell_ui", "wl_editing", "wl_editing_ui", "wl_diagram", "wl_diagram_ui",
                              "wl_utdf", "wl_utdf_ui"})
    EXPECT_FALSE(linked.contains(QLatin1String(library))) << library;
}

}  // namespace
