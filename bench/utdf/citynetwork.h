/*
 * Fills a UTDF exchange with a regular grid of nodes, writes it as a combined CSV file, and times
 * Python on such a file as a yardstick. All values come from the row, column, direction and lane
 * group by formula, so equal sizes give equal networks and runs can be compared. writeCityFile
 * builds the grid in an exchange of its own and passes it through the four tables to lines and
 * then to disk; a caller that wants the nodes in memory calls buildCityNetwork itself.
 */
#pragma once
// A city network of UTDF nodes for the benchmarks: a grid of signalized
// intersections with four-leg approaches, full lane groups, eight phases
// and one timing plan each.
#include "utdf/utdfcombined.h"

#include <QDir>
#include <QProcess>

namespace wl {

// Serves for both the node coordinates and the link lengths, which keeps the two in agreement.
constexpr float Block = 660;  // ft between intersections

inline void buildCityNetwork(TUtdfExchange& exchange, int rows, int columns) {
  // Numbers run from 1 along each row, which leaves 0 free for "no neighbour". With 40 columns,
  // row 1 and column 2 give 43.
  auto id = [columns](int row, int col) { return row * columns + col + 1; };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      TUtdfIntersection& n = *exchange.FindUtdfNode(id(r, c), true);
      n.Layout.X = c * Block;
      n.Layout.Y = r * Block;
      n.Layout.Description = QStringLiteral("Main St %1 & Avenue %2").arg(r + 1).arg(c + 1);
      // The order is next row, previous row, next column, previous column, and the edge of the
      // grid gives 0. In a grid of 40 columns the node 1 gets 41, 0, 2, 0.
      const int neighbour[4] = {r + 1 < rows ? id(r + 1, c) : 0, r > 0 ? id(r - 1, c) : 0,
                                c + 1 < columns ? id(r, c + 1) : 0, c > 0 ? id(r, c - 1) : 0};
      for (int d = 0; d < 4; ++d) {
        n.Layout.Links[d].NeighbourId = neighbour[d];
        TUtdfLinkData& arriving = n.Layout.Links[d];
        // The first two links run from row to row, along an avenue; the other two follow a main
        // street.
        arriving.Name = d < 2 ? QStringLiteral("Avenue %1").arg(c + 1) : QStringLiteral("Main St %1").arg(r + 1);
        arriving.Lanes = 3;
        arriving.Distance = Block;
        arriving.Speed = 30;
        // Agrees with the length and speed: 30 mph is 44 ft/s, and 660 / 44 = 15 s.
        arriving.Time = 15;
        arriving.Median = 12;
        arriving.CrosswalkWidth = 16;
        for (int m = 0; m < 3; ++m) {
          TUtdfLaneData& g = n.LaneGroups[m][d];
          g.Lanes = m == 0 ? 2 : 1;
          g.Width = 12;
          g.Storage = m == 0 ? 0 : 150;
          g.IdealFlow = 1900;
          g.SatFlow = m == 0 ? 3539 : 1770;
          g.SatFlowPerm = g.SatFlow;
          // d stays below 17, so the twelve groups of a node all get different volumes, from 300
          // to 337.
          g.Volume = 300 + 17 * m + d;
          g.PHF = 0.92f;
          g.HeadwayFact = 1.0f;
          g.LostTime = 4.5f;
          g.HeavyVehicles = 2;
          g.Growth = 100;
          // Group 1 takes the odd phases 1, 3, 5, 7 and the other two share the even ones 2, 4, 6,
          // 8, so all eight phases made below are in use.
          g.Phase[0] = uint8_t(m == 1 ? 1 + 2 * d : 2 + 2 * d);
          g.DetectPhase[0] = g.Phase[0];
          g.TurningSpeed = m == 0 ? 30 : 15;
          g.numDetects = 2;
          g.DetectPos = {0, 94, 0, 0, 0, 0};
          g.DetectSize = {20, 6, 0, 0, 0, 0};
          g.DetectType = {3, 3, 0, 0, 0, 0};
        }
      }
      n.Phases.resize(8);
      for (int p = 0; p < 8; ++p) {
        TUtdfPhaseData& ph = n.Phases[size_t(p)];
        // The three numbers together differ for every phase: p = 6 gives 2, 1, 2 and p = 7 gives
        // 2, 2, 2.
        ph.BRP = {uint8_t(p < 4 ? 1 : 2), uint8_t(p % 2 + 1), uint8_t(p % 4 / 2 + 1), 0};
        ph.MinGreen = 5;
        ph.MaxGreen = 30;
        ph.VehExt = 3;
        ph.Yellow = 3.5f;
        ph.AllRed = 1;
        ph.Walk = 7;
        ph.DontWalk = 11;
        ph.MinSplit = 22.5f;
        ph.Start = float(p * 11);
        ph.End = float(p * 11 + 22);
      }
      n.TimingPlans.resize(1);
      n.TimingPlans[0].CL = 90;
      // The remainder keeps the offset below the cycle length of 90: r = 24 and c = 39 give 285 %
      // 90 = 15.
      n.TimingPlans[0].Off = float((r * 7 + c * 3) % 90);
      n.TimingPlans[0].Ref = {2, 6, 0, 0};
      n.TimingPlans[0].NodeIds[0] = n.NodeId;
    }
}

// The network as a combined file "city.csv" in the folder.
inline QString writeCityFile(const QString& folder, int rows, int columns) {
  TUtdfExchange exchange;
  buildCityNetwork(exchange, rows, columns);
  // Set before the tables are made from the exchange and the lines are built.
  exchange.UtdfCombinedFormat = true;
  TUtdfTimingsTable timings(exchange);
  TUtdfPhasingsTable phasings(exchange);
  TUtdfLanesTable lanes(exchange);
  TUtdfLayoutTable layout(exchange);
  QStringList lines;
  BuildCombinedUtdfLines(lines, timings, phasings, lanes, layout);
  const QString path = QDir(folder).filePath(QStringLiteral("city.csv"));
  SaveUtdfLines(path, lines);
  return path;
}

// The best of five reads of the file by Python's csv module, in seconds;
// 0 when Python cannot be run. The UTDF rows report their time as a ratio
// to it, measured in the same run.
inline double pythonCsvSeconds(const QString& path) {
  QProcess python;
  // The path goes in as an argument and not as part of the script, so quotes or spaces in it need
  // no escaping.
  python.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import csv,sys,time\n"
                               "best=1e9\n"
                               "for _ in range(5):\n"
                               "  t=time.perf_counter()\n"
                               "  with open(sys.argv[1],newline='',encoding='latin-1') as f: rows=list(csv.reader(f))\n"
                               "  best=min(best,time.perf_counter()-t)\n"
                               "print(best)"),
                path});
  // A Python that does not start also ends up here. The 60 seconds cover all five reads together,
  // and callers leave out their ratio when they get 0.
  if (!python.waitForFinished(60000) || python.exitCode() != 0) return 0;
  return QString::fromLatin1(python.readAllStandardOutput()).trimmed().toDouble();
}

}  // namespace wl
