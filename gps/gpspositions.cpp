/*
 * Works on the GPS measurements of one intersection: averages them, lays them out on a small map,
 * carries them over the clipboard and stores them in the document. The average supplies the origin
 * of the map frame, and the frame then converts between radians, local feet and pixels for drawing
 * and picking. Copying offers the same measurements as raw records and as KML, and pasting reads
 * only the records, checking each before any is handed on.
 */
#include "gps/gpspositions.h"

#include "files/filekinds.h"
#include "gps/coordinatefiles.h"
#include "model/clipboardstream.h"
#include "model/diagramform.h"
#include "model/document.h"
#include "model/geogeometry.h"
#include "model/hooks.h"
#include "model/intersectionlink.h"
#include "model/linked.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/undohooks.h"
#include "platform/clipboard.h"
#include "platform/prompt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace wl {

namespace {
constexpr int RecordSize = int(sizeof(GPSPositionMeasurement));
// An extent this small or smaller counts as this much when the margin is added.
constexpr double SmallestExtentFeet = 8.0;
}  // namespace

// Surface is the averaged place at height 0, the same height MeasurementDisplacement uses, so
// displacements are horizontal and ignore altitude. On failure a fresh result is returned, because
// the call may already have written to a.
TPositionAverage AverageOfMeasurements(const TGPSPositionMeasurementArray& measurements) {
  TPositionAverage a;
  if (!AverageOfMeasurementPositions(measurements, a.Latitude, a.Longitude, a.Height)) return TPositionAverage{};
  GeodeticToECEF(a.Latitude, a.Longitude, 0.0, a.Surface);
  a.Valid = true;
  return a;
}

double MeasurementDisplacement(const TPositionAverage& average, const GPSPositionMeasurement& m) {
  if (!average.Valid || !MeasurementHasPosition(m)) return std::nan("");
  return ECEFDistanceFeet(average.Surface, GeodeticToECEF(m.Latitude, m.Longitude, 0.0));
}

// Treats the surroundings of the average as flat: x runs east and y north, with x shrunk by the
// cosine of the latitude because meridians draw together towards the poles.
QPointF TPositionMapFrame::LocalFeet(double latitude, double longitude) const {
  return QPointF((longitude - AverageLongitude) * FeetPerRadian * CosLatitude,
                 (latitude - AverageLatitude) * FeetPerRadian);
}

// Pixel rows grow downwards while feet grow northwards, hence MaxY minus y; the north-west corner
// of the extent lands on the two offsets.
QPointF TPositionMapFrame::ToPixel(double latitude, double longitude) const {
  const QPointF f = LocalFeet(latitude, longitude);
  return QPointF((f.x() - MinX) * PixelsPerFoot + XOffset, (MaxY - f.y()) * PixelsPerFoot + YOffset);
}

// Inverse of ToPixel. It divides by PixelsPerFoot and FeetPerRadian, so it needs a frame that
// ComputePositionMapFrame marked Valid; only a zero cosine is caught here.
void TPositionMapFrame::FromPixel(QPointF pixel, double& latitude, double& longitude) const {
  const double scale = FeetPerRadian * CosLatitude;
  longitude = ((pixel.x() - XOffset) / PixelsPerFoot + MinX) / (scale != 0 ? scale : 1.0) + AverageLongitude;
  latitude = (MaxY - (pixel.y() - YOffset) / PixelsPerFoot) / FeetPerRadian + AverageLatitude;
}

QRectF PositionMapBackgroundRect(const TPositionMapFrame& frame, QSize picture) {
  const NetworkParmRecord& parms = NetworkParms();
  const double scale = parms.MapImagePixelsPerUnit;  // picture pixels per foot
  if (!frame.Valid || !parms.MapImageGeoReferenced || !std::isfinite(scale) || scale <= 0 || picture.isEmpty() ||
      !std::isfinite(parms.MapImageNWLatitude) || !std::isfinite(parms.MapImageNWLongitude))
    return {};
  const QPointF corner = frame.ToPixel(parms.MapImageNWLatitude, parms.MapImageNWLongitude);
  // Picture pixels become feet and then map pixels: 1000 pixels at 2 per foot are 500 feet, drawn
  // 250 pixels wide at 0.5 pixels per foot.
  const QRectF rect(corner, QSizeF(picture.width() / scale * frame.PixelsPerFoot,
                                   picture.height() / scale * frame.PixelsPerFoot));
  // The 1e9 limit keeps the edges within the range of a 32-bit int; a picture referenced far from
  // the intersection yields an empty rectangle instead.
  const auto finite = [](double v) { return std::isfinite(v) && std::abs(v) < 1e9; };
  if (!finite(rect.left()) || !finite(rect.top()) || !finite(rect.right()) || !finite(rect.bottom())) return {};
  return rect;
}

TPositionMapFrame ComputePositionMapFrame(const TPositionAverage& average,
                                          const TGPSPositionMeasurementArray& measurements, double captureRadius,
                                          int width, int height) {
  TPositionMapFrame f;
  f.AverageLatitude = average.Latitude;
  f.AverageLongitude = average.Longitude;
  // One radian of arc is as long as the radius, so the distance from the Earth's centre to the
  // average, in feet, serves as the scale.
  f.FeetPerRadian = ECEFLength(GeodeticToECEF(average.Latitude, average.Longitude, 0.0)) / MetresPerFoot;
  f.CosLatitude = std::cos(average.Latitude);
  bool any = false;
  for (const GPSPositionMeasurement& m : measurements) {
    if (!MeasurementHasPosition(m)) continue;
    const QPointF p = f.LocalFeet(m.Latitude, m.Longitude);
    if (!any) {
      f.MinX = f.MaxX = p.x();
      f.MinY = f.MaxY = p.y();
      any = true;
    }
    f.MinX = std::min(f.MinX, p.x());
    f.MaxX = std::max(f.MaxX, p.x());
    f.MinY = std::min(f.MinY, p.y());
    f.MaxY = std::max(f.MaxY, p.y());
  }
  // Without a measured position or a drawing area the function leaves before Valid is set, with
  // the extents not yet widened.
  if (!any || width <= 0 || height <= 0) return f;
  // Widens an extent to at least the capture circle's diameter, then adds a fifth on each side. An
  // extent of 10 with radius 20 grows by 15 each way to 40, then by 8 each way to 56. A single
  // point with radius 0 still gets 1.6 each way, so the divisions below never meet a zero extent.
  auto widen = [captureRadius](double& low, double& high) {
    const double wanted = 2 * captureRadius;
    if (high - low < wanted) {
      const double grow = (wanted - (high - low)) / 2;
      low -= grow;
      high += grow;
    }
    const double margin = 0.2 * std::max(high - low, SmallestExtentFeet);
    low -= margin;
    high += margin;
  };
  widen(f.MinX, f.MaxX);
  widen(f.MinY, f.MaxY);
  // The tighter direction sets one scale for both axes and the offsets centre the rest: 56 by 56
  // feet in 560 by 280 pixels gives 5 pixels per foot, XOffset 140 and YOffset 0.
  f.PixelsPerFoot = std::min(height / (f.MaxY - f.MinY), width / (f.MaxX - f.MinX));
  f.XOffset = int(std::floor((width - (f.MaxX - f.MinX) * f.PixelsPerFoot) / 2));
  f.YOffset = int(std::floor((height - (f.MaxY - f.MinY) * f.PixelsPerFoot) / 2));
  f.Valid = std::isfinite(f.PixelsPerFoot) && f.PixelsPerFoot > 0;
  return f;
}

// A null node, or one without an Intersection, is judged by a default record, so the spread of the
// measurements still counts.
double MeasurementsCaptureRadius(const IntersectionLink* node, const TGPSPositionMeasurementArray& measurements) {
  const IntersectionRecord record = node && node->Intersection ? node->Parameters().Record : IntersectionRecord{};
  return IntersectionCaptureRadius(record, GPSMeasurementSpread(measurements));
}

int NearestPaintedPoint(const std::vector<QPoint>& painted, QPoint at, int tolerance) {
  int best = -1;
  long long bestDistance = 0;
  for (size_t i = 0; i < painted.size(); ++i) {
    const double dx = painted[i].x() - at.x();
    const double dy = painted[i].y() - at.y();
    // Distances are compared as whole pixels: an offset of (5, 2) is 5.39, rounds to 5 and passes
    // a tolerance of 5. On equal distances the earlier point wins, and a point on the very pixel
    // ends the search whatever the tolerance.
    const long long d = std::llround(std::sqrt(dx * dx + dy * dy));
    if (d == 0) return int(i);
    if (best < 0 || d < bestDistance) {
      best = int(i);
      bestDistance = d;
    }
  }
  return best >= 0 && bestDistance <= tolerance ? best : -1;
}

// Copies the records as they lie in memory, so the clipboard layout is that of
// GPSPositionMeasurement; changing the struct changes what GPSPositionsFromRecordBytes can read.
QByteArray GPSPositionRecordBytes(const TGPSPositionMeasurementArray& measurements) {
  return QByteArray(reinterpret_cast<const char*>(measurements.data()), qsizetype(measurements.size()) * RecordSize);
}

namespace {

// What a measurement's coordinates cannot be: an unset one is NaN, a set one
// a place on the Earth (a longitude may run up to a whole turn either way, a
// height to ten thousand kilometres). Empty when they are sound.
QString CoordinateFault(const GPSPositionMeasurement& m) {
  // NaN passes as unset, while an infinity exceeds the limit and is reported.
  const auto within = [](double v, double limit) { return std::isnan(v) || std::fabs(v) <= limit; };
  if (!within(m.Latitude, std::numbers::pi / 2)) return QStringLiteral("latitude");
  if (!within(m.Longitude, 2 * std::numbers::pi)) return QStringLiteral("longitude");
  if (!within(m.Height, 1e7)) return QStringLiteral("height");
  return {};
}

}  // namespace

bool GPSPositionsFromRecordBytes(const QByteArray& bytes, TGPSPositionMeasurementArray& out, QString& error) {
  // The division drops trailing bytes that do not fill a whole record.
  out.assign(size_t(bytes.size() / RecordSize), GPSPositionMeasurement{});
  for (size_t i = 0; i < out.size(); ++i) {
    std::memcpy(&out[i], bytes.constData() + qsizetype(i) * RecordSize, RecordSize);
    // The length byte comes from the clipboard and could exceed the name's capacity, so it is cut
    // before the name is used.
    out[i].Name.Length = uint8_t(std::min<int>(out[i].Name.Length, decltype(out[i].Name)::Capacity));
    const QString fault = CoordinateFault(out[i]);
    if (fault.isEmpty()) continue;
    error = QStringLiteral("The GPS positions on the clipboard are damaged: measurement %1 has no valid %2.\n"
                           "Nothing was pasted.")
                .arg(i + 1)
                .arg(fault);
    // One bad record discards those already read, so the caller gets all measurements or none.
    out.clear();
    return false;
  }
  return true;
}

namespace {

QString kmlDocumentNameOf(const QString& display) { return KeepFileNameChars(display) + QStringLiteral(".kml"); }

}  // namespace

QString GPSPositionsKml(const TGPSPositionMeasurementArray& measurements, const QString& intersectionName) {
  QString placemarks;
  for (const GPSPositionMeasurement& m : measurements)
    placemarks += KmlPlacemarkText(m.Name.toQString(), intersectionName,
                                   LongitudeWithinHalfTurn(m.Longitude) * DegreesPerRadianExact,
                                   m.Latitude * DegreesPerRadianExact) +
                  QLatin1Char('\n');
  QString body = placemarks;
  // A single measurement stays a bare placemark; several are grouped in a folder. Passing the
  // texts to one arg call keeps a percent sign in a name from being taken as a placeholder.
  if (measurements.size() > 1)
    body = QStringLiteral("<Document> <name>%1</name>\n  <Folder> <name>%2</name>\n%3  </Folder>\n</Document>\n")
               .arg(kmlDocumentNameOf(intersectionName).toHtmlEscaped(), intersectionName.toHtmlEscaped(),
                    placemarks);
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"%1\">\n%2</kml>")
      .arg(QLatin1String(KmlNamespace), body);
}

void CopyGPSPositions(const TGPSPositionMeasurementArray& measurements, const QString& intersectionName) {
  if (measurements.empty()) return;
  TClipboardStream stream(GPSPositionRecordBytes(measurements));
  clipboard().setEntries({ClipboardEntry{kGPSPositionClipboardFormat, stream.ClipboardBlock()}},
                         GPSPositionsKml(measurements, intersectionName));
}

bool ClipboardHasGPSPositions() { return clipboard().hasFormat(kGPSPositionClipboardFormat); }

// The result tells whether the format was present, not whether anything was read: damaged data
// shows an error and still returns true, with out empty.
bool PasteGPSPositions(TGPSPositionMeasurementArray& out) {
  out.clear();
  TClipboardStream stream;
  const ClipboardLoad loaded = stream.LoadFromClipboard(kGPSPositionClipboardFormat);
  if (loaded == ClipboardLoad::Absent) return false;
  if (loaded == ClipboardLoad::Damaged) {
    showError(DamagedClipboardMessage());
    return true;
  }
  QString error;
  if (!GPSPositionsFromRecordBytes(stream.Bytes(), out, error)) showError(error);
  return true;
}

void StoreIntersectionMeasurements(TDiagramForm* window, IntersectionLink* node,
                                   const TGPSPositionMeasurementArray& measurements) {
  if (!window || !node || !node->Intersection) return;
  // Recorded before the assignment, so that the undo step can hold the old measurements; the
  // average is renewed after it for the same node.
  undoRecorder().EditIntersectionGPSPosition(window, node);
  node->Parameters().Measurements = measurements;
  SyncLinkedCopies(window, node);
  AverageIntersectionPosition(node);
  MarkDocumentChanged(DCIntersection, true, window, node);
  arterialListEvents().refreshTripLogs(window);
  arterialListEvents().refreshNetworkLayout();
  // Asked afresh over the document, since storing an empty array may remove the last position.
  documentEvents().enableGeoCoordinateCommands(AnyIntersectionHasGPSPosition());
}

}  // namespace wl
