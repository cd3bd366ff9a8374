// The copier's transfer: the input is a choice of check-list items (4
// bytes), the length of the source (4 bytes), then the source file and the
// target file. Both are read, checked and copied as Copy does.
// Promises:
// - a copy that is refused leaves both files byte for byte as they were and
//   makes no backup, and the user is told;
// - a copy that goes through writes a target that reads back, and its backup
//   holds the target as it was.
#include "copier/transfer.h"
#include "files/backups.h"
#include "fuzzsupport.h"
#include "richdocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

using namespace wl;

namespace {

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  if (size < 8) return 0;
  uint32_t items = 0, sourceLength = 0;
  std::memcpy(&items, data, 4);
  std::memcpy(&sourceLength, data + 4, 4);
  const QByteArray rest = fuzz::Bytes(data + 8, size - 8);
  const qsizetype cut = qsizetype(sourceLength % uint32_t(rest.size() + 1));
  const QByteArray source = rest.left(cut), target = rest.mid(cut);

  TParameterCheckList groups;
  for (int i = 0; i < TParameterCheckList::ItemCount; ++i)
    if (items & (1u << i)) groups.SetChecked(i, true);

  const QString folder = QDir(fuzz::TempFolder()).filePath(QStringLiteral("copier"));
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  const QString from = QDir(folder).filePath(QStringLiteral("From.Dgm"));
  const QString to = QDir(folder).filePath(QStringLiteral("To.Dgm"));
  {
    QFile f(from);
    if (!f.open(QIODevice::WriteOnly) || f.write(source) != source.size()) fuzz::Broken("the source can be written");
  }
  {
    QFile f(to);
    if (!f.open(QIODevice::WriteOnly) || f.write(target) != target.size()) fuzz::Broken("the target can be written");
  }

  test::ResetWholeDocument();
  fuzz::Prompts().clear();
  const bool copied = TransferParameters(from, to, groups);
  const QStringList texts = fuzz::Prompts().texts();
  const QString backup = BackupFileFor(to);
  if (!copied) {
    FUZZ_PROMISE(fileBytes(from) == source, QStringLiteral("a refused copy changed the source"));
    FUZZ_PROMISE(fileBytes(to) == target, QStringLiteral("a refused copy changed the target"));
    FUZZ_PROMISE(!QFileInfo::exists(BackupFolderFor(to)), QStringLiteral("a refused copy made a backup"));
    FUZZ_PROMISE(!texts.isEmpty(), QStringLiteral("a refused copy said nothing"));
    return 0;
  }
  FUZZ_PROMISE(fileBytes(from) == source, QStringLiteral("the copy changed the source"));
  FUZZ_PROMISE(fileBytes(backup) == target, QStringLiteral("the backup does not hold the target as it was"));
  FUZZ_PROMISE(!texts.isEmpty() && texts.last().startsWith(QStringLiteral("A total of ")), texts.join(u'\n'));
  TTransferDgmLoadingParser again;
  try {
    again.Read(fileBytes(to), CurrentDgmVersion);
  } catch (const StreamError& e) {
    fuzz::Broken("the written target reads back", e.message());
  }
  return 0;
}
