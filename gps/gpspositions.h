#pragma once
// The intersection positions dialog apart from its widgets: the average of a
// list of measurements and each one's displacement from it, the map's local
// plane (placement, extent, scale and the inverse a drag needs), the
// program's clipboard block of measurements with its KML companion, and
// storing the list into the intersection as one undo step.
#include "model/geodesy.h"
#include "model/intersection.h"

#include <QByteArray>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <vector>

namespace wl {

class TDiagramForm;
struct IntersectionLink;

// Registered clipboard format of measurements: consecutive 56-byte records.
inline const QString kGPSPositionClipboardFormat = QStringLiteral("QLARD GPS Position");

// The Earth-centred mean of the measurements that have a latitude, a
// longitude and a height (as the intersection's own average counts them).
struct TPositionAverage {
  bool Valid = false;    // false (all 0) when no measurement counts
  double Latitude = 0;   // radians
  double Longitude = 0;  // radians
  double Height = 0;     // metres
  TECEF Surface{0, 0, 0};  // the mean position at height 0
};
TPositionAverage AverageOfMeasurements(const TGPSPositionMeasurementArray& measurements);
// Feet between the average and the measurement, both at height 0; NaN for a
// measurement without position or when there is no average.
double MeasurementDisplacement(const TPositionAverage& average, const GPSPositionMeasurement& m);

// The map's local plane: the average at the origin, x east and y north in
// feet; pixels put the minimum x at the left and the maximum y at the top.
struct TPositionMapFrame {
  bool Valid = false;  // false: nothing but the background is drawn
  double AverageLatitude = 0;
  double AverageLongitude = 0;
  double FeetPerRadian = 0;
  double CosLatitude = 1;
  double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;  // feet
  double PixelsPerFoot = 0;
  int XOffset = 0, YOffset = 0;

  QPointF LocalFeet(double latitude, double longitude) const;
  QPointF ToPixel(double latitude, double longitude) const;
  // The position whose pixel is `pixel` (the drop of a dragged measurement).
  void FromPixel(QPointF pixel, double& latitude, double& longitude) const;
  // A length in feet as pixels (the capture circle).
  double FeetToPixels(double feet) const { return feet * PixelsPerFoot; }
};
// Where the network's background map lies on this map: from the map's
// geographic north-west corner, its picture size and its picture pixels per
// foot. Empty when the map is not tied to geographic coordinates, has no
// positive scale or the frame is not valid.
QRectF PositionMapBackgroundRect(const TPositionMapFrame& frame, QSize picture);

// Each extent is widened symmetrically to at least twice the capture radius,
// then grows by 20 % on each side (an extent of 8 ft or less counts as 8).
TPositionMapFrame ComputePositionMapFrame(const TPositionAverage& average,
                                          const TGPSPositionMeasurementArray& measurements, double captureRadius,
                                          int width, int height);
// The capture radius (ft) the map draws for these measurements at the node.
double MeasurementsCaptureRadius(const IntersectionLink* node, const TGPSPositionMeasurementArray& measurements);

// Index of the painted point nearest to `at` (rounded pixel distance; an
// exact hit wins, else the first of equally near ones) within `tolerance`;
// -1 when none is that near.
int NearestPaintedPoint(const std::vector<QPoint>& painted, QPoint at, int tolerance);

// The clipboard block's bytes (without the block's length) and back: only
// complete records are read, each name's length byte clamped to 31. A
// record whose coordinates are neither unset (NaN) nor a place on the Earth
// refuses the whole block: false, `out` empty and `error` naming the record.
QByteArray GPSPositionRecordBytes(const TGPSPositionMeasurementArray& measurements);
bool GPSPositionsFromRecordBytes(const QByteArray& bytes, TGPSPositionMeasurementArray& out, QString& error);
// The KML that goes with a copy: one placemark bare, several in a Document
// with a Folder, both named after the intersection.
QString GPSPositionsKml(const TGPSPositionMeasurementArray& measurements, const QString& intersectionName);
// Puts both on the clipboard as one set; nothing for an empty list.
void CopyGPSPositions(const TGPSPositionMeasurementArray& measurements, const QString& intersectionName);
// Whether the clipboard holds measurements of the program's format; `out`
// gets their complete records (a damaged block, or one with a measurement
// that is no place on the Earth, is reported and gives none).
bool ClipboardHasGPSPositions();
bool PasteGPSPositions(TGPSPositionMeasurementArray& out);

// Stores the list as the intersection's measurements (and its linked
// copies') after recording one undo step, re-averages it and tells the views.
void StoreIntersectionMeasurements(TDiagramForm* window, IntersectionLink* node,
                                   const TGPSPositionMeasurementArray& measurements);

}  // namespace wl
