/*
 * Keeps the UTDF dialog's file names and options in one settings record and runs the dialog's
 * three actions. Loading and saving both start from the stored record laid over the defaults. The
 * actions pass the names with the folder from UtdfNamesFolder to the import, merge or export code,
 * then bring the main window up to date through MainCommands.
 */
#include "shell/utdffiles.h"

#include "model/network.h"
#include "platform/settings.h"
#include "platform/cp1252.h"
#include "shell/filedialogs.h"
#include "shell/maincommands.h"
#include "shell/startup.h"
#include "utdf/utdfexport.h"
#include "utdf/utdfimport.h"
#include "utdf/utdfmerge.h"

#include <QFileInfo>
#include <cstring>

namespace wl {

namespace {

const QString ValueName = QStringLiteral("UTDFFileNames");

// The record is filled with the defaults first, so they stand wherever reading supplies nothing.
TUtdfFileNamesRecord storedRecord() {
  TUtdfFileNamesRecord record = DefaultUtdfFileNames();
  SettingsStore::readRecord(ValueName, record, SettingsFallback::AllowPrevious);
  return record;
}

}  // namespace

UtdfFileNames LoadUtdfFileNames() {
  const TUtdfFileNamesRecord record = storedRecord();
  UtdfFileNames names;
  for (int slot = 0; slot < UtdfNameSlotCount; ++slot) names.Names[size_t(slot)] = UtdfFileNameSlot(record, slot);
  names.UseAutoSetFileNames = record.UseAutoSetFileNames != 0;
  names.StiffenGrid = record.StiffenGrid != 0;
  return names;
}

void SaveUtdfFileNames(const UtdfFileNames& names) {
  const TUtdfFileNamesRecord previous = storedRecord();
  TUtdfFileNamesRecord record;
  // The whole record is zeroed, padding included, so that no stray memory reaches the settings
  // when it is written as raw bytes.
  std::memset(&record, 0, sizeof record);
  for (int slot = 0; slot < UtdfNameSlotCount; ++slot) {
    const QString& name = names.Names[size_t(slot)];
    // The length is measured in Windows-1252 bytes, as the slot holds bytes and not QChars; a name
    // that fills the slot exactly still fits.
    if (toCp1252(name).size() <= qsizetype(sizeof record.Names[slot]))
      SetUtdfFileNameSlot(record, slot, name);
    else
      std::memcpy(record.Names[slot], previous.Names[slot], sizeof record.Names[slot]);
  }
  record.UseAutoSetFileNames = names.UseAutoSetFileNames ? 1 : 0;
  record.StiffenGrid = names.StiffenGrid ? 1 : 0;
  SettingsStore::writeRecord(ValueName, record);
}

QString WithUtdfExtension(const QString& name) {
  if (name.isEmpty() || !QFileInfo(name).suffix().isEmpty()) return name;
  return name + QStringLiteral(".CSV");
}

QString UtdfTableWord(int slot) {
  static const char* const words[UtdfNameSlotCount] = {"Timing", "Phasing", "Lanes", "Layout", "Volume"};
  return slot >= 0 && slot < UtdfNameSlotCount ? QString::fromLatin1(words[slot]) : QString();
}

std::optional<QString> AutoSetUtdfFileName(const QString& edited, int editedSlot, int slot) {
  const QString word = UtdfTableWord(editedSlot);
  // Only the part after the last separator of either kind is searched. For "C:\Lanes\Main
  // Lanes.csv" with slot 2 edited, the search starts at 9 and finds the word at 14, so slot 0 gets
  // "C:\Lanes\Main Timing.csv". Without a separator both searches give -1 and the start is 0.
  const qsizetype nameStart = std::max(edited.lastIndexOf(u'/'), edited.lastIndexOf(u'\\')) + 1;
  const qsizetype at = edited.indexOf(word, nameStart, Qt::CaseInsensitive);
  // An editedSlot out of range gives an empty word, which indexOf would find at once, so it is
  // refused here.
  if (word.isEmpty() || at < 0) return std::nullopt;
  QString result = edited;
  result.replace(at, word.size(), UtdfTableWord(slot));
  return result;
}

QString UtdfNamesFolder() {
  const QString name = DiagramFileName();
  const QFileInfo info(name);
  if (name.isEmpty() || !info.isAbsolute() ||
      info.fileName().compare(QLatin1String(DefaultDiagramFileName), Qt::CaseInsensitive) == 0)
    return FileDialogs().Open.InitialFolder;
  return info.absolutePath();
}

bool UtdfFilesImport(MainCommands& commands, const UtdfFileNames& names) {
  UtdfDocumentReplacement replacement;
  replacement.QueryClose = [&commands] { return commands.QueryCloseDocument(); };
  replacement.SwapIn = [&commands](std::unique_ptr<Document> built) {
    commands.ReplaceWithImported(std::move(built), true);
  };
  const bool imported = ImportUtdfFiles(names.Names, UtdfNamesFolder(), replacement);
  if (imported) {
    commands.ChildFormActivated();
    commands.RefreshAuxiliaryViews(false, false);
  }
  // Runs after a failed or cancelled import too; only the view refresh depends on success.
  commands.UpdateActionStates();
  return imported;
}

bool UtdfFilesMerge(MainCommands& commands, const UtdfFileNames& names) {
  const bool merged = MergeUtdfFiles(names.Names, UtdfNamesFolder());
  if (merged) {
    commands.ChildFormActivated();
    commands.RefreshAuxiliaryViews(false, false);
  }
  commands.UpdateActionStates();
  return merged;
}

bool UtdfFilesExport(MainCommands& commands, const UtdfFileNames& names) {
  const bool written = ExportUtdfFiles(names.Names, UtdfNamesFolder(), names.StiffenGrid);
  commands.UpdateActionStates();
  return written;
}

}  // namespace wl
