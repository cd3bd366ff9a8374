#pragma once
// What the link measurements of trip logs give to the windows that show
// them later: the run rows of the travel-time-and-delay report, the series
// of a trip-log plot, and the rows of the trip-selection dialogs.
#include <QString>
#include <vector>

namespace wl {

class TTripLog;
struct IntersectionLink;

// One link of one run, after its values were fed to the accumulator of the
// link's downstream intersection.
struct TTandDRunRow {
  IntersectionLink* Node = nullptr;  // the downstream intersection
  IntersectionLink* Upstream = nullptr;
  int Direction = 0;                 // 0 forward, 1 reverse
  double CrossingTime = 0;           // UTC date-time at which the run crossed Node
  int LinkInRun = 0;                 // 1 for the link through which the run entered
  bool EnteredAtStart = false;       // the run entered at the start of the analysed section
  const std::vector<double>* Values = nullptr;  // the current run's quantities
};

// The report's writer of run rows.
class TTandDRowSink {
public:
  virtual ~TTandDRowSink() = default;
  virtual void RunRow(const TTripLog& log, const TTandDRunRow& row) = 0;
};

// What a trip-log plot window offers to the series of one log.
class TTripPlotSeriesSink {
public:
  virtual ~TTripPlotSeriesSink() = default;
  virtual bool AcceptDirection(int direction) = 0;
  // A series for the run; its index.
  virtual int FindOrAddSeries(int runNumber, double startTime) = 0;
  virtual void SetSeriesCrossing(int series, IntersectionLink* node, double seconds, double feet) = 0;
  virtual void AddSeriesPoint(int series, int pointIndex, double seconds, double feet, double mph) = 0;
};

// One row of a trip-selection dialog: the log and its texts, then the value.
struct TTripListRow {
  TTripLog* Log = nullptr;
  QString Caption;
  bool Checked = false;
  QString Date;           // local start, short date format
  QString Time;           // local start, long time format
  QString DayName;        // short day name of the start
  int DayNumber = 0;      // Sunday = 1
  QString TypeText;
  QString PeriodText;
  int Period = 0;
  int RunNumber = 0;      // index + 1 in the log's list
  int RunIndex = 0;
  QString Value;          // measured value as shown
  double RawValue = 0;
  // Rows of a diagram's trip list: runs, and the directions travelled
  // ("Both", or the artery's forward or reverse direction name; 2, 0 or 1).
  int Runs = 0;
  int Directions = 0;
};
using TTripListRows = std::vector<TTripListRow>;
// The log's texts as the trip lists show them (local start, day, type,
// period), without a value.
TTripListRow TripListRowOf(TTripLog* log);

}  // namespace wl
