#pragma once
// One arterial: its records, settings and intersection list. Kept without
// any widget; the on-screen diagram window shows one of these and tells it
// nothing the model needs. The document holds all arterials in a circular
// ring headed by FirstArterialFrame.
#include "model/applicableplans.h"
#include "model/arterial.h"
#include "model/intersectionlink.h"
#include "model/tables.h"

#include <QString>
#include <memory>
#include <vector>

namespace wl {

class TTripLog;

// An annotation of a diagram; the diagram drawing derives the real one.
class TDiagramAnnotationItem {
public:
  virtual ~TDiagramAnnotationItem() = default;
  TApplicableTimingPlans ApplicablePlans;  // empty: shown in every plan
};

// Diagram flags (bits of TDiagramForm::FDiagramFlags).
constexpr uint8_t DFPagesStale = 1u << 0;
constexpr uint8_t DFChosenForPrinting = 1u << 1;
constexpr uint8_t DFTravelTimeMark = 1u << 2;
constexpr uint8_t DFScreenDrawing = 1u << 3;
constexpr uint8_t DFPaintingSuppressed = 1u << 4;

// The arterial of one diagram window. Owned by the document's ring; freeing
// it frees its intersection list.
class TDiagramForm {
public:
  // Creation defaults of the records; one plan layout per network timing plan.
  TDiagramForm();
  ~TDiagramForm();
  TDiagramForm(const TDiagramForm&) = delete;
  TDiagramForm& operator=(const TDiagramForm&) = delete;

  DiagramParmRecord FDiagramParms;
  TDiagramTimingPlanRecordArray FTimingPlanLayouts;  // same index as NetworkTimingPlans
  TLabelFonts FLabelFonts;          // Diagram Title, Intersection Name, Band Speed, Splits
  TPlotFonts FPlotFonts;            // trip-log plots of this diagram
  QString FPlotTitles[2];           // custom trip-log plot titles per travel direction
  bool FPlotTitleFlags[2] = {false, false};
  ArterialBlock FArterial;          // parameters and direction display records
  QString FArterialNotes;           // the complete notes
  QString Caption;                  // the arterial's full name
  std::vector<std::unique_ptr<TDiagramAnnotationItem>> FAnnotations;

  IntersectionLink* FFirstIntersection = nullptr;
  IntersectionLink* FLastIntersection = nullptr;
  // Range of the travel-time analysis; normally the two ends.
  IntersectionLink* FAnalysisFirst = nullptr;
  IntersectionLink* FAnalysisLast = nullptr;
  // Stored From and To of the report's subsection and whether it is analysed.
  int32_t FAnalysisFromIndex = 0;
  int32_t FAnalysisToIndex = 0;
  bool FAnalyseSubsection = false;
  IntersectionLink* FSelectedIntersection = nullptr;

  TDiagramForm* FNextDiagram = nullptr;
  TDiagramForm* FPreviousDiagram = nullptr;

  // The trip logs that run along this arterial (drawn on the diagram) and
  // those that do not (not owned). A cache of the trip-log analysis, filled
  // as the logs are first drawn or analysed, also by a drawing.
  mutable std::vector<TTripLog*> FShownTripLogs;
  mutable std::vector<TTripLog*> FShownTripPlots;
  std::vector<float> FPageStarts;   // ft
  uint8_t FDiagramFlags = DFPagesStale | DFScreenDrawing;
  uint16_t MaximumDirectionCapacity[2] = {0, 0};

  int ScalingFactor = 80;           // zoom, percent
  bool ScaleToFit = false;
  SelectionStateIndex SelectionState = SSNothing;

  ArterialParmRecord& ArterialParms() { return FArterial.Parms; }
  const ArterialParmRecord& ArterialParms() const { return FArterial.Parms; }
  DirectionDisplayRecord* DirectionDisplay() { return FArterial.Directions; }

  // Clears the selection and tells the views that the arterial changed.
  void InvalidateDiagram();
  // Frees every intersection of the list.
  void FreeIntersectionList();
};

// Head of the current document's circular ring of arterials; nullptr when
// there is none. The ring owns its arterials.
TDiagramForm*& FirstArterialFrame();
// The arterial whose window was last activated; nullptr when none.
TDiagramForm*& CurrentDiagramWindow();

// Frees a node with everything it owns.
void FreeIntersectionLink(IntersectionLink* node);
// Frees an arterial of the current document that is already out of its
// ring; its window, if it has one, closes first.
void FreeArterialFrame(TDiagramForm* window);
// Frees the network annotations, the trip logs and every arterial.
void FreeAllArterialFrames();
// A new, empty document: no arterial, one default timing plan, flags set.
void ResetDiagramDocument();

}  // namespace wl
