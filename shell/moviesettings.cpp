/*
 * Keeps one movie settings record inside the application settings and moves it whole between
 * memory, the settings store and a configuration-file block. MovieSettings is a reference into
 * that part, so the load and save routines and the block owner all work on the same bytes.
 * ReadBlock and Restore change only memory; Store is what writes the record out.
 */
#include "shell/moviesettings.h"

#include "model/preferences.h"
#include "model/sectionhead.h"
#include "platform/settings.h"

#include <cstring>

namespace wl {

namespace {
const char* const ValueName = "VideoCompressorOptions";

// The movie settings among the application settings.
struct MovieSettingsPart {
  TMovieSettingsRecord Record;
};

QByteArray recordBytes(const TMovieSettingsRecord& r) {
  return QByteArray(reinterpret_cast<const char*>(&r), qsizetype(sizeof r));
}

class MovieCompressorOwner : public ConfigBlockOwner {
public:
  void WriteBlock(ByteWriter& out) override {
    WriteSectionHead(out, ConfigBlockKind, CBMovieCompressor, 1, uint32_t(sizeof(TMovieSettingsRecord)));
    out.write(MovieSettings);
  }

  void ReadBlock(ByteReader& in, const DgmSectionHeader& head, bool /*replace*/) override {
    if (head.Count == 0) return;
    // Reads into a copy of the current settings, so MovieSettings changes in a single assignment
    // at the end.
    TMovieSettingsRecord read = MovieSettings;
    in.readRecord(read, head.Size);
    // Only the first record is used: with Count 3 and Size 12, the other 24 bytes are passed over.
    // Count is at least 1 here, so the subtraction cannot wrap.
    in.skip(qint64(head.Count - 1) * qint64(head.Size));
    MovieSettings = read;
  }

  QByteArray Snapshot() const override { return recordBytes(MovieSettings); }

  void Restore(const QByteArray& snapshot) override {
    // A snapshot of another size is ignored.
    if (snapshot.size() == qsizetype(sizeof(TMovieSettingsRecord)))
      std::memcpy(reinterpret_cast<char*>(&MovieSettings), snapshot.constData(), sizeof(TMovieSettingsRecord));
  }

  void Store() override { SaveVideoCompressorOptions(); }
};

}  // namespace

TMovieSettingsRecord& MovieSettings = AppSettings().Part<MovieSettingsPart>().Record;

QString MovieCompressorCode(const TMovieSettingsRecord& settings) { return settings.Compressor.toQString(); }

void SetMovieCompressorCode(TMovieSettingsRecord& settings, const QString& code) { settings.Compressor.assign(code); }

void LoadVideoCompressorOptions() {
  SettingsStore::readRecord(QString::fromLatin1(ValueName), MovieSettings, SettingsFallback::CurrentOnly);
}

void SaveVideoCompressorOptions() { SettingsStore::writeRecord(QString::fromLatin1(ValueName), MovieSettings); }

ConfigBlockOwner& MovieCompressorConfigBlockOwner() {
  static MovieCompressorOwner owner;
  return owner;
}

}  // namespace wl
