// The collector's coordinates file: the line of a spot in any locale, and
// the merge of the memo with the chosen file, checked byte for byte.
#include "collector/coordinatesfile.h"
#include "gps/coordinatefiles.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <numbers>
#include <gtest/gtest.h>

namespace wl {
namespace {

constexpr double Pi = std::numbers::pi;
// The collector takes radians; the cases are easier to read in degrees.
double radians(double degrees) { return degrees * Pi / 180; }

struct LineCase {
  double latitude, longitude;  // radians
  const char* line;
};

// Longitudes are brought into -180 to 180: 190 becomes 190 - 360 = -170, and 3.316 radians is
// 189.9928049 degrees, hence -170.0071951. Both ends of the range keep their sign, also after a
// full extra turn: 540 gives 180 and -540 gives -180. The last case checks that the minus survives
// a zero before the point.
const LineCase LineCases[] = {
    {radians(45.1234567), radians(-93.7654321), "45.1234567,-93.7654321"},
    {radians(10), radians(190), "10.0000000,-170.0000000"},
    {radians(10), 3.316, "10.0000000,-170.0071951"},
    {0, Pi, "0.0000000,180.0000000"},
    {0, -Pi, "0.0000000,-180.0000000"},
    {0, 3 * Pi, "0.0000000,180.0000000"},
    {0, -3 * Pi, "0.0000000,-180.0000000"},
    {radians(-33.8567844), radians(151.2152967), "-33.8567844,151.2152967"},
    {radians(-0.5), radians(-0.25), "-0.5000000,-0.2500000"},
};

// Shared by the plain test and the locale test, so both compare the same bytes.
void expectLines() {
  for (const LineCase& c : LineCases)
    EXPECT_EQ(CoordinateLine(c.latitude, c.longitude), QByteArray(c.line)) << c.line;
}

TEST(CoordinateLineTest, DegreesWithSevenDecimalsAndThePoint) { expectLines(); }

// A German locale for the C library: the system's, else one generated from
// the locale sources into a temporary folder.
bool setGermanNumbers(QTemporaryDir& folder) {
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return true;
  QProcess localedef;
  localedef.start(QStringLiteral("localedef"),
                  {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                   folder.filePath(QStringLiteral("de_DE.UTF-8"))});
  if (!localedef.waitForFinished(60000)) return false;
  // Tells the C library to look for locales in the temporary folder. It is set for this one call
  // only, so later lookups use the system's folders again.
  qputenv("LOCPATH", QFile::encodeName(folder.path()));
  // Decides the outcome for the generated locale: if localedef produced nothing usable, this
  // returns null and the test is skipped.
  const bool set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  qunsetenv("LOCPATH");
  return set;
}

TEST(CoordinateLineTest, ADecimalCommaLocaleChangesNothing) {
  // Copied into a string because a later setlocale call may overwrite the buffer behind the
  // returned pointer.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  QTemporaryDir folder;
  if (!setGermanNumbers(folder)) GTEST_SKIP() << "no de_DE.UTF-8 locale here, and none could be generated";
  // Makes sure the comma is in force; with a point still set, the comparison below would prove
  // nothing.
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  const QLocale qtBefore;
  // Qt keeps a default locale apart from the C library's, so both are switched.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  expectLines();
  // Both locales are process-wide and are put back for the tests that follow.
  QLocale::setDefault(qtBefore);
  std::setlocale(LC_NUMERIC, before.c_str());
}

// The memo and the file after each step of a collecting session.
class CoordinatesFileTest : public ::testing::Test {
protected:
  QString path(const char* name) const { return QDir(dir.path()).filePath(QLatin1String(name)); }
  static QByteArray bytesOf(const QString& file) {
    QFile f(file);
    // The marker tells a missing or unreadable file from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
  }
  static void put(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Spot n lies at 40 + n degrees north and 80 + n west, so mark(1) is 41, -81. The matching
  // spot(n) gives its expected line without the line ending.
  void mark(int n) { file.Append(radians(40 + n), radians(-80 - n)); }
  static QByteArray spot(int n) { return CoordinateLine(radians(40 + n), radians(-80 - n)); }
  // Typing or browsing a name, then leaving the edit.
  void choose(const QString& name) {
    // Naming the file and merging with it are separate steps; one test below marks a spot between
    // them.
    file.SetFileName(name);
    file.Merge();
  }

  QTemporaryDir dir;
  test::ScriptedPrompts prompts;
  TCoordinatesFile file;
};

// Three old lines and two marks give five. The third mark then shows that a write after the merge
// contains the old lines too.
TEST_F(CoordinatesFileTest, SpotsBeforeAFileGoAfterItsOldLines) {
  const QByteArray old = "1.0,2.0\r\n3.0,4.0\r\n5.0,6.0\r\n";
  put(path("old.txt"), old);
  mark(1);
  mark(2);
  choose(path("old.txt"));
  const QByteArray five = old + spot(1) + "\r\n" + spot(2) + "\r\n";
  EXPECT_EQ(bytesOf(path("old.txt")), five);
  EXPECT_EQ(file.Lines().size(), 5);
  EXPECT_EQ(file.LineTexts().first(), QStringLiteral("1.0,2.0"));
  EXPECT_FALSE(file.Modified());
  mark(3);
  EXPECT_EQ(bytesOf(path("old.txt")), five + spot(3) + "\r\n") << "the next mark keeps every line";
  EXPECT_TRUE(prompts.requests().isEmpty());
}

// Merging with a missing file is no error and creates nothing; the first mark writes the file.
TEST_F(CoordinatesFileTest, ANewNameMakesNoFileUntilTheFirstMark) {
  choose(path("new.txt"));
  EXPECT_FALSE(QFile::exists(path("new.txt")));
  EXPECT_TRUE(file.Lines().isEmpty());
  mark(1);
  EXPECT_EQ(bytesOf(path("new.txt")), spot(1) + "\r\n");
}

// Here the mark itself has to bring in the file's lines before it writes. The merge that follows
// must not add them a second time, so two lines remain.
TEST_F(CoordinatesFileTest, AMarkBeforeTheEditIsLeftKeepsTheFilesLines) {
  put(path("old.txt"), "1.0,2.0\r\n");
  file.SetFileName(path("old.txt"));  // typed; Ins pressed while still in the edit
  mark(1);
  EXPECT_EQ(bytesOf(path("old.txt")), "1.0,2.0\r\n" + spot(1) + "\r\n");
  EXPECT_FALSE(file.Modified());
  file.Merge();  // the edit is left afterwards
  EXPECT_EQ(bytesOf(path("old.txt")), "1.0,2.0\r\n" + spot(1) + "\r\n");
  EXPECT_EQ(file.Lines().size(), 2);
}

// A repeated merge would double the lines. The path with "/./" shows that the same file is
// recognised under a different spelling.
TEST_F(CoordinatesFileTest, TheMirroredFileChosenAgainChangesNothing) {
  put(path("old.txt"), "1.0,2.0\r\n");
  mark(1);
  choose(path("old.txt"));
  const QByteArray after = bytesOf(path("old.txt"));
  choose(path("old.txt"));  // browsed to again
  choose(dir.path() + QStringLiteral("/./old.txt"));  // the same file by another name
  EXPECT_EQ(bytesOf(path("old.txt")), after);
  EXPECT_EQ(file.Lines().size(), 2);
}

// The memo holds only spot 1 when the second file is chosen. Its old line goes first, so the memo
// ends with two lines.
TEST_F(CoordinatesFileTest, ASecondFileGetsTheMemosLinesAppended) {
  mark(1);
  choose(path("first.txt"));
  put(path("second.txt"), "9.0,9.0\r\n");
  choose(path("second.txt"));
  EXPECT_EQ(bytesOf(path("second.txt")), "9.0,9.0\r\n" + spot(1) + "\r\n");
  EXPECT_EQ(bytesOf(path("first.txt")), spot(1) + "\r\n") << "the first file stays as it was";
  EXPECT_EQ(file.Lines().size(), 2);
}

TEST_F(CoordinatesFileTest, OldBytesComeBackAsTheyWere) {
  // Bytes 0x80-0xFF, LF endings, a blank line, a CR inside a line, no final
  // ending.
  QByteArray high;
  for (int b = 0x80; b <= 0xFF; ++b) high += char(b);
  // Mixed endings on purpose: each LF or CRLF ends a line and is written back as CRLF, the blank
  // line stays, the lone CR remains inside its line, and "last" gains an ending before the spot is
  // added.
  const QByteArray old = "1.0,2.0;Caf\xE9\n" + high + "\n\nodd\rline\r\nlast";
  put(path("old.txt"), old);
  mark(1);
  choose(path("old.txt"));
  const QByteArray expected = "1.0,2.0;Caf\xE9\r\n" + high + "\r\n\r\nodd\rline\r\nlast\r\n" + spot(1) + "\r\n";
  EXPECT_EQ(bytesOf(path("old.txt")), expected);
  EXPECT_EQ(file.LineTexts().first(), QStringLiteral("1.0,2.0;Caf\u00E9"));
  // The second line starts with byte 0x80, which Windows-1252 shows as the euro sign, U+20AC.
  EXPECT_EQ(file.LineTexts()[1].at(0x80 - 0x80), QChar(0x20AC)) << "shown through the Windows-1252 table";
}

TEST_F(CoordinatesFileTest, AFailedWriteLeavesTheFileAndKeepsTheLines) {
  put(path("old.txt"), "1.0,2.0\r\n");
  bool fail = true;
  // Replaces the write step; the flag is captured by reference, so the test can switch the failure
  // on and off between marks.
  file.Writer = [&](const QString& name, const QByteArray& bytes) {
    return fail ? QStringLiteral("No space left on device") : WriteFileReplacing(name, bytes);
  };
  mark(1);
  choose(path("old.txt"));
  EXPECT_EQ(bytesOf(path("old.txt")), "1.0,2.0\r\n");
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text,
            QStringLiteral("Cannot write the file\r\t\"%1\"\r%2").arg(path("old.txt"), QStringLiteral("No space left on device")));
  // After the failed write the memo holds its own spot alone, without the file's old line, so a
  // later attempt can merge afresh without doubling it.
  EXPECT_EQ(file.Lines(), QList<QByteArray>{spot(1)});
  mark(2);
  EXPECT_EQ(bytesOf(path("old.txt")), "1.0,2.0\r\n") << "still failing";
  EXPECT_EQ(file.Lines().size(), 2);
  fail = false;
  // The first write that succeeds catches up: the old line, then all three spots.
  mark(3);
  EXPECT_EQ(bytesOf(path("old.txt")),
            "1.0,2.0\r\n" + spot(1) + "\r\n" + spot(2) + "\r\n" + spot(3) + "\r\n");
  // Failing after the merge: the memo mirrors the file and keeps the line.
  fail = true;
  mark(4);
  fail = false;
  mark(5);
  // One old line and five spots; spot 4 was kept although its own write failed.
  EXPECT_EQ(file.Lines().size(), 6);
  EXPECT_TRUE(bytesOf(path("old.txt")).endsWith(spot(4) + "\r\n" + spot(5) + "\r\n"));
}

TEST_F(CoordinatesFileTest, AFileThatCannotBeReadIsNotOverwritten) {
  // A folder by the file's name exists but cannot be read as a file.
  QDir(dir.path()).mkdir(QStringLiteral("taken.txt"));
  mark(1);
  choose(path("taken.txt"));
  // One prompt for the failed read. The spot stays in the memo, which still counts as modified.
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_TRUE(prompts.requests()[0].text.startsWith(QStringLiteral("Cannot read the file\r\t\"%1\"").arg(path("taken.txt"))));
  EXPECT_TRUE(file.Modified());
  EXPECT_EQ(file.Lines().size(), 1);
  mark(2);
  EXPECT_EQ(file.Lines().size(), 2) << "kept for the next write that succeeds";
  // The folder is still in place, so the second mark did not replace it with a file.
  EXPECT_TRUE(QFileInfo(path("taken.txt")).isDir());
}

TEST_F(CoordinatesFileTest, TheLinesReadBackAsWaypoints) {
  mark(1);
  file.Append(radians(45.1234567), radians(-93.7654321));
  choose(path("spots.txt"));
  QString error;
  const TGPSWaypointArray waypoints = ParseCoordinateBytes(bytesOf(path("spots.txt")), {}, error);
  ASSERT_EQ(waypoints.size(), 2u);
  // Seven decimals round by at most 0.00000005 degrees, about 8.7e-10 radians, which is just
  // inside the tolerance of 1e-9.
  EXPECT_NEAR(waypoints[0].Latitude, radians(41), 1e-9);
  EXPECT_NEAR(waypoints[0].Longitude, radians(-81), 1e-9);
  EXPECT_NEAR(waypoints[1].Latitude, radians(45.1234567), 1e-9);
  EXPECT_NEAR(waypoints[1].Longitude, radians(-93.7654321), 1e-9);
  for (const auto& w : waypoints) EXPECT_EQ(w.Name, QStringLiteral("Imported from Coordinate File"));
}

}  // namespace
}  // namespace wl
