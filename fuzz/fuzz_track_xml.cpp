// The track scanner against QXmlStreamReader: a GPX or KML file imported
// through each of the two readers. Input starting with byte 1 is not the
// file itself but the recipe of one, built of well-formed pieces (with a
// few faults among them), so that most inputs are files the scanner reads.
// Promises:
// - whatever the scanner reads gives what QXmlStreamReader gives: the same
//   count, log records, notes, points to the bit, and messages;
// - whatever the scanner refuses changes nothing (the import then goes to
//   QXmlStreamReader alone).
#include "fuzzsupport.h"
#include "gps/trackimport.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "tests/gps/trackimportdigest.h"

#include <initializer_list>
#include <vector>

using namespace wl;

namespace {

QByteArray importWith(const QByteArray& bytes, TrackXmlReading reading) {
  return test::TrackImportDigest(bytes, reading, fuzz::Prompts());
}

// A track built from the bytes: each byte adds a piece (an element, text,
// CDATA, a comment, an end tag), the bytes after it choosing its form.
QByteArray recipe(const uint8_t* data, size_t size) {
  size_t at = 0;
  auto next = [&] { return at < size ? data[at++] : uint8_t(0); };
  auto pick = [&next](std::initializer_list<const char*> list) { return QByteArray(list.begin()[next() % list.size()]); };
  QByteArray out = pick({"", "<?xml version=\"1.0\"?>\n", "<?xml version='1.0' encoding='UTF-8'?>\r\n",
                         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\" ?>\n"});
  const uint8_t form = next();
  const QByteArray prefix = form & 4 ? "k:" : "";
  const QByteArray root = prefix + (form % 4 == 3 ? "gpx" : "kml");
  const QByteArray space = form % 4 == 0   ? "http://earth.google.com/kml/2.2"
                           : form % 4 == 1 ? "http://www.opengis.net/kml/2.2"
                           : form % 4 == 2 ? "http://example.com/kml/"
                                           : "http://www.topografix.com/GPX/1/1";
  out += "<" + root + (prefix.isEmpty() ? " xmlns" : " xmlns:k") + "=\"" + space +
         "\" xmlns:gx='http://www.google.com/kml/ext/2.2'>";
  std::vector<QByteArray> open{root};
  int second = 0;
  while (at < size && out.size() < 60000) {
    const uint8_t op = next();
    switch (op % 10) {
      case 0:
      case 1:
      case 2: {
        QByteArray name = pick({"Document", "Folder", "Placemark", "Point", "LineString", "Polygon", "TimeStamp",
                                "TimeSpan", "when", "begin", "coordinates", "ExtendedData", "Data", "value", "name",
                                "desc", "trk", "trkseg", "trkpt", "ele", "time", "course", "speed", "Other"});
        name = (op & 0x10 ? QByteArray("gx:") : prefix) + name;
        QByteArray tag = "<" + name;
        const uint8_t attributes = next();
        const char* quote = attributes & 1 ? "'" : "\"";
        if (attributes & 2) tag += QByteArray(" lat=") + quote + QByteArray::number(38.9 + next() * 1e-4, 'f', 6) + quote;
        if (attributes & 4) tag += QByteArray("\tlon = ") + quote + QByteArray::number(-77.4 - next() * 1e-4) + quote;
        if (attributes & 8) tag += QByteArray("\r\n name=") + quote + pick({"speed", "heading", "x &amp; y"}) + quote;
        if (attributes & 16) tag += QByteArray(" xml:lang=") + quote + "en" + quote;
        if (attributes & 32) tag += QByteArray(" gx:id=") + quote + "a &lt; b &#10;" + quote;
        if (attributes & 64) {
          out += tag + (attributes & 128 ? " />" : "/>");
        } else {
          out += tag + (attributes & 128 ? " >" : ">");
          open.push_back(name);
        }
        break;
      }
      case 3:
      case 4: {
        const uint8_t kind = next();
        if (kind % 3 == 0) {
          second += 1 + kind % 7;
          out += "2024-07-01T1" + QByteArray::number(second / 3600 % 10) + ":" +
                 QByteArray::number(10 + second / 60 % 50) + ":" + QByteArray::number(10 + second % 50) +
                 pick({"Z", ".5Z", ".125Z", ".9996Z", "+01:00", ""});
        } else if (kind % 3 == 1) {
          out += QByteArray::number(-77.4 - next() * 1e-5, 'f', 7) + pick({",", " , ", ",\n"}) +
                 QByteArray::number(38.9 + next() * 1e-5, 'f', 7) + pick({"", ",12.5", ",-3", " 30 mph", " -77.5,38.8"});
        } else {
          out += pick({"A &amp; B", "&#233;&#x20AC;", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "line\r\nend", "cr\rx",
                       "\t tab", "]]", "&lt;&gt;&quot;&apos;", "370", "12.5 kph", "3.5", "-.5", "1e5", "&#x10FFFF;",
                       "\xEF\xB7\x90", "\x7F", " "});
        }
        break;
      }
      case 5: out += pick({"<![CDATA[ <x> & ]]>", "<![CDATA[]]>", "<![CDATA[a\r\nb]]]>"}); break;
      case 6: out += pick({"<!-- note -->", "<!---->", "<!-- a - b -->", "<!--\xC3\xA9-->"}); break;
      case 7:
      case 8:
        if (open.size() > 1) {
          out += "</" + open.back() + (op & 0x10 ? " >" : ">");
          open.pop_back();
        }
        break;
      default:
        // The faults, seldom: each must send the file to QXmlStreamReader.
        if (op != 9) break;
        out += pick({"&bogus;", "<!-- -- -->", "\x01", "\xC3", "<?pi x?>", "<p:x/>", "&#0;", "\xEF\xBF\xBE", "]]>",
                     "<a b='1' b='2'/>", "<a b='<'/>", "&#xD800;", "</nothing>", "\xED\xA0\x80", "<a xmlns:p=''/>",
                     "<!DOCTYPE x>", "<a b='1'c='2'/>"});
    }
  }
  while (!open.empty()) {
    out += "</" + open.back() + ">";
    open.pop_back();
  }
  return out + pick({"\n", "", "<!-- end -->\r\n", " \t"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  const QByteArray bytes = size > 0 && data[0] == 1 ? recipe(data + 1, size - 1) : fuzz::Bytes(data, size);
  const QByteArray scanner = importWith(bytes, TrackXmlReading::ScannerOnly);
  const QByteArray qt = importWith(bytes, TrackXmlReading::QtOnly);
  // A refusal reads "-1" alone: no log added, no message.
  if (scanner != "-1\n")
    FUZZ_PROMISE(scanner == qt, QString::fromLatin1(scanner.left(200).toHex()) + QStringLiteral(" / ") +
                                    QString::fromLatin1(qt.left(200).toHex()));
  TripLogs().DeleteAllTripLogs();
  return 0;
}
