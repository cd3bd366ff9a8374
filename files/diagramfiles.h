#pragma once
// Diagram streams and files of the open document: the binding of the section
// reader and writer to the document, reading a stream into (or beside) the
// document with the repairs that follow, and writing the document, one
// diagram or one intersection.
#include "files/fileloadingparser.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>

namespace wl {

class Document;

// What the diagram streams ask of the main window and the views. The
// defaults are the headless answers; the shell installs the real ones.
class DiagramFileHost {
public:
  virtual ~DiagramFileHost() = default;
  // TQLARDMainMDI.GetSelectedDiagram.
  virtual TDiagramForm* selectedDiagram();
  virtual void bringToFront(TDiagramForm* window);
  // Hourglass cursor and the main window's update lock during a read.
  virtual void beginLoad() {}
  virtual void endLoad() {}
  virtual void applyNetworkViewPlacement() {}
  virtual void storeNetworkViewPlacement() {}
  // The GPS window's clock-synchronisation choices into the current plan.
  virtual void storeSynchSettings() {}
  // The window's placement in the main window's client area.
  virtual void fillPlacement(TDiagramForm& window, DiagramPlacementRecord& record);
  virtual void applyPlacement(TDiagramForm& window, const DiagramPlacementRecord& record);
  // After the whole document was written in the current format: undoing
  // back to the start no longer marks it saved.
  virtual void savedInCurrentFormat() {}
};
// The placement a window of the current document was given or read with;
// false when there is none. Kept with the document, so that the windows of
// a document read beside the open one are placed once it is swapped in.
bool StoredDiagramPlacement(const TDiagramForm& window, DiagramPlacementRecord& record);
// nullptr restores the headless host.
void installDiagramFileHost(DiagramFileHost* host);
DiagramFileHost& diagramFileHost();

// Binds the section reader and writer to the open document.
class TDiagramLoadingParser : public TFileLoadingParser {
public:
  // Insert mode with undo steps; replace mode when the document is empty.
  TDiagramLoadingParser();

  DiagramPlacementRecord Placement{};
  TDiagramForm* FirstLoaded = nullptr;
  // Callers set these directly before writing one diagram or reading or
  // writing one intersection.
  TDiagramForm* Current = nullptr;
  IntersectionLink* CurrentLink = nullptr;
  // Every diagram created by this read, in order.
  std::vector<TDiagramForm*> Created;

  void NetworkLoaded() override;
  void BeginDiagram() override;
  void BeginIntersection() override;
  void BeforeWriteDiagram() override;
  void DiagramPlacementLoaded() override;
  void BeforeWriteDiagramView() override;
  TTripLogSections& TripLogs() override;
  NetworkParmRecord& NetworkRecord() override;
  TNetworkTimingPlanRecordArray& GetTimingPlans() override;
  void SetTimingPlanCount(int count) override;
  void AppendTimingPlan() override;
  TAnnotationSections& NetworkAnnotations() override;
  DiagramParmRecord& DiagramViewRecord() override;
  TDiagramTimingPlanRecordArray& GetDiagramTimingPlans() override;
  QByteArray GetDiagramName() override;
  QByteArray GetArterialNotes() override;
  LabelFontRecord* LabelRecords() override;
  PlotFontRecord* FontRecords() override;
  QByteArray GetPlotTitle(int index) override;
  uint16_t PlotTitleFlags() override;
  ArterialBlock& DiagramSettingsRecord() override;
  DiagramPlacementRecord& PlacementRecord() override;
  TAnnotationSections& DiagramAnnotations() override;
  TDiagramForm* CurrentDiagram() override { return Current; }
  TDiagramForm* FirstLoadedDiagram() override { return FirstLoaded; }
  bool FirstDiagram() override;
  bool NextDiagram() override;
  void SetDiagramName(const QByteArray& name) override;
  void SetArterialNotes(const QByteArray& notes) override;
  void SetPlotTitle(int index, const QByteArray& title) override;
  void SetPlotTitleFlags(uint16_t flags) override;
  TIntersectionParameters* CurrentIntersection() override;
  void FirstIntersection() override;
  void NextIntersection() override;
  bool AskKeepExistingCycle(const QByteArray& planName, float streamCycle, float documentCycle) override;

private:
  TDiagramForm& Diagram();
  std::unique_ptr<TDiagramAnnotationSections> annotations_;
};

// No diagram, or a single one without intersections, and neither trip logs
// nor network annotations.
bool IsDocumentEmpty();

// Reads a stream of any version (older ones through the installed reader)
// into the document and repairs it. A stream
// that fails the checks, or a read that fails, leaves the document exactly as
// it was and throws (DgmFormatError or StreamError).
void LoadDiagramStream(ByteReader& in, int version, TDiagramLoadingParser& parser);
// Runs `read` with a new, empty document made current, and hands that
// document back; the open document and its windows are not touched. When
// `read` throws, the new document is dropped and the exception passes on.
std::unique_ptr<Document> ReadIntoNewDocument(const std::function<void()>& read);
// The whole document written by StoreDiagramStream(nullptr), read into a
// document of its own as it was: no questions, no repairs beyond the read's.
// It takes the current document's file name and AAP flags.
std::unique_ptr<Document> ReadDocumentSnapshot(const QByteArray& snapshot);

// nullptr: the whole document; a diagram: the network part and that diagram.
void StoreDiagramStream(TDiagramForm* diagram, ByteWriter& out);
QByteArray StoreDiagramStream(TDiagramForm* diagram);

// One intersection's sections, alone (clipboard, undo, dividing).
QByteArray StoreIntersectionStream(TDiagramForm* window, IntersectionLink* node);
// Reads such a stream into an existing intersection of the window. The
// stream is checked whole first.
void LoadIntersectionStream(const QByteArray& stream, TDiagramForm* window, IntersectionLink* node);

// Reads a diagram file of the given version (its signature's number). The
// message of a failure names the file and the place; the document is left as
// it was. The file is read whole at once, so whether others may write it
// meanwhile (exclusive) makes no difference here.
void LoadDiagramFile(const QString& fileName, int version, TDiagramLoadingParser& parser, bool exclusive = false);
// The reading of LoadDiagramFile for bytes already in memory (a clipboard
// stream); errors raise StreamError.
void LoadDiagramBytes(const QByteArray& bytes, int version, TDiagramLoadingParser& parser);
// A merge of a file or of a pasted diagram into the open document: `read`
// adds to it through the parser it is given, and the whole merge is one step
// to undo (the document as it was). Returns the number of plans read.
int MergeIntoOpenDocument(const std::function<void(TDiagramLoadingParser&)>& read, const QString& description);
// Writes the document (nullptr) or one diagram to DiagramFileName in the
// chosen version (index into DgmFileVersions). Throws on failure; the file on
// disk is replaced only when the new one is complete.
bool StoreDiagramFile(TDiagramForm* diagram, int versionChoice);

// Writers and readers of the older versions, installed by their own code.
using OlderDgmWriter = QByteArray (*)(TDiagramForm* diagram, int version);
using OlderDgmReader = void (*)(ByteReader& in, int version, TFileLoadingParser& parser);
void installOlderDgmFormats(OlderDgmWriter writer, OlderDgmReader reader);
// Whether they are installed.
bool OlderDgmFormatsAvailable();

}  // namespace wl
