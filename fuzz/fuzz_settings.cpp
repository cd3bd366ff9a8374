// Values read from the settings store: the six preference records (in the
// current store or, failing that, the previous version's), the GPS
// connection record, window placements and the recent-files list, and the
// timing-plan sets (`ReadSection`) that trip logs and plots store, and the
// user-defined report columns ("UserDefinedColumns"), and the movie settings
// ("VideoCompressorOptions"). The input is cut into those values; what is
// left is a plan-set section.
// Promises:
// - a stored record is read over its defaults, the smaller of the stored and
//   the known size; a missing one keeps the defaults; only the documented
//   repairs of older layouts change what was stored, and afterwards no
//   obsolete switch is set, the gradient has a colour and the balloon pause
//   is a pause;
// - preferences that were loaded save and load again unchanged;
// - whatever the preferences hold, a document is built, written and read
//   back under them, and the values are formatted, without fault;
// - a restored window placement starts on the screen; the recent-files list
//   holds no empty or repeated name and at most its sixteen entries;
// - the stored columns load (from the current store or the previous one) as
//   the whole columns before any damage, which is then reported; an empty
//   value keeps the columns;
// - the movie settings are at most the value's first 12 bytes over the
//   defaults, from the current store only, with a code of at most five
//   characters, and load back as saved;
// - a plan set holds distinct plans in ascending order, all of them plans of
//   the network, or the section is refused when it runs past the data.
#include "files/diagramfiles.h"
#include "fuzzsupport.h"
#include "gps/gpsconnection.h"
#include "gps/ttanddsettings.h"
#include "gps/usercolumns.h"
#include "model/applicableplans.h"
#include "model/preferences.h"
#include "model/units.h"
#include "platform/settings.h"
#include "richdocument.h"
#include "shell/moviesettings.h"
#include "controls/placement.h"
#include "shell/startup.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>

using namespace wl;

namespace {

template <typename T>
QByteArray RecordBytes(const T& record) {
  return QByteArray(reinterpret_cast<const char*>(&record), qsizetype(sizeof record));
}

// A record's default bytes with the stored bytes over them.
QByteArray Overlaid(QByteArray defaults, const QByteArray& stored) {
  std::memcpy(defaults.data(), stored.constData(), size_t(std::min(stored.size(), defaults.size())));
  return defaults;
}

struct StoredValue {
  const char* Name;
  std::optional<QByteArray> Bytes;
};

QByteArray Value(FuzzedDataProvider& in) {
  const std::string s = in.ConsumeRandomLengthString(400);
  return QByteArray(s.data(), qsizetype(s.size()));
}

void ClearStores() {
  for (const QString& version : {QString::fromLatin1(SettingsStore::CurrentVersion),
                                 SettingsStore::previousVersionName()})
    QFile::remove(SettingsStore::fileName(version));
}

void CheckPreferences(FuzzedDataProvider& in) {
  StoredValue values[] = {{"UnitsOfMeasure", {}}, {"Defaults", {}}, {"Layout", {}}, {"TripLogPlotFonts", {}},
                          {"Colors", {}},         {"Desktop", {}},  {"GPSConnection", {}}};
  const bool previousStore = in.ConsumeBool();
  {
    const QString version =
        previousStore ? SettingsStore::previousVersionName() : QString::fromLatin1(SettingsStore::CurrentVersion);
    QDir().mkpath(QFileInfo(SettingsStore::fileName(version)).path());
    QSettings store(SettingsStore::fileName(version), QSettings::IniFormat);
    for (StoredValue& v : values)
      if (in.ConsumeBool()) {
        v.Bytes = Value(in);
        store.setValue(QLatin1String(v.Name), *v.Bytes);
      }
    // The previous store counts only when the current one lacks the units.
    if (previousStore) QSettings(SettingsStore::fileName(), QSettings::IniFormat).setValue("Other", 1);
  }
  ResetApplicationSettings();
  LoadPreferences();
  // The units decide which store is read: the current one when it holds
  // them, else the previous one whenever it exists.
  const bool read = previousStore || values[0].Bytes.has_value();

  auto expect = [&](const StoredValue& v, const QByteArray& loaded, const QByteArray& defaults) {
    const QByteArray wanted = read && v.Bytes ? Overlaid(defaults, *v.Bytes) : defaults;
    FUZZ_PROMISE(loaded == wanted, QStringLiteral("%1: %2, expected %3")
                                       .arg(QLatin1String(v.Name), QLatin1String(loaded.toHex()),
                                            QLatin1String(wanted.toHex())));
  };
  expect(values[0], RecordBytes(UnitPrefs), RecordBytes(UnitsOfMeasureRecord()));
  expect(values[1], RecordBytes(DefaultPrefs), RecordBytes(DefaultParmRecord()));
  expect(values[3], RecordBytes(TripLogPlotFontPrefs), RecordBytes(DefaultPlotFonts()));
  if (!(read && values[4].Bytes && values[4].Bytes->size() == 112))
    expect(values[4], RecordBytes(DiagramColors), RecordBytes(DefaultDiagramColors()));

  const LayoutOptionsRecord& l = LayoutPrefs;
  FUZZ_PROMISE(l.GradientColorCount >= 1 && l.OldBandFill == 0);
  for (uint8_t s : l.OldSwitches) FUZZ_PROMISE(s == 0);
  for (uint8_t s : l.OldSplitSwitches) FUZZ_PROMISE(s == 0);
  FUZZ_PROMISE(DesktopPrefs.BalloonPause > 20);

  // Saved and loaded again, nothing changes.
  const QByteArray loaded = RecordBytes(UnitPrefs) + RecordBytes(DefaultPrefs) + RecordBytes(LayoutPrefs) +
                            RecordBytes(TripLogPlotFontPrefs) + RecordBytes(DiagramColors) +
                            RecordBytes(DesktopPrefs);
  SavePreferences();
  ResetApplicationSettings();
  LoadPreferences();
  const QByteArray again = RecordBytes(UnitPrefs) + RecordBytes(DefaultPrefs) + RecordBytes(LayoutPrefs) +
                           RecordBytes(TripLogPlotFontPrefs) + RecordBytes(DiagramColors) + RecordBytes(DesktopPrefs);
  FUZZ_PROMISE(again == loaded, QStringLiteral("%1\n%2").arg(QLatin1String(loaded.toHex()), QLatin1String(again.toHex())));

  // The GPS connection record falls back to the previous store by itself.
  TGPSConnectionRecord connection;
  ReadGPSConnectionSettings(connection);
  const QByteArray defaults = RecordBytes(DefaultGPSConnectionRecord());
  const QByteArray wanted = values[6].Bytes ? Overlaid(defaults, *values[6].Bytes) : defaults;
  FUZZ_PROMISE(RecordBytes(connection) == wanted);
}

// What the preferences steer: a document built, written and read back, and
// the values formatted as the windows show them.
void UsePreferences() {
  test::BuildRichDocument(2, 2, 2, false);
  // BuildRichDocument starts from the defaults; the loaded values apply.
  LoadPreferences();
  const QByteArray stream = StoreDiagramStream(nullptr);
  test::ResetWholeDocument();
  LoadPreferences();
  TDiagramLoadingParser parser;
  ByteReader reader(stream);
  LoadDiagramStream(reader, CurrentDgmVersion, parser);
  for (TDiagramForm* w = FirstArterialFrame(); w; w = w->FNextDiagram == FirstArterialFrame() ? nullptr : w->FNextDiagram) {
    for (size_t p = 0; p < w->FTimingPlanLayouts.size(); ++p) {
      FormatVerticalScale(w->FTimingPlanLayouts[p]);
      PlotHeightWithoutText(w->FTimingPlanLayouts[p], w->FLabelFonts);
    }
    FormatHorizontalScale(w->FDiagramParms);
  }
  FormatDistance(LongDistanceNames, 1234.5);
  FormatDistance(ShortDistanceNames, -0.25);
  FormatSpeed(35.0);
  SpeedUnitName(SpeedUnit());
  DistanceUnitName(LongDistanceNames, DistanceUnit());
  SizeUnitName(SizeUnit());
}

void CheckPlacementAndRecentFiles(FuzzedDataProvider& in) {
  const QString stored = QString::fromLatin1(Value(in));
  QSettings(SettingsStore::fileName(), QSettings::IniFormat)
      .setValue(QStringLiteral("%1/Main").arg(QLatin1String(PlacementSection)), stored);
  PlacementContext context;
  context.Resizable = in.ConsumeBool();
  context.MdiChild = in.ConsumeBool();
  context.Screen = QSize(1920, 1080);
  context.WorkArea = QRect(0, 0, 1920, 1040);
  context.ParentClient = QSize(1600, 900);
  const FormPlacement current{10, 20, 300, 200, 0};
  const FormPlacement p = RestoredPlacement(ReadPlacementText(QStringLiteral("Main")), current, context, 640, 480);
  if (!stored.isEmpty() && p.State != 2)
    FUZZ_PROMISE(p.Left >= 0 && p.Left < 1920 && p.Top >= 0 && p.Top < 1080, stored);

  {
    QSettings store(SettingsStore::fileName(), QSettings::IniFormat);
    const int entries = in.ConsumeIntegralInRange(0, 20);
    for (int i = 0; i < entries; ++i)
      store.setValue(in.ConsumeBool() ? QStringLiteral("MRU Items/F%1").arg(in.ConsumeIntegralInRange(0, 17))
                                      : QStringLiteral("MRU Items/File%1").arg(in.ConsumeIntegralInRange(0, 18)),
                     QString::fromLatin1(Value(in)));
  }
  RecentFiles recent;
  recent.Load();
  const QStringList items = recent.Items();
  FUZZ_PROMISE(items.size() <= RecentFiles::MaxEntries);
  for (qsizetype i = 0; i < items.size(); ++i)
    FUZZ_PROMISE(!items[i].isEmpty() && items.indexOf(items[i]) == i, items.join(u'\n'));
}

void CheckUserColumns(FuzzedDataProvider& in) {
  ClearStores();
  const QByteArray value = Value(in);
  const bool previousStore = in.ConsumeBool();
  const QString version =
      previousStore ? SettingsStore::previousVersionName() : QString::fromLatin1(SettingsStore::CurrentVersion);
  QDir().mkpath(QFileInfo(SettingsStore::fileName(version)).path());
  QSettings(SettingsStore::fileName(version), QSettings::IniFormat).setValue(QLatin1String(UserColumnsValueName), value);
  TReportExpressionCollection direct;
  bool damaged = false;
  {
    ByteReader reader(value);
    try {
      direct.LoadFromStream(reader, true);
    } catch (const EColumnStreamError&) {
      damaged = true;
    }
  }
  UserColumnCollection().Clear();
  UserColumnCollection().AddExpression(std::make_unique<TReportExpression>())->Symbol = QStringLiteral("Before");
  const QByteArray before = UserColumnCollection().SaveToBytes();
  fuzz::Prompts().clear();
  LoadUserDefinedColumns();
  const QByteArray after = UserColumnCollection().SaveToBytes();
  if (value.isEmpty()) {
    FUZZ_PROMISE(after == before);
  } else {
    FUZZ_PROMISE(after == direct.SaveToBytes());
    FUZZ_PROMISE(fuzz::Prompts().texts().isEmpty() == !damaged, fuzz::Prompts().texts().join(u'\n'));
  }
  UserColumnCollection().Clear();
}

void CheckMovieSettings(FuzzedDataProvider& in) {
  ClearStores();
  const bool stored = in.ConsumeBool();
  const bool previousStore = in.ConsumeBool();
  const QByteArray value = Value(in);
  if (stored) {
    const QString version =
        previousStore ? SettingsStore::previousVersionName() : QString::fromLatin1(SettingsStore::CurrentVersion);
    QDir().mkpath(QFileInfo(SettingsStore::fileName(version)).path());
    QSettings(SettingsStore::fileName(version), QSettings::IniFormat).setValue("VideoCompressorOptions", value);
  }
  ResetApplicationSettings();
  const QByteArray defaults = RecordBytes(TMovieSettingsRecord());
  LoadVideoCompressorOptions();
  const QByteArray loaded = RecordBytes(MovieSettings);
  FUZZ_PROMISE(loaded == (stored && !previousStore ? Overlaid(defaults, value) : defaults),
               QStringLiteral("VideoCompressorOptions: %1").arg(QLatin1String(loaded.toHex())));
  FUZZ_PROMISE(MovieCompressorCode(MovieSettings).size() <= 5);
  SaveVideoCompressorOptions();
  ResetApplicationSettings();
  LoadVideoCompressorOptions();
  FUZZ_PROMISE(RecordBytes(MovieSettings) == loaded);
  ResetApplicationSettings();
}

void CheckPlanSet(FuzzedDataProvider& in) {
  const uint16_t count = in.ConsumeIntegral<uint16_t>();
  const int32_t elementSize = in.ConsumeIntegralInRange<int32_t>(-2, 12);
  const int planCount = in.ConsumeIntegralInRange(0, 40);
  const std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();
  ByteReader reader(reinterpret_cast<const char*>(rest.data()), qint64(rest.size()));
  TApplicableTimingPlans set;
  set.Include(3);
  try {
    set.ReadSection(reader, count, elementSize, planCount);
  } catch (const StreamError&) {
    FUZZ_PROMISE(elementSize < 0 || qint64(count) * elementSize > qint64(rest.size()));
    return;
  }
  FUZZ_PROMISE(reader.pos() == qint64(count) * elementSize);
  const std::vector<int32_t>& plans = set.Plans();
  for (size_t i = 0; i < plans.size(); ++i) {
    FUZZ_PROMISE(plans[i] >= 0 && plans[i] < planCount);
    if (i > 0) FUZZ_PROMISE(plans[i - 1] < plans[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  fuzz::Prompts().clear();
  FuzzedDataProvider in(data, size);
  ClearStores();
  CheckPreferences(in);
  UsePreferences();
  CheckPlacementAndRecentFiles(in);
  CheckUserColumns(in);
  CheckMovieSettings(in);
  CheckPlanSet(in);
  ResetApplicationSettings();
  return 0;
}
