/*
 * Takes a file name through opening, merging or saving and reports failures in a message box.
 * OpenDocumentFile identifies the file by its signature, readByKind picks the reader, and after a
 * successful read the UTDF data, undo list, links and timing plans are brought into step.
 * SaveDocumentToFile first puts the target name into DiagramFileName, because several writers take
 * it from there, then makes the backup, writes, and at the end keeps or restores name and lock.
 * Choices that need the main window go to the installed DispatcherHost, or to the headless one,
 * whose answers amount to cancel.
 */
#include "shell/dispatcher.h"

#include "files/aapfiles.h"
#include "files/backups.h"
#include "files/dgmsections.h"
#include "files/diagramfiles.h"
#include "files/filekinds.h"
#include "files/filelocks.h"
#include "files/olderdgm.h"
#include "gps/coordinatefiles.h"
#include "gps/triplogcollection.h"
#include "model/diagramwindow.h"
#include "model/document.h"
#include "model/hooks.h"
#include "model/linking.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/timingplans.h"
#include "model/undohooks.h"
#include "platform/installslots.h"
#include "platform/numeric.h"
#include "platform/prompt.h"
#include "shell/configfiles.h"
#include "shell/filedialogs.h"
#include "shell/notavailable.h"
#include "shell/updatecheck.h"
#include "utdf/diagramtext.h"
#include "utdf/utdfdocument.h"
#include "utdf/utdfexport.h"
#include "utdf/utdfimport.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace wl {

namespace {

DispatcherHost headlessHost;
// Not owned here. While it is null, dispatcherHost() answers with headlessHost, so callers need no
// null check.
DispatcherHost* installedHost = nullptr;

constexpr int FileHelpContext = 77;

void showFileError(const QString& text) { messageDlg(text, PromptKind::Error, PbOk | PbHelp, FileHelpContext); }

void notAvailable(const QString& what, const QString& fileName) {
  showFileError(NotAvailableYetText(what, fileName));
}

// The conversion error of a damaged signature names the file it came from.
QString signatureErrorText(const FileKindError& e, const QString& fileName) {
  return e.message() + QStringLiteral("\r\t\"%1\"").arg(fileName);
}

// Looks for the dot in the last path component alone, so a dot in a folder name does not count:
// "a.b/Main" becomes "a.b/Main.Dgm", while "Main.v2" stays as it is.
QString withDefaultExtension(const QString& fileName) {
  const QFileInfo info(fileName);
  if (!info.fileName().contains(QLatin1Char('.'))) return fileName + QStringLiteral(".Dgm");
  return fileName;
}

// Reads the file by its kind; true when something was read. Reader errors
// are reported here.
bool readByKind(const QString& fileName, uint8_t kind, int16_t version, bool replace, bool lock, int& filePlans) {
  // The diagram branch is the one that sets filePlans; the other kinds leave the caller's value.
  // Exceptions from the readers are not caught here but in OpenDocumentFile.
  switch (kind) {
    case FKDiagram: {
      // Both version checks come before any reading, so a refused file has not touched the open
      // document.
      if (version > CurrentDgmVersion) {
        showFileError(QStringLiteral("Diagram file version not supported:\r\t\"%1\"").arg(fileName));
        return false;
      }
      if (version < CurrentDgmVersion && !OlderDgmFormatsAvailable()) {
        notAvailable(QStringLiteral("Opening diagram files of version %1").arg(version), fileName);
        return false;
      }
      if (replace) {
        // Read beside the open document and swapped in whole: a file that
        // does not read leaves everything as it was.
        std::unique_ptr<Document> read = ReadIntoNewDocument([&] {
          TDiagramLoadingParser parser;
          LoadDiagramFile(fileName, version, parser);
          filePlans = parser.FilePlanCount;
        });
        ReplaceCurrentDocument(std::move(read));
      } else {
        filePlans = MergeIntoOpenDocument(
            [&](TDiagramLoadingParser& parser) { LoadDiagramFile(fileName, version, parser); },
            QStringLiteral("Merge Diagram File"));
      }
      // Reached after a read that did not throw, so a damaged file neither takes a lock nor
      // changes the dialogs' names. A lock that cannot be had is no failure: the user is told that
      // the file is read-only and the result is still true.
      if (replace) {
        if (lock) {
          QString hint, message;
          PlaceFileLock(fileName, hint, message);
          if (!message.isEmpty())
            messageDlg(QStringLiteral("File is open for read-only.  ") + message + hint, PromptKind::Information, PbOk);
        }
        SyncFileDialogNames(fileName);
      }
      return true;
    }
    case FKAAP:
      return OpenAAPDocument(fileName, replace);
    case FKDiagramText:
    case FKUtdf: {
      // The import builds a document of its own. Opened, it takes the place
      // of the one the caller closed; merged, it replaces the open one only
      // when the user lets it go, and is unnamed then.
      UtdfDocumentReplacement replacement;
      // Opened with replace, the import gets an empty replacement, since the caller has already
      // closed the old document. Merged, it gets the question to ask first and the way to swap its
      // result in.
      if (!replace) {
        replacement.QueryClose = [] { return arterialListEvents().queryCloseDocument(); };
        replacement.SwapIn = [](std::unique_ptr<Document> built) {
          dispatcherHost().replaceWithImported(std::move(built));
        };
      }
      if (kind == FKDiagramText) return LoadDiagramTextFile(fileName, replacement);
      return ImportCombinedUtdfFile(fileName, !lock, replacement);
    }
    case FKConfiguration:
      // The merge dialogue returns nothing and reports its own errors, so true here does not prove
      // that a setting changed. OpenDocumentFile leaves this kind out of its work on the document.
      MergeConfigurationFile(fileName);
      return true;
    case FKTripLog:
      return TripLogs().LoadTripFile(fileName);
    default:
      // Also reached by kinds that can be recognised but have no reader in this switch.
      showFileError(QStringLiteral("File has an unrecognized format:\r\t\"%1\"").arg(fileName));
      return false;
  }
}

}  // namespace

TDiagramForm* DispatcherHost::selectedDiagram() { return FirstArterialFrame(); }

QSize DispatcherHost::paintBoxSize(TDiagramForm* window) {
  // Besides the missing window this keeps out an empty layout list, for which size() - 1 below
  // would wrap round to a huge index.
  if (!window || window->FTimingPlanLayouts.empty()) return {};
  const DiagramWindowMetrics* metrics = diagramWindowMetrics(window);
  const int dpiX = metrics ? metrics->pixelsPerInchX() : 96;
  const int dpiY = metrics ? metrics->pixelsPerInchY() : 96;
  // A window may have fewer layouts than the network has plans; the last one then stands in. With
  // three layouts and current plan index 4, index 2 is used. The height depends on the plan, the
  // width does not.
  const size_t plan = std::min(size_t(CurrentPlanIndex()), window->FTimingPlanLayouts.size() - 1);
  return {ZoomedPixels(dpiX, window->FDiagramParms.Width, window->ScalingFactor),
          ZoomedPixels(dpiY, window->FTimingPlanLayouts[plan].Height, window->ScalingFactor)};
}

void DispatcherHost::replaceWithImported(std::unique_ptr<Document> built) {
  ReplaceCurrentDocument(std::move(built));
}

void installDispatcherHost(DispatcherHost* host) { installedHost = host; }
// Looks the host up on each call, so a host installed later takes effect at once.
DispatcherHost& dispatcherHost() { return installedHost ? *installedHost : headlessHost; }
const InstallSlotRegistration dispatcherHostSlot("installDispatcherHost", [] { return installedHost == nullptr; });

bool OpenDocumentFile(const QString& name, bool replace, bool lock) {
  // A name that ends in a folder separator has an empty file name as well and is turned away
  // without a message.
  if (QFileInfo(name).fileName().trimmed().isEmpty()) return false;
  const QString fileName = withDefaultExtension(name);
  if (!QFileInfo::exists(fileName)) {
    showFileError(QStringLiteral("File not found:\r\t\"%1\"").arg(fileName));
    return false;
  }
  // Plan count and last artery are noted before the read, because a merge can change both. The
  // arteries form a ring, so the one before the first is the last.
  const int plansBefore = int(NetworkTimingPlans().size());
  TDiagramForm* lastBefore = FirstArterialFrame() ? FirstArterialFrame()->FPreviousDiagram : nullptr;

  uint8_t kind = FKUnknown;
  int16_t version = 0;
  bool read = false;
  // Stands for readers that do not report how many plans their file held.
  int filePlans = 1;
  try {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
      throw StreamError(QStringLiteral("The file\r\t\"%1\"\rcannot be opened: %2").arg(fileName, file.errorString()));
    IdentifyFileBySignature(file, version, kind);
    // The readers are given the name rather than this open file, so it is closed before they
    // start.
    file.close();
    // The content decides; the extension helps out for these two kinds alone. A file with unknown
    // content named "Main.Dgm" therefore stays unknown and is reported as such.
    if (kind == FKUnknown) {
      const uint8_t byName = FileKindFromExtension(fileName);
      if (byName == FKConfiguration || byName == FKTripLog) kind = byName;
    }
    read = readByKind(fileName, kind, version, replace, lock, filePlans);
  } catch (const FileKindError& e) {
    // The exception's own message does not say which file was meant, so the name is added here.
    showFileError(signatureErrorText(e, fileName));
    return false;
  } catch (const StreamError& e) {
    showFileError(e.message());
    return false;
  } catch (const std::exception& e) {
    showFileError(QString::fromStdString(e.what()));
    return false;
  }
  // A refused or cancelled read ends here, without the follow-up on the document and without the
  // routine update check.
  if (!read) return false;

  // A configuration file changes settings and not the document, so none of this applies to it.
  if (replace && kind != FKConfiguration) {
    // This call comes after the read. It is skipped for the two kinds that go through the UTDF
    // import, as it would throw away what the import had just set.
    if (kind != FKDiagramText && kind != FKUtdf) ResetUtdfData();
    if (kind != FKDiagram) documentEvents().clearUndoList();
    // The links are marked as changed and checked for rings before the linked intersections are
    // synchronised; keep this order.
    MarkLinksChanged();
    CheckLinkRings();
    SyncEveryLinkedIntersection();
  }
  // A UTDF or diagram text file read by a merge replaced the whole document:
  // nothing of the old one is left to extend.
  if (!replace && kind != FKConfiguration && kind != FKUtdf && kind != FKDiagramText && filePlans < plansBefore) {
    // The merged arteries get the plans the file lacked as copies of their first.
    TDiagramForm* firstAdded = lastBefore ? lastBefore->FNextDiagram : FirstArterialFrame();
    // If nothing was added, the ring leads from the old last artery back to the first and nothing
    // is copied. With four plans open and a merged file of two, filePlans is 2, and plans 2 and 3
    // of the added arteries are filled from their plan 0.
    if (firstAdded && firstAdded != FirstArterialFrame())
      for (int plan = filePlans; plan < int(NetworkTimingPlans().size()); ++plan) CopyTimingPlanData(0, plan, firstAdded);
  }
  RunRoutineUpdateCheck();
  return true;
}

bool ResolveLockOverride(const LockOverrideReply& reply, QString& fileName) {
  // Cancel comes first, so the check box to turn off locking has no effect on a cancelled form.
  // With either of the other choices it is stored, even if the save is given up later.
  if (reply.Choice == LockOverrideChoice::Cancel) return false;
  if (reply.TurnOffLocking) {
    DefaultPrefs.FileFlags |= FFNoLockFiles;
    SavePreferences();
  }
  LockOverrideChoice choice = reply.Choice;
  // Overwriting needs a second confirmation. Declining it does not cancel the save but leads on to
  // the question for another name.
  if (choice == LockOverrideChoice::Overwrite) {
    const PromptButton answer =
        messageDlg(QStringLiteral("Override the lock and save the file anyway, at the risk of overwriting someone "
                                  "else's changes?\rFile:\r\t") +
                       fileName,
                   PromptKind::Confirmation, PbOkCancel);
    if (answer != PbOk) choice = LockOverrideChoice::SaveAs;
  }
  if (choice != LockOverrideChoice::Overwrite) {
    // The dialog works on a copy, so fileName keeps its value when the user cancels.
    QString chosen = fileName;
    if (!dispatcherHost().askLockSaveAsName(chosen)) return false;
    fileName = chosen;
  }
  return true;
}

namespace {

// The limits BackupBeforeOverwrite is given for a kind of file. The call takes ZeroPrefix before
// MinimumLength, the reverse of the order here, and the compiler would convert swapped values
// without an error.
struct BackupRule {
  int64_t MinimumLength;
  int ZeroPrefix;
};

// A diagram file is judged by the least length of the version written.
BackupRule backupRuleFor(uint8_t kind, int dgmVersion) {
  switch (kind) {
    case FKDiagram:
      return {dgmVersion < CurrentDgmVersion ? LegacyDgmMinimumLength(dgmVersion) : CurrentDgmMinimumLength, 16};
    case FKAAP: return {400, 32};
    case FKTemplate: return {1, 0};
    case FKMetafile:
    case FKBitmap:
    case FKPNG:
    case FKShape: return {255, 0};
    case FKCoordinates: return {1, 0};
    case FKKml:
    case FKGpx: return {89, 0};
    case FKDiagramText: return {DiagramTextMinimumLength, 32};
    case FKUtdf: return {136, 0};
    default: return {1, 0};
  }
}

// The writer of a kind is there, or the user is told it is not.
bool writerAvailable(uint8_t kind, int olderVersion, const QString& fileName) {
  // Stays empty as long as the writer is there; any text names what is missing.
  QString what;
  switch (kind) {
    case FKAAP:
    case FKMetafile:
    case FKBitmap:
    case FKPNG:
      break;
    default:
      // olderVersion is an index into DgmFileVersions, where 0 stands for the current format,
      // which needs no extra writer.
      if (olderVersion > 0 && !OlderDgmFormatsAvailable())
        what = QStringLiteral("Saving diagram files of version %1").arg(DgmFileVersions[olderVersion]);
      break;
  }
  if (what.isEmpty()) return true;
  notAvailable(what, fileName);
  return false;
}

// Writes a diagram file under DiagramFileName after dealing with its lock.
// Only the whole document saved as a diagram file moves the document's lock
// to the new name; other writes leave it where it is.
bool writeDiagramFileWithLocking(TDiagramForm* window, int olderVersion, bool movesDocument,
                                 const QString& previousName) {
  QString hint, message;
  if (movesDocument) {
    // The old name's lock is given up only when the name really changes; saving under the same
    // name keeps it.
    if (previousName != DiagramFileName()) ReleaseFileLock(previousName);
    PlaceFileLock(DiagramFileName(), hint, message);
  } else {
    // An export or a single artery merely asks about the lock on its target and takes none.
    QueryFileLock(DiagramFileName(), message, hint);
  }
  // A message means that the lock is in the way. The user's answer can change the target, which
  // goes back into DiagramFileName because StoreDiagramFile is not passed a name.
  if (!message.isEmpty()) {
    const LockOverrideReply reply = dispatcherHost().askLockOverride(DiagramFileName(), message);
    QString target = DiagramFileName();
    if (!ResolveLockOverride(reply, target)) return false;
    DiagramFileName() = target;
    if (movesDocument) {
      // Done again for the name finally settled on, which after Save As is not the one tried
      // above.
      ReleaseFileLock(DiagramFileName());
      PlaceFileLock(DiagramFileName(), hint, message);
    }
  }
  return StoreDiagramFile(window, olderVersion);
}

}  // namespace

bool SaveDocumentToFile(TDiagramForm* window, bool useCurrentName, const SaveChoice& choice) {
  // DiagramFileName is global and holds the target during the save. Each path that does not move
  // the document must put this name back before returning.
  const QString previousName = DiagramFileName();
  int olderVersion = 0;
  int filterIndex = SFDiagram;
  if (!useCurrentName) {
    DiagramFileName() = choice.FileName;
    filterIndex = choice.FilterIndex;
    // The filters for older versions run from 6 to 9, so subtracting 5 gives 1 for SFDiagram60 and
    // 4 for SFDiagram30.
    if (filterIndex >= SFDiagram60 && filterIndex <= SFDiagram30) olderVersion = filterIndex - 5;
  }
  // The extension chooses the writer. The filter merely tells apart formats that share an
  // extension, such as the diagram versions and the two text formats.
  const uint8_t kind = FileKindFromExtension(DiagramFileName());
  if (!writerAvailable(kind, olderVersion, DiagramFileName())) {
    DiagramFileName() = previousName;
    RunRoutineUpdateCheck();
    return false;
  }

  const BackupRule rule = backupRuleFor(kind, DgmFileVersions[olderVersion]);
  // While the GPS receiver is busy, a message box would hold up the program, so a failed backup
  // then ends the save silently.
  const bool quiet = dispatcherHost().gpsReceiverBusy();
  QString backupName;
  // Without a backup nothing is written, so the existing file stays as it was.
  if (!BackupBeforeOverwrite(DiagramFileName(), backupName, quiet, rule.ZeroPrefix, rule.MinimumLength)) {
    if (!quiet)
      messageDlg(QStringLiteral("No backup file created.  Cannot safely save file:\n\t\"%1\"\nSkipping file save.")
                     .arg(DiagramFileName()),
                 PromptKind::Information, PbOk);
    DiagramFileName() = previousName;
    RunRoutineUpdateCheck();
    return false;
  }

  // Saving one artery, or writing another format, is an export: the document goes on under its
  // previous name.
  const bool movesDocument = !window && kind == FKDiagram;
  bool written = false;
  try {
    switch (kind) {
      case FKAAP: written = SaveArteryAsAAP(window); break;
      case FKMetafile: written = WriteDiagramMetafile(window, DiagramFileName()); break;
      case FKBitmap:
      case FKPNG: written = WriteDiagramBitmap(window, DiagramFileName(), kind == FKPNG); break;
      case FKCoordinates:
      case FKKml:
      case FKGpx: written = ExportCoordinateFile(DiagramFileName(), kind); break;
      case FKShape: written = ExportCoordinateShapefile(DiagramFileName()); break;
      // SFDiagramText70 lies just above SFDiagramText and gives true. A save under the current
      // name has filterIndex at SFDiagram and gives false.
      case FKDiagramText: written = StoreDiagramTextFile(DiagramFileName(), filterIndex > SFDiagramText); break;
      case FKUtdf: written = ExportCombinedUtdfFile(DiagramFileName(), UtdfOverwrite::Asked); break;
      default: written = writeDiagramFileWithLocking(window, olderVersion, movesDocument, previousName); break;
    }
  } catch (const StreamError& e) {
    // Errors end as written = false instead of leaving the function, so that the name and lock are
    // still put right below.
    showFileError(e.message());
    written = false;
  } catch (const std::exception& e) {
    showFileError(QString::fromStdString(e.what()));
    written = false;
  }

  if (!movesDocument) {
    DiagramFileName() = previousName;
  } else if (written) {
    dispatcherHost().addCurrentFileToRecentList();
    if (!useCurrentName) SyncFileDialogNames(DiagramFileName());
  } else if (DiagramFileName() != previousName) {
    // Nothing was written under the new name: the document keeps its old
    // name and lock.
    ReleaseFileLock(DiagramFileName());
    DiagramFileName() = previousName;
    QString hint, message;
    // A document that was never saved has no file under its old name, hence nothing to lock.
    if (QFileInfo::exists(previousName)) PlaceFileLock(previousName, hint, message);
  }
  RunRoutineUpdateCheck();
  return written;
}

bool MergeTimingPlansFromFile(const QString& name) {
  // The plans are added to the arteries already open, so without one there is nothing to merge
  // into.
  if (!FirstArterialFrame()) return false;
  const QString fileName = withDefaultExtension(name);
  if (!QFileInfo::exists(fileName)) {
    showFileError(QStringLiteral("File not found:\r\t\"%1\"").arg(fileName));
    return false;
  }
  // The merge is a callback that may not be installed; this is checked before the file is opened.
  if (!notAvailableServices().MergeLoadedTimingPlans) {
    notAvailable(QStringLiteral("Merging timing plans"), fileName);
    return false;
  }
  bool merged = false;
  try {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
      throw StreamError(QStringLiteral("The file\r\t\"%1\"\rcannot be opened: %2").arg(fileName, file.errorString()));
    uint8_t kind = FKUnknown;
    int16_t version = 0;
    IdentifyFileBySignature(file, version, kind);
    // Goes by the signature alone, with no fallback to the extension as in OpenDocumentFile.
    if (kind != FKDiagram) {
      showFileError(QStringLiteral("File has an unrecognized format:\r\t\"%1\"").arg(fileName));
    } else if (version > CurrentDgmVersion) {
      showFileError(QStringLiteral("Diagram file version not supported:\r\t\"%1\"").arg(fileName));
    } else {
      notAvailableServices().MergeLoadedTimingPlans(fileName, version);
      // Set after the call, so an exception from the merge leaves the result false.
      merged = true;
    }
  } catch (const FileKindError& e) {
    showFileError(signatureErrorText(e, fileName));
  } catch (const StreamError& e) {
    showFileError(e.message());
  } catch (const std::exception& e) {
    showFileError(QString::fromStdString(e.what()));
  }
  RunRoutineUpdateCheck();
  return merged;
}

bool OpenAAPDocument(const QString& fileName, bool replace) { return OpenAAPFile(fileName, replace); }

bool SaveArteryAsAAP(TDiagramForm* window) {
  if (!window) window = dispatcherHost().selectedDiagram();
  // An artery without intersections has nothing to export and is refused without a message.
  if (!window || !window->FFirstIntersection) return false;
  bool written = false;
  try {
    // The target is taken from DiagramFileName, so the caller must have set it. The callback lets
    // the writer ask for a reference file.
    written = WriteAAPArtery(DiagramFileName(), window, [] { return dispatcherHost().chooseAAPReferenceFile(); });
  } catch (const StreamError& e) {
    showFileError(e.message());
    return false;
  }
  // The file was written: the warning says what it lacks, and the export
  // counts as done (a close that asked for it goes on).
  if (written && CountArterialFrames() > 1)
    messageDlg(QStringLiteral("The loaded diagram file has multiple arteries, but an AAP file can have only one "
                              "artery.\r\nOnly the current artery was saved."),
               PromptKind::Warning, PbOk | PbHelp, 83);
  return written;
}

}  // namespace wl
