#pragma once
// The trip-log plot without its window: the runs of the chosen trip logs
// along one arterial diagram as speed or time against distance, normalised
// so that each run crosses every intersection at the intersection's average
// position, the averages over the runs per trip-log type, the diagram's
// design speed, the title, the pages, the picks and the plot table. A plot
// window shows the lines this model makes; the exports read its samples.
//
// Ownership: the model owns its series and lines; the diagram and the trip
// logs belong to the document. The model keeps its own list of the logs it
// was built from, and drops the series of a log that left the collection
// when it is told (DropMissingTripLogs).
#include "gps/triplogreport.h"
#include "model/geodesy.h"
#include "model/messageboxes.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace wl {

class TTripLog;
class TDiagramForm;
struct IntersectionLink;

// ---- Data of the runs -------------------------------------------------------------

struct TPlotSeriesPoint {
  int32_t PointIndex = 0;  // in the trip log
  float Time = 0;          // s since the run's start
  float Distance = 0;      // ft along the artery, normalised onto the positions
  float Speed = 0;         // mph
  float OwnDistance = 0;   // ft along the run's own path (before normalisation)
};

// Where a run crossed one intersection of the plot, counted from its
// crossing of the first; both 0 when it did not cross it.
struct TPlotSeriesCrossing {
  float Distance = 0;  // ft
  float Time = 0;      // days
};

// One plotted run of a trip log.
struct TPlotSeries {
  TTripLog* TripLog = nullptr;
  int32_t RunNumber = 0;
  double RunStart = 0;  // UTC date-time at which the run crossed its first intersection
  std::vector<TPlotSeriesPoint> Points;
  // One per intersection position of the plot, in plot order.
  std::vector<TPlotSeriesCrossing> Crossings;
  int Cursor = 0;              // used while averaging
  bool ShowRunNumber = false;  // another series of the same log is next to it
  // Filled when the average needs them, kept until the series is made
  // again: the design speed (mph) of the link each reading is on, and the
  // Earth-centred place of each reading (the first: of the crossing).
  std::vector<float> DesignSpeeds;
  std::vector<TECEF> EarthPositions;
};

// The trip-log types a plot averages (Atypical logs are never plotted).
constexpr int PlotTypeCount = 3;  // Neither, Before, After

// One average per trip-log type.
struct TPlotSeriesAverageSummary {
  int Line = -1;            // index of the type's average instantaneous line, -1 none
  QString Description;      // "Average of %d ..." and the runs' description lines
  double AverageStart = 0;  // UTC date-time
  int RunCount = 0;
};

// One sample of the instantaneous average. A type that did not contribute
// to the sample has 0 time and speed, and its bit clear in Types.
struct TPlotAverageSample {
  std::array<float, PlotTypeCount> Time{};   // s
  std::array<float, PlotTypeCount> Speed{};  // mph
  float Distance = 0;                        // ft
  float DesignSpeed = 0;                     // mph
  float Latitude = 0;                        // radians, offset from the reference position
  float Longitude = 0;                       // radians, offset
  float Altitude = 0;                        // metres, offset
  uint8_t Types = 0;                         // bit t: type t contributed

  bool HasType(int type) const { return type >= 0 && type < PlotTypeCount && (Types >> type & 1) != 0; }
};

// One intersection of the plot at its average crossing distance.
struct TPlotIntersectionPosition {
  IntersectionLink* Node = nullptr;
  int RunCount = 0;    // runs that crossed it
  float Distance = 0;  // ft
};

// ---- What the chart draws -----------------------------------------------------------

enum class TPlotPenStyle : uint8_t { Solid, Dot, Dash };
enum class TPlotLineKind : uint8_t { Run, AverageInstantaneous, AverageLink, DesignSpeed };

// One line series of the chart, in display units: x in the distance unit,
// y in the speed unit (speed plot) or in seconds (time plot).
struct TPlotLine {
  TPlotLineKind Kind = TPlotLineKind::Run;
  int Series = -1;  // the run's series index (Run lines)
  int Type = -1;    // the trip-log type (average lines)
  QString Caption;  // the legend's text (plain; escape it where the chart shows rich text)
  uint32_t Color = 0;  // TColor ($00BBGGRR)
  TPlotPenStyle Pen = TPlotPenStyle::Solid;
  int PenWidth = 1;
  bool InLegend = true;
  std::vector<QPointF> Points;
};

// The 11 run colours (red, green, blue, lime, maroon, fuchsia, aqua, purple,
// silver, navy, teal) and the pen styles that follow each round of them.
constexpr int PlotPaletteSize = 11;
uint32_t PlotRunColor(int seriesIndex);
TPlotPenStyle PlotRunPen(int seriesIndex);

// The bottom axis as the chart shows it (display units).
struct TPlotAxisState {
  double Minimum = 0;
  double Maximum = 0;
  double Increment = 0;  // between labelled ticks
};

struct TPlotPageRange {
  double Width = 0;         // page width in the distance unit; <= 0: one page
  double LastPosition = 0;  // last non-zero intersection position, distance unit
  int PageCount = 1;        // at least 1
  int CurrentPage = 0;      // 0 .. PageCount - 1
};

// An intersection mark: the vertical line at X across the chart area and
// the name on name row Row below the axis.
struct TPlotIntersectionMark {
  int Position = 0;  // index into the positions
  double X = 0;      // screen
  int Row = 0;       // 0 .. name lines - 1
  QString Name;
  // With the rows' place (IntersectionMarks with namesTop and lineHeight):
  QLineF Line;       // black, 2 pixels, across the chart area
  QLineF Leader;     // grey, 1 pixel, from the area's bottom down to the name's row
  QRectF NameBox;    // the row's line, centred on X, one line high (width 0: as wide as the text)
};

// A highlighted reading: a filled square in the series' colour.
struct TPlotHighlightSquare {
  QRectF Rect;
  uint32_t Color = 0;
};

// The bottom margin (percent of the chart height) that leaves room for the
// intersection names: (name lines + 1) lines of height lineHeight; 0 when
// the chart has no height.
double PlotBottomMarginPercent(int nameLines, double lineHeight, double chartHeight);

// The warning that lists runs far from the mean crossing distances (its
// label and help; the positions add the lines).
TScrollableWarning PlotDistanceWarning();

// "" when neither flag; else " started " and the moment ("t", " ddddd").
QString StartedText(bool time, bool date, double localMoment);

// The model of one plot window.
class TTripPlotModel : public TTripPlotSeriesSink {
public:
  struct Includes {
    bool DesignSpeed = false;
    bool AverageInstantaneous = false;
    bool AverageLink = false;
    bool OnlyAverages = false;  // the selection dialog's choice; needs an average
  };

  // direction 0 or 1 fixes the plot's direction; 2 lets the first run fix it.
  TTripPlotModel(TDiagramForm* diagram, int direction);
  ~TTripPlotModel() override;
  TTripPlotModel(const TTripPlotModel&) = delete;
  TTripPlotModel& operator=(const TTripPlotModel&) = delete;

  // Builds the plot from the chosen logs (checked ones of the selection;
  // Atypical logs and logs the diagram does not list are left out). Shows
  // the warning list of the positions modally when it is not empty. `now`
  // is the local date-time of the title (TPTitleToday).
  void Build(const std::vector<TTripLog*>& logs, const Includes& includes, bool timeVsDistance, double now);

  TDiagramForm* Diagram() const { return diagram_; }
  int PlotDirection() const { return direction_ < 0 ? 0 : direction_; }
  bool DirectionFixed() const { return fixed_; }
  // The logs the plot was built from (its own list: the selection is gone).
  const std::vector<TTripLog*>& PlottedTripLogs() const { return logs_; }
  bool ContainsTripLog(const TTripLog* log) const;
  int TripLogCount() const { return logCount_; }
  int RunCount() const { return int(series_.size()); }
  const Includes& Included() const { return includes_; }
  bool OnlyAverages() const { return onlyAverages_; }

  // ---- Series building (TTripLog::FillPlotSeries) ----------------------
  // The log whose series FillPlotSeries makes next.
  void BeginTripLog(TTripLog* log) { filling_ = log; }
  bool AcceptDirection(int direction) override;
  int FindOrAddSeries(int runNumber, double startTime) override;
  void SetSeriesCrossing(int series, IntersectionLink* node, double seconds, double feet) override;
  void AddSeriesPoint(int series, int pointIndex, double seconds, double feet, double mph) override;

  // ---- Runs, positions, averages ---------------------------------------
  // Positions (no warning), normalisation, averages and lines again from the
  // series as they are.
  void Recompute();
  const std::vector<TPlotSeries>& Series() const { return series_; }
  const std::vector<TPlotIntersectionPosition>& Positions() const { return positions_; }
  // Means of the runs' crossing distances; the runs far from the mean are
  // listed in `warnings` when given.
  void ComputeIntersectionPositions(TScrollableWarning* warnings = nullptr);
  void NormalizeSeriesDistances(int series);
  void NormalizeSeriesDistances();  // every series
  void ComputeInstantaneousAverage();
  const std::array<TPlotSeriesAverageSummary, PlotTypeCount>& Averages() const { return averages_; }
  const std::vector<TPlotAverageSample>& Samples() const { return samples_; }
  int SampleCount() const { return sampleCount_; }  // samples taken (twice the largest point count)
  // Reference position of the samples: the first stored sample's (radians, metres).
  double ReferenceLatitude() const { return refLatitude_; }
  double ReferenceLongitude() const { return refLongitude_; }
  double ReferenceAltitude() const { return refAltitude_; }
  // Whether any type has an average instantaneous line ("Save Instantaneous Average").
  bool HasInstantaneousAverage() const;

  // ---- Texts ------------------------------------------------------------
  QString PlotSeriesCaption(int series) const;
  QString RunDescriptionLine(int series) const;
  // " " + the left axis title up to " (": " Speed" or " Time".
  QString AxisQuantityName() const;
  QString BottomAxisTitle() const;  // "Distance (feet)"
  QString LeftAxisTitle() const;    // "Speed (miles/hour)" or "Time (seconds)"
  // The automatic title's lines (the first is the diagram caption).
  const QStringList& TitleLines() const { return titleLines_; }
  QString AutomaticTitle() const { return titleLines_.join(QLatin1Char('\n')); }
  // The title shown: the diagram's custom title for this direction when it
  // uses one, else the automatic title.
  QString Title() const;
  QString TypeName(int type) const;  // "Neither", "Before", "After"
  QString DefaultFileBaseName() const { return defaultBaseName_; }
  void SetDefaultFileBaseName(const QString& name) { defaultBaseName_ = name; }

  // ---- Units ------------------------------------------------------------
  int DistanceUnitIndex() const { return distanceUnit_; }
  int SpeedUnitIndex() const { return speedUnit_; }
  double DistanceFactor() const;  // feet into the distance unit
  double SpeedFactor() const;     // mph into the speed unit
  int DistancePrecision() const { return precision_; }  // 4 for miles and kilometres, else 1

  // ---- Lines ------------------------------------------------------------
  bool TimeVsDistance() const { return timeVsDistance_; }
  // Nothing when the type is already the chosen one; else the run lines'
  // y values change and the averages and the design speed are made again.
  void SetPlotType(bool timeVsDistance);
  // Runs first (none when only averages), then the average instantaneous,
  // the average link and the design-speed lines.
  const std::vector<TPlotLine>& Lines() const { return lines_; }
  // The line of a run series; -1 when it has none.
  int LineOfSeries(int series) const;
  void RebuildDesignSpeedSeries();
  // Bumped on every change of the lines, positions or title.
  uint64_t Generation() const { return generation_; }

  // ---- Pages ------------------------------------------------------------
  TPlotPageRange GetPlotPageRange(const TPlotAxisState& axis) const;
  // The bottom axis of page k: [k * w, k * w + span].
  TPlotAxisState ShowPlotPage(const TPlotAxisState& axis, int page) const;
  // One page on (+1) or back (-1) within range; the axis as it was when
  // there is no such page.
  TPlotAxisState ScrollPlotPage(const TPlotAxisState& axis, int step) const;

  // ---- Mouse ------------------------------------------------------------
  // "%s: %10.*f,   %s:%10.1f  " for a point in display units.
  QString StatusText(double x, double y) const;
  // The reading under the mouse: the run lines from the last to the first,
  // the first whose line passes within `tolerance` pixels of the mouse;
  // its point or the neighbour nearest on screen. `toScreen` maps a point
  // of a line (display units) to the screen. False when none.
  bool FindNearestPlotPoint(QPointF mouse, const std::function<QPointF(QPointF)>& toScreen, double tolerance,
                            int& series, int& point) const;
  // The same, and the reading becomes the collection's selected trip-log
  // point; false (nothing selected) when none.
  bool SelectNearestPlotPoint(QPointF mouse, const std::function<QPointF(QPointF)>& toScreen, double tolerance);
  // Makes a reading of a run the collection's selected point.
  bool SelectPlotPoint(int series, int point) const;
  // The reading at that place of the series leaves it; the averages follow.
  void RemoveSeriesPoint(int series, int point);
  // A reading of the log that the collection disabled leaves the log's
  // series (nothing when the plot was refreshed already); the averages
  // follow. Whether a series held it.
  bool RemoveTripLogPoint(const TTripLog* log, int pointIndex);

  // ---- Geometry of the marks ----------------------------------------------
  // The marks of the positions with runs whose x lies inside the area.
  std::vector<TPlotIntersectionMark> IntersectionMarks(const QRectF& area, const std::function<double(double)>& xToScreen,
                                                       int nameLines) const;
  // The same with the lines: the names' rows start at namesTop, one
  // lineHeight ("W") apart.
  std::vector<TPlotIntersectionMark> IntersectionMarks(const QRectF& area, const std::function<double(double)>& xToScreen,
                                                       int nameLines, double namesTop, double lineHeight) const;
  // Squares of side 5 around the highlighted readings of the run lines.
  std::vector<TPlotHighlightSquare> HighlightSquares(const std::function<QPointF(QPointF)>& toScreen) const;

  // ---- Notices ------------------------------------------------------------
  // An intersection left the diagram: its position and crossings go; when
  // it was the first, the positions are computed again from the runs.
  // Whether the plot changed.
  bool RefreshPlotIntersectionMarks(IntersectionLink* node);
  // The log changed: its series are made again, series of runs it no longer
  // makes are dropped, positions, normalisation and averages follow.
  void RefreshTripLog(TTripLog* log);
  // On a change of the document's trip logs: drops the series of logs no
  // longer in the collection, and makes again the series of a log whose
  // readings no longer reach them (a split, a cut); whether the plot changed.
  bool DropMissingTripLogs();

  // ---- Table ------------------------------------------------------------
  QStringList BuildPlotTable() const;

private:
  int positionIndexOf(const IntersectionLink* node) const;
  void computeSectionNodes();
  void fillFromLog(TTripLog* log);
  void setShowRunNumbers();
  void makeTitle(double now);
  void rebuildLines();
  void rebuildAverageLines();
  void addRunLine(int series);
  QPointF runPoint(const TPlotSeriesPoint& p) const;
  void addAverageInstantaneousLines();
  void addAverageLinkLines();
  void AddDesignSpeedSeries();
  void recomputeAfterChange();
  uint32_t typeColor(int type) const;
  void fillReadingCaches(TPlotSeries& s, const std::vector<float>& linkSpeeds) const;
  double linkDesignSpeed(size_t position) const;
  int typeIndex(const TTripLog* log) const;
  bool isUsable(const TTripLog* log) const;

  TDiagramForm* diagram_ = nullptr;
  int direction_ = -1;
  bool fixed_ = false;
  std::vector<TTripLog*> logs_;
  TTripLog* filling_ = nullptr;
  std::vector<TPlotSeries> series_;
  std::vector<IntersectionLink*> sectionNodes_;  // the analysed section in plot order
  std::vector<TPlotIntersectionPosition> positions_;
  // The intersection the runs' distances count from (the section's first
  // when they were made).
  const IntersectionLink* origin_ = nullptr;
  Includes includes_;
  bool onlyAverages_ = false;
  int logCount_ = 0;
  int distanceUnit_ = 0;
  int speedUnit_ = 2;
  int precision_ = 1;
  bool timeVsDistance_ = false;
  std::array<TPlotSeriesAverageSummary, PlotTypeCount> averages_{};
  std::vector<TPlotAverageSample> samples_;
  int sampleCount_ = 0;
  double refLatitude_ = 0, refLongitude_ = 0, refAltitude_ = 0;
  QStringList titleLines_;
  QString defaultBaseName_;
  std::vector<TPlotLine> lines_;
  int runLines_ = 0;  // lines_ begins with the run lines
  uint64_t generation_ = 0;
};

}  // namespace wl
