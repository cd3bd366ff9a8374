#include "gps/trackimport.h"

#include "gps/coordinatefiles.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "gps/triplogexchange.h"
#include "gps/trackxml.h"
#include "model/document.h"
#include "model/geogeometry.h"
#include "model/undohooks.h"
#include "platform/progress.h"
#include "platform/prompt.h"

#include <QBuffer>
#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace wl {

namespace {

constexpr double RadiansPerDegree = std::numbers::pi / 180;

// Namespaces are compared up to their last "/" (any version under them).
const QString GpxNamespace = QStringLiteral("http://www.topografix.com/GPX/1/");
const QString GoogleKmlNamespace = QStringLiteral("http://earth.google.com/kml/");
const QString OgcKmlNamespace = QStringLiteral("http://www.opengis.net/kml/");

std::optional<double> number(QStringView text) {
  double v = 0;
  if (!ReadCDouble(text.trimmed(), v) || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Degrees above 180 brought down by whole turns, in radians. One step, not a
// loop: a damaged value may be huge.
double headingRadians(double degrees) {
  if (degrees > 180) {
    // fmod is exact: the result lies in (-180, 180] however large the value.
    const double over = std::fmod(degrees - 180, 360);
    degrees = over == 0 ? 180 : over - 180;
  }
  return degrees * RadiansPerDegree;
}

// Metres per second of a KML speed value: the first unit name found in it,
// m/s when there is none.
double kmlSpeed(double value, const QString& valueText) {
  for (int u = 0; u < UnitCount; ++u)
    if (valueText.contains(QLatin1String(SpeedAbbreviations[u])))
      return value * MetresPerSecondPerMph / SpeedUnitFactors[u];
  return value;
}

template <class Xml>
bool hasNamespace(const Xml& xml, std::initializer_list<const QString*> spaces) {
  return std::any_of(spaces.begin(), spaces.end(),
                     [&xml](const QString* s) { return xml.declarationOrAttributeContains(*s); });
}

// QXmlStreamReader as the track reader sees it: the calls of TrackXmlScanner.
class QtTrackXml {
public:
  using Token = TrackXmlScanner::Token;
  explicit QtTrackXml(QXmlStreamReader& xml) : xml_(xml) {}
  bool atEnd() const { return xml_.atEnd(); }
  Token readNext() {
    switch (xml_.readNext()) {
      case QXmlStreamReader::StartElement: return Token::StartElement;
      case QXmlStreamReader::EndElement: return Token::EndElement;
      case QXmlStreamReader::Characters: return Token::Characters;
      case QXmlStreamReader::Invalid: return Token::Invalid;
      default: return Token::Other;
    }
  }
  QStringView name() const { return xml_.name(); }
  QStringView text() const { return xml_.text(); }
  QString attribute(QLatin1StringView qualifiedName) const {
    return xml_.attributes().value(qualifiedName).toString();
  }
  bool declarationOrAttributeContains(const QString& part) const {
    for (const QXmlStreamNamespaceDeclaration& d : xml_.namespaceDeclarations())
      if (d.namespaceUri().contains(part)) return true;
    for (const QXmlStreamAttribute& a : xml_.attributes())
      if (a.value().contains(part)) return true;
    return false;
  }
  QString readElementText() { return xml_.readElementText(QXmlStreamReader::IncludeChildElements); }
  void skipCurrentElement() { xml_.skipCurrentElement(); }
  void stop() { xml_.raiseError(QStringLiteral("cancelled")); }

private:
  QXmlStreamReader& xml_;
};

// What a reading gives, whichever reader read.
struct TrackRead {
  // The logs kept, in the order they are added.
  std::vector<std::unique_ptr<TTripLog>> logs;
  int total = 0;
  int invalid = 0;
  // Whether a gpx or kml element was met: a damaged track is reported, other
  // text says nothing.
  bool trackRoot = false;
  bool cancelled = false;
};

// Walks the element whose start tag was just read and hands each element of
// the names, in document order, to the handler, which reads it to its end.
// Elements of those names inside a handled one are the handler's.
template <class Xml>
class TrackReader : public TrackRead {
public:
  using Token = TrackXmlScanner::Token;
  // keepGoing is asked at every point; false ends the reading (cancelled).
  TrackReader(Xml& xml, int existingLogs, std::function<bool()> keepGoing)
      : xml_(xml), existing_(existingLogs), keepGoing_(std::move(keepGoing)) {}

  void Read() {
    elements({u"gpx", u"kml"}, [this](QStringView name) {
      trackRoot = true;
      if (name == u"gpx" && hasNamespace(xml_, {&GpxNamespace}))
        elements({u"trk"}, [this](QStringView) { track(); });
      else if (name == u"kml" && hasNamespace(xml_, {&GoogleKmlNamespace, &OgcKmlNamespace}))
        kmlFile();
      else
        xml_.skipCurrentElement();
    });
  }

private:
  Xml& xml_;
  int existing_;
  std::function<bool()> keepGoing_;
  bool started_ = false;

  // At every point: ends the reading when the user cancelled.
  bool goOn() {
    if (!cancelled && keepGoing_ && !keepGoing_()) {
      cancelled = true;
      xml_.stop();
    }
    return !cancelled;
  }

  template <class Handler>
  void elements(std::initializer_list<QStringView> names, Handler handle) {
    int depth = 0;
    while (!xml_.atEnd()) {
      const Token token = xml_.readNext();
      if (token == Token::StartElement) {
        // Valid until the handler reads on: handlers look at it first.
        const QStringView name = xml_.name();
        if (std::find(names.begin(), names.end(), name) != names.end())
          handle(name);
        else
          ++depth;
      } else if (token == Token::EndElement) {
        if (depth == 0) return;
        --depth;
      }
    }
  }

  QString text() { return xml_.readElementText(); }

  TTripLog* startLog(uint8_t origin) {
    started_ = true;
    logs.push_back(std::make_unique<TTripLog>());
    TTripLog* log = logs.back().get();
    log->ClearHeader();
    log->Header.Name.assign(QStringLiteral("Imported #%1").arg(existing_ + int(logs.size())));
    log->Header.Origin = origin;
    return log;
  }

  void finishLog(TTripLog* log) {
    if (FinishImportedTrack(*log, total, invalid)) return;
    std::erase_if(logs, [log](const auto& l) { return l.get() == log; });
  }

  TTripLog* lastLog() const { return logs.empty() ? nullptr : logs.back().get(); }

  // ---- GPX ------------------------------------------------------------------

  void track() {
    TTripLog* log = startLog(TOGPXUnverifiable);
    elements({u"trkseg", u"name", u"desc"}, [this, log](QStringView name) {
      if (name == u"name")
        log->Header.Name.assign(text());
      else if (name == u"desc")
        log->Note = text();
      else
        elements({u"trkpt"}, [this, log](QStringView) { trackPoint(*log); });
    });
    finishLog(log);
  }

  void trackPoint(TTripLog& log) {
    if (!goOn()) return;
    const auto latitude = number(xml_.attribute(QLatin1StringView("lat")));
    const auto longitude = number(xml_.attribute(QLatin1StringView("lon")));
    if (!latitude || !longitude) {
      xml_.skipCurrentElement();
      return;
    }
    log.Points.emplace_back();
    const bool first = log.Points.size() == 1;
    TTripLogHeader& h = log.Header;
    if (first) {
      h.RefLongitude = *longitude * RadiansPerDegree;
      h.RefLatitude = *latitude * RadiansPerDegree;
    }
    const size_t index = log.Points.size() - 1;
    log.Points[index].Longitude = float(*longitude * RadiansPerDegree - h.RefLongitude);
    log.Points[index].Latitude = float(*latitude * RadiansPerDegree - h.RefLatitude);
    elements({u"ele", u"time", u"course", u"speed"}, [this, &log, first, index](QStringView name) {
      const bool time = name == u"time", elevation = name == u"ele", course = name == u"course";
      const QString value = text();
      TTripLogPoint& p = log.Points[index];
      if (time) {
        setTime(log, p, first, value);
        return;
      }
      const auto v = number(value);
      if (!v) return;
      if (elevation) {
        if (first) log.Header.RefAltitude = *v;
        p.Altitude = float(*v - log.Header.RefAltitude);
      } else if (course) {
        p.Heading = float(headingRadians(*v));
      } else {
        p.Speed = float(*v);
      }
    });
  }

  static void setTime(TTripLog& log, TTripLogPoint& p, bool first, const QString& value) {
    const TDateTime t = ParseISODateTime(value);
    if (first) log.Header.StartTime = t;
    p.Time = float(t - log.Header.StartTime);
  }

  // ---- KML ------------------------------------------------------------------

  void kmlName() {
    const QString name = text();
    TTripLog* log = lastLog();
    if (started_ && log && log->Points.size() <= 1) log->Header.Name.assign(name);
  }

  void kmlFile() {
    elements({u"Document", u"name"}, [this](QStringView name) {
      if (name == u"name") {
        kmlName();
        return;
      }
      TTripLog* log = startLog(TOKMLUnverifiable);
      elements({u"Folder", u"name"}, [this](QStringView inner) {
        if (inner == u"name")
          kmlName();
        else
          folder();
      });
      finishLog(log);
    });
  }

  void folder() {
    TTripLog* last = lastLog();
    TTripLog* fresh = !last || !last->Points.empty() ? startLog(TOKMLUnverifiable) : nullptr;
    elements({u"Placemark"}, [this](QStringView) { placemark(); });
    if (fresh) finishLog(fresh);
  }

  // A placemark becomes a point only when it has coordinates.
  void placemark() {
    TTripLog* log = lastLog();
    if (!goOn()) return;
    if (!log) {
      xml_.skipCurrentElement();
      return;
    }
    TTripLogPoint point{};
    std::optional<std::array<double, 3>> position;  // longitude, latitude (radians), altitude
    std::optional<QString> time;
    elements({u"Point", u"Polygon", u"LineString", u"TimeStamp", u"ExtendedData", u"TimeSpan"},
             [this, &point, &position, &time](QStringView name) {
               if (name == u"ExtendedData")
                 elements({u"Data"}, [this, &point](QStringView) { data(point); });
               else
                 elements({u"coordinates", u"begin", u"when"}, [this, &position, &time](QStringView inner) {
                   if (inner == u"coordinates") {
                     if (auto read = coordinates(text())) position = read;
                   } else {
                     time = text();
                   }
                 });
             });
    if (!position) return;
    const bool first = log->Points.empty();
    TTripLogHeader& h = log->Header;
    if (first) {
      h.RefLongitude = (*position)[0];
      h.RefLatitude = (*position)[1];
      h.RefAltitude = (*position)[2];
    }
    point.Longitude = float((*position)[0] - h.RefLongitude);
    point.Latitude = float((*position)[1] - h.RefLatitude);
    point.Altitude = float((*position)[2] - h.RefAltitude);
    if (time) setTime(*log, point, first, *time);
    log->Points.push_back(point);
  }

  static std::optional<std::array<double, 3>> coordinates(const QString& text) {
    int position = 1;
    double longitude = 0, latitude = 0, altitude = 0;
    if (!ScanNumberAt(text, position, longitude) || !ScanNumberAt(text, position, latitude)) return std::nullopt;
    if (!ScanNumberAt(text, position, altitude)) altitude = 0;
    return std::array<double, 3>{longitude * RadiansPerDegree, latitude * RadiansPerDegree, altitude};
  }

  void data(TTripLogPoint& p) {
    const QString name = xml_.attribute(QLatin1StringView("name"));
    // The whole text of the element, and the text of its value.
    QString whole, value;
    int depth = 0;
    while (!xml_.atEnd()) {
      const Token token = xml_.readNext();
      if (token == Token::Characters) {
        whole += xml_.text();
      } else if (token == Token::StartElement) {
        if (xml_.name() == u"value") {
          value = text();
          whole += value;
        } else {
          ++depth;
        }
      } else if (token == Token::EndElement) {
        if (depth == 0) break;
        --depth;
      }
    }
    int position = 1;
    double v = 0;
    if (value.isEmpty() || !ScanNumberAt(whole, position, v)) return;
    if (name == u"speed")
      p.Speed = float(kmlSpeed(v, value));
    else if (name == u"heading")
      p.Heading = float(headingRadians(v));
  }
};

// Adds the logs read, behind one undo step, and says what was skipped.
int addTracks(TrackRead& read) {
  TTripLogCollection& collection = TripLogs();
  if (!read.logs.empty()) {
    // One step for the whole import, made before its logs join the list.
    undoRecorder().ImportTripLog();
    for (auto& imported : read.logs) {
      TTripLog* log = collection.AddNewTripLog();
      log->Header = imported->Header;
      log->Note = std::move(imported->Note);
      log->Points = std::move(imported->Points);
      // A point costs its record and no more.
      log->Points.shrink_to_fit();
      log->Plans = imported->Plans;
      log->MarkPointsChanged();
      log->Recalculate(false, false);
      log->SignatureState = DSUnsigned;
    }
    collection.FillTripListView();
    MarkDocumentChanged(DCTripLogs);
  }
  if (read.invalid > 0)
    messageDlg(QStringLiteral("Of the %1 GPS points imported, %2 are invalid because they have no associated time "
                              "stamp\nThese invalid points were skipped altogether.")
                   .arg(read.total)
                   .arg(read.invalid),
               PromptKind::Warning, PbOk);
  return int(read.logs.size());
}

// Reads the tracks of the XML in one pass and adds their logs; nothing when
// the XML is not well formed or the user cancelled.
int importWithQt(QXmlStreamReader& xml, ProgressScope& progress, const std::function<qint64()>& position) {
  QtTrackXml tokens(xml);
  TrackReader reader(tokens, TripLogs().Count(), [&] { return progress.advance(position()); });
  reader.Read();
  // The rest must be well formed too.
  while (!xml.atEnd()) xml.readNext();
  if (reader.cancelled) return 0;
  if (xml.hasError()) {
    // Plain text pasted is no track; a damaged track file is reported.
    if (reader.trackRoot)
      showError(QStringLiteral("The GPS track is not well-formed XML (%1).\rNothing was imported.")
                    .arg(QStringLiteral("line %1, column %2: %3")
                             .arg(xml.lineNumber())
                             .arg(xml.columnNumber())
                             .arg(xml.errorString())));
    return 0;
  }
  return addTracks(reader);
}

// The same with the track scanner; nullopt, having changed nothing, when
// the scanner refused the input (QXmlStreamReader reads it then).
std::optional<int> importWithScanner(QIODevice& device, ProgressScope& progress) {
  TrackXmlScanner xml(device);
  TrackReader reader(xml, TripLogs().Count(), [&] { return progress.advance(xml.position()); });
  reader.Read();
  while (!xml.atEnd()) xml.readNext();
  if (reader.cancelled) return 0;
  if (xml.refused()) return std::nullopt;
  return addTracks(reader);
}

const QString ImportCaption = QStringLiteral("Importing GPS tracks...");

// The fields of a UTC date-time as one value; 0 when there is no such time.
TDateTime utcDateTime(const int (&fields)[5], double seconds) {
  if (seconds >= 60) return 0;
  // Fractions of a second are kept to the millisecond.
  const int whole = int(seconds);
  const int msec = std::min(999, int(std::lround((seconds - whole) * 1000)));
  TDateTime out = 0;
  if (!TryEncodeDateTime(fields[0], fields[1], fields[2], fields[3], fields[4], whole, msec, out)) return 0;
  return out;
}

}  // namespace

TDateTime ParseISODateTime(const QString& text) {
  // The form of nearly every track, "2024-07-01T12:34:56.789Z", read straight
  // from its digits; anything else (other widths, signs, spaces) as fields.
  const QStringView s(text);
  auto digits = [s](qsizetype from, qsizetype count) {
    if (from + count > s.size()) return -1;
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
      if (s[i] < u'0' || s[i] > u'9') return -1;
      v = v * 10 + (s[i].unicode() - u'0');
    }
    return v;
  };
  auto at = [s](qsizetype i, char16_t c) { return i < s.size() && s[i] == c; };
  const int fields[5] = {digits(0, 4), digits(5, 2), digits(8, 2), digits(11, 2), digits(14, 2)};
  if (std::all_of(std::begin(fields), std::end(fields), [](int f) { return f >= 0; }) && at(4, u'-') &&
      at(7, u'-') && at(10, u'T') && at(13, u':')) {
    if (at(16, u'Z')) return utcDateTime(fields, 0);
    if (at(16, u':') && digits(17, 2) >= 0) {
      qsizetype z = 19;
      if (at(19, u'.')) {
        z = 20;
        while (z < s.size() && z < 40 && s[z] >= u'0' && s[z] <= u'9') ++z;
      }
      double seconds = 0;
      if (at(z, u'Z') && z != 20 && ReadCDouble(s.mid(17, z - 17), seconds)) return utcDateTime(fields, seconds);
    }
  }
  return ParseISODateTimeByFields(text);
}

TDateTime ParseISODateTimeByFields(const QString& text) {
  const qsizetype t = text.indexOf(u'T');
  if (t < 0) return 0;
  const qsizetype z = text.indexOf(u'Z', t + 1);
  if (z < 0) return 0;
  // Views of the text: a track has a time stamp at every point.
  const QStringView all(text);
  const QList<QStringView> date = all.left(t).split(u'-');
  const QList<QStringView> time = all.mid(t + 1, z - t - 1).split(u':');
  if (date.size() != 3 || time.size() < 2 || time.size() > 3) return 0;
  int fields[5] = {};
  for (int i = 0; i < 5; ++i) {
    bool ok = false;
    const QStringView field = i < 3 ? date[i] : time[i - 3];
    fields[i] = field.toInt(&ok);
    if (!ok || field.isEmpty() || !field.front().isDigit()) return 0;
  }
  double seconds = 0;
  if (time.size() == 3) {
    const QStringView field = time[2];
    const auto s = number(field);
    if (!s || field.isEmpty() || !field.front().isDigit() || *s >= 60) return 0;
    seconds = *s;
  }
  return utcDateTime(fields, seconds);
}

bool FinishImportedTrack(TTripLog& log, int& total, int& invalid) {
  auto& points = log.Points;
  total += int(points.size());
  // A point that is not later than the last one kept has no place in the
  // run: a time before the first point would read as a disabled point, and
  // one without a time stamp as a repeat of the start.
  size_t kept = points.empty() ? 0 : 1;
  for (size_t i = 1; i < points.size(); ++i) {
    if (points[i].Time > points[kept - 1].Time)
      points[kept++] = points[i];
    else
      ++invalid;
  }
  points.resize(kept);
  return !points.empty() && log.Header.StartTime > 1.0;
}

int ImportTrackText(const QString& text) {
  // The scanner reads UTF-8: the text goes to it when it converts without
  // loss and without a mark that QXmlStreamReader would read as a character.
  if (text.startsWith(QChar(0xFEFF)) || !QStringView(text).isValidUtf16()) {
    ProgressScope progress(ImportCaption, text.size());
    QXmlStreamReader xml(text);
    return importWithQt(xml, progress, [&xml] { return xml.characterOffset(); });
  }
  QByteArray bytes = text.toUtf8();
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  ProgressScope progress(ImportCaption, bytes.size());
  if (const auto added = importWithScanner(buffer, progress)) return *added;
  QXmlStreamReader xml(text);
  return importWithQt(xml, progress, [&xml] { return xml.characterOffset(); });
}

int ImportTrackDevice(QIODevice& device, TrackXmlReading reading) {
  ProgressScope progress(ImportCaption, device.size());
  // Read as it goes: a track of a million points is hundreds of megabytes.
  if (reading != TrackXmlReading::QtOnly && !device.isSequential()) {
    if (const auto added = importWithScanner(device, progress)) return *added;
    if (reading == TrackXmlReading::ScannerOnly) return -1;
    if (!device.seek(0)) {
      showError(QStringLiteral("Cannot read the file\r\t\"%1\"\r%2").arg(device.objectName(), device.errorString()));
      return 0;
    }
  }
  QXmlStreamReader xml(&device);
  return importWithQt(xml, progress, [&device] { return device.pos(); });
}

int ImportTrackFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    showError(QStringLiteral("Cannot read the file\r\t\"%1\"\r%2").arg(fileName, file.errorString()));
    return 0;
  }
  file.setObjectName(fileName);
  return ImportTrackDevice(file, TrackXmlReading::Either);
}

}  // namespace wl
