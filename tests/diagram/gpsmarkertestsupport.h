#pragma once
// A straight east-west arterial with surveyed intersections for the vehicle
// marker tests, and position fixes along and beside it.
#include "diagram/gpsmarker.h"
#include "diagram/renderdiagram.h"
#include "gps/kinematicrun.h"
#include "model/documentfixture.h"
#include "model/geodesy.h"
#include "model/offsets.h"
#include "model/tables.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>

namespace wl::test {

constexpr double East = std::numbers::pi / 2;
constexpr double West = -std::numbers::pi / 2;
constexpr double Mph = 0.44704;  // m/s

// Four intersections 1,000 ft apart, the first 500 ft from the frame's edge:
// at 96 pixels per inch and 500 ft per inch the columns stand at x 96, 288,
// 480 and 672; 50 s per inch over a 4-inch plan layout shows one 100-s cycle.
class GPSMarkerArteryTest : public DocumentTest {
protected:
  void SetUp() override {
    DocumentTest::SetUp();
    NetworkTimingPlans()[0].CycleLength = 100.0f;
    artery = std::make_unique<KinematicArtery>(4, 1000.0);
    TDiagramForm& d = *artery->Diagram;
    d.FDiagramParms.Width = 8.0f;
    d.FDiagramParms.HorizontalScale = 500.0f;
    d.FTimingPlanLayouts[0].Height = 4.0f;
    d.FTimingPlanLayouts[0].VerticalScale = 50.0f;
    d.ScalingFactor = 100;
    d.FFirstIntersection->Parameters().Record.Distance = 500.0f;
    // Through green from 0 % with a 50 % split at every signal, both ways.
    for (IntersectionLink* n : artery->Nodes) {
      IntersectionTimingRecord& t = *n->Parameters().Timing(0);
      for (ApproachTimingRecord& a : t.Approaches) {
        a.LeftTurnPhasing = LTPNone;
        a.Splits[MVThrough].Split = 50.0f;
        a.Splits[MVLeft].Split = 0.0f;
      }
      t.Offset = 0.0f;
      const double g = ThroughStartOffsetPercent(d.ArterialParms(), n->Parameters().Record, t, true, 0, 100.0);
      t.Offset = float(WrappedPercent(-g));
    }
    makeFrame();
  }
  void TearDown() override {
    artery.reset();
    DocumentTest::TearDown();
  }
  void makeFrame() {
    DrawingTarget target;
    target.Device.LogicalDpiX = target.Device.LogicalDpiY = 96;
    SetUpDiagramFrame(*artery->Diagram, target, frame);
  }

  // A fix east and north (ft) of the first intersection, made as an
  // Earth-centred point on (or beside) the line through the links and
  // converted back to latitude and longitude.
  std::array<double, 6> fixAt(double eastFeet, double northFeet, double speed, double heading, double time) const {
    const int last = int(artery->Nodes.size()) - 1;
    const int i = std::clamp(int(std::floor(eastFeet / 1000.0)), 0, last - 1);
    const double t = (eastFeet - 1000.0 * i) / 1000.0;
    const TECEF a = ecefOf(i), b = ecefOf(i + 1);
    const double lat = artery->Frame.Latitude, lon = artery->Frame.Longitude;
    const TECEF north{-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)};
    TECEF p;
    for (int k = 0; k < 3; ++k) p[size_t(k)] = a[size_t(k)] + t * (b[size_t(k)] - a[size_t(k)]) + north[size_t(k)] * northFeet * 0.3048;
    std::array<double, 6> fix{};
    ECEFToGeodetic(p, fix[0], fix[1], fix[2]);
    fix[3] = speed;
    fix[4] = heading;
    fix[5] = time;
    return fix;
  }
  TECEF ecefOf(int i) const {
    const GPSPositionMeasurement& m = artery->Nodes[size_t(i)]->Parameters().Measurements.front();
    return GeodeticToECEF(m.Latitude, m.Longitude, 0);
  }
  GPSMarkerInputs inputs(const std::array<double, 6>& fix, GPSMarkerMemory memory = {}) const {
    GPSMarkerInputs in;
    in.Fix = fix;
    in.PaintBox = QSize(768, 384);
    in.PanelWidth = 80;
    in.ArrivalToleranceSeconds = 3;
    in.Memory = memory;
    return in;
  }
  int column(int i) const { return frame.columnOf(artery->Nodes[size_t(i)])->X; }

  std::unique_ptr<KinematicArtery> artery;
  DiagramFrame frame;
};

}  // namespace wl::test
