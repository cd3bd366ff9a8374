#pragma once
// The one writer and reader of diagram streams of the current version. It
// never touches the document itself: every record, list and counter it
// writes or fills is reached through the sink operations below, which the
// document binding and the private binding supply.
#include "files/dgmsections.h"
#include "model/arterial.h"
#include "model/documentsections.h"
#include "model/intersection.h"
#include "model/network.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace wl {

enum LoadingMode : uint8_t { LMReplace = 0, LMInsert = 1, LMPrivate = 2 };

class TFileLoadingParser {
public:
  // Replace: mode 0, else 1; records undo steps unless replacing.
  explicit TFileLoadingParser(bool replace);
  virtual ~TFileLoadingParser();
  TFileLoadingParser(const TFileLoadingParser&) = delete;
  TFileLoadingParser& operator=(const TFileLoadingParser&) = delete;

  // A whole stream: file header, network part, and all diagrams or only the
  // sink's current diagram.
  void WriteDocument(bool allDiagrams, ByteWriter& out);
  // Reads from the reader's position to its end. The stream is checked
  // whole before anything reaches the sink (DgmFormatError); a read that
  // fails later drops the trip logs and network annotations it had read.
  bool ReadDocument(ByteReader& in, int fileVersion);
  // One diagram's kind-4 run, then (writing) its intersections.
  void WriteDiagramSections(ByteWriter& out);
  void ReadDiagramSections(ByteReader& in, int fileVersion);
  // One intersection's kind-6 run. Also used alone on a stream of exactly one
  // intersection; the caller then sets the sink's current diagram and
  // intersection itself.
  void WriteIntersectionSections(ByteWriter& out);
  void ReadIntersectionSections(ByteReader& in, int fileVersion);

  void StartDiagram();
  void StartIntersection();
  void DropEmptyNetworkAnnotations();

  uint8_t LoadMode() const { return mode_; }
  void SetLoadMode(uint8_t mode) { mode_ = mode; }

  // Creating a diagram window records an undo step.
  bool PushUndo = false;
  // A read that asks nothing and reports nothing (a check that a stream
  // reads, before the real read).
  bool Quiet = false;
  // Snapshot restores: the stream's network annotations and trip logs are
  // the document's own and are not added again.
  bool SkipNetworkExtras = false;
  // 1-based number of the intersection being read or written.
  int IntersectionCounter = 0;
  // Timing plans of the stream; 0 until known.
  int FilePlanCount = 0;
  // An adjusted-cycle choice was out of range and reset.
  bool AdjustedCycleReset = false;
  // The reader numbered the arterials of its link slots within the document
  // already (older files): the repairs after the read do not shift them.
  bool LinkSlotsPlaced = false;
  // Per plan of the stream: the answers of the cycle question of an insert
  // and the ratio stream cycle / document cycle (1 where none was asked).
  std::vector<bool> KeepExistingCycle;
  std::vector<float> CycleRatios;

  // Sink operations.
  virtual void NetworkLoaded() {}
  virtual void BeginDiagram() = 0;
  virtual void BeginIntersection() = 0;
  virtual void BeforeWriteDiagram() {}
  virtual void DiagramPlacementLoaded() {}
  virtual void BeforeWriteDiagramView() {}
  virtual void DiagramSettingsLoaded() {}
  virtual TTripLogSections& TripLogs() = 0;
  virtual NetworkParmRecord& NetworkRecord() = 0;
  virtual TNetworkTimingPlanRecordArray& GetTimingPlans() = 0;
  virtual void SetTimingPlanCount(int count) = 0;
  virtual void AppendTimingPlan() = 0;
  virtual TAnnotationSections& NetworkAnnotations() = 0;
  virtual DiagramParmRecord& DiagramViewRecord() = 0;
  virtual TDiagramTimingPlanRecordArray& GetDiagramTimingPlans() = 0;
  // Texts are Windows-1252 bytes.
  virtual QByteArray GetDiagramName() = 0;
  virtual QByteArray GetArterialNotes() = 0;
  virtual LabelFontRecord* LabelRecords() = 0;  // four
  virtual PlotFontRecord* FontRecords() = 0;    // seven
  virtual QByteArray GetPlotTitle(int index) = 0;
  virtual uint16_t PlotTitleFlags() = 0;
  virtual ArterialBlock& DiagramSettingsRecord() = 0;
  virtual DiagramPlacementRecord& PlacementRecord() = 0;
  virtual TAnnotationSections& DiagramAnnotations() = 0;
  virtual TDiagramForm* CurrentDiagram() { return nullptr; }
  virtual TDiagramForm* FirstLoadedDiagram() { return nullptr; }
  // Writing: the iteration over the diagrams; false when there is none.
  virtual bool FirstDiagram() = 0;
  virtual bool NextDiagram() = 0;
  virtual void SetDiagramName(const QByteArray& name) = 0;
  virtual void SetArterialNotes(const QByteArray& notes) = 0;
  virtual void SetPlotTitle(int index, const QByteArray& title) = 0;
  virtual void SetPlotTitleFlags(uint16_t flags) = 0;
  virtual TIntersectionParameters* CurrentIntersection() = 0;
  virtual void FirstIntersection() = 0;
  virtual void NextIntersection() = 0;
  // The cycle question of an insert: true keeps the document's cycle.
  virtual bool AskKeepExistingCycle(const QByteArray& planName, float streamCycle, float documentCycle);

private:
  void ReadTimingPlans(ByteReader& in, const DgmSectionHeader& h);
  void ReadDiagramSection(ByteReader& in, const DgmSectionHeader& h, qint64 headAt, int fileVersion);

  uint8_t mode_ = LMInsert;
  bool diagramStarted_ = false;  // a diagram was begun by this read
  int titlesRead_ = 0;           // 4/11 sections of the current diagram
};

// The intersection's forward orientation written to files: its own code,
// else the arterial's.
uint8_t WrittenOrientation(const ArterialParmRecord& arterial, const IntersectionRecord& record);

// The posted speed that goes with a design speed (both mph) in the user's
// speed unit: 1.5 above the design speed, to the nearest 5 (halves to even).
double PostedSpeedForDesign(double design);

}  // namespace wl
