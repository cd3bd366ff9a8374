#pragma once
// The stored records of one arterial diagram: its view record, one layout
// record per timing plan, its fonts and the display settings per travel
// direction. Diagram files, templates, the clipboard and the settings store
// carry them byte for byte.
#include "platform/shortstring.h"

#include <array>
#include <cstdint>
#include <vector>

namespace wl {

enum DiagramTypeIndex : uint8_t { DTTimeSpace = 0, DTPlatoonProgression = 1, DTTimeLocation = 2 };
enum ShowFlowIndex : uint8_t { SFAll = 0, SFAlternating = 1, SFAlternate2 = 2, SFNo = 3 };
enum BandSpeedIndex : uint8_t { BSDesignSpeed = 0, BSPostedSpeed = 1, BSBothSpeeds = 2 };

// Font style bits of the font records.
enum FontStyleBit : uint8_t { FsBold = 1, FsItalic = 2, FsUnderline = 4, FsStrikeOut = 8 };

#pragma pack(push, 1)

// The diagram's view record.
struct DiagramParmRecord {
  uint8_t DiagramType = DTTimeSpace;
  uint8_t ShowBothRings = 0;        // Time-Location only
  uint8_t CenterOnPage = 1;
  uint8_t Reserved3 = 0;
  float Width = 9.0f;               // inches
  float LeftMargin = 1.0f;          // inches
  float HorizontalScale = 300.0f;   // feet per inch
  uint8_t HScaleUnlocked = 1;       // the scale follows the artery's length
  uint8_t ZoomIndex = 0;            // item of the zoom box, 0 = "To Fit"
};
static_assert(sizeof(DiagramParmRecord) == 18);

// One per network timing plan, same index as the plans.
struct DiagramTimingPlanRecord {
  float Height = 6.5f;              // inches
  float TopMargin = 1.0f;           // inches
  float VerticalScale = 100.0f;     // seconds per inch
  uint8_t AutoVScale = 1;           // 0 locked, 1..7 = 2..8 cycles shown
  uint8_t Reserved13[3] = {};
  float ForwardWeight = 0.5f;       // 0..1, offset optimisation
};
static_assert(sizeof(DiagramTimingPlanRecord) == 20);
using TDiagramTimingPlanRecordArray = std::vector<DiagramTimingPlanRecord>;

struct LabelFontRecord {
  ShortString<31> Name;
  int32_t Size = 0;                 // points
  uint8_t Style = 0;                // FontStyleBit
};
static_assert(sizeof(LabelFontRecord) == 37);

struct PlotFontRecord {
  ShortString<31> Name;
  int32_t Size = 0;
  uint8_t Style = 0;
  uint32_t Color = 0;               // $00BBGGRR
};
static_assert(sizeof(PlotFontRecord) == 41);

// Per travel direction (0 forward, 1 reverse; 2 and 3 stored, unused).
struct DirectionDisplayRecord {
  uint8_t ShowFlow = SFAlternating;
  uint8_t ShowAllClippedBand = 0;
  uint8_t BandSpeed = BSDesignSpeed;
};
static_assert(sizeof(DirectionDisplayRecord) == 3);

#pragma pack(pop)

// Label font regions.
enum LabelFontRegion { LFDiagramTitle = 0, LFIntersectionName = 1, LFBandSpeed = 2, LFSplits = 3 };
constexpr int LabelFontCount = 4;
// Trip-log plot font regions.
constexpr int PlotFontCount = 7;

using TLabelFonts = std::array<LabelFontRecord, LabelFontCount>;
using TPlotFonts = std::array<PlotFontRecord, PlotFontCount>;
static_assert(sizeof(TLabelFonts) == 148);
static_assert(sizeof(TPlotFonts) == 287);

// Constant expressions, so that records holding them can be initialised
// before any code runs (the application settings).
constexpr LabelFontRecord MakeLabelFont(const char* name, int size, uint8_t style = 0) {
  LabelFontRecord f;
  f.Name.assignBytes(name);
  f.Size = size;
  f.Style = style;
  return f;
}
constexpr PlotFontRecord MakePlotFont(const char* name, int size, uint32_t color, uint8_t style = 0) {
  PlotFontRecord f;
  f.Name.assignBytes(name);
  f.Size = size;
  f.Style = style;
  f.Color = color;
  return f;
}

// "Arial" 11, 11, 9, 8 without style.
constexpr TLabelFonts DefaultLabelFonts() {
  constexpr int sizes[LabelFontCount] = {11, 11, 9, 8};
  TLabelFonts fonts;
  for (int i = 0; i < LabelFontCount; ++i) fonts[size_t(i)] = MakeLabelFont("Arial", sizes[i]);
  return fonts;
}
// "Arial" 8 without style; the title blue, the rest black.
constexpr TPlotFonts DefaultPlotFonts() {
  TPlotFonts fonts;
  for (int i = 0; i < PlotFontCount; ++i) fonts[size_t(i)] = MakePlotFont("Arial", 8, i == 0 ? 0xFF0000u : 0x000000u);
  return fonts;
}

}  // namespace wl
