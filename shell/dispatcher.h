#pragma once
// Every file the user opens, merges or saves passes through here. Opening
// tells the kind by content and hands the file to its reader; saving picks
// the writer by the name's extension and the chosen filter, keeps a backup
// of the file being overwritten and takes care of the lock files.
#include <QSize>
#include <QImage>
#include <QString>
#include <memory>

namespace wl {

class Document;
class TDiagramForm;

enum class LockOverrideChoice { Cancel, Overwrite, SaveAs };

struct LockOverrideReply {
  LockOverrideChoice Choice = LockOverrideChoice::Cancel;
  bool TurnOffLocking = false;  // "Turn off file-locking ..."
};

// What the dispatcher asks of the main window. The defaults are the headless
// answers.
class DispatcherHost {
public:
  virtual ~DispatcherHost() = default;
  // While the GPS receiver runs, backup messages must not stop the program.
  virtual bool gpsReceiverBusy() { return false; }
  // GetSelectedDiagram.
  virtual TDiagramForm* selectedDiagram();
  virtual void addCurrentFileToRecentList() {}
  // The override form for a file locked by someone else.
  virtual LockOverrideReply askLockOverride(const QString& /*fileName*/, const QString& /*message*/) { return {}; }
  // The override form's own Save dialog; false when cancelled.
  virtual bool askLockSaveAsName(QString& /*fileName*/) { return false; }
  // The size of the window's paint box in pixels (a bitmap is that large).
  virtual QSize paintBoxSize(TDiagramForm* window);
  // A document read from a file that a merge opened (a UTDF file) takes the
  // place of the open one as File > New leaves a closed document: lock
  // released, unnamed.
  virtual void replaceWithImported(std::unique_ptr<Document> built);
  // The AAP export's "Reference file" dialog; empty when none was chosen.
  virtual QString chooseAAPReferenceFile() { return {}; }
};
// nullptr restores the headless host.
void installDispatcherHost(DispatcherHost* host);
DispatcherHost& dispatcherHost();

// Opens (replace: the caller has closed the old document) or merges any
// supported file. True when something was read.
bool OpenDocumentFile(const QString& fileName, bool replace, bool lock);

// What the user chose in the Save dialog.
struct SaveChoice {
  QString FileName;
  int FilterIndex = 3;  // SFDiagram
};
// window nullptr: the whole document; otherwise that artery alone. With
// useCurrentName the document is written to DiagramFileName, otherwise to
// the choice. True when the file was written.
bool SaveDocumentToFile(TDiagramForm* window, bool useCurrentName, const SaveChoice& choice = {});

// The decision of the override form once closed: the name to save under
// (changed after Save As), or false for Cancel.
bool ResolveLockOverride(const LockOverrideReply& reply, QString& fileName);

// Appends the timing plans of another diagram file; true when they were.
bool MergeTimingPlansFromFile(const QString& fileName);
bool OpenAAPDocument(const QString& fileName, bool replace);
bool SaveArteryAsAAP(TDiagramForm* window);

// Pictures of one diagram (nullptr: the selected one). The metafile is
// written as SVG.
bool WriteDiagramMetafile(TDiagramForm* window, const QString& fileName);
// The pictures the writers save, for the clipboard too: the SVG of the
// printed page (empty when it could not be drawn) and the bitmap of the
// window's paint box on the background colour (null when it has no size).
QByteArray DiagramMetafileBytes(TDiagramForm* window);
QImage DiagramBitmapImage(TDiagramForm* window);
bool WriteDiagramBitmap(TDiagramForm* window, const QString& fileName, bool asPNG);

}  // namespace wl
