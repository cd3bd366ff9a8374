/*
 * Stores and loads the text file that goes with a set of UTDF tables. Storing composes the
 * settings lines, runs the UTDF export, and writes the text with the table names appended once the
 * tables exist. Loading parses the lines into a DiagramTextSettings, then gives the import a
 * SwapIn callback that applies them to the newly built document before that one replaces the open
 * one. The line positions are fixed, so DiagramTextSettingsLines and readSettings must change
 * together, and the version number in the first line decides which columns and names are read.
 */
#include "utdf/diagramtext.h"

#include "files/filekinds.h"
#include "model/diagramform.h"
#include "model/hooks.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/networkbackground.h"
#include "model/preferences.h"
#include "model/scales.h"
#include "model/tables.h"
#include "model/units.h"
#include "platform/bytestream.h"
#include "platform/cp1252.h"
#include "platform/numeric.h"
#include "utdf/utdfexport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>
#include <cstring>

namespace wl {

namespace {

// Metres in one foot: the writer multiplies distances by it for metric units, and applyMapColumns
// divides by it again.
constexpr double MetreFactor = 0.3048;

QString crlf(const QString& line) { return line + QStringLiteral("\r\n"); }

// The name with its extension replaced by ".CSV" (added when it has none).
QString withCsvExtension(const QString& fileName) {
  // The suffix is what follows the last dot, and the extra 1 removes the dot itself: "plan.v2.dgt"
  // has 11 characters, so 11 - 3 - 1 = 7 of them stay and the result is "plan.v2.CSV".
  const QFileInfo info(fileName);
  const QString suffix = info.suffix();
  const QString stem = suffix.isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size() - 1);
  return stem + QStringLiteral(".CSV");
}

double distanceFactor() { return DistanceUnit() >= 3 ? MetreFactor : 1.0; }

// Compares cleaned absolute paths without regard to case, so "C:/Maps/a.bmp" and
// "c:/maps/sub/../b.dgt" count as one folder. Neither file has to exist.
bool sameFolder(const QString& a, const QString& b) {
  return QDir::cleanPath(QFileInfo(a).absolutePath()).compare(QDir::cleanPath(QFileInfo(b).absolutePath()),
                                                              Qt::CaseInsensitive) == 0;
}

// The blank-separated words of a line, as a Pascal read of integers meets them.
class Words {
public:
  explicit Words(QString line) : line_(std::move(line)) {}
  bool atEnd() {
    skipBlanks();
    return pos_ >= line_.size();
  }
  // The next integer; a word that is not one raises the conversion error.
  int integer() {
    // At the end of the line the word is empty, which toInt rejects as well, so a missing column
    // raises the same error as a malformed one.
    skipBlanks();
    const qsizetype start = pos_;
    while (pos_ < line_.size() && !line_[pos_].isSpace()) ++pos_;
    const QString word = line_.mid(start, pos_ - start);
    bool ok = false;
    const int value = word.toInt(&ok);
    if (!ok) throw StreamError(QStringLiteral("'%1' is not a valid integer value").arg(word));
    return value;
  }
  // Starts right behind the last integer read, with the blanks before the next column still in
  // front.
  QString rest() const { return line_.mid(pos_); }

private:
  void skipBlanks() {
    while (pos_ < line_.size() && line_[pos_].isSpace()) ++pos_;
  }
  QString line_;
  qsizetype pos_ = 0;
};

// What readSettings gathers for applySettings to use later. Nothing in it touches a document, so a
// file that fails to parse leaves the open one alone. The Has flags tell a column the version does
// not provide from one that was read as zero.
struct DiagramTextSettings {
  int Version = 0;
  int SyncVScales = 0, SyncHScales = 0, SatFlowBase = 0;
  bool HasSatFlowBase = false;
  QString MapColumns;  // the rest of line 4
  bool HasMapColumns = false;
  QString MapFileName;
  int DiagramType = 0, AutoVScale = 0, AutoHScale = 0;
  // Index 0 is forward and 1 reverse. These values stand when the version is too low for the
  // columns: flow shown, clipped bands not.
  int Flow[2] = {1, 1};
  int Clip[2] = {0, 0};
  TUtdfFileNamesRecord Names{};
};

uint8_t asByte(int value) { return uint8_t(value); }

// The map settings of line 4's rest; a missing or bad column ends them, the
// values taken until then kept.
void applyMapColumns(NetworkParmRecord& parms, const QString& columns) {
  // Two or more decimal points mean metres. The writer gives the two corner values one decimal in
  // metres and none in feet, while the scale has four either way: "12.2 45.7 0.1524" holds three
  // points, "40 150 0.5000" just one.
  const double f = columns.count(u'.') > 1 ? MetreFactor : 1.0;
  double v[7] = {};
  int read = 0;
  try {
    // `read` ends as the number of good columns, because a throw leaves the loop before ++read.
    // With a bad third column it stays 2, and only the corner position is applied.
    for (; read < 7; ++read) ExtractColumnNumber(columns, read + 1, v[read]);
  } catch (const EColumnInvalid&) {
  }
  if (read > 0) parms.MapImageNWX = float(v[0] / f);
  if (read > 1) parms.MapImageNWY = float(v[1] / f);
  // The file holds distance per pixel and the record pixels per distance, hence the reciprocal:
  // 0.1524 metres per pixel gives 0.3048 / 0.1524 = 2 pixels per foot. The zero written when there
  // is no map is skipped, which also avoids dividing by it.
  if (read > 2 && v[2] > 0) parms.MapImagePixelsPerUnit = float(f / v[2]);
  if (read > 3 && v[3] >= 0 && v[3] <= 255.1) parms.MapImageTransparency = asByte(Round(v[3]));
  // The colour counts only when all three parts are in range. The writer puts -1 in each when no
  // colour overrides the default, and the override flag then stays as it was.
  if (read > 6) {
    bool all = true;
    for (int i = 4; i < 7; ++i) all = all && v[i] >= 0 && v[i] <= 255.1;
    if (all) {
      // Red takes the low byte, green the next and blue the third: 255, 128, 0 becomes 255 + 128 *
      // 256 = 33023.
      parms.NetworkViewBackgroundColor = Round(v[4]) | (Round(v[5]) << 8) | (Round(v[6]) << 16);
      parms.OverrideBackgroundColor = 1;
    }
  }
}

// Steps 8 and 9 of the read, on the document the import built. False when
// the map's name could not be kept.
bool applySettings(const DiagramTextSettings& s) {
  // NetworkParms() and the frames below belong to the current document, so the caller must make
  // the imported document current first.
  NetworkParmRecord& parms = NetworkParms();
  if (s.HasMapColumns) applyMapColumns(parms, s.MapColumns);
  // A name the record cannot hold whole is not kept: a cut name would name
  // another file.
  const bool mapNameKept = s.MapFileName.isEmpty() || FitsMapPathField(s.MapFileName);
  // An empty map line leaves the map fields and the hide flag as the import set them.
  if (!s.MapFileName.isEmpty() && mapNameKept) {
    StoreMapPathField(parms.BackgroundMapFile, s.MapFileName);
    StoreMapPathField(parms.BackgroundMapRelativeFile, s.MapFileName);
    parms.HideBackgroundMap = 0;
  }
  parms.SynchronizeHorizontalScales = asByte(s.SyncHScales);
  // The file has a single value for all plans, taken from the current plan on writing, so each
  // plan receives the same one.
  for (NetworkTimingPlanRecord& plan : NetworkTimingPlans()) {
    plan.SynchronizeVerticalScales = asByte(s.SyncVScales);
    if (s.HasSatFlowBase) plan.FlowBaseline = asByte(s.SatFlowBase);
  }
  const TNetworkTimingPlanRecordArray& plans = NetworkTimingPlans();
  bool any = false;
  ForEachArterialFrame([&](TDiagramForm* w) {
    any = true;
    w->FDiagramParms.DiagramType = asByte(s.DiagramType);
    w->FDiagramParms.HScaleUnlocked = asByte(s.AutoHScale);
    DirectionDisplayRecord* d = w->DirectionDisplay();
    for (int i = 0; i < 4; ++i) {
      // Only the first two directions have columns in the file; the other two get flow shown and
      // clipped bands off.
      d[i].ShowFlow = asByte(i < 2 ? s.Flow[i] : 1);
      d[i].ShowAllClippedBand = asByte(i < 2 ? s.Clip[i] : 0);
    }
    FitHorizontalScale(*w);
    PlaceFirstIntersection(*w);
    // Layouts and network plans correspond by index. A layout beyond the last plan still gets its
    // flag, but no fitted scale, as there is no cycle length to fit it to.
    for (size_t p = 0; p < w->FTimingPlanLayouts.size(); ++p) {
      DiagramTimingPlanRecord& layout = w->FTimingPlanLayouts[p];
      layout.AutoVScale = asByte(s.AutoVScale);
      if (p < plans.size()) FitVerticalScale(*w, layout, plans[p].CycleLength);
    }
  });
  if (any) EqualizeDiagramScales(nullptr);
  return mapNameKept;
}

// Each readLine takes one fixed line, the ignored ones included: 1 version, 2 blank, 3 headings, 4
// network values, 5 map name, 6 headings, 7 diagram values, 8 blank, 9 heading, then the table
// names. Dropping a bare readLine would shift every field after it.
DiagramTextSettings readSettings(const QString& fileName, TextLines& text) {
  DiagramTextSettings s;
  const QString header = QString::fromLatin1(DiagramTextFileHeader);
  const QString first = text.readLine();
  const qsizetype at = first.indexOf(header);
  // Without the header text the version stays 0, which selects the shortest form of each line and
  // no table names. With the header, a number must follow it or integer() throws.
  if (at >= 0) s.Version = Words(first.mid(at + header.size())).integer();
  text.readLine();
  text.readLine();
  Words line4(text.readLine());
  s.SyncVScales = line4.integer();
  s.SyncHScales = line4.integer();
  if (s.Version >= 601) {
    s.SatFlowBase = line4.integer();
    s.HasSatFlowBase = true;
  }
  if (s.Version >= 603) {
    // Kept as raw text because its columns are treated more leniently: a bad one merely ends the
    // map settings, whereas a bad integer before it rejects the whole file.
    s.MapColumns = line4.rest();
    s.HasMapColumns = true;
  }
  s.MapFileName = text.readLine().trimmed();
  text.readLine();
  Words line7(text.readLine());
  s.DiagramType = line7.integer();
  s.AutoVScale = line7.integer();
  s.AutoHScale = line7.integer();
  if (s.Version >= 601) {
    s.Flow[0] = line7.integer();
    s.Flow[1] = line7.integer();
  }
  if (s.Version >= 602) {
    s.Clip[0] = line7.integer();
    s.Clip[1] = line7.integer();
  }
  s.Names = DefaultUtdfFileNames();
  // Emptied so that only names from the file count; LoadDiagramTextFile chooses the kind of import
  // by which slots are still empty.
  for (int slot = 0; slot < UtdfNameSlotCount; ++slot) SetUtdfFileNameSlot(s.Names, slot, QString());
  if (s.Version >= 600) {
    text.readLine();
    text.readLine();
    // The order in which StoreDiagramTextFile lists the five tables. A combined file has a single
    // name, which therefore lands in the layout slot, and the other four come back empty at the
    // end of the text.
    for (int slot : {UtdfLayoutSlot, UtdfLanesSlot, UtdfTimingSlot, UtdfPhasingSlot, UtdfVolumeSlot})
      SetUtdfFileNameSlot(s.Names, slot, ResolveUtdfFileName(text, fileName));
  }
  return s;
}

}  // namespace

QString DiagramTextSettingsLines(const QString& fileName, bool separateFiles) {
  const NetworkParmRecord& parms = NetworkParms();
  // The index is clamped, so with three plans an index of 5 takes the last and -1 the first. The
  // document must have at least one plan.
  const NetworkTimingPlanRecord& plan = NetworkTimingPlans()[size_t(
      std::clamp<int>(parms.CurrentTimingPlan, 0, int(NetworkTimingPlans().size()) - 1))];
  // The loader accepts separate tables up to version 790, so 700 and 800 lead it to the matching
  // import.
  QString text = crlf(QString::fromLatin1(DiagramTextFileHeader) + (separateFiles ? QStringLiteral(" 700") : QStringLiteral(" 800")));
  text += crlf(QString());
  text += crlf(QStringLiteral("SyncVScales SyncHScales SatFlowBase MapImageNWX MapImageNWY MapImageUnitPerPixel "
                              "MapImageTransparency NtwrkVwBkgndRed NtwrkVwBkgndGreen NtwrkVwBkgndBlue"));
  const QString mapName = GetBackgroundMapFileName();
  const double f = distanceFactor();
  // The exact comparison works because distanceFactor returns this very constant. The decimals
  // also carry the unit, as applyMapColumns tells metres by counting points.
  const int decimals = f == MetreFactor ? 1 : 0;
  double nwx = 0, nwy = 0, unitsPerPixel = 0;
  int transparency = 0, red = -1, green = -1, blue = -1;
  if (!mapName.isEmpty() && parms.MapImagePixelsPerUnit > 0) {
    nwx = double(parms.MapImageNWX) * f;
    nwy = double(parms.MapImageNWY) * f;
    unitsPerPixel = f / double(parms.MapImagePixelsPerUnit);
    transparency = parms.MapImageTransparency;
    if (parms.OverrideBackgroundColor) {
      red = parms.NetworkViewBackgroundColor & 0xFF;
      green = (parms.NetworkViewBackgroundColor >> 8) & 0xFF;
      blue = (parms.NetworkViewBackgroundColor >> 16) & 0xFF;
    }
  }
  // Each width is the heading's length plus the blank before it, so the values line up under their
  // headings: SyncHScales has 11 letters and takes 12 places.
  text += crlf(QString::asprintf("%11d%12d%12d%12.*f%12.*f%21.4f%21d%16d%18d%17d", int(plan.SynchronizeVerticalScales),
                                 int(parms.SynchronizeHorizontalScales), int(plan.FlowBaseline), decimals, nwx,
                                 decimals, nwy, unitsPerPixel, transparency, red, green, blue));
  // A map in the text file's own folder is written without its path, so the line stays right when
  // both files move together.
  text += crlf(!mapName.isEmpty() && sameFolder(mapName, fileName) ? QFileInfo(mapName).fileName() : mapName);
  text += crlf(QStringLiteral("DgmType AutoVScale AutoHScale ShowFlowCycleFwrd ShowFlowCycleRvrs ShowClipBandFwrd "
                              "ShowClipBandRvrs"));
  int values[7] = {0, 0, 0, 1, 1, 0, 0};
  // The first diagram speaks for all of them: on loading, its values go to every frame. Without a
  // diagram the defaults above are written.
  if (const TDiagramForm* w = FirstArterialFrame()) {
    const size_t p = size_t(std::max(0, parms.CurrentTimingPlan));
    values[0] = w->FDiagramParms.DiagramType;
    values[1] = p < w->FTimingPlanLayouts.size() ? w->FTimingPlanLayouts[p].AutoVScale : 0;
    values[2] = w->FDiagramParms.HScaleUnlocked;
    values[3] = w->FArterial.Directions[0].ShowFlow;
    values[4] = w->FArterial.Directions[1].ShowFlow;
    values[5] = w->FArterial.Directions[0].ShowAllClippedBand;
    values[6] = w->FArterial.Directions[1].ShowAllClippedBand;
  }
  text += crlf(QString::asprintf("%7d%11d%11d%18d%18d%17d%17d", values[0], values[1], values[2], values[3], values[4],
                                 values[5], values[6]));
  return text;
}

// A declined or failed export returns false before the text file is opened, so an existing one is
// untouched; a failure to write the text itself throws StreamError.
bool StoreDiagramTextFile(const QString& fileName, bool separateFiles) {
  QString text = DiagramTextSettingsLines(fileName, separateFiles);
  QStringList names;
  if (separateFiles) {
    TUtdfFileNamesRecord record = DefaultUtdfFileNames();
    if (!ExportSeparateUtdfFiles(fileName, record, UtdfOverwrite::Ask)) return false;
    for (int slot : {UtdfLayoutSlot, UtdfLanesSlot, UtdfTimingSlot, UtdfPhasingSlot, UtdfVolumeSlot})
      names << UtdfFileNameSlot(record, slot);
  } else {
    const QString combined = withCsvExtension(fileName);
    if (!ExportCombinedUtdfFile(combined, UtdfOverwrite::Ask)) return false;
    names << combined;
  }
  text += crlf(QString());
  text += crlf(QStringLiteral("UTDF File Names"));
  for (const QString& name : names) text += crlf(name);
  const QByteArray bytes = toCp1252(text);
  // QSaveFile writes to a temporary file and replaces the target in commit(), so a failure in any
  // of the three steps below keeps the old contents.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw StreamError(QStringLiteral("The file\r\t\"%1\"\rcannot be written: %2").arg(fileName, file.errorString()));
  return true;
}

// Takes one line from the text per call, whatever it finds. A name that matches no file comes back
// as written rather than empty, so its slot still counts as named.
QString ResolveUtdfFileName(TextLines& text, const QString& textFileName) {
  if (text.atEnd()) return {};
  const QString name = text.readLine().left(259);
  if (name.isEmpty() || QFileInfo(name).isFile()) return name;
  // A name written on Windows keeps its backslashes, which are no separator
  // here; files copied from Windows often change case on the way.
  const QString bare = name.mid(int(std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')))) + 1);
  if (bare.isEmpty()) return name;
  const QDir folder = QFileInfo(textFileName).dir();
  const QString beside = folder.filePath(bare);
  if (QFileInfo(beside).isFile()) return beside;
  // Reached when the exact name is not in the folder: "C:\data\LANES.CSV" can still find
  // "lanes.csv" here. Sorting by name fixes which entry wins when several differ only in case.
  const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString& entry : entries)
    if (entry.compare(bare, Qt::CaseInsensitive) == 0) return folder.filePath(entry);
  return name;
}

bool LoadDiagramTextFile(const QString& fileName, const UtdfDocumentReplacement& replacement) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw StreamError(QStringLiteral("The file\r\t\"%1\"\rcannot be opened: %2").arg(fileName, file.errorString()));
  TextLines text = TextLines::fromCp1252(file.readAll());
  file.close();
  DiagramTextSettings settings;
  // Parsing finishes before any document is built, so an error here costs nothing but the message,
  // which gains the file's name.
  try {
    settings = readSettings(fileName, text);
  } catch (const StreamError& e) {
    throw StreamError(QStringLiteral("%1\r\nin the diagram text file\r\t\"%2\"").arg(e.message(), fileName));
  }

  // The settings belong to the document the import builds, before it is
  // shown.
  UtdfDocumentReplacement withSettings = replacement;
  // The callback refers to `settings` and `replacement` by reference, so the import has to call it
  // before this function returns.
  withSettings.SwapIn = [&settings, &replacement](std::unique_ptr<Document> built) {
    bool mapNameKept = true;
    {
      // applySettings works on the current document, so the built one is made current for this
      // block alone; the block ends before ownership moves on.
      CurrentDocumentScope scope(*built);
      mapNameKept = applySettings(settings);
    }
    if (replacement.SwapIn)
      replacement.SwapIn(std::move(built));
    else
      ReplaceCurrentDocument(std::move(built));
    if (!mapNameKept)
      documentEvents().showStatusText(
          QStringLiteral("The background map \"%1\" is not named in the document: the name is longer than %2 "
                         "characters or has characters the document cannot store.")
              .arg(settings.MapFileName)
              .arg(MapPathFieldSize - 1));
  };
  const TUtdfFileNamesRecord& names = settings.Names;
  // Separate tables need a version of at most 790 and at least one name for lanes, timing or
  // phasing. A file naming just one table fills only the layout slot and is therefore read as
  // combined.
  const bool separate = settings.Version <= 790 && (!UtdfFileNameSlot(names, UtdfLanesSlot).isEmpty() ||
                                                    !UtdfFileNameSlot(names, UtdfTimingSlot).isEmpty() ||
                                                    !UtdfFileNameSlot(names, UtdfPhasingSlot).isEmpty());
  if (separate) return ImportSeparateUtdfFiles(fileName, names, withSettings);
  QString combined = UtdfFileNameSlot(names, UtdfLayoutSlot);
  // With no name, or one that leads to no file, the text file's own name is tried: "city.dgt"
  // looks for "city.CSV".
  if (combined.isEmpty() || !QFileInfo(combined).isFile()) combined = withCsvExtension(fileName);
  return ImportCombinedUtdfFile(combined, true, withSettings);
}

}  // namespace wl
