#pragma once
// The network-wide records and the document globals: network parameters,
// timing plans and the document flags. Everything here lives on the
// user-interface thread.
#include "platform/shortstring.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace wl {

#pragma pack(push, 1)

// Network-wide parameters (stored, 584 bytes).
struct NetworkParmRecord {
  int32_t ActiveDiagram;        // 1-based number of the diagram window active when stored; 0 none
  int32_t CurrentTimingPlan;    // 0-based index into NetworkTimingPlans
  int32_t NetworkViewBounds[4]; // left, top, right, bottom (pixels, main window client)
  char BackgroundMapFile[260];          // absolute path, NUL-terminated
  char BackgroundMapRelativeFile[260];  // relative to the document's folder
  float MapImageNWX;            // north-west corner, network units
  float MapImageNWY;
  float MapImagePixelsPerUnit;  // 0 = map not placed
  double MapImageNWLatitude;    // radians
  double MapImageNWLongitude;
  uint8_t MapImageGeoReferenced;
  uint8_t HideBackgroundMap;
  uint8_t NetworkViewZoomIndex;
  uint8_t NetworkViewWindowState;  // 0 normal, 1 minimised, 2 maximised
  uint8_t SynchronizeHorizontalScales;
  uint8_t MapImageTransparency;
  uint8_t OverrideBackgroundColor;
  uint8_t Reserved579;
  int32_t NetworkViewBackgroundColor;  // Windows colour value
};
static_assert(sizeof(NetworkParmRecord) == 584);

// One network timing plan (stored, 167 bytes).
struct NetworkTimingPlanRecord {
  ShortString<63> Name;
  ShortString<63> Notes;
  float CycleLength;            // seconds; never below 1
  float Reserved132;            // carried as it is; 0.5 after a reset
  float CycleRangeLow;          // optimiser's cycle search range (s); 0 = none
  float CycleRangeHigh;
  uint8_t SearchCycleRange;     // "Find Optimal &Cycle Length in Range"
  uint8_t SynchronizeVerticalScales;
  uint8_t Reserved146;
  uint8_t FlowBaseline;         // platoon-progression baseline (radio index)
  double SignalCycleStartTime;  // day number with fraction; 0 = not synchronised
  int32_t SynchronizedArtery;   // 0-based
  int32_t SynchronizedIntersection;  // 0-based, within that diagram
  uint8_t SynchronizedIndication;    // 0 green, 1 flashing don't walk, 2 yellow, 3 red
  uint8_t SynchronizedMovement;      // 0 through, 1 first left, 2 second left, 3 pedestrian
  uint8_t SynchronizedDirection;     // orientation code 4 to 7
};
static_assert(sizeof(NetworkTimingPlanRecord) == 167);

#pragma pack(pop)

using TNetworkTimingPlanRecordArray = std::vector<NetworkTimingPlanRecord>;

// More timing plans than any network uses: a file that claims more is
// damaged (every intersection would carry a timing record for each).
constexpr int MaxFileTimingPlans = 1000;

void ResetNetworkParameters(NetworkParmRecord& record);
void ResetTimingPlanRecord(NetworkTimingPlanRecord& record);
// The timing plans become one default plan. Diagram and intersection arrays
// are left to the callers.
void ResetTimingPlans();

// The current document's records and flags (model/document.h holds them).
NetworkParmRecord& NetworkParms();
TNetworkTimingPlanRecordArray& NetworkTimingPlans();  // never empty
// No unsaved changes, and the AAP transfer file is up to date: read here,
// changed only through MarkDocumentChanged and SetDocumentSavedState.
bool DiagramSaved();
bool AAPExported();
bool& AAPExportNotNeeded();   // set by new, clear and load
bool& UncoordinatedWarned();  // the "effectively uncoordinated" warning was shown
QString& DiagramFileName();
uint16_t& MaximumCapacity();  // largest per-direction capacity over all intersections
bool LinksNeedResolving();    // the link pointers must be rebuilt from the stored slots
// The one place that says the links changed: an intersection, arterial or
// link was added, removed, moved or replaced, so the pointers are rebuilt
// from the stored slots before they are next followed.
void MarkLinksChanged();

// The current plan index, kept inside the plan list even when a damaged file
// stored something else.
int CurrentPlanIndex();
inline NetworkTimingPlanRecord& CurrentPlan() { return NetworkTimingPlans()[size_t(CurrentPlanIndex())]; }
// Cycle length of a plan (seconds); 0 for an index outside the list.
double PlanCycleLength(int plan);

}  // namespace wl
