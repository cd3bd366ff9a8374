// Configuration files through the merge, every offered group wanted. The
// input is the whole file.
// Promises:
// - a refused or damaged file leaves every settings record as it was, byte
//   for byte, and says so naming the file;
// - the block scan and the read end in time bounded by the input;
// - the movie settings (block 18) hold a code of at most five characters.
#include "fuzzsupport.h"
#include "gps/gpsconnection.h"
#include "gps/ttanddsettings.h"
#include "model/preferences.h"
#include "shell/configfiles.h"
#include "shell/moviesettings.h"

using namespace wl;

namespace {

QByteArray SettingsBytes() {
  QByteArray b;
  auto add = [&b](const auto& r) { b.append(reinterpret_cast<const char*>(&r), qsizetype(sizeof r)); };
  add(UnitPrefs);
  add(DefaultPrefs);
  add(LayoutPrefs);
  add(DiagramColors);
  add(DesktopPrefs);
  add(TripLogPlotFontPrefs);
  const TTandDSettings& s = TTandDSettingsOfApplication();
  add(s.Options);
  b.append(s.AgencyTitle.toUtf8());
  for (const TKMLSpeedColor& c : s.KMLSpeedColors) add(c);
  add(s.KMLFlags);
  add(GPSConnectionSettings);
  add(MovieSettings);
  return b;
}

class EveryGroup : public ConfigFileHost {
public:
  bool runChooser(ConfigChooserState& state) override {
    state.Groups = state.Available;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  static EveryGroup host;
  installConfigFileHost(&host);
  installMovieCompressorConfigOwner(&MovieCompressorConfigBlockOwner());
  const QString path = fuzz::WriteTempFile(QStringLiteral("input.QlardCfg"), fuzz::Bytes(data, size));
  ResetApplicationSettings();
  const QByteArray before = SettingsBytes();
  fuzz::Prompts().clear();
  MergeConfigurationFile(path);
  const QStringList texts = fuzz::Prompts().texts();
  if (!texts.isEmpty()) {
    FUZZ_PROMISE(SettingsBytes() == before, QStringLiteral("a refused configuration file changed settings"));
    FUZZ_PROMISE(texts.last().contains(path), texts.join(u'\n'));
  }
  FUZZ_PROMISE(MovieCompressorCode(MovieSettings).size() <= 5);
  return 0;
}
