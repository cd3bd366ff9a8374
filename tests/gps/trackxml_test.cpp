// The fast readings of a track import against the general ones they stand
// in for: plain decimals against QLocale's conversion and plain UTC times
// against the field-by-field reading, bit for bit over tricky cases and a
// seeded sweep; the track scanner against QXmlStreamReader over documents
// it reads (the same logs, points and messages) and documents it hands on.
#include "editing/recordingtest.h"
#include "gps/coordinatefiles.h"
#include "gps/trackimport.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "trackimportdigest.h"

#include <QLocale>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace wl {
namespace {

using test::BitsOf;

// Acceptance is compared first and the value only when both conversions accept, so what
// ReadCDouble leaves in its output for refused text is not checked. A failed ASSERT ends just this
// helper; the caller's loop goes on to the next text.
void expectSameNumber(const QString& text) {
  bool qtOk = false;
  const double qt = QLocale::c().toDouble(text, &qtOk);
  // The start value makes a success that stores nothing visible: 12345 would then be compared and
  // differ from any other number's bits.
  double fast = 12345;
  const bool fastOk = ReadCDouble(text, fast);
  ASSERT_EQ(fastOk, qtOk) << text.toStdString();
  if (qtOk) {
    // Bits are compared because == holds 0 and -0 equal; "-0" read as 0 would pass unnoticed.
    ASSERT_EQ(BitsOf(fast), BitsOf(qt)) << text.toStdString();
  }
}

// The list aims at rounding and at the edge of what counts as a number. 9007199254740993, for
// example, is 2^53 + 1, halfway between two doubles, and must round to the even one,
// 9007199254740992. Texts such as "1e5", " 5" or digits of another script carry no expected answer
// of their own: whatever QLocale decides is the answer.
TEST(FastTrackReadings, PlainDecimalsConvertToTheBitsQLocaleGives) {
  for (const char* text :
       {"0", "-0", "-0.0", "0.", ".5", "-.5", "5.", "007", "-007.50", "+5", "-", ".", "-.", "", "1.2.3", "--1",
        "1-", " 5", "5 ", "1e5", "-77.4000010", "38.9049999", "0.1000000000000000055511151231257827",
        "9007199254740993", "9007199254740992.5", "4.9406564584124654", "1797693134862315708145274237317043567981",
        "17976931348623157081452742373170435679812", "0.000000000000000000000000000000000000001",
        "0.0000000000000000000000000000000000000001", "123456789012345678901234567890.1234567890",
        "2.2250738585072011", "99999999999999999999999999999999999999.9", "1,5", "١٢"})
    expectSameNumber(QString::fromUtf8(text));
  // The fixed seed repeats the same sequence on each run, so a text that fails once comes up
  // again.
  std::mt19937 random(32);
  // The 15 characters match the random() % 15 below. A character added here stays unused until
  // that number grows with it.
  const char alphabet[] = "0123456789.-+e ";
  for (int i = 0; i < 200000; ++i) {
    QString text;
    // Lengths run from 0 to 45, which covers the empty text as well as far more digits than the 17
    // a double needs.
    const int length = int(random() % 46);
    // In half of the texts a character is something other than a digit about once in 24 (1/8 x
    // 5/15), so long ones still have a fair chance of being numbers. In the other half it is one
    // in three, and long ones are mostly refused.
    const bool digitsMostly = random() % 2 == 0;
    for (int k = 0; k < length; ++k)
      text += QChar(digitsMostly && random() % 8 != 0 ? char('0' + random() % 10) : alphabet[random() % 15]);
    expectSameNumber(text);
  }
  // Decimals as programs write them, to every number of places.
  std::uniform_real_distribution<double> degrees(-180, 180);
  // The factor runs from 10^-4 to 10^7 and the places from 0 to 17. Format 'f' writes no exponent,
  // so these texts keep to plain decimals.
  for (int i = 0; i < 100000; ++i)
    expectSameNumber(QString::number(degrees(random) * std::pow(10.0, int(random() % 12) - 4), 'f', int(random() % 18)));
}

// There is no success flag here: the results for text that is no time are compared as well, so
// both readings must fail with the same bits. Comparing bits also lets two identical not-a-number
// results match, which == would not.
void expectSameTime(const QString& text) {
  ASSERT_EQ(BitsOf(ParseISODateTime(text)), BitsOf(ParseISODateTimeByFields(text))) << text.toStdString();
}

// Many cases sit one step from the plain form or at the end of a field's range: 29 February in a
// leap year and in a common one, hour 24, minute 60, second 60. 59.99951 seconds would become
// 60.000 if rounded to milliseconds, so it shows whether both readings treat a carry into the next
// minute alike.
TEST(FastTrackReadings, PlainUtcTimesGiveTheBitsOfTheFieldByFieldReading) {
  for (const char* text :
       {"2024-07-01T12:34:56.789Z", "2024-07-01T12:34:56Z", "2024-07-01T12:34Z", "2024-07-01T12:34:56.Z",
        "2024-07-01T12:34:56.9995Z", "2024-07-01T12:34:59.99951Z", "2024-07-01T12:34:60Z", "2024-07-01T12:34:60.0Z",
        "2024-02-29T00:00:00Z", "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-07-01T24:00:00Z",
        "2024-07-01T23:60:00Z", "0000-01-01T00:00:00Z", "9999-12-31T23:59:59.999Z", "2024-07-01T12:34:56.789Zjunk",
        "2024-07-01T12:34:56.789", "2024-07-01T12:34:56+01:00", "2024-07-01 12:34:56Z", "2024-7-1T1:2:3Z",
        "02024-07-01T12:34:56Z", "2024-07-01T12:34:56.123456789012345678901Z", "2024-07-01T12:34:5.6Z",
        "2024-07-01T12:34:56,5Z", "+2024-07-01T12:34:56Z", "2024-07-01T12:34:-5Z", "2024-07-01T12:34:56.-5Z",
        "2024-07-01T12:34: 56Z", "2024-07-01", "T12:34:56Z", "", "2024-07-01TT12:34:56Z", "2024-07-01T12:34:56ZZ"})
    expectSameTime(QString::fromUtf8(text));
  // The plain form with characters changed, put in and taken out.
  std::mt19937 random(32);
  // The text is 24 characters long: separators at 4, 7, 10, 13 and 16, the point at 19 and Z at
  // 23. The indices in the loop below rest on these places.
  const QString plain = QStringLiteral("2024-07-01T12:34:56.789Z");
  // 17 characters, matching random() % 17 below.
  const char alphabet[] = "0123456789-:TZ. +";
  for (int i = 0; i < 200000; ++i) {
    QString text = plain;
    // Random digits overwrite places 0 to 18, separators included, and the next lines put the
    // separators back; ".789Z" stays. Fields are not kept in range: just 12 of the 100 possible
    // months exist, so most of these texts test refusals.
    for (int k = 0; k < 19; ++k) text[k] = QChar(char('0' + random() % 10));
    text[4] = text[7] = u'-';
    text[10] = u'T';
    text[13] = text[16] = u':';
    // None to three changes, so about a quarter of the texts keep the plain form.
    const int changes = int(random() % 4);
    for (int c = 0; c < changes; ++c) {
      // The place may equal the length, which lets an insertion append after the Z. Removing and
      // replacing need an existing character, hence their checks; at the end they leave the text
      // as it is.
      const int at = int(random() % (text.size() + 1));
      const QChar ch = QChar(alphabet[random() % 17]);
      switch (random() % 3) {
        case 0: text.insert(at, ch); break;
        case 1: if (at < text.size()) text.remove(at, 1); break;
        default: if (at < text.size()) text[at] = ch;
      }
    }
    expectSameTime(text);
  }
}

// ---- The scanner against QXmlStreamReader -----------------------------------

class TrackXmlTest : public test::RecordingDocumentTest {
protected:
  // Everything an import leaves: its count, the logs' records and notes,
  // the points' bits, the messages.
  QByteArray importWith(const QByteArray& bytes, TrackXmlReading reading) {
    // The digest deletes all trip logs and clears the prompts before it imports, so the imports of
    // one case do not see each other. A log that a test had put into TripLogs() itself would be
    // lost here.
    return test::TrackImportDigest(bytes, reading, prompts);
  }
  // The logs QXmlStreamReader's import adds.
  int expectSameAsQt(const QByteArray& bytes, bool scannerReads) {
    SCOPED_TRACE(bytes.left(300).toStdString());
    // Qt's digest is the reference for both comparisons that follow.
    const QByteArray qt = importWith(bytes, TrackXmlReading::QtOnly);
    const QByteArray scanner = importWith(bytes, TrackXmlReading::ScannerOnly);
    if (scannerReads) {
      EXPECT_EQ(scanner, qt);
    } else {
      // The whole digest must be the count -1 and its line end. A log left over from a half-read
      // file, or a message already asked, would add bytes and fail, so handing on must leave no
      // trace.
      EXPECT_EQ(scanner, "-1\n") << "the scanner reads what it should hand on";
    }
    // Holds whether the scanner reads the text or hands it on. It would catch logs or messages
    // that appear twice because a first attempt left some behind.
    EXPECT_EQ(importWith(bytes, TrackXmlReading::Either), qt);
    // The digest starts with the count, so "1\n..." gives 1.
    return qt.left(qt.indexOf('\n')).toInt();
  }
};

// The head stands before the root element, which is where a byte order mark, a DOCTYPE or another
// declaration can be tried; an empty head leaves the declaration out. The body lands inside
// Document, after its name.
QByteArray kml(const QByteArray& body, const QByteArray& head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") {
  return head + "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document><name>Run</name>\n" + body +
         "</Document></kml>\n";
}

QByteArray folder(const QByteArray& body) { return "<Folder>" + body + "</Folder>\n"; }

// point(1) is at 10:00:11.5, longitude -77.401, latitude 38.901. The number is appended as digits,
// so keep it below 10: point(10) would give -77.4010, the same place as point(1). The extra
// elements go between the time and the position.
QByteArray point(int i, const QByteArray& extra = {}) {
  return "<Placemark><TimeStamp><when>2024-07-01T10:00:" + QByteArray::number(10 + i) +
         ".5Z</when></TimeStamp>" + extra + "<Point><coordinates>-77.40" + QByteArray::number(i) + ",38.90" +
         QByteArray::number(i) + ",12.5</coordinates></Point></Placemark>\n";
}

TEST_F(TrackXmlTest, TheScannerReadsWhatQtReadsToTheSameLogsPointsAndMessages) {
  const QByteArray points = point(1) + point(2) + point(3);
  // A speed with its unit, a heading beyond a full circle, both kinds of quotes and a comment
  // between elements, so the scanner meets them where their values matter.
  const QByteArray speed = "<ExtendedData><Data name=\"speed\"><value>30 mph</value></Data>"
                           "<Data name='heading'><!-- degrees --><value>370</value></Data></ExtendedData>";
  // The expected count stands beside the text because equal digests alone prove little: two
  // readers that both found nothing would agree.
  struct Case {
    QByteArray text;
    int logs;
  };
  // Zero logs is an answer and not a refusal. In the last two cases the scanner's digest must
  // begin with 0 like Qt's, while handing on would give -1.
  const Case cases[] = {
      {kml(folder(points)), 1},
      {kml(folder(points), ""), 1},
      {kml(folder(points), "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone='yes' ?>"), 1},
      {kml(folder(point(1, speed) + point(2, speed))), 1},
      // Entities, character references, CDATA, line ends and characters
      // of every length in names.
      {kml("<Folder><name>A &amp; B &#233;&#x20AC; \xC3\xA9\r\nline<![CDATA[ <x> & ]]></name>" + points +
           "</Folder>"),
       1},
      {kml("<Folder>\r\n<name>Tab\there</name>\r" + points + "</Folder>"), 1},
      {kml("<Folder><name>\xEF\xB7\x90\xF0\x9F\x98\x80\x7F\xC2\x85&#x10FFFF;&#xFDD0;</name>" + points + "</Folder>"), 1},
      // Prefixes, empty elements, attributes with references and white space.
      {"<?xml version=\"1.0\"?>\n<k:kml xmlns:k=\"http://earth.google.com/kml/2.1\" xmlns:gx='x'>"
       "<k:Document gx:a='1 &lt; 2 ]]>' xml:lang=\"en\"><k:Folder><k:Placemark><gx:ext/><k:TimeStamp><k:when>"
       "2024-07-01T10:00:00Z</k:when></k:TimeStamp><k:Point><k:coordinates>1,2</k:coordinates></k:Point>"
       "</k:Placemark></k:Folder></k:Document></k:kml>",
       1},
      // Points out of order, a placemark without coordinates, times of other forms.
      {kml(folder(point(3) + point(1) + "<Placemark><name>no place</name></Placemark>" + point(4) +
                  "<Placemark><TimeStamp><when>2024-07-01T10:01:05.25+00:00</when></TimeStamp>"
                  "<Point><coordinates> 1 , 2 </coordinates></Point></Placemark>")),
       1},
      // GPX with every field.
      {"<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
       "<trk><name>T &quot;1&quot;</name><desc>d\r\ne</desc><trkseg>"
       "<trkpt lat=\"38.5\" lon=\"-77.25\"><ele>10</ele><time>2024-07-01T10:00:00Z</time><course>350</course>"
       "<speed>3.5</speed></trkpt>\n<trkpt lon = '-77.26'\tlat='38.51'><time>2024-07-01T10:00:01.5Z</time>"
       "</trkpt><trkpt lat=\"x\" lon=\"1\"/></trkseg></trk></gpx>",
       1},
      // Not a track: nothing and no message either way.
      {"<?xml version=\"1.0\"?><other><kml/></other>", 0},
      {"<kml xmlns=\"http://example.com/\">" + points + "</kml>", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(expectSameAsQt(c.text, true), c.logs);
}

// Well-formed and broken documents are mixed, so the count is not checked: Qt's result, with its
// logs or its error message, is what the import must give.
TEST_F(TrackXmlTest, WhatTheScannerDoesNotReadGoesToQtWithTheSameResult) {
  const QByteArray points = point(1) + point(2);
  // Many texts put a complete folder before the trouble, so the scanner has readable points behind
  // it when it gives up and must still leave nothing. chopped(20) takes the 18 bytes of
  // "</Document></kml>\n" and two more, so the text ends in "</Folder".
  const QByteArray texts[] = {
           // Outside the subset, well formed.
           kml(folder(points), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"),
           kml("<Folder><name>Caf\xE9</name>" + points + "</Folder>", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"),
           kml(folder(points), "<!DOCTYPE kml>\n"),
           kml(folder(points), "<?xml-stylesheet href='a.xsl'?>\n"),
           kml("<?keep this?>" + folder(points)),
           // Not well formed: reported the way QXmlStreamReader words it.
           kml(folder(points)).chopped(20),
           kml(folder(points) + "</Placemark>"),
           kml("<p:x/>" + folder(points)),
           kml(folder(points) + "<a b='1' b='2'/>"),
           kml(folder(points) + "<a xmlns:p='http://www.w3.org/XML/1998/namespace'/>"),
           kml(folder(points) + "<a xmlns='http://www.w3.org/2000/xmlns/'/>"),
           kml(folder(points) + "<a xmlns:p=''/>"),
           kml(folder(points) + "<a b='1'c='2'/>"),
           kml(folder(points) + "<a b='<'/>"),
           kml(folder(points) + "<x>&nbsp;</x>"),
           kml(folder(points) + "<x>&#0;</x>"),
           kml(folder(points) + "<x>]]></x>"),
           kml(folder(points) + "<x>\x01</x>"),
           kml(folder(points) + "<x>\xEF\xBF\xBE</x>"),
           kml(folder(points) + "<x>&#x1F;</x>"),
           kml(folder(points) + "<x>\xC3</x>"),
           kml(folder(points) + "<x>\xED\xA0\x80</x>"),
           kml(folder(points) + "<!-- a -- b -->"),
           kml(folder(points)) + "<kml/>",
           kml(folder(points)) + "text",
           kml(folder(points), "  <?xml version=\"1.0\"?>"),
           kml(folder(points), "<?xml version=\"1.1\"?>"),
           QByteArray(),
  };
  for (const QByteArray& text : texts) expectSameAsQt(text, false);
}

// A file larger than the scanner's block: elements, references and
// characters of several bytes cut at every block boundary.
TEST_F(TrackXmlTest, ALongFileReadsAcrossTheScannersBlocksAsQtReadsIt) {
  // A placemark takes about 180 bytes, which makes some 14,000 of them.
  QByteArray body;
  // Names, fractions and altitudes vary in length, the fraction for instance from .5 to .995, so
  // placemarks do not fall on the same places in each block.
  for (int i = 0; body.size() < 2500000; ++i)
    body += "<Placemark><name>P&amp;" + QByteArray::number(i) + " \xE2\x82\xAC</name><TimeStamp><when>2024-07-01T" +
            QByteArray::number(10 + i / 360000 % 10) + ":" + QByteArray::number(10 + i / 6000 % 50) + ":" +
            QByteArray::number(10 + i / 100 % 50) + "." + QByteArray::number(i % 100 * 10 + 5) +
            "Z</when></TimeStamp><Point><coordinates>-77." + QByteArray::number(400000 + i) + ",38." +
            QByteArray::number(900000 + i % 7919) + ",1" + QByteArray::number(i % 17) +
            "</coordinates></Point></Placemark>\n";
  // Spaces before the folder push everything after them along, so a block boundary falls on other
  // bytes. Shifts of 0, 1 and 2 carry the three-byte euro sign through each of its bytes.
  for (const int shift : {0, 1, 2, 7}) {
    SCOPED_TRACE(shift);
    EXPECT_EQ(expectSameAsQt(kml(QByteArray(shift, ' ') + folder(body)), true), 1);
  }
}

}  // namespace
}  // namespace wl
