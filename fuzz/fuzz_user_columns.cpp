// The user-defined report columns' stream, read as a column file (".URC"
// merge), as the settings value "UserDefinedColumns" and as block 12 of a
// configuration file. The first byte chooses the way (and for block 12
// whether the columns are replaced); the rest is the stream.
// Promises:
// - a damaged stream keeps exactly the whole columns before the damage (the
//   columns a direct read kept) and says so; a configuration file whose
//   block 12 is damaged changes neither the columns nor the stored value;
// - the read ends in time and memory bounded by the input (the stream's
//   counts and lengths are checked before anything is allocated);
// - a stream that reads writes back to bytes that read to the same columns.
#include "expressions/reportexpressions.h"
#include "fuzzsupport.h"
#include "gps/ttanddsettings.h"
#include "gps/usercolumns.h"
#include "model/preferences.h"
#include "model/sectionhead.h"
#include "platform/settings.h"
#include "shell/configfiles.h"
#include "shell/usercolumnblock.h"

#include <QFile>

using namespace wl;

namespace {

class OnlyUserColumns : public ConfigFileHost {
public:
  bool Replace = false;
  bool runChooser(ConfigChooserState& state) override {
    state.Groups = 1u << CBUserColumns;
    state.ReplaceColumns = Replace;
    return true;
  }
};

// What a direct read of the stream keeps, and whether it was damaged.
struct DirectRead {
  QByteArray Kept;
  int Count = 0;
  bool Damaged = false;
};

DirectRead ReadDirectly(const QByteArray& stream) {
  DirectRead r;
  TReportExpressionCollection columns;
  ByteReader in(stream);
  try {
    columns.LoadFromStream(in, true);
  } catch (const EColumnStreamError& e) {
    r.Damaged = true;
    FUZZ_PROMISE(e.Kept == columns.Count(), QStringLiteral("%1 kept, %2 counted").arg(columns.Count()).arg(e.Kept));
    FUZZ_PROMISE(e.position() >= 0 && e.position() <= stream.size());
  }
  r.Count = columns.Count();
  r.Kept = columns.SaveToBytes();
  // What was read writes back to bytes that read to the same columns.
  TReportExpressionCollection again;
  ByteReader back(r.Kept);
  again.LoadFromStream(back, true);
  FUZZ_PROMISE(again.SaveToBytes() == r.Kept, QStringLiteral("the columns change on their way through a stream"));
  FUZZ_PROMISE(back.atEnd());
  return r;
}

// One column already there, so that appending and keeping can be told apart.
QByteArray Prefill() {
  TReportExpressionCollection& columns = UserColumnCollection();
  columns.Clear();
  auto e = std::make_unique<TReportExpression>();
  e->Symbol = QStringLiteral("Kept");
  e->Formula = QStringLiteral("TT-CTT");
  columns.AddExpression(std::move(e));
  return columns.SaveToBytes();
}

// The bytes of the first collection's columns followed by the second's.
QByteArray Appended(const QByteArray& first, const QByteArray& second) {
  TReportExpressionCollection c;
  ByteReader a(first), b(second);
  c.LoadFromStream(a, true);
  c.LoadFromStream(b, false);
  return c.SaveToBytes();
}

QByteArray Checked(const QByteArray& stream) {
  TReportExpressionCollection c;
  ByteReader in(stream);
  c.LoadFromStream(in, true);
  for (int i = 0; i < c.Count(); ++i) c.GetExpression(i)->ValueColumnIncluded = c.GetExpression(i)->CumulativeColumnIncluded = 1;
  return c.SaveToBytes();
}

void AsColumnFile(const QByteArray& stream, const DirectRead& direct) {
  const QByteArray before = Prefill();
  const QString path = fuzz::WriteTempFile(QStringLiteral("columns.URC"), stream);
  const int added = MergeUserColumnsFile(path, UserColumnCollection());
  FUZZ_PROMISE(added == direct.Count);
  FUZZ_PROMISE(UserColumnCollection().SaveToBytes() == Appended(before, Checked(direct.Kept)));
  const QStringList texts = fuzz::Prompts().texts();
  FUZZ_PROMISE(texts.isEmpty() == !direct.Damaged, texts.join(u'\n'));
  if (direct.Damaged) FUZZ_PROMISE(texts.last().contains(path), texts.last());
}

void AsSettingsValue(const QByteArray& stream, const DirectRead& direct) {
  const QByteArray before = Prefill();
  SettingsStore::writeBinary(QString::fromLatin1(UserColumnsValueName), stream);
  LoadUserDefinedColumns();
  const QByteArray after = UserColumnCollection().SaveToBytes();
  const QStringList texts = fuzz::Prompts().texts();
  if (stream.isEmpty()) {
    FUZZ_PROMISE(after == before && texts.isEmpty());
    return;
  }
  FUZZ_PROMISE(after == direct.Kept);
  FUZZ_PROMISE(texts.isEmpty() == !direct.Damaged, texts.join(u'\n'));
  if (direct.Damaged) FUZZ_PROMISE(texts.last().contains(QLatin1String(UserColumnsValueName)), texts.last());
}

void AsConfigurationBlock(const QByteArray& stream, const DirectRead& direct, bool replace) {
  static OnlyUserColumns host;
  host.Replace = replace;
  installConfigFileHost(&host);
  installUserColumnsConfigOwner(&UserColumnsConfigBlockOwner());
  const QByteArray before = Prefill();
  SaveUserDefinedColumns();
  QByteArray file(ConfigFileSignature, ConfigFileSignatureSize);
  ByteWriter out(file);
  WriteSectionHead(out, ConfigBlockKind, CBUserColumns, 1, uint32_t(stream.size()));
  out.writeByteArray(stream);
  const QString path = fuzz::WriteTempFile(QStringLiteral("columns.QlardCfg"), file);
  MergeConfigurationFile(path);
  const QByteArray after = UserColumnCollection().SaveToBytes();
  const auto stored = SettingsStore::readBinary(QString::fromLatin1(UserColumnsValueName));
  const QStringList texts = fuzz::Prompts().texts();
  if (direct.Damaged && !stream.isEmpty()) {
    FUZZ_PROMISE(after == before, QStringLiteral("a damaged block 12 changed the columns"));
    FUZZ_PROMISE(stored && *stored == before, QStringLiteral("a damaged block 12 changed the stored columns"));
    FUZZ_PROMISE(!texts.isEmpty() && texts.last().contains(path), texts.join(u'\n'));
  } else if (!stream.isEmpty()) {
    FUZZ_PROMISE(after == (replace ? direct.Kept : Appended(before, direct.Kept)));
    FUZZ_PROMISE(stored && *stored == after);
  }
  installUserColumnsConfigOwner(nullptr);
  installConfigFileHost(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  if (size == 0) return 0;
  const uint8_t way = data[0];
  const QByteArray stream = fuzz::Bytes(data + 1, size - 1);
  QFile::remove(SettingsStore::fileName());
  QFile::remove(SettingsStore::fileName(SettingsStore::previousVersionName()));
  ResetApplicationSettings();
  fuzz::Prompts().clear();
  const DirectRead direct = ReadDirectly(stream);
  switch (way % 4) {
    case 0: AsColumnFile(stream, direct); break;
    case 1: AsSettingsValue(stream, direct); break;
    default: AsConfigurationBlock(stream, direct, way % 4 == 3); break;
  }
  UserColumnCollection().Clear();
  return 0;
}
