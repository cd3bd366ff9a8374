/*
 * Holds the single settings object of the process and moves its six records to and from the
 * settings store. The record names are references into static storage, so loading, resetting and
 * editing act on the same memory. LoadPreferences settles on one key version, overlays each stored
 * value on what the record already holds, then converts older layouts; SavePreferences writes the
 * records in their present layout. The repairs clear the old switches they convert, so a second
 * run finds nothing left to convert.
 */
#include "model/preferences.h"

#include "platform/settings.h"

#include <QFileInfo>
#include <cstring>
#include <type_traits>

namespace wl {

namespace {

// Initialised before any code runs and never destroyed.
union SettingsStorage {
  constexpr SettingsStorage() : Settings() {}
  // The empty destructor leaves Settings alive at exit; a union with a member of this kind has to
  // define one.
  ~SettingsStorage() {}
  ApplicationSettings Settings;
};
constinit SettingsStorage storage;

}  // namespace

ApplicationSettings& AppSettings() { return storage.Settings; }

constinit UnitsOfMeasureRecord& UnitPrefs = storage.Settings.UnitPrefs;
constinit DefaultParmRecord& DefaultPrefs = storage.Settings.DefaultPrefs;
constinit LayoutOptionsRecord& LayoutPrefs = storage.Settings.LayoutPrefs;
constinit DiagramColorArray& DiagramColors = storage.Settings.DiagramColors;
constinit DesktopOptionsRecord& DesktopPrefs = storage.Settings.DesktopPrefs;
constinit TPlotFonts& TripLogPlotFontPrefs = storage.Settings.TripLogPlotFontPrefs;

namespace {

const QString kUnits = QStringLiteral("UnitsOfMeasure");

// Reads one binary value of the chosen key version over `record`; the
// smaller of the stored and the known size, as every stored record.
template <typename T>
int readValue(const QString& version, const QString& name, T& record) {
  // The result is the stored size in bytes, which may exceed sizeof(T), or -1 when the value is
  // missing. An empty value gives 0 and changes nothing.
  const auto raw = SettingsStore::readRaw(version, name, QString());
  if (!raw) return -1;
  const QByteArray bytes = raw->toByteArray();
  std::memcpy(reinterpret_cast<char*>(&record), bytes.constData(),
              std::min<size_t>(size_t(bytes.size()), sizeof(T)));
  return int(bytes.size());
}

bool keyExists(const QString& version, const QString& subkey) {
  if (!QFileInfo::exists(SettingsStore::fileName(version))) return false;
  // The file alone stands for the root key; a subkey counts as existing only if it lists at least
  // one key.
  if (subkey.isEmpty()) return true;
  return !SettingsStore::keys(subkey, version).isEmpty();
}

}  // namespace

// Part calls this once for each type T through its function-local static, so each type gets its
// own index into parts_, counting from 0 in order of first use.
size_t ApplicationSettings::NewPartKey() {
  static size_t next = 0;
  return next++;
}

void ApplicationSettings::Reset() {
  UnitPrefs = UnitsOfMeasureRecord();
  DefaultPrefs = DefaultParmRecord();
  LayoutPrefs = LayoutOptionsRecord();
  DiagramColors = DefaultDiagramColors();
  DesktopPrefs = DesktopOptionsRecord();
  TripLogPlotFontPrefs = DefaultPlotFonts();
  // Making the part with key 3 first sizes the vector to 4 and leaves the slots below it empty,
  // hence the null test. Parts are reset in place, so references handed out by Part stay valid.
  for (const auto& part : parts_)
    if (part) part->Reset();
}

void ResetApplicationSettings() { AppSettings().Reset(); }


std::optional<QString> OpenSettingsKeyForValue(const QString& subkey, const QString& valueName) {
  const QString current = QString::fromLatin1(SettingsStore::CurrentVersion);
  if (SettingsStore::contains(valueName, subkey, current)) return current;
  const QString previous = SettingsStore::previousVersionName(current);
  if (previous.isEmpty() || !keyExists(previous, subkey)) return std::nullopt;
  return previous;
}

void RepairLayoutOptions(LayoutOptionsRecord& l) {
  if (l.GradientColorCount < 1) l.GradientColorCount = 8;
  bool any = false;
  // Sets the flag bit when the old switch is nonzero and clears the switch, so that a later run
  // cannot turn on again a flag the user has switched off.
  auto fold = [&any](uint8_t& oldSwitch, auto& flags, unsigned bit) {
    if (!oldSwitch) return;
    flags = static_cast<std::remove_reference_t<decltype(flags)>>(flags | (1u << bit));
    oldSwitch = 0;
    any = true;
  };
  fold(l.OldBandFill, l.BandFlags, 5);
  fold(l.OldSwitches[2], l.BandFlags, 1);  // offset 39
  fold(l.OldSwitches[3], l.BandFlags, 2);  // 40
  fold(l.OldSwitches[4], l.BandFlags, 3);  // 41
  fold(l.OldSwitches[6], l.BandFlags, 4);  // 43
  fold(l.OldSplitSwitches[0], l.SplitFlags, 1);  // 23
  fold(l.OldSplitSwitches[1], l.SplitFlags, 2);  // 24
  fold(l.OldSplitSwitches[2], l.SplitFlags, 3);  // 25
  fold(l.OldSwitches[5], l.SplitFlags, 4);       // 42
  fold(l.OldSwitches[0], l.TripPlotFlags, 7);    // 37
  fold(l.OldSwitches[1], l.TripPlotFlags, 1);    // 38
  // One converted switch marks the whole record as an old one. The six flags set here have no old
  // switch of their own, so they are turned on.
  if (any) {
    l.BandFlags |= BFAccelerationCurve;
    l.TripPlotFlags |= TPTitleStart | TPLegendRuns | TPLegendDate | TPLegendStart | TPTitleToday;
  }
}

// Entries 0 to 8 keep their places. Old 8 also fills 9, and old 9 fills both 10 and 11, because
// one old colour serves both directions. From 12 on everything moves up by two: old 10 lands in 12
// and old 27 in 29.
DiagramColorArray WidenOldDiagramColors(const uint32_t (&old)[28]) {
  DiagramColorArray c{};
  for (int i = 0; i <= 8; ++i) c[size_t(i)] = old[i];
  c[9] = old[8];
  c[10] = old[9];
  c[11] = old[9];
  for (int i = 12; i < DiagramColorCount; ++i) c[size_t(i)] = old[i - 2];
  return c;
}

void RepairDesktopOptions(DesktopOptionsRecord& d) {
  // Switches are converted only while WarningsOff is zero and no old byte exceeds 1 as a signed
  // value; a larger byte means that the area does not hold switches. Old switches 0 and 3 at 1
  // give 0x0009.
  if (d.WarningsOff == 0) {
    bool oldLayout = true;
    for (uint8_t s : d.OldWarningSwitches)
      if (int8_t(s) > 1) oldLayout = false;
    if (oldLayout)
      for (int n = 0; n < 11; ++n)
        if (d.OldWarningSwitches[n] == 1) {
          d.WarningsOff = uint16_t(d.WarningsOff | (1u << n));
          d.OldWarningSwitches[n] = 0;
        }
  }
  if (d.BalloonPause <= 20) d.BalloonPause = 1000;
}

void LoadPreferences() {
  if (const auto version = OpenSettingsKeyForValue(QString(), kUnits)) {
    readValue(*version, kUnits, UnitPrefs);
    readValue(*version, QStringLiteral("Defaults"), DefaultPrefs);
    if (readValue(*version, QStringLiteral("Layout"), LayoutPrefs) >= 0) RepairLayoutOptions(LayoutPrefs);
    readValue(*version, QStringLiteral("TripLogPlotFonts"), TripLogPlotFontPrefs);
    uint32_t old[28];
    std::memcpy(old, DiagramColors.data(), sizeof old);
    const int colorBytes = readValue(*version, QStringLiteral("Colors"), DiagramColors);
    // Exactly 112 bytes marks the 28-colour layout. The read has put them into the first 28 of the
    // 30 entries, so they are copied out and spread; a value of another size stays as read.
    if (colorBytes == int(sizeof old)) {
      std::memcpy(old, DiagramColors.data(), sizeof old);
      DiagramColors = WidenOldDiagramColors(old);
    }
    if (readValue(*version, QStringLiteral("Desktop"), DesktopPrefs) >= 0) RepairDesktopOptions(DesktopPrefs);
  }
}

void SavePreferences() {
  // LoadPreferences picks its key by this value, so once it is in the current key all six records
  // are looked up there and no longer under the previous version.
  SettingsStore::writeRecord(kUnits, UnitPrefs);
  SettingsStore::writeRecord(QStringLiteral("Defaults"), DefaultPrefs);
  SettingsStore::writeRecord(QStringLiteral("Layout"), LayoutPrefs);
  SettingsStore::writeRecord(QStringLiteral("TripLogPlotFonts"), TripLogPlotFontPrefs);
  SettingsStore::writeRecord(QStringLiteral("Colors"), DiagramColors);
  SettingsStore::writeRecord(QStringLiteral("Desktop"), DesktopPrefs);
}

}  // namespace wl
