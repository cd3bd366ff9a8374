#pragma once
// Runs made from kinematics, so that what the trip-log analysis must find
// follows exactly: a straight east-west arterial of four intersections with
// known positions, and a vehicle that cruises, brakes, stands, turns and
// accelerates on legs of constant acceleration, sampled at any rate.
#include "gps/gpstime.h"
#include "gps/triplog.h"
#include "model/diagramform.h"
#include "model/geodesy.h"
#include "model/geogeometry.h"
#include "model/lists.h"
#include "model/network.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace wl::test {

constexpr double FeetPerMile = 5280.0;
constexpr double MphToFeetPerSecond = 22.0 / 15.0;
constexpr double MetresPerFootExact = 0.3048;

// Local east/north feet around a reference point, and geodetic positions.
struct LocalFrame {
  double Latitude = 40.0 * std::numbers::pi / 180;    // radians
  double Longitude = -105.0 * std::numbers::pi / 180;

  double primeVertical() const {
    const double s = std::sin(Latitude);
    return wgs84::SemiMajorAxis / std::sqrt(1 - wgs84::EccentricitySquared * s * s);
  }
  double meridian() const {
    const double s = std::sin(Latitude);
    const double w = 1 - wgs84::EccentricitySquared * s * s;
    return wgs84::SemiMajorAxis * wgs84::OneMinusEccentricitySquared / (w * std::sqrt(w));
  }
  // Radians of latitude and longitude offset of a place east and north (ft).
  double dLatitude(double northFeet) const { return northFeet * MetresPerFootExact / meridian(); }
  double dLongitude(double eastFeet) const {
    return eastFeet * MetresPerFootExact / (primeVertical() * std::cos(Latitude));
  }
};

// One leg: constant heading and acceleration for a while. A turn changes the
// heading at once; a stand holds the vehicle still.
struct Leg {
  double Seconds = 0;
  double Heading = std::numbers::pi / 2;  // radians clockwise from north (east)
  double Acceleration = 0;                // ft/s^2
};

// Where and how fast the vehicle is at a time.
struct KinematicState {
  double East = 0, North = 0;  // ft
  double Speed = 0;            // ft/s
  double Heading = 0;
};

class KinematicRun {
public:
  KinematicRun(double east, double north, double speedMph, double heading = std::numbers::pi / 2)
      : east0_(east), north0_(north), speed0_(speedMph * MphToFeetPerSecond), heading0_(heading), heading_(heading) {}

  // Legs, each from where the last one ended.
  KinematicRun& cruise(double seconds) { return leg(seconds, 0); }
  KinematicRun& accelerate(double seconds, double feetPerSecond2) { return leg(seconds, feetPerSecond2); }
  // Brakes at `deceleration` ft/s^2 down to the speed (mph).
  KinematicRun& brakeTo(double mph, double deceleration) {
    return leg((endSpeed() - mph * MphToFeetPerSecond) / deceleration, -deceleration);
  }
  KinematicRun& accelerateTo(double mph, double acceleration) {
    return leg((mph * MphToFeetPerSecond - endSpeed()) / acceleration, acceleration);
  }
  KinematicRun& stand(double seconds) { return leg(seconds, 0); }
  KinematicRun& turn(double heading) {
    heading_ = heading;
    return *this;
  }
  // Cruises until the vehicle has gone that far along its heading.
  KinematicRun& cruiseFeet(double feet) { return leg(endSpeed() > 0 ? feet / endSpeed() : 0, 0); }

  double duration() const {
    double t = 0;
    for (const Leg& l : legs_) t += l.Seconds;
    return t;
  }

  KinematicState at(double t) const {
    KinematicState s{east0_, north0_, speed0_, legs_.empty() ? heading0_ : legs_.front().Heading};
    double start = 0;
    for (const Leg& l : legs_) {
      const double tau = std::min(std::max(t - start, 0.0), l.Seconds);
      const double along = s.Speed * tau + l.Acceleration * tau * tau / 2;
      s.East += along * std::sin(l.Heading);
      s.North += along * std::cos(l.Heading);
      s.Speed = std::max(0.0, s.Speed + l.Acceleration * tau);
      s.Heading = l.Heading;
      start += l.Seconds;
      if (t <= start) break;
    }
    return s;
  }

  // The time (s) at which the vehicle first reaches the east coordinate
  // (bisection over monotonic stretches; -1 when never).
  double timeAtEast(double east, double from = 0) const {
    const double step = 0.01;
    for (double t = from; t < duration(); t += step) {
      const double a = at(t).East - east, b = at(std::min(t + step, duration())).East - east;
      if (a == 0) return t;
      if ((a < 0) != (b < 0)) {
        double lo = t, hi = std::min(t + step, duration());
        for (int i = 0; i < 60; ++i) {
          const double mid = (lo + hi) / 2;
          if ((at(mid).East - east < 0) == (a < 0))
            lo = mid;
          else
            hi = mid;
        }
        return (lo + hi) / 2;
      }
    }
    return -1;
  }

  // A log sampled every `step` seconds, with optional sideways jitter (ft)
  // while standing.
  std::unique_ptr<TTripLog> sample(const LocalFrame& frame, double step, double startTime, double cycleStart,
                                   const char* name = "Kinematic run") const {
    auto log = std::make_unique<TTripLog>();
    log->Header.Name.assign(QString::fromLatin1(name));
    log->Header.StartTime = startTime;
    log->Header.CycleStartTime = cycleStart;
    log->Header.RefLatitude = frame.Latitude;
    log->Header.RefLongitude = frame.Longitude;
    log->Header.RefAltitude = 0;
    log->Header.Applicability = 1;
    const int count = int(std::floor(duration() / step + 1e-9)) + 1;
    for (int i = 0; i < count; ++i) {
      const double t = i * step;
      const KinematicState s = at(t);
      TTripLogPoint p;
      p.Time = float(t / SecondsPerDay);
      p.Longitude = float(frame.dLongitude(s.East));
      p.Latitude = float(frame.dLatitude(s.North));
      p.Altitude = 0;
      p.Speed = float(s.Speed * MetresPerFootExact);
      p.Heading = float(s.Heading);
      log->Points.push_back(p);
    }
    log->Recalculate(false, false);
    return log;
  }

private:
  double endSpeed() const { return at(duration()).Speed; }
  KinematicRun& leg(double seconds, double acceleration) {
    legs_.push_back(Leg{seconds, heading_, acceleration});
    return *this;
  }

  double east0_, north0_, speed0_, heading0_;
  double heading_;
  std::vector<Leg> legs_;
};

// The straight east-west arterial: four intersections at these east
// positions (ft; 1500 ft apart unless told), forward eastward, 30 mph design
// speeds both ways.
struct KinematicArtery {
  LocalFrame Frame;
  std::vector<double> East = {0, 1500, 3000, 4500};
  TDiagramForm* Diagram = nullptr;
  std::vector<IntersectionLink*> Nodes;

  explicit KinematicArtery(int intersections = 4, double spacing = 1500.0) {
    East.resize(size_t(intersections));
    for (int i = 0; i < intersections; ++i) East[size_t(i)] = spacing * i;
    Diagram = CreateArterialFrame(false, false);
    Diagram->ArterialParms().Orientation = 6;  // East
    for (int i = 0; i < intersections; ++i) {
      IntersectionLink* node = InsertIntersection(Diagram, i + 1, false);
      node->Parameters().Record.IDNumber = 101 + i;
      node->Parameters().Record.Distance = i == 0 ? 0.0f : float(East[size_t(i)] - East[size_t(i) - 1]);
      GPSPositionMeasurement m{};
      m.Name.assign(QStringLiteral("centre"));
      m.Latitude = Frame.Latitude;
      m.Longitude = Frame.Longitude + Frame.dLongitude(East[size_t(i)]);
      m.Height = 0;
      node->Parameters().Measurements.push_back(m);
      for (auto& timing : node->Parameters().Timings)
        for (int a = 0; a < 2; ++a) {
          timing.Approaches[a].DesignSpeed = 30;
          timing.Approaches[a].PostedSpeed = 35;
        }
      Nodes.push_back(node);
    }
    Diagram->FAnalysisFirst = Diagram->FFirstIntersection;
    Diagram->FAnalysisLast = Diagram->FLastIntersection;
  }

  double captureRadius(int i) const {
    IntersectionGeography g;
    AveragedIntersectionGeography(*Nodes[size_t(i)], g);
    return g.CaptureRadius;
  }
};

}  // namespace wl::test
