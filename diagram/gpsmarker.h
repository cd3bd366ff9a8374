#pragma once
// The live vehicle marker and the cycle timer line on a drawing of an
// arterial diagram, worked out apart from the painting: where the marker,
// its heading line and the "GPS Offset" panel go for one position fix, what
// the panel says, which way a vehicle glyph faces, whether the car will
// arrive just before or after the edge of the next signal's green, and where
// the timer line for a clock time lies.
#include "diagram/arteryplacement.h"
#include "diagram/diagramframe.h"

#include <QLine>
#include <QPoint>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>

namespace wl {

// How the marker looks: the GPS settings it reads, handed in by the caller
// (the settings belong to the GPS part of the program).
struct GPSMarkerLook {
  double ArrivalToleranceSeconds = 0;  // BandArrivalTolerance
  bool TimeLine = false;       // MarkTimeLine, or the ticked Cycle Timer command
  bool PositionLine = false;   // MarkPositionLine
  bool ShowPanel = false;      // ShowCycleTime: the "GPS Offset" panel
  bool Glyph = false;          // PositionMark 1: a vehicle glyph instead of the circle
  int LineWidth = 1;           // MarkLineWidth, pixels
  uint32_t Color = 0x0000FF;   // MarkColor, $00BBGGRR
  uint8_t PenStyle = 0;        // MarkPenStyle: solid, dash, dot, dash-dot, dash-dot-dot
};

// Which way the vehicle glyph faces.
enum class MarkerGlyph : uint8_t { None = 0, Right = 1, Left = 2 };

// Arrival codes of the warning sounds (0: none).
enum GPSArrivalCode : int {
  ArrivalNone = 0,
  ArrivalAfterGreenEnd = 3,     // just after the end of green
  ArrivalBeforeGreenEnd = 4,    // just before the end of green
  ArrivalAfterGreenStart = 5,   // just after the start of green
  ArrivalBeforeGreenStart = 6,  // just before green
};

// What a marker placement keeps from one fix to the next.
struct GPSMarkerMemory {
  bool Reverse = false;                 // FMarkerReverse: last direction above 1.5 m/s
  MarkerGlyph Glyph = MarkerGlyph::None;  // FMarkerGlyph: last glyph drawn
};

// One placement of the marker.
struct GPSMarkerPlace {
  // FMarkerRect: the circle's box; without width (left = right) when the
  // vehicle is on no link, its top and bottom still at the fix's time.
  FrameRectangle MarkerRect;
  QLine HeadingLine;      // FHeadingLine, through the marker's centre
  int PanelLeft = 0;      // FGPSPanelLeft; the panel's top is the marker's
  QString PanelText;      // time in the cycle, "87 sec"; empty without a cycle
  GPSMarkerMemory Memory; // after this fix
  int ArrivalCode = ArrivalNone;
  GPSFixLocation Location;

  bool hasMarker() const { return MarkerRect.right > MarkerRect.left; }
  QPoint centre() const {
    return QPoint((MarkerRect.left + MarkerRect.right) / 2, (MarkerRect.top + MarkerRect.bottom) / 2);
  }
};

// What a placement needs besides the diagram and its frame.
struct GPSMarkerInputs {
  // Latitude, longitude (rad), altitude (m), speed (m/s), heading (rad
  // clockwise from north), seconds since the plan's synchronisation.
  std::array<double, 6> Fix{};
  QSize PaintBox;         // the surface the frame was drawn for
  int PanelWidth = 80;    // the "GPS Offset" panel (FrameInputs::TimerPanelWidth)
  double ArrivalToleranceSeconds = 0;
  GPSMarkerMemory Memory; // of the previous placement
};

// PlaceGPSMarker: false when the fix cannot be placed in time (the frame
// spans less than a second); otherwise the marker, or without a link only its
// time and the panel next to the frame's panel place.
bool PlaceGPSMarker(const TDiagramForm& diagram, const DiagramFrame& frame, const GPSMarkerInputs& inputs,
                    GPSMarkerPlace& place);
// The same with the artery's placement made once (many fixes on one drawing).
bool PlaceGPSMarker(const TDiagramForm& diagram, const ArteryPlacement& artery, const DiagramFrame& frame,
                    const GPSMarkerInputs& inputs, GPSMarkerPlace& place);

// The arrival code for a located fix: the next signal in the direction of
// travel, reached at the fix's speed, against the start and end of its
// through green. `secondsSinceSynch` is the fix's own time, not folded into
// the cycles shown.
int GPSArrivalCode(const TDiagramForm& diagram, const GPSFixLocation& location, double speedMetresPerSecond,
                   double secondsSinceSynch, double planCycle, double toleranceSeconds);

// The time within the cycle as the panel shows it: whole seconds, thousands
// grouped, " sec"; empty when the cycle is 0 or less.
QString CycleSecondsText(double seconds, double cycle);

// Left edge of a panel beside the frame's panel place: right of it when it
// fits the paint box, else left of it.
int PanelLeftBesideTimerX(const DiagramFrame& frame, int panelWidth, int paintBoxWidth);

// Where the cycle timer line and its panel go for a clock time.
struct CycleTimerPlace {
  bool Placed = false;     // false: no synchronisation or no span; nothing moves
  int LineY = 0;           // surface pixel of the line
  QString PanelText;       // empty when the cycle is 0 or less
  bool PanelShown = false; // the show-panel setting and a text
  QPoint PanelPos;
};

// Where the cycle timer line goes: `synchronisation` and `now` are
// date-times (days since 30 December 1899) on the same clock; a
// synchronisation of 0 or less is none.
CycleTimerPlace MoveCycleTimerLine(const DiagramFrame& frame, double synchronisation, double now, bool showPanel,
                                   QSize paintBox, QSize panelSize);

}  // namespace wl
