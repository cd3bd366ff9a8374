#pragma once
// The user's preferences: six fixed-layout records, loaded once at start-up
// and written back when they change. They belong to the one application
// settings object of the process, which also keeps what the subsystems above
// remember for the whole run; the names every drawing, formatting and editing
// routine reads (UnitPrefs, LayoutPrefs, ...) refer into it. The companion
// programs share the layouts.
#include "model/diagramrecords.h"
#include "platform/shortstring.h"

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace wl {

#pragma pack(push, 1)

// Distances are held in feet and speeds in miles per hour; these only choose
// how they are shown.
struct UnitsOfMeasureRecord {
  uint8_t DistanceUnit = 0;       // 0 feet, 1 yards, 2 miles, 3 meters, 4 kilometers
  uint8_t VehicleLengthUnit = 0;  // same codes
  uint8_t SizeUnit = 0;           // 0 inch, 1 cm
  uint8_t SpeedUnit = 2;          // 0 f/s, 1 y/s, 2 mph, 3 m/s, 4 km/h
  uint8_t SplitUnit = 1;          // 0 percent, 1 seconds
  uint8_t OffsetUnit = 1;         // 0 percent, 1 seconds
  uint8_t SplitDecimals = 0;      // 0..7
  uint8_t OffsetDecimals = 0;     // 0..7
};
static_assert(sizeof(UnitsOfMeasureRecord) == 8);

enum FileFlagBit : uint8_t { FFStartInFolder = 1, FFNoBackup = 2, FFNoLockFiles = 4 };

// Seeds of new intersections (0-19, 33-34) and diagram windows (20-32, 35),
// and the file options.
struct DefaultParmRecord {
  float StartupLostTime = 3.0f;
  float ClearanceLostTime = 2.0f;
  float FlashingDontWalk = 0.0f;
  float Yellow = 3.0f;
  float AllRed = 0.5f;
  float VehicleLength = 25.0f;       // feet
  float PlatoonDispersion = 0.35f;
  float MaxDispersionTime = 999.9f;  // seconds
  uint8_t OffsetReference = 0;       // 0..8
  uint8_t BandAction = 3;            // BATaper
  uint8_t LeftTurnSequence = 1;      // 0 none, 1 lead, 2 lag, 3 lead+lag
  uint8_t ZoomIndex = 0;
  uint8_t FileFlags = 0;             // FileFlagBit
  ShortString<255> Folder;
  uint8_t Reserved293[3] = {};
};
static_assert(sizeof(DefaultParmRecord) == 296);

enum BandFlagBit : uint16_t {
  BFSpeeds = 1 << 0,
  BFWidths = 1 << 1,
  BFWidthsWithBW = 1 << 2,
  BFWidthUnits = 1 << 3,
  BFWidthArrow = 1 << 4,
  BFFillBands = 1 << 5,
  BFAccelerationCurve = 1 << 6,
  BFSeparateCycles = 1 << 7,
  BFOneBandPerDirection = 1 << 8,
};
enum SplitFlagBit : uint8_t {
  SPShow = 1 << 0,
  SPSideStreet = 1 << 1,
  SPMinimum = 1 << 2,
  SPUnits = 1 << 3,
  SPOneCycle = 1 << 4,
};
enum VolumeFlagBit : uint8_t { VFShow = 1 << 0, VFSideStreet = 1 << 1, VFUnits = 1 << 2, VFOneCycle = 1 << 3 };
enum TripPlotFlagBit : uint8_t {
  TPTitleLogs = 1 << 0,
  TPTitleDate = 1 << 1,
  TPTitleStart = 1 << 2,
  TPLegendRuns = 1 << 3,
  TPLegendDate = 1 << 4,
  TPLegendStart = 1 << 5,
  TPTitleToday = 1 << 6,
  TPRunNumber = 1 << 7,
};
enum OffsetPlacementIndex : uint8_t { OPHidden = 0, OPBelowNames = 1, OPAtReferencePoints = 2 };

struct LayoutOptionsRecord {
  uint8_t TimeMarkerStyle = 0;       // 0 ticks both sides, 1 grid lines
  uint8_t OffsetPlacement = OPAtReferencePoints;
  uint16_t SecondsPerMark = 10;      // 1..999
  uint16_t NameLines = 2;            // 1..9 each
  uint16_t OffsetLines = 1;
  uint16_t DistanceLines = 1;
  uint16_t TravelTimeLines = 1;
  int32_t MinorMarkSeconds = -2;     // negative: hidden, the magnitude kept
  uint8_t ShowDateTime = 1;
  uint16_t BandFlags = 0x007B;       // BandFlagBit
  uint8_t OldBandFill = 0;           // obsolete, folded into BandFlags
  uint8_t LabelOffsetsOS = 0;
  uint8_t ShowOffsetUnits = 1;
  uint8_t SplitFlags = 0x09;         // SplitFlagBit
  uint8_t OldSplitSwitches[3] = {};  // obsolete, folded into SplitFlags
  uint8_t SplitLabelStyle = 0;       // 0 arrows, 1 short, 2 long letters, 3 phase numbers
  uint8_t ShowDistances = 0;
  uint8_t ShowTravelTimes = 0;
  uint8_t PrintFileNameDate = 1;
  uint8_t PrintScales = 0x01;        // bit 0 vertical, bit 1 horizontal
  uint8_t StandardVScale = 0;
  uint8_t StandardHScale = 0;
  uint8_t PlatoonFlowFlags = 0x01;   // bit 0 solid fills, bit 1 time-space blocks
  uint8_t PageOrientation = 1;       // 0 portrait, 1 landscape
  uint8_t DriveRule = 0;             // 0 right-hand, 1 left-hand traffic
  uint8_t TripPlotFlags = 0xFF;      // TripPlotFlagBit
  uint8_t OldSwitches[7] = {};       // obsolete (offsets 37..43)
  uint8_t BandWidthDecimals = 0;
  uint8_t Reserved45 = 0;
  uint8_t LabelTimeMarkers = 0;
  uint8_t Reserved47 = 0;
  float TimeZeroLineWidth = 0.015f;  // inches
  float MajorTickWidth = 0.015f;
  float MinorTickWidth = 0.015f;
  float MajorGridWidth = 0.01f;
  float MinorGridWidth = 0.01f;
  int32_t MaxLogsInTitle = 6;
  int32_t MaxRunsInLegend = 16;
  float AccelerationConstant1 = 4.0f;
  float AccelerationConstant2 = 0.8f;
  uint8_t VolumeFlags = 0x0C;        // VolumeFlagBit
  uint8_t VolumeLabelStyle = 0;
  uint8_t SplitValueShown = 0;       // 0 total, 1 green + yellow, 2 green
  uint8_t FlowFillColouring = 1;     // 0 single, 1 gradient, 2 gradient to black
  int32_t GradientColorCount = 8;    // 1..255
};
static_assert(sizeof(LayoutOptionsRecord) == 92);

struct DesktopOptionsRecord {
  uint8_t ShowToolBar = 1;
  uint8_t ShowStatusBar = 1;
  uint8_t ShowHints = 1;
  uint8_t SaturationFlowShown = 0;   // 0 ideal per lane, 1 actual total
  uint8_t FlatMovementButtons = 0;
  uint8_t VoiceRecognition = 0;
  uint8_t VoiceAcknowledge = 1;      // 0 silently, 1 tone, 2 repeat
  uint8_t BothRingsSumToCycle = 0;
  uint8_t BalloonHintsOff = 0;
  uint16_t BalloonPause = 1000;      // milliseconds
  uint8_t Reserved11 = 0;
  uint16_t WarningsOff = 0;          // bit n switches warning n off
  uint8_t Reserved14[10] = {};
  uint8_t OldWarningSwitches[11] = {};  // obsolete
  uint8_t Reserved35 = 0;
};
static_assert(sizeof(DesktopOptionsRecord) == 36);

#pragma pack(pop)

// Colour regions of the diagram, in stored order.
enum DiagramColorIndex {
  DCBackground, DCGreenTime, DCYellowTime, DCRedTime, DCDualLeftTime, DCPedestrianTime,
  DCBandStart, DCBandEnd, DCForwardBandFill, DCReverseBandFill, DCForwardSideBandFill,
  DCReverseSideBandFill, DCAllClippedBand, DCTimeMarkers, DCSaturation0, DCSaturation20,
  DCSaturation40, DCSaturation60, DCSaturation80, DCThroughQueue, DCLeftQueue, DCRightQueue,
  DCDiagramTitle, DCIntersectionName, DCBandSpeedLabel, DCSplitOffsetLabel, DCTripNeither,
  DCTripBefore, DCTripAfter, DCTripAtypical, DiagramColorCount
};
using DiagramColorArray = std::array<uint32_t, DiagramColorCount>;  // $00BBGGRR
static_assert(sizeof(DiagramColorArray) == 120);

constexpr DiagramColorArray DefaultDiagramColors() {
  constexpr uint32_t clWhite = 0xFFFFFF, clYellow = 0x00FFFF, clRed = 0x0000FF, clMaroon = 0x000080,
                     clGreen = 0x008000, clSilver = 0xC0C0C0, clGray = 0x808080, clBlack = 0x000000,
                     clAqua = 0xFFFF00, clBlue = 0xFF0000, clNavy = 0x800000, clOlive = 0x008080,
                     clPurple = 0x800080;
  return {clWhite, clWhite,  clYellow, clRed,   clRed,    clMaroon, clGreen, clRed,
          clSilver, clSilver, clGray,  clGray,  clBlack,  clBlack,  clYellow, clMaroon,
          clRed,   clAqua,   clBlue,   clBlack, clMaroon, clNavy,   clBlack, clBlack,
          clBlack, clOlive,  clPurple, clRed,   clBlue,   clSilver};
}

// The settings of the application, one object per process that lives for the
// whole run at one address. Resetting puts every value back in place, so the
// names below and references held anywhere stay valid.
class ApplicationSettings {
public:
  // A constant expression: the one instance holds its factory values before
  // any initialiser of another file reads them.
  constexpr ApplicationSettings() = default;
  ApplicationSettings(const ApplicationSettings&) = delete;
  ApplicationSettings& operator=(const ApplicationSettings&) = delete;

  UnitsOfMeasureRecord UnitPrefs;
  DefaultParmRecord DefaultPrefs;
  LayoutOptionsRecord LayoutPrefs;
  DiagramColorArray DiagramColors = DefaultDiagramColors();
  DesktopOptionsRecord DesktopPrefs;
  TPlotFonts TripLogPlotFontPrefs = DefaultPlotFonts();

  // What a subsystem above the model keeps for the run (its own settings
  // records, what its windows remember): made on first use, a value-initialised
  // T, owned here and reset with the rest.
  template <class T>
  T& Part() {
    static const size_t key = NewPartKey();
    if (parts_.size() <= key) parts_.resize(key + 1);
    if (!parts_[key]) parts_[key] = std::make_unique<Slot<T>>();
    return static_cast<Slot<T>&>(*parts_[key]).Value;
  }

  // Factory values for the records and every part.
  void Reset();

private:
  struct PartSlot {
    virtual ~PartSlot() = default;
    virtual void Reset() = 0;
  };
  template <class T>
  struct Slot final : PartSlot {
    T Value{};
    void Reset() override { Value = T{}; }
  };
  static size_t NewPartKey();

  std::vector<std::unique_ptr<PartSlot>> parts_;
};

// The one instance; never destroyed, so that nothing running at exit finds it
// gone. The parts' names are bound to it while the program starts: an
// initialiser of another file must not read them.
ApplicationSettings& AppSettings();
// Puts the whole application state back to its factory values (tests).
void ResetApplicationSettings();

// The records of the one instance.
extern UnitsOfMeasureRecord& UnitPrefs;
extern DefaultParmRecord& DefaultPrefs;
extern LayoutOptionsRecord& LayoutPrefs;
extern DiagramColorArray& DiagramColors;
extern DesktopOptionsRecord& DesktopPrefs;
extern TPlotFonts& TripLogPlotFontPrefs;

// Which version of the settings key a value is read from: the current key when
// it holds the value; otherwise the previous major version's key when that key
// exists (whether or not it holds the value); otherwise none.
std::optional<QString> OpenSettingsKeyForValue(const QString& subkey, const QString& valueName);

// Fills the six records from the settings key. The one test for
// "UnitsOfMeasure" decides which key every value comes from; missing values
// keep what the records hold. Older layouts are migrated.
void LoadPreferences();
// Writes the six records to the current key.
void SavePreferences();

// The migrations of older stored layouts, applied by LoadPreferences.
void RepairLayoutOptions(LayoutOptionsRecord& layout);
// Widens 28 stored colours (112 bytes) to the 30 of the current layout.
DiagramColorArray WidenOldDiagramColors(const uint32_t (&old)[28]);
void RepairDesktopOptions(DesktopOptionsRecord& desktop);

}  // namespace wl
