#pragma once
// The UTDF node model: every UTDF table reader fills one TUtdfIntersection
// per node ID in the UtdfNodeList of its exchange, and every writer writes
// from it. Import, merge and export convert between these nodes and the
// document; whoever does one owns the exchange (TUtdfExchange) and hands it
// to the tables.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace wl {

// A Single that a file did not supply; anything at or below
// UtdfMissingLimit counts as missing.
constexpr float UtdfMissingValue = -3.4e38f;
constexpr double UtdfMissingLimit = -1.7e38;
inline bool UtdfIsMissing(double v) { return v <= UtdfMissingLimit; }

// Directions of travel (lanes, phasing, volumes) or of a leg (layout).
enum UtdfDirection : uint8_t { UtdfN, UtdfS, UtdfE, UtdfW, UtdfNE, UtdfSW, UtdfSE, UtdfNW };
enum UtdfMovement : uint8_t { UtdfT, UtdfL, UtdfR, UtdfL2, UtdfR2, UtdfU };
constexpr int UtdfDirectionCount = 8;
constexpr int UtdfMovementCount = 6;

extern const char* const UtdfDirectionNames[UtdfDirectionCount];
extern const char* const UtdfMovementNames[UtdfMovementCount];

constexpr uint8_t UtdfOppositeDirection[UtdfDirectionCount] = {1, 0, 3, 2, 5, 4, 7, 6};
constexpr uint8_t UtdfClockwiseDirection[UtdfDirectionCount] = {4, 5, 6, 7, 2, 3, 1, 0};
constexpr uint8_t UtdfCounterClockwiseDirection[UtdfDirectionCount] = {7, 6, 4, 5, 0, 1, 2, 3};
struct UtdfUnitVector {
  double x, y;
};
extern const UtdfUnitVector UtdfDirectionVectors[UtdfDirectionCount];
// Movements from left to right are U, L2, L, T, R, R2; this gives the next
// one to the right of each (U follows R2 round the corner).
constexpr uint8_t UtdfMovementToRight[UtdfMovementCount] = {UtdfR, UtdfT, UtdfR2, UtdfL, UtdfU, UtdfL2};

// Compass bounds use the program's orientation codes.
enum UtdfBound : uint8_t { UtdfNB = 4, UtdfSB = 5, UtdfEB = 6, UtdfWB = 7 };
constexpr int UtdfBoundCount = 4;
uint8_t UtdfOppositeBound(uint8_t bound);
uint8_t UtdfRightTurnBound(uint8_t bound);
uint8_t UtdfLeftTurnBound(uint8_t bound);
QString UtdfBoundWord(uint8_t bound);  // "North", "South", "East", "West"

// Bits of TUtdfIntersection::TablesRead.
enum : uint8_t {
  UtdfReadTimings = 0x01,
  UtdfReadPhasings = 0x02,
  UtdfReadLanes = 0x04,
  UtdfReadLayout = 0x08,
  UtdfReadVolumes = 0x10,
  UtdfReadLinkDistance = 0x40,
};

// Bits of TUtdfLaneData::PresentFields: cells that carried the mark "*".
enum : uint8_t {
  UtdfMarkSatFlow = 0x01,
  UtdfMarkSatFlowPerm = 0x02,
  UtdfMarkSatFlowRTOR = 0x04,
  UtdfMarkHeadwayFact = 0x08,
  UtdfMarkDistance = 0x10,
  UtdfMarkTravelTime = 0x20,
};

using UtdfPhaseBytes = std::array<uint8_t, 4>;

struct TUtdfTimingPlan {
  QString PlanID;
  float CL = 0;
  std::vector<float> Splits;  // element n-1 is column "Sn"
  float Off = 0;
  UtdfPhaseBytes LD{};
  UtdfPhaseBytes Ref{};
  uint8_t ReferenceMode = 0;  // from the sign of a separate file's "Ref" cell
  float Clr = 0;
  uint8_t ControlType = 0;
  uint8_t LockTimings = 0;
  uint8_t ReferencedTo = 0;
  uint8_t Master = 0;
  uint8_t Yield = 0;
  std::array<int32_t, 8> NodeIds{};  // nodes run by this plan's controller
  bool CycleComputed = false;
};

struct TUtdfPhaseData {
  UtdfPhaseBytes BRP{};  // barrier, ring, position, a fourth digit
  float MinGreen = 0, MaxGreen = 0, VehExt = 0, TimeBeforeReduce = 0, TimeToReduce = 0, MinGap = 0,
        Yellow = 0, AllRed = 0, Recall = 0, Walk = 0, DontWalk = 0, PedCalls = 0, MinSplit = 0;
  uint8_t DualEntry = 0, InhibitMax = 0;
  float Start = 0, End = 0, Yield = 0, Yield170 = 0, LocalStart = 0, LocalYield = 0, LocalYield170 = 0,
        ActGreen = 0;
  bool exists() const { return BRP[0] != 0 || BRP[1] != 0 || BRP[2] != 0 || BRP[3] != 0; }
  int barrier() const { return BRP[0]; }
  int ring() const { return BRP[1]; }
  int position() const { return BRP[2]; }
};

// One lane group; lengths in feet, speeds in mph.
struct TUtdfLaneData {
  int32_t Lanes = 0, Shared = 0, StLanes = 0, IdealFlow = 0, SatFlow = 0, SatFlowPerm = 0, SatFlowRTOR = 0,
          Volume = 0, Peds = 0, Bicycles = 0, Growth = 0, HeavyVehicles = 0, BusStops = 0,
          Parking = -1,  // -1: no parking
      Midblock = 0;
  uint8_t PresentFields = 0;
  float Width = 0, Storage = 0, FirstDetect = 0, LastDetect = 0, LostTime = 0, PHF = 0, HeadwayFact = 0;
  UtdfPhaseBytes Phase{}, PermPhase{}, DetectPhase{};
  float Taper = 0, LostTimeAdjust = 0;
  uint8_t EnterBlocked = 0, AllowRTOR = 0, ExtendPhase = 0, SwitchPhase = 0, RightChanneled = 0, Alignment = 0,
          CBD = 0;
  float RightRadius = 0;
  int32_t AddLanes = 0;
  float TurningSpeed = 0;
  int32_t numDetects = 0;
  std::array<float, 6> DetectPos{}, DetectSize{}, DetectExtend{};
  std::array<int32_t, 6> DetectType{};
  float DetectQueue1 = 0, DetectDelay1 = 0;
};

// Links[d] of a node: NeighbourId is the node on leg d; the other fields
// describe the link on which traffic travelling in direction d arrives.
struct TUtdfLinkData {
  int32_t NeighbourId = 0;
  int32_t UpId = 0;
  QString Name;
  int32_t Lanes = 0;
  float Distance = 0, Speed = 0, Time = 0, Grade = 0, Median = 0, Offset = 0, CrosswalkWidth = 0,
        MandatoryDistance = 0, MandatoryDistance2 = 0, PositioningDistance = 0, PositioningDistance2 = 0;
  float CurvePtX = UtdfMissingValue, CurvePtY = UtdfMissingValue, CurvePtZ = UtdfMissingValue;
  uint8_t TWLTL = 0;
};

struct TUtdfLayoutData {
  uint8_t NodeType = 0;  // 0 signalized intersection, 1 external node
  float X = 0, Y = 0, Z = 0;
  double Longitude = 0, Latitude = 0;  // decimal degrees; missing or 0 = none
  QString IntName;
  QString Description;
  int32_t CBD = 0;
  std::array<TUtdfLinkData, UtdfDirectionCount> Links{};
};

struct TUtdfVolumeCount {
  double TimeStamp = 0;  // TDateTime: days since 30 December 1899
  int32_t TimeOfDay = 0;  // hhmm as read
  int32_t Counts[UtdfMovementCount][UtdfDirectionCount] = {};
};

using UtdfLaneGroups = std::array<std::array<TUtdfLaneData, UtdfDirectionCount>, UtdfMovementCount>;

// The start of each bound's earliest through phase.
struct UtdfThroughStarts {
  float Start[UtdfBoundCount] = {};
  uint8_t Bounds = 0;  // bit (bound - UtdfNB) set when that bound has one
};

// A node's timing, phasing and lane tables as an import read them, kept so
// that an export of an intersection nobody changed since writes them back
// cell for cell instead of deriving them anew from the document (which
// holds a movement's time, not each phase's, and one cycle per plan).
struct TUtdfReadTables {
  std::vector<TUtdfTimingPlan> TimingPlans;  // one per network plan, in its order
  std::vector<TUtdfPhaseData> Phases;
  UtdfLaneGroups LaneGroups{};
  int32_t ControllerId = 0;
  int32_t RunBy = 0;  // the node whose controller runs this one; 0 for its own
  uint8_t Legs = 0;  // bit d: a neighbour on leg d
  // The names and speeds of the legs as read.
  std::array<QString, UtdfDirectionCount> LegNames;
  std::array<float, UtdfDirectionCount> LegSpeeds{};
  // The document's timing of the intersection right after the import, and
  // what the names and speeds of its legs are derived from.
  QByteArray Fingerprint;
  QByteArray LegsFingerprint;
};

class TUtdfExchange;
class UtdfWritingIndex;
class TUtdfIntersection;
using TUtdfNodeList = std::vector<std::unique_ptr<TUtdfIntersection>>;

class TUtdfIntersection {
public:
  // A node of `exchange`, whose other nodes it looks up (controller, shared
  // lane groups, neighbours); a node of no exchange has no other nodes.
  TUtdfIntersection(int32_t id, TUtdfExchange* exchange);

  uint32_t WalkedDirections = 0;  // bit d: direction d used by an artery
  uint8_t AmbiguousApproaches = 0;  // bit (bound - UtdfNB)
  int32_t TotalLanes = -1;
  bool DirectionsAssigned = false;
  UtdfLaneGroups EffectiveLaneGroups{};
  int32_t NodeId = 0;
  int32_t ControllerId = 0;
  std::vector<TUtdfTimingPlan> TimingPlans;
  std::vector<TUtdfPhaseData> Phases;  // index = phase number - 1
  UtdfLaneGroups LaneGroups{};
  TUtdfLayoutData Layout;
  std::vector<TUtdfVolumeCount> VolumeCounts;
  // Per bound NB..WB: UTDF direction, movements used as through, left, right.
  std::array<std::array<uint8_t, 4>, UtdfBoundCount> ApproachMap{};
  uint8_t ShiftDirection = 0;
  uint8_t ExternalDirection = 0;
  uint8_t TablesRead = 0;
  // The node stood for an intersection of the document (made into one by an
  // import, filled from one by an export); such a node whose ID no
  // intersection holds any more is stale.
  bool WasIntersection = false;
  // An external node the export added at the end of a street of this node.
  int32_t AddedFor = 0;
  // The tables as read by the import that made the intersection; none
  // when the node was not read or made no intersection.
  std::shared_ptr<const TUtdfReadTables> ReadTables;

  int PlanIndexOf(const QString& planId) const;
  TUtdfIntersection* ControllerNode();
  bool IsSignalized();
  void PrepareEffectiveLaneGroups();
  // The lane groups changed: the effective lane groups and the lane total
  // are worked out again on next use.
  void ForgetDerivedLaneData();
  int GetTotalLanes();
  int DirectionLanes(int d) const;
  bool MovementExists(int d, int m);
  int PhaseUseCount(int phaseIndex) const;
  int EffectivePhaseUseCount(int phaseIndex);
  UtdfPhaseBytes MovementPhases(int d, int m, bool strict);
  int MovementBarrierRing(int d, int m);
  int PhaseSlotCount(int plan) const;
  bool DirectionsShareRing(int d1, int d2);
  float PhaseSplit(int plan, int phaseIndex) const;
  void FreeRingPhaseLists();
  const std::vector<UtdfPhaseBytes>& RingPhaseList(int ringIndex);
  int ComparePhaseOrder(const UtdfPhaseBytes& p, const UtdfPhaseBytes& q);
  UtdfThroughStarts ThroughPhaseStarts();
  void ComputeMissingCycles();
  bool IsWalked(uint8_t bound) const;
  void MarkWalked(uint8_t bound);

private:
  static int phaseUseCount(const UtdfLaneGroups& groups, int phaseIndex);
  TUtdfIntersection* findNode(int32_t id) const;
  const TUtdfNodeList& otherNodes() const;
  const TUtdfPhaseData* phaseWithBrp(const UtdfPhaseBytes& brp) const;

  TUtdfExchange* exchange_;
  std::array<std::vector<UtdfPhaseBytes>, 4> ringPhaseLists_;
  std::array<bool, 4> ringPhaseListBuilt_{};
};

// One UTDF import, merge or export: the nodes the tables read into and write
// from, and the values the exchange carries between them. Whoever imports or
// exports owns one; the tables and the node operations take it, so two
// exchanges share nothing.
class TUtdfExchange {
public:
  // The start values below; the volume range is the seven days up to now.
  TUtdfExchange();
  // The nodes point back to their exchange.
  TUtdfExchange(const TUtdfExchange&) = delete;
  TUtdfExchange& operator=(const TUtdfExchange&) = delete;

  TUtdfNodeList UtdfNodeList;  // owns the nodes, in order of first appearance
  QStringList UtdfCommonPlanIds;
  QStringList UtdfWarnings;
  bool UtdfCombinedFormat = true;  // the column sets of the combined file are in use
  bool UtdfMetric = false;
  // The factory defaults; an import sets the user's own.
  float UtdfYellowTime;
  float UtdfAllRedTime;
  double UtdfVolumeFrom;  // TDateTime
  double UtdfVolumeTo;
  double UtdfFoundFrom = 0;
  double UtdfFoundTo = 0;
  bool UtdfCountsInRange = false;
  int32_t UtdfCountMinutes = 0;
  QString UtdfCollectedBy;
  float UtdfAverageLinkLength = 0;
  // What an import could not keep as the file had it, per node ID, for the
  // one notice at its end.
  std::map<int32_t, QStringList> UtdfImportNotes;
  void NoteUtdfImport(int32_t id, const QString& text);
  // The line for the status bar once the imported document shows.
  QString UtdfImportStatus;

  // Nil for an ID of 0 or less; else the first node of that ID, created and
  // appended when absent and create is set.
  TUtdfIntersection* FindUtdfNode(int32_t id, bool create);
  void ClearUtdfNodes();
  bool UtdfIsMetric(bool cellHadDecimalPoint) const;

  TUtdfIntersection* NextUtdfNode(TUtdfIntersection* node, uint8_t& bound);
  TUtdfIntersection* NextSignalizedUtdfNode(TUtdfIntersection* node, uint8_t& bound, double& distance,
                                            bool& alreadyWalked);

private:
  friend class TUtdfIntersection;
  friend class UtdfControllerIndex;
  friend class UtdfWritingIndex;
  // Where each ID stood in the list when it was last indexed; checked
  // before use, so that the list may be sorted or thinned out meanwhile.
  std::unordered_map<int32_t, size_t> index_;
  // While an UtdfControllerIndex lives: per node ID, the last node whose
  // plans name it.
  const std::unordered_map<int32_t, TUtdfIntersection*>* namedBy_ = nullptr;
  // While an UtdfWritingIndex lives: the nodes by ID and by controller.
  const UtdfWritingIndex* writing_ = nullptr;
};

// For a pass over the nodes that changes no plan's node list: the nodes a
// controller runs are looked up once instead of by every ControllerNode.
class UtdfControllerIndex {
public:
  explicit UtdfControllerIndex(TUtdfExchange& exchange);
  ~UtdfControllerIndex();
  UtdfControllerIndex(const UtdfControllerIndex&) = delete;
  UtdfControllerIndex& operator=(const UtdfControllerIndex&) = delete;

private:
  TUtdfExchange& exchange_;
  const std::unordered_map<int32_t, TUtdfIntersection*>* previous_;
  std::unordered_map<int32_t, TUtdfIntersection*> namedBy_;
};

// For a pass that writes tables, which changes neither the node list nor
// any node's ID, controller or plans' node lists: besides the controllers,
// the nodes that may share one are looked up by ID instead of by a scan of
// the whole list for every node (a grid's external nodes, with no lanes of
// their own, would scan it on every question about their lanes).
class UtdfWritingIndex {
public:
  explicit UtdfWritingIndex(TUtdfExchange& exchange);
  ~UtdfWritingIndex();
  UtdfWritingIndex(const UtdfWritingIndex&) = delete;
  UtdfWritingIndex& operator=(const UtdfWritingIndex&) = delete;

private:
  friend class TUtdfIntersection;
  // The list positions, in order, of the nodes that may share the
  // controller: the controller itself, nodes naming it as their controller
  // and nodes its plans name. False when the list changed size since.
  bool mayShare(const TUtdfIntersection& controller, std::vector<size_t>& positions) const;

  TUtdfExchange& exchange_;
  const UtdfWritingIndex* previous_;
  UtdfControllerIndex controllers_;
  size_t listSize_;
  // (ID, list position) pairs, sorted.
  std::vector<std::pair<int32_t, size_t>> byNodeId_;
  std::vector<std::pair<int32_t, size_t>> byControllerId_;
};

bool PhaseListed(int phase, const UtdfPhaseBytes& phases);
bool NoPhasesListed(const UtdfPhaseBytes& phases);
void NormalizePhaseList(UtdfPhaseBytes& phases);
int ComparePhasesInRing(const UtdfPhaseBytes& a, const UtdfPhaseBytes& b);

// TDateTime (days since 30 December 1899, time as the fraction) and back.
double UtdfDateTimeFromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
bool UtdfDateTimeToParts(double stamp, int& year, int& month, int& day, int& hour, int& minute, int& second);
double UtdfNow();

// a x b / c rounded half away from zero, with a 64-bit product; 0 when c is 0.
int64_t UtdfMulDivRound(int64_t a, int64_t b, int64_t c);

}  // namespace wl
