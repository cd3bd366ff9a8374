/*
 * Reads waypoints from KML, GPX, plain coordinate lines and shapefiles, and writes the measured
 * positions of the intersections in the open diagrams to the same four forms. Text is first tested
 * for XML: the XML path walks the tokens and ties names, descriptions and intersection IDs to the
 * points, the other takes its numbers line by line, and both pick numbers out with ScanNumberAt.
 * Waypoints and measurements hold radians but the outside formats hold degrees, so readers divide
 * and writers multiply by DegreesPerRadianExact. Imports clear the caller's list and then need an
 * open diagram. Exports resolve the intersection links before they walk, and mark linked copies as
 * written so that a shared intersection comes out once.
 */
#include "gps/coordinatefiles.h"

#include "files/filekinds.h"
#include "gps/exchangefiles.h"
#include "gps/triplogexchange.h"
#include "model/document.h"
#include "model/geogeometry.h"
#include "model/linking.h"
#include "model/lists.h"
#include "platform/cp1252.h"
#include "platform/numeric.h"
#include "platform/progress.h"
#include "platform/prompt.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <charconv>
#include <cmath>
#include <optional>

namespace wl {

namespace {

// The names given to waypoints that bring none of their own; they are set before or instead of a
// name found in the source.
const QString FromCoordinateFile = QStringLiteral("Imported from Coordinate File");
const QString FromShapeFile = QStringLiteral("Imported from Shape File");
constexpr int ImportHelp = 204;

// ASCII digits only. QChar::isDigit also accepts digits of other scripts, which the parsing below
// does not expect.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// Tries a quick conversion for plain decimals and leaves everything else, such as "+5" or "1e3",
// to QLocale. A failed call still overwrites value, since QLocale returns 0 then, so a caller that
// must keep its old number has to read into a local first.
bool ReadCDouble(QStringView text, double& value) {
  // An optional minus, digits and at most one point, short enough that the
  // value can neither overflow nor underflow: both readers round correctly.
  constexpr qsizetype Longest = 40;
  const qsizetype length = text.size();
  if (length > 0 && length <= Longest) {
    char plain[Longest];
    bool point = false, digit = false, ok = true;
    for (qsizetype i = 0; i < length && ok; ++i) {
      const char16_t c = text[i].unicode();
      if (c >= u'0' && c <= u'9')
        digit = true;
      else if (c == u'.' && !point)
        point = true;
      else
        ok = c == u'-' && i == 0;
      plain[i] = char(c);
    }
    // The digit test keeps "-", "." and "-." away from from_chars. A second point or a minus past
    // the first character has already cleared ok, so "1.2.3" goes to QLocale and is refused there.
    if (ok && digit) {
      // The buffer has no terminating null, so the end pointer bounds the read. The whole text
      // must be consumed, or the result does not count.
      const auto [end, error] = std::from_chars(plain, plain + length, value, std::chars_format::fixed);
      if (error == std::errc() && end == plain + length) return true;
    }
  }
  bool ok = false;
  value = QLocale::c().toDouble(text, &ok);
  return ok;
}

// Finds the next number at or after the 1-based position and leaves position just behind it, so
// that repeated calls walk through a line. With "12.5,-3" the first call gives 12.5 and position
// 5, the second skips the comma, gives -3 and leaves position 8, one past the end. Exponents are
// not collected: "1e5" reads as 1 and then 5.
bool ScanNumberAt(const QString& text, int& position, double& value) {
  const int length = int(text.size());
  if (position < 1) position = 1;
  auto starts = [](QChar c) { return isDigit(c) || c == u'.' || c == u'+' || c == u'-'; };
  while (position < length && !starts(text[position - 1])) ++position;
  // The first character is taken unseen, since it may be a sign; after it only digits and points
  // belong to the number. If the search stopped on a last character that starts no number, the
  // conversion below refuses it.
  int end = position + 1;
  while (end <= length && (isDigit(text[end - 1]) || text[end - 1] == u'.')) ++end;
  double v = 0.0;
  const bool ok = position <= length && ReadCDouble(QStringView(text).mid(position - 1, end - position), v);
  // Position moves on even when the read fails, while value is set only on success. On an empty
  // text position becomes 2, so callers must compare it with the length before they use it as an
  // index.
  position = end;
  if (!ok || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Zero and negative numbers count as no ID and are never looked up.
bool DocumentHasIntersectionID(int32_t id) {
  if (id <= 0) return false;
  TDiagramForm* window = nullptr;
  IntersectionLink* node = nullptr;
  FindIntersectionByID(id, window, node);
  return node != nullptr;
}

// ---- Reading ------------------------------------------------------------------

namespace {

// The head of the text: its first line and the following ones up to the
// first that holds a '>'.
QString XmlHead(const QString& text) {
  // The '>' test starts with the second line, because the first is usually the XML declaration,
  // which has one of its own. For a declaration line followed by "<kml" and then a line with the
  // namespace and '>', all three lines are returned. A text without a line feed is returned whole.
  qsizetype end = text.indexOf(u'\n');
  if (end < 0) return text;
  while (end >= 0) {
    const qsizetype next = text.indexOf(u'\n', end + 1);
    const QStringView added = QStringView(text).mid(end, (next < 0 ? text.size() : next) - end);
    end = next;
    if (added.contains(u'>')) break;
  }
  return end < 0 ? text : text.left(end);
}

// Whether the first element, past a byte-order mark, declarations, comments
// and white space, is kml or gpx (any prefix).
bool FirstElementIsKmlOrGpx(const QString& text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  if (n && text[0] == QChar(0xFEFF)) ++i;
  while (i < n) {
    while (i < n && text[i].isSpace()) ++i;
    if (i >= n || text[i] != u'<') return false;
    if (QStringView(text).mid(i).startsWith(u"<?")) {
      i = text.indexOf(u"?>", i);
      if (i < 0) return false;
      i += 2;
    } else if (QStringView(text).mid(i).startsWith(u"<!--")) {
      i = text.indexOf(u"-->", i);
      if (i < 0) return false;
      i += 3;
    } else {
      qsizetype end = i + 1;
      while (end < n && !text[end].isSpace() && text[end] != u'>' && text[end] != u'/') ++end;
      QStringView name = QStringView(text).mid(i + 1, end - i - 1);
      // Drops the prefix, so that "kml:kml" is compared as "kml".
      if (const qsizetype colon = name.lastIndexOf(u':'); colon >= 0) name = name.mid(colon + 1);
      return name == u"kml" || name == u"gpx";
    }
  }
  return false;
}

// Collects waypoints for ReadCoordinateXml. The last element of out is the one being worked on,
// and the pending texts wait here because KML gives them before the points exist while GPX gives
// them after. It holds only a reference to the exists function, which must outlive it.
struct XmlWaypointReader {
  const IntersectionIDExists& exists;
  TGPSWaypointArray out;
  QString pendingName, pendingDescription;

  // When an existing intersection's ID follows the marker: the ID, and the
  // text cut before the marker (unless the marker begins it). The last
  // marker naming one counts: our display names end with "(#ID)" and the
  // default names hold a '#' of their own ("Intersection #2 (#102)").
  void TakeIDAfterMarker(QString& text, const QString& marker, int32_t& id) const {
    if (!exists) return;
    qsizetype at = text.size();
    int32_t candidate = 0;
    for (;;) {
      // Each round searches to the left of the last hit. At 0 the search must stop by itself:
      // lastIndexOf takes a start of -1 as the last character, and the loop would begin again from
      // the end.
      at = at > 0 ? text.lastIndexOf(marker, at - 1) : -1;
      if (at < 0) return;
      int position = int(at) + 1;
      double value = 0;
      // A marker with no number after it is passed over, as is one whose number names no existing
      // intersection. In "Intersection #2 (#102)" the last '#' gives 102; only if that does not
      // exist is 2 tried.
      if (!ScanNumberAt(text, position, value)) continue;
      candidate = Round<int32_t>(value);
      if (exists(candidate)) break;
    }
    id = candidate;
    // Removes the separators in front of the marker too: "Intersection #2 (#102)" with ID 102
    // loses " (#102)" and becomes "Intersection #2". In "ID:7 Main" nothing stands before the
    // marker, so the text stays whole and the name does not become empty.
    qsizetype j = at - 1;
    while (j >= 0 && QStringView(u"\t\n\r (,;").contains(text[j])) --j;
    if (j > 0) text.truncate(j + 1);
  }

  // Puts the pending texts, and the ID found in them, into the last waypoint. running carries the
  // ID between calls: with search false no text is scanned and the ID found for an earlier vertex
  // is used again. The texts lose their markers in place, so later vertices get the shortened
  // name.
  void Finish(bool search, int32_t& running) {
    if (out.empty()) return;
    TGPSWaypoint& w = out.back();
    if (search) {
      TakeIDAfterMarker(pendingName, QStringLiteral("ID:"), running);
      if (running == 0) TakeIDAfterMarker(pendingName, QStringLiteral("#"), running);
      TakeIDAfterMarker(pendingDescription, QStringLiteral("ID:"), running);
      if (w.ID == 0) TakeIDAfterMarker(pendingDescription, QStringLiteral("#"), running);
    }
    // When no marker named an intersection, running is still 0 and an ID already in the waypoint
    // stays.
    if (running > 0) w.ID = running;
    w.Name = pendingName.isEmpty() ? FromCoordinateFile : pendingName;
    w.Comment = pendingDescription;
  }

  // The coordinates of one geometry element: tuples of longitude, latitude
  // and an altitude that is not used, separated by white space.
  void ReadCoordinates(const QString& text, bool& first, int32_t& running, int& produced) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    for (const QString& tuple : text.split(space, Qt::SkipEmptyParts)) {
      int position = 1;
      double longitude = 0, latitude = 0;
      // KML order is longitude before latitude, the reverse of the plain lines. A tuple without
      // two numbers ends the element, but the points read before it remain.
      if (!ScanNumberAt(tuple, position, longitude) || !ScanNumberAt(tuple, position, latitude)) return;
      TGPSWaypoint w;
      w.Latitude = latitude / DegreesPerRadianExact;
      w.Longitude = longitude / DegreesPerRadianExact;
      out.push_back(w);
      // Only the first vertex searches for an ID. The flag and the ID belong to the caller, so a
      // polygon's inner rings, which have coordinates elements of their own, carry on with what
      // the outer ring found.
      Finish(first, running);
      first = false;
      ++produced;
    }
  }
};

// Lines ended by LF or CR LF.
QStringList TextLinesOf(const QString& text) {
  // A text that ends with a line feed gives an empty last line, which ReadCoordinateLines skips
  // because it holds no number.
  QStringList lines = text.split(u'\n');
  for (QString& line : lines)
    if (line.endsWith(u'\r')) line.chop(1);
  return lines;
}

bool isGeometry(QStringView name) { return name == u"Point" || name == u"Polygon" || name == u"LineString"; }

// Gives no value both for a missing attribute and for one without a number. Names are compared
// without their prefix.
std::optional<double> AttributeNumber(const QXmlStreamAttributes& attributes, QStringView name) {
  for (const QXmlStreamAttribute& a : attributes) {
    if (a.name() != name) continue;
    int position = 1;
    double v = 0;
    if (ScanNumberAt(a.value().toString(), position, v)) return v;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// Accepts either an XML declaration together with a known namespace in the head, or a first
// element named kml or gpx. The second test catches documents with no declaration or another
// namespace. The namespaces are listed without their version part, so that the versions below them
// match too.
bool CoordinateTextIsXml(const QString& text) {
  const QString head = XmlHead(text);
  static const QString namespaces[] = {QStringLiteral("http://earth.google.com/kml/"),
                                        QStringLiteral("http://www.opengis.net/kml/"),
                                        QStringLiteral("http://www.topografix.com/GPX/1/")};
  if (head.contains(QLatin1String("<?xml version=\"")) &&
      std::any_of(std::begin(namespaces), std::end(namespaces), [&](const QString& ns) { return head.contains(ns); }))
    return true;
  return FirstElementIsKmlOrGpx(text);
}

// Expects latitude, longitude and optionally an ID and a name on each line.
// "42.5,-71.25,ID:102;Main" gives the two angles, ID 102 and, once the semicolon is skipped, the
// name "Main". Lines without two numbers, such as headings, are passed over. Unlike in the XML
// path, the ID is not checked against the diagram.
TGPSWaypointArray ReadCoordinateLines(const QStringList& lines, const ReadingGoesOn& goOn) {
  TGPSWaypointArray out;
  qint64 done = 0;
  for (const QString& line : lines) {
    done += line.size() + 1;
    // A refusal from goOn drops what was read so far, so a cancelled import gives an empty list
    // and not a partial one.
    if (goOn && !goOn(done)) return {};
    int position = 1;
    double latitude = 0, longitude = 0;
    if (!ScanNumberAt(line, position, latitude) || !ScanNumberAt(line, position, longitude)) continue;
    TGPSWaypoint w;
    w.Latitude = latitude / DegreesPerRadianExact;
    w.Longitude = longitude / DegreesPerRadianExact;
    double id = 0;
    if (ScanNumberAt(line, position, id)) w.ID = Round<int32_t>(id);
    w.Name = FromCoordinateFile;
    // After a scan that found no number, position may stand behind the line; rest is then empty
    // and the default name stays.
    QString rest = position <= line.size() ? line.mid(position - 1) : QString();
    qsizetype skip = 0;
    while (skip < rest.size() && QStringView(u"\t, ;").contains(rest[skip])) ++skip;
    rest = rest.mid(skip).trimmed();
    // What is left must have at least three characters to replace the default name.
    if (rest.size() > 2) w.Name = rest;
    out.push_back(std::move(w));
  }
  return out;
}

// Pulls tokens in one pass and keeps the nesting in counters. A GPX wpt makes its waypoint at the
// start tag and completes it once its desc is read; a KML Placemark first gathers name and
// description and makes waypoints when coordinates arrive. On malformed XML it sets error and
// returns the waypoints whose elements had ended.
TGPSWaypointArray ReadCoordinateXml(QXmlStreamReader& xml, const IntersectionIDExists& idExists, QString& error,
                                    const ReadingGoesOn& goOn) {
  XmlWaypointReader r{idExists, {}, {}, {}};
  size_t complete = 0;  // waypoints whose element has ended
  int placemarks = 0, geometry = 0, produced = 0;
  bool inWaypoint = false, lastWasWaypoint = false, firstVertex = true;
  int32_t geometryID = 0;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      if (goOn && !goOn(xml.characterOffset())) return {};
      const QStringView name = xml.name();
      if (name == u"wpt") {
        const auto latitude = AttributeNumber(xml.attributes(), u"lat");
        const auto longitude = AttributeNumber(xml.attributes(), u"lon");
        // Tests that both numbers are there, not that they differ from zero: 0 is a valid latitude
        // or longitude. Without both, the element's name and desc are ignored too.
        inWaypoint = latitude && longitude;
        if (!inWaypoint) continue;
        // The previous wpt may have had a name but no desc, and only now is it known that none
        // follows. This must come before the push below, because Finish works on the last
        // waypoint, and before the pending texts are cleared.
        if (lastWasWaypoint && !r.pendingName.isEmpty()) {
          int32_t running = 0;
          r.Finish(true, running);
        }
        TGPSWaypoint w;
        w.Latitude = *latitude / DegreesPerRadianExact;
        w.Longitude = *longitude / DegreesPerRadianExact;
        w.Name = FromCoordinateFile;
        r.out.push_back(w);
        r.pendingName.clear();
        r.pendingDescription.clear();
        lastWasWaypoint = true;
      } else if (inWaypoint && name == u"name") {
        // Reads past the end tag, so the loop does not see it. Markup inside the element is taken
        // as text; without this option it would raise an error.
        r.pendingName = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      } else if (inWaypoint && name == u"desc") {
        r.pendingDescription = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        int32_t running = 0;
        r.Finish(true, running);
      } else if (name == u"Placemark") {
        ++placemarks;
        r.pendingName.clear();
        r.pendingDescription.clear();
        lastWasWaypoint = false;
      } else if (placemarks > 0 && geometry == 0 && name == u"name") {
        r.pendingName = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      } else if (placemarks > 0 && geometry == 0 && name == u"description") {
        r.pendingDescription = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      } else if (placemarks > 0 && isGeometry(name)) {
        // Only the outermost geometry starts afresh; nested ones just raise the depth. The parts
        // of a MultiGeometry, which is not counted itself, each start anew.
        if (geometry++ == 0) {
          produced = 0;
          geometryID = 0;
          firstVertex = true;
        }
      } else if (geometry > 0 && name == u"coordinates") {
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (!xml.hasError()) r.ReadCoordinates(text, firstVertex, geometryID, produced);
      }
    } else if (token == QXmlStreamReader::EndElement) {
      const QStringView name = xml.name();
      if (name == u"wpt" && inWaypoint) {
        inWaypoint = false;
        complete = r.out.size();
      } else if (geometry > 0 && isGeometry(name)) {
        if (--geometry == 0) {
          // The first geometry to give points uses up the placemark's texts. Further ones in the
          // same Placemark find them empty and so get the default name and no ID. A geometry
          // without points leaves them for the next.
          if (produced > 0) {
            r.pendingName.clear();
            r.pendingDescription.clear();
          }
          complete = r.out.size();
        }
      } else if (name == u"Placemark" && placemarks > 0) {
        --placemarks;
      }
    }
  }
  if (xml.hasError()) {
    error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    // Drops points of an element that was cut off. If the error lies inside the third wpt, out
    // holds three waypoints but complete is 2, and two are returned.
    r.out.resize(complete);
    // A member of a local object is not moved by itself on return; the explicit move avoids
    // copying the array.
    return std::move(r.out);
  }
  // No further wpt will start, so a last one that has a name but no desc is completed here.
  if (lastWasWaypoint && !r.pendingName.isEmpty()) {
    int32_t running = 0;
    r.Finish(true, running);
  }
  return std::move(r.out);
}

// The head is read as Latin-1, one character for each byte, just to choose the path. XML goes to
// the reader as raw bytes, so that it can follow the encoding the document declares; plain lines
// are decoded as code page 1252.
TGPSWaypointArray ParseCoordinateBytes(const QByteArray& bytes, const IntersectionIDExists& idExists, QString& error,
                                       const ReadingGoesOn& goOn) {
  // The markers that decide are ASCII; a byte-order mark is looked past.
  QString head = QString::fromLatin1(bytes.left(4096));
  // As Latin-1 the UTF-8 mark shows up as three characters. They are replaced by the single U+FEFF
  // that the test for the first element knows how to skip.
  if (head.startsWith(QLatin1String("\xEF\xBB\xBF"))) head = QChar(0xFEFF) + head.mid(3);
  if (CoordinateTextIsXml(head)) {
    QXmlStreamReader xml(bytes);
    return ReadCoordinateXml(xml, idExists, error, goOn);
  }
  return ReadCoordinateLines(TextLinesOf(fromCp1252(bytes)), goOn);
}

TGPSWaypointArray ParseCoordinateString(const QString& text, const IntersectionIDExists& idExists, QString& error) {
  if (CoordinateTextIsXml(text)) {
    // The text is decoded already: a byte-order mark is no part of it.
    QXmlStreamReader xml(text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text);
    return ReadCoordinateXml(xml, idExists, error);
  }
  return ReadCoordinateLines(TextLinesOf(text));
}

namespace {

bool DiagramOpenForImport() {
  if (FirstArterialFrame()) return true;
  messageDlg(QStringLiteral("To import geographic coordinates of intersections, you must first either create or "
                            "open a diagram file."),
             PromptKind::Error, PbOk | PbHelp, ImportHelp);
  return false;
}

// The texts go in with one arg call, which replaces all places at once, so a "%2" in a file name
// is not taken for a place of its own.
void ReportMalformedXml(const QString& source, const QString& error, size_t kept) {
  showError(QStringLiteral("The coordinates in\r\t\"%1\"\rcould not be read completely: the document is not well "
                           "formed at %2.\r%3")
                .arg(source, error,
                     kept > 1   ? QStringLiteral("The %1 waypoints read before that point are offered.").arg(kept)
                     : kept == 1 ? QStringLiteral("The waypoint read before that point is offered.")
                                 : QStringLiteral("No waypoint was read before that point.")),
            ImportHelp);
}

}  // namespace

// Returns false without an open diagram, for an unreadable file and on cancel, with the list empty
// each time. A malformed document still returns true: the user is told, and the waypoints before
// the error are kept.
bool ImportCoordinateFile(const QString& fileName, TGPSWaypointArray& waypoints) {
  waypoints.clear();
  if (!DiagramOpenForImport()) return false;
  WarnDistantDuplicateIDs();
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    showError(QStringLiteral("Cannot read the file\r\t\"%1\"\r%2").arg(fileName, file.errorString()), ImportHelp);
    return false;
  }
  QString error;
  ProgressScope progress(QStringLiteral("Importing geographic coordinates..."), file.size());
  waypoints = ParseCoordinateBytes(file.readAll(), DocumentHasIntersectionID, error,
                                   [&progress](qint64 done) { return progress.advance(done); });
  // Cancelling makes the parser return an empty list with no error text, so it has to be told
  // apart here from a file without waypoints.
  if (progress.cancelled()) {
    waypoints.clear();
    return false;
  }
  if (!error.isEmpty()) ReportMalformedXml(fileName, error, waypoints.size());
  return true;
}

// Works like the file import but without progress, so it cannot be cancelled.
bool ImportCoordinateText(const QString& text, TGPSWaypointArray& waypoints) {
  waypoints.clear();
  if (!DiagramOpenForImport()) return false;
  WarnDistantDuplicateIDs();
  QString error;
  waypoints = ParseCoordinateString(text, DocumentHasIntersectionID, error);
  if (!error.isEmpty()) ReportMalformedXml(QStringLiteral("the pasted text"), error, waypoints.size());
  return true;
}

// Makes a waypoint of each vertex of each shape, whatever the shape's type; the vertices of one
// shape share the ID from its table row. It returns true even if no usable vertex was found.
bool ImportCoordinateShapefile(const QString& fileName, TGPSWaypointArray& waypoints) {
  waypoints.clear();
  if (!DiagramOpenForImport()) return false;
  ShpHandle shp;
  DbfHandle dbf;
  int entities = 0;
  if (!OpenShapefileForReading(fileName, ImportHelp, shp, dbf, entities)) return false;
  int idField = -1;
  for (int f = 0; f < DBFGetFieldCount(dbf.get()) && idField < 0; ++f) {
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    int width = 0, decimals = 0;
    // shapelib reports a whole-number field of 10 digits or more as double:
    // the one we write (11 digits) is such a field.
    const DBFFieldType type = DBFGetFieldInfo(dbf.get(), f, name, &width, &decimals);
    // The first matching field wins, since the loop ends once idField is set. Without such a field
    // the waypoints get ID 0.
    if ((type == FTInteger || (type == FTDouble && decimals == 0)) &&
        QString::fromLatin1(name).compare(QLatin1String("NodeID"), Qt::CaseInsensitive) == 0)
      idField = f;
  }
  const int records = DBFGetRecordCount(dbf.get());
  for (int i = 0; i < entities; ++i) {
    ShpObject object(SHPReadObject(shp.get(), i));
    if (!object || object->nVertices < 1 || !object->padfX || !object->padfY) continue;
    // A table shorter than the shapes leaves the rest without an ID.
    const int32_t id = idField >= 0 && i < records ? DBFReadIntegerAttribute(dbf.get(), i, idField) : 0;
    for (int v = 0; v < object->nVertices; ++v) {
      // X is the longitude and Y the latitude. A vertex without two finite values is dropped,
      // while a bad altitude only becomes 0.
      if (!std::isfinite(object->padfX[v]) || !std::isfinite(object->padfY[v])) continue;
      TGPSWaypoint w;
      w.Latitude = object->padfY[v] / DegreesPerRadianExact;
      w.Longitude = object->padfX[v] / DegreesPerRadianExact;
      const double z = object->padfZ ? object->padfZ[v] : 0.0;
      w.Altitude = std::isfinite(z) ? z : 0.0;
      w.Name = FromShapeFile;
      w.ID = id;
      waypoints.push_back(std::move(w));
    }
  }
  return true;
}

// ---- Writing ------------------------------------------------------------------

double LongitudeWithinHalfTurn(double longitude) {
  // Takes and returns radians. remainder subtracts the nearest whole number of turns, so 190
  // degrees becomes -170. Values already within half a turn are left untouched and keep their
  // exact bits.
  if (longitude > M_PI || longitude < -M_PI) longitude = std::remainder(longitude, 2 * M_PI);
  return longitude;
}

// Takes degrees, longitude first as KML orders them. QString::asprintf reads %s as UTF-8 and
// writes a decimal point in every locale, so the numbers stay readable on systems that use a
// comma.
QString KmlPlacemarkText(const QString& name, const QString& description, double longitudeDegrees,
                         double latitudeDegrees) {
  return QString::asprintf("<Placemark>\n  <name>%s</name>\n  <description>%s</description>\n  <Point>\n"
                           "    <coordinates>%.8f,%.8f,0</coordinates>\n  </Point>\n</Placemark>",
                           name.toHtmlEscaped().toUtf8().constData(),
                           description.toHtmlEscaped().toUtf8().constData(), longitudeDegrees, latitudeDegrees);
}

namespace {

// The intersection and its Everything copies, so that each is written once.
void MarkWritten(IntersectionSet& written, IntersectionLink* node) {
  written.insert(node);
  RingWalkLimit limit;
  ForEachOtherRingMember(node, LKEverything, limit, [&](TDiagramForm*, IntersectionLink* m) { written.insert(m); });
}

// Also escapes double quotes, so the result fits in an attribute value such as the GPX creator as
// well as in element text.
QString xml(const QString& text) { return text.toHtmlEscaped(); }

QString KmlDocumentName(const QString& fileName) {
  const QString name = KeepFileNameChars(QFileInfo(fileName).fileName(), IsKmlFileNameCharAllowed);
  // Only the last extension is replaced: provided the filter keeps the characters,
  // "north.side.txt" becomes "north.side.kml" and "plan" becomes "plan.kml".
  const qsizetype dot = name.lastIndexOf(u'.');
  return (dot >= 0 ? name.left(dot) : name) + QStringLiteral(".kml");
}

}  // namespace

// Gives one item for each measurement that has a position, so an intersection can appear several
// times under the same ID. The result is empty if no diagram is open.
QString WriteCoordinateLines(int format, const QString& fileName) {
  if (!FirstArterialFrame()) return {};
  WarnDistantDuplicateIDs();
  ResolveIntersectionLinks();
  IntersectionSet written;
  QStringList items;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* node) {
    AverageIntersectionPosition(node);
    if (written.count(node)) return;
    const TIntersectionParameters& p = node->Parameters();
    const QString display = IntersectionDisplayName(p);
    for (const GPSPositionMeasurement& m : p.Measurements) {
      if (!MeasurementHasPosition(m)) continue;
      const double latitude = m.Latitude * DegreesPerRadianExact;
      const double longitude = LongitudeWithinHalfTurn(m.Longitude) * DegreesPerRadianExact;
      QString name = m.Name.toQString();
      // An unlabelled measurement takes the intersection's display name. That name also goes out
      // as the description, and its "(#ID)" ending is where the XML reader finds the ID again.
      if (name == QLatin1String("(no label)")) name = display;
      if (format == FKKml)
        items << KmlPlacemarkText(name, display, longitude, latitude);
      else if (format == FKGpx)
        items << QString::asprintf("  <wpt lat=\"%.8f\" lon=\"%.8f\">\n   <name>%s</name>\n   <desc>%s</desc>\n"
                                   "   <sym>Dot</sym>\n  </wpt>",
                                   latitude, longitude, xml(name).toUtf8().constData(),
                                   xml(display).toUtf8().constData());
      else
        items << QString::asprintf("%.7f,%.7f,ID:%d;", latitude, longitude, p.Record.IDNumber) +
                     p.Record.Name.toQString();
    }
    MarkWritten(written, node);
  });
  QString body;
  const QString end = format == FKKml || format == FKGpx ? QStringLiteral("\n") : QStringLiteral("\r\n");
  // The whole body is later inserted by a single arg call with several texts, so a percent sign
  // and digit in an intersection's name are not replaced.
  for (const QString& item : items) body += item + end;
  if (format == FKKml)
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"%4\">\n"
                          "<Document> <name>%1</name>\n  <Folder> <name>%2</name>\n%3  </Folder>\n</Document>\n</kml>")
        .arg(xml(KmlDocumentName(fileName)), xml(QFileInfo(DiagramFileName()).fileName()), body,
             QLatin1String(KmlNamespace));
  if (format == FKGpx)
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.0\" creator=\"Meridane QLAR - %1\"\n"
                          "     xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                          "     xmlns=\"http://www.topografix.com/GPX/1/0\"\n"
                          "     xsi:schemaLocation=\"http://www.topografix.com/GPX/1/0\n"
                          "     http://www.topografix.com/GPX/1/0/gpx.xsd\">\n%2</gpx>")
        .arg(xml(GpxCreatorAddress()), body);
  return body;
}

bool ExportCoordinateFile(const QString& fileName, int format) {
  return SaveExchangeText(fileName, WriteCoordinateLines(format, fileName), format == FKKml || format == FKGpx);
}

// Writes one multipoint shape and one table row for each intersection that has positions, all its
// measurements being points of that shape.
bool ExportCoordinateShapefile(const QString& fileName) {
  if (!FirstArterialFrame()) return false;
  ResolveIntersectionLinks();
  return WriteShapefile(fileName, SHPT_MULTIPOINTZ, [](SHPInfo* shp, DBFInfo* dbf) {
    // Eleven characters hold any 32-bit number with its sign. The import looks for this field by
    // its name.
    const int idField = DBFAddField(dbf, "NodeID", FTInteger, 11, 0);
    const int nameField = DBFAddField(dbf, "NAME", FTString, 22, 0);
    if (idField < 0 || nameField < 0) return false;
    IntersectionSet written;
    int record = 0;
    bool ok = true;
    ForEachIntersection([&](TDiagramForm*, IntersectionLink* node) {
      AverageIntersectionPosition(node);
      // After a failed write the walk still visits the remaining intersections, but nothing more
      // is written.
      if (!ok || written.count(node)) return;
      std::vector<double> x, y, z;
      for (const GPSPositionMeasurement& m : node->Parameters().Measurements) {
        if (!MeasurementHasPosition(m)) continue;
        x.push_back(m.Longitude * DegreesPerRadianExact);
        y.push_back(m.Latitude * DegreesPerRadianExact);
        z.push_back(std::isfinite(m.Height) ? m.Height : 0.0);
      }
      // Leaves before the record number is raised, so that shapes and table rows stay in step. The
      // intersection is not marked as written either.
      if (x.empty()) return;
      const int32_t id = node->Parameters().Record.IDNumber;
      ShpObject object(SHPCreateObject(SHPT_MULTIPOINTZ, -1, 0, nullptr, nullptr, int(x.size()), x.data(), y.data(),
                                       z.data(), nullptr));
      // Shape number -1 appends, and the number returned must equal the row about to be filled.
      // Otherwise the ID and name would belong to another shape.
      ok = object && SHPWriteObject(shp, -1, object.get()) == record &&
           DBFWriteIntegerAttribute(dbf, record, idField, id) &&
           DBFWriteStringAttribute(dbf, record, nameField, QByteArray("Intersection#" + QByteArray::number(id)).constData());
      ++record;
      MarkWritten(written, node);
    });
    return ok;
  });
}

}  // namespace wl
