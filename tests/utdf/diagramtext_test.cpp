// Diagram text files: the display settings beside the UTDF tables, written
// and read back, and the choice of the tables a file names.
#include "../model/documentfixture.h"
#include "model/diagramform.h"
#include "model/hooks.h"
#include "platform/installslots.h"
#include "model/preferences.h"
#include "utdf/diagramtext.h"
#include "utdf/utdfimport.h"
#include "utdfdocumenttest.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <cstring>

namespace wl::test {
namespace {

// Gives the tests a document to store and load, with helpers that look at the text file line by
// line or write one by hand. The temporary folder and the recorded prompts come from the base
// class.
class DiagramText : public UtdfDocumentTest {
protected:
  // Clearing the prompts at the end leaves only those of the step under test for later checks of
  // texts().
  void importFixture() {
    ASSERT_TRUE(ImportCombinedUtdfFile(dataPath(QStringLiteral("utdf/camp-verde.csv")), false));
    prompts->clear();
  }
  // Splits at CRLF, so an index is the line number counted from 0 and blank lines keep their
  // place. A file that cannot be opened gives an empty list, which is why callers check the size
  // before they index.
  QStringList lines(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
  }
  // Opened without text mode, so the CRLF endings in the bytes arrive on disk unchanged. The file
  // is closed, and so flushed, when the helper returns.
  void write(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A map picture at `file`, placed with its corner at 3280.84 ft.
  void placeMap(const QString& file) {
    QImage(4, 4, QImage::Format_RGB32).save(file, "PNG");
    NetworkParmRecord& parms = NetworkParms();
    const QByteArray name = file.toLocal8Bit();
    // Zeroing the whole array first ends the name, since the copy below brings no terminating
    // zero, and removes what is left of a longer earlier name. The path must be shorter than the
    // array.
    std::memset(parms.BackgroundMapFile, 0, sizeof parms.BackgroundMapFile);
    std::memcpy(parms.BackgroundMapFile, name.constData(), size_t(name.size()));
    parms.MapImageNWX = 3280.84f;
    parms.MapImageNWY = 1000.0f;
    // The text file holds the inverse, units per pixel: 0.5 here is written as 2.0000.
    parms.MapImagePixelsPerUnit = 0.5f;
    parms.MapImageTransparency = 40;
    parms.OverrideBackgroundColor = 1;
    // Red is in the lowest byte, then green and blue; the file lists them as 10, 20 and 30.
    parms.NetworkViewBackgroundColor = 10 | (20 << 8) | (30 << 16);
  }
};

// Stores and reloads the same document twice: as version 700 with separate tables and as version
// 800 with one combined file. Settings are given values that can be told apart in the file's
// columns.
TEST_F(DiagramText, SettingsAndTablesComeBackInBothForms) {
  for (const bool separate : {false, true}) {
    SCOPED_TRACE(separate ? "separate" : "combined");
    ResetDocumentAndSettings();
    importFixture();
    // Fixed-width layout files carry no street names.
    auto idsAlong = [this] {
      QStringList ids = arterials();
      // Removes everything up to the last ": " of each entry, the part with the name, so that what
      // remains can be compared in both forms.
      ids.replaceInStrings(QRegularExpression(QStringLiteral("^.*: ")), QString());
      return ids;
    };
    // Both records are taken before storing, as the document is reset before the file is loaded.
    const QStringList arteries = idsAlong();
    const QStringList summary = documentSummary(!separate, false);
    // Together with the plan values below this puts 0, 1 and 2 into the first three columns of the
    // settings line, so two swapped columns would show.
    NetworkParms().SynchronizeHorizontalScales = 1;
    for (NetworkTimingPlanRecord& plan : NetworkTimingPlans()) {
      plan.SynchronizeVerticalScales = 0;
      plan.FlowBaseline = 2;
    }
    // View options are set on the first diagram only. The file has one line for them, and after
    // loading they are expected on every arterial frame.
    TDiagramForm* first = FirstArterialFrame();
    first->FDiagramParms.DiagramType = 1;
    first->FDiagramParms.HScaleUnlocked = 0;
    for (DiagramTimingPlanRecord& layout : first->FTimingPlanLayouts) layout.AutoVScale = 1;
    first->FArterial.Directions[0].ShowFlow = 0;
    first->FArterial.Directions[1].ShowAllClippedBand = 1;
    placeMap(dir.filePath(QStringLiteral("map.png")));

    const QString file = dir.filePath(separate ? QStringLiteral("net7.DgT") : QStringLiteral("net8.DgT"));
    ASSERT_TRUE(StoreDiagramTextFile(file, separate));
    const QStringList text = lines(file);
    ASSERT_GE(text.size(), 10);
    EXPECT_EQ(text[0], separate ? QStringLiteral("Wendrel Diagram Text File ver. 700")
                                : QStringLiteral("Wendrel Diagram Text File ver. 800"));
    // The corner 3280.84 is rounded to 3281 in feet, and the scale is stored as 1 / 0.5 = 2.0000.
    // Transparency and the three colour parts follow.
    EXPECT_EQ(text[3], QStringLiteral("          0           1           2        3281        1000               2.0000"
                                      "                   40              10                20               30"));
    // The map lies beside the text file: its bare name.
    EXPECT_EQ(text[4], QStringLiteral("map.png"));
    // The last four columns are the flow flags of directions 0 and 1 and then their clipped-band
    // flags: 0, 1, 0, 1.
    EXPECT_EQ(text[6], QStringLiteral("      1          1          0                 0                 1                0"
                                      "                1"));
    EXPECT_EQ(text[8], QStringLiteral("UTDF File Names"));
    if (separate) {
      EXPECT_TRUE(text[9].endsWith(QStringLiteral("net7_Layout.Dat"))) << text[9].toStdString();
      EXPECT_TRUE(text[11].endsWith(QStringLiteral("net7_Timing.Dat"))) << text[11].toStdString();
    } else {
      EXPECT_EQ(text[9], dir.filePath(QStringLiteral("net8.CSV")));
    }
    // An empty list means that storing neither asked nor reported anything.
    EXPECT_EQ(prompts->texts(), QStringList());

    // Without this reset the checks below could pass on values still in memory.
    ResetDocumentAndSettings();
    ASSERT_TRUE(LoadDiagramTextFile(file));
    EXPECT_EQ(idsAlong(), arteries);
    EXPECT_EQ(differingLines(summary, documentSummary(!separate, false), 0.15), QStringList());
    EXPECT_EQ(NetworkParms().SynchronizeHorizontalScales, 1);
    EXPECT_EQ(NetworkTimingPlans().front().SynchronizeVerticalScales, 0);
    EXPECT_EQ(NetworkTimingPlans().front().FlowBaseline, 2);
    // Expects the rounded 3281, not 3280.84: in feet the fraction is lost in the file.
    EXPECT_NEAR(NetworkParms().MapImageNWX, 3281.0, 1e-3);
    EXPECT_FLOAT_EQ(NetworkParms().MapImagePixelsPerUnit, 0.5f);
    EXPECT_EQ(NetworkParms().MapImageTransparency, 40);
    EXPECT_EQ(NetworkParms().NetworkViewBackgroundColor, 10 | (20 << 8) | (30 << 16));
    ForEachArterialFrame([](TDiagramForm* w) {
      EXPECT_EQ(w->FDiagramParms.DiagramType, 1);
      EXPECT_EQ(w->FDiagramParms.HScaleUnlocked, 0);
      EXPECT_EQ(w->FArterial.Directions[0].ShowFlow, 0);
      EXPECT_EQ(w->FArterial.Directions[1].ShowFlow, 1);
      EXPECT_EQ(w->FArterial.Directions[1].ShowAllClippedBand, 1);
      // The file's line has flags for two directions only, so the third keeps its flow shown.
      EXPECT_EQ(w->FArterial.Directions[2].ShowFlow, 1);
    });
  }
}

// With metres as the unit the corner is written as 3280.84 * 0.3048 = 1000.0. A map outside the
// text file's folder keeps its full path, where one beside it gets only its bare name.
TEST_F(DiagramText, MetricCornersAndAMapInAnotherFolder) {
  importFixture();
  UnitPrefs.DistanceUnit = 3;
  QDir(dir.path()).mkdir(QStringLiteral("maps"));
  const QString map = dir.filePath(QStringLiteral("maps/map.png"));
  placeMap(map);
  const QString file = dir.filePath(QStringLiteral("metric.DgT"));
  ASSERT_TRUE(StoreDiagramTextFile(file, false));
  const QStringList text = lines(file);
  ASSERT_GE(text.size(), 5);
  // The first three fields take 11 + 12 + 12 = 35 characters, so the corner is the 12 characters
  // from position 35.
  EXPECT_EQ(text[3].mid(35, 12), QStringLiteral("      1000.0"));
  EXPECT_EQ(text[4], map);
  ResetDocumentAndSettings();
  // Set again after the reset, so that 1000.0 is read in the unit it was written in and gives
  // 3280.84 ft.
  UnitPrefs.DistanceUnit = 3;
  ASSERT_TRUE(LoadDiagramTextFile(file));
  EXPECT_NEAR(NetworkParms().MapImageNWX, 3280.84, 0.01);
  EXPECT_NEAR(NetworkParms().MapImagePixelsPerUnit, 0.5, 1e-4);
}

// Older versions and the names the file gives decide which tables are read.
TEST_F(DiagramText, TheTablesAFileNames) {
  importFixture();
  const QString csv = dir.filePath(QStringLiteral("other.CSV"));
  ASSERT_TRUE(QFile::copy(dataPath(QStringLiteral("utdf/camp-verde.csv")), csv));
  const QStringList arteries = arterials();
  const QByteArray settings = "\r\nheader\r\n          1           0           0\r\n\r\nheader\r\n      0          1          1"
                              "                 1                 1                0                0\r\n";
  struct Case {
    const char* what;
    QByteArray text;
  };
  const Case cases[] = {
      // No header: version 0, the CSV file of the same name beside it.
      {"other", "Some other text file\r\n" + settings},
      // Version 700 without lanes, timing and phasing: the combined file of its layout entry.
      {"v700", "Wendrel Diagram Text File ver. 700\r\n" + settings + "\r\nUTDF File Names\r\n" + csv.toLocal8Bit() +
                   "\r\n\r\n\r\n\r\n\r\n"},
      // Version 800 is combined whatever the names; a name that is gone is
      // looked for beside the text file.
      {"v800", "Wendrel Diagram Text File ver. 800\r\n" + settings + "\r\nUTDF File Names\r\n/gone/other.CSV\r\n" +
                   "Lanes.CSV\r\nTiming.CSV\r\nPhasing.CSV\r\n\r\n"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty document, so arteries left by the case before cannot satisfy
    // the comparison.
    ResetDocumentAndSettings();
    prompts->clear();
    // The comparison goes through std::string because what is a char pointer, and == on two
    // pointers would compare addresses. The first case must be called other.DgT, as its table is
    // found by sharing the name of other.CSV.
    const QString file = c.what == std::string("other") ? dir.filePath(QStringLiteral("other.DgT"))
                                                        : dir.filePath(QString::fromLatin1(c.what) + ".DgT");
    write(file, c.text);
    if (c.what != std::string("other")) QFile::copy(csv, dir.filePath(QString::fromLatin1(c.what) + ".CSV"));
    ASSERT_TRUE(LoadDiagramTextFile(file)) << c.what;
    EXPECT_EQ(arterials(), arteries) << c.what;
    EXPECT_EQ(prompts->texts(), QStringList()) << c.what;
    // Options the file's version does not hold: flow cycle shown, clipped band not.
    EXPECT_EQ(FirstArterialFrame()->FArterial.Directions[0].ShowFlow, 1) << c.what;
    EXPECT_EQ(FirstArterialFrame()->FArterial.Directions[0].ShowAllClippedBand, 0) << c.what;
  }
}

// Checks the name lookup by itself first and then a whole load. The last part of a name, after
// either kind of slash, is matched without regard to case in the text file's folder, and the
// result has the spelling found on disk.
TEST_F(DiagramText, NamesWrittenOnWindowsFindTheirTablesBeside) {
  const QString text = dir.filePath(QStringLiteral("north.DgT"));
  // The content does not matter yet: only the names are looked up. Their case differs from file to
  // file, so a lookup that merely changed all names to lower or upper case would fail.
  for (const char* name : {"north_layout.csv", "North_Lanes.CSV", "north_timing.csv", "NORTH_PHASING.CSV", "north_volume.csv"})
    write(dir.filePath(QString::fromLatin1(name)), "x");
  const QString asGiven = dir.filePath(QStringLiteral("North_Lanes.CSV"));
  struct Case {
    QString line, expected;
  };
  const Case cases[] = {
      {QStringLiteral("C:\\Net\\North_Layout.CSV"), dir.filePath(QStringLiteral("north_layout.csv"))},
      {QStringLiteral("C:\\Net\\North_Lanes.CSV"), asGiven},
      {QStringLiteral("\\\\server\\share/North_Timing.CSV"), dir.filePath(QStringLiteral("north_timing.csv"))},
      {QStringLiteral("D:/Net/north_phasing.csv"), dir.filePath(QStringLiteral("NORTH_PHASING.CSV"))},
      {QStringLiteral("North_Volume.CSV"), dir.filePath(QStringLiteral("north_volume.csv"))},
      // A name found as given is taken as given; one found nowhere stays.
      {asGiven, asGiven},
      {QStringLiteral("C:\\Net\\Missing.CSV"), QStringLiteral("C:\\Net\\Missing.CSV")},
      {QStringLiteral("C:\\Net\\"), QStringLiteral("C:\\Net\\")},
  };
  for (const Case& c : cases) {
    // Each case is a one-line text, from which the lookup takes its name; the path of the text
    // file tells it which folder to search.
    TextLines lines(c.line + QStringLiteral("\r\n"));
    EXPECT_EQ(ResolveUtdfFileName(lines, text), c.expected) << c.line.toStdString();
  }

  // A whole file written on Windows opens with its table beside it.
  importFixture();
  const QStringList arteries = arterials();
  ResetDocumentAndSettings();
  prompts->clear();
  // QFile::copy does not overwrite, so the placeholder has to go before the real table can take
  // its name.
  QFile::remove(dir.filePath(QStringLiteral("north_layout.csv")));
  ASSERT_TRUE(QFile::copy(dataPath(QStringLiteral("utdf/camp-verde.csv")), dir.filePath(QStringLiteral("north_layout.csv"))));
  // Version 800 takes all tables from the combined file, found through the layout name. The lanes,
  // timing and phasing names still lead to placeholders holding just "x", which must not be
  // needed.
  write(text, "Wendrel Diagram Text File ver. 800\r\n\r\nheader\r\n          1           0           0\r\n\r\nheader\r\n"
              "      0          1          1                 1                 1                0                0\r\n"
              "\r\nUTDF File Names\r\nC:\\Net\\North_Layout.CSV\r\nC:\\Net\\North_Lanes.CSV\r\n"
              "C:\\Net\\North_Timing.CSV\r\nC:\\Net\\North_Phasing.CSV\r\nC:\\Net\\North_Volume.CSV\r\n");
  ASSERT_TRUE(LoadDiagramTextFile(text));
  EXPECT_EQ(arterials(), arteries);
  EXPECT_EQ(prompts->texts(), QStringList());
}

// The green value 300 is above 255, so the background colour is not taken, while the corner 5 and
// the scale 1 / 2.0000 = 0.5 from the same line are.
TEST_F(DiagramText, ColoursOutOfRangeAndAMissingTableLeaveThingsAsTheyWere) {
  importFixture();
  const QString csv = dir.filePath(QStringLiteral("colour.CSV"));
  ASSERT_TRUE(QFile::copy(dataPath(QStringLiteral("utdf/camp-verde.csv")), csv));
  const QByteArray text = "Wendrel Diagram Text File ver. 800\r\n\r\nheader\r\n"
                          "          1           0           0           5           6               2.0000"
                          "                   40             300                20               30\r\n\r\nheader\r\n"
                          "      0          1          1                 1                 1                0"
                          "                0\r\n\r\nUTDF File Names\r\n" +
                          csv.toLocal8Bit() + "\r\n";
  write(dir.filePath(QStringLiteral("colour.DgT")), text);
  ASSERT_TRUE(LoadDiagramTextFile(dir.filePath(QStringLiteral("colour.DgT"))));
  EXPECT_FLOAT_EQ(NetworkParms().MapImageNWX, 5.0f);
  EXPECT_FLOAT_EQ(NetworkParms().MapImagePixelsPerUnit, 0.5f);
  EXPECT_EQ(NetworkParms().OverrideBackgroundColor, 0);

  // The tables are gone: reported, and the open document stays.
  const QStringList before = arterials();
  QFile::remove(csv);
  prompts->clear();
  EXPECT_FALSE(LoadDiagramTextFile(dir.filePath(QStringLiteral("colour.DgT"))));
  EXPECT_EQ(prompts->texts().size(), 1);
  EXPECT_TRUE(prompts->texts().value(0).startsWith(QStringLiteral("File not found:")));
  EXPECT_EQ(arterials(), before);
}

// A map name the document cannot hold whole is not cut: no map is named,
// and the status line says so.
TEST_F(DiagramText, AMapNameTooLongForTheDocumentIsNotCut) {
  // Collects the status texts in place of a window, so the message can be counted.
  struct StatusLine : DocumentEvents {
    QStringList texts;
    void showStatusText(const QString& text) override { texts << text; }
  } status;
  // Declared after status and therefore destroyed before it, so the installation ends while the
  // object it points to still exists.
  ScopedInstall install(installDocumentEvents, &status);
  const QString csv = dir.filePath(QStringLiteral("long.CSV"));
  ASSERT_TRUE(QFile::copy(dataPath(QStringLiteral("utdf/camp-verde.csv")), csv));
  // 6 + 300 + 4 = 310 characters, more than the document's field for a map name holds.
  const QString name = QStringLiteral("/maps/") + QString(300, u'm') + QStringLiteral(".png");
  const QByteArray text = "Wendrel Diagram Text File ver. 800\r\n\r\nheader\r\n"
                          "          1           0           0           5           6               2.0000"
                          "                   40              10                20               30\r\n" +
                          name.toUtf8() +
                          "\r\nheader\r\n"
                          "      0          1          1                 1                 1                0"
                          "                0\r\n\r\nUTDF File Names\r\n" +
                          csv.toLocal8Bit() + "\r\n";
  write(dir.filePath(QStringLiteral("long.DgT")), text);
  ASSERT_TRUE(LoadDiagramTextFile(dir.filePath(QStringLiteral("long.DgT"))));
  // A zero first byte is an empty name. Both the full and the relative name must be empty, so that
  // no shortened path can lead to some other file.
  EXPECT_EQ(NetworkParms().BackgroundMapFile[0], 0);
  EXPECT_EQ(NetworkParms().BackgroundMapRelativeFile[0], 0);
  EXPECT_EQ(NetworkParms().HideBackgroundMap, 1);
  // Exactly one message: the name is reported once, not once for each field it would have filled.
  EXPECT_EQ(status.texts.filter(QStringLiteral("is not named in the document")).size(), 1) << status.texts.join(u'\n').toStdString();
}

}  // namespace
}  // namespace wl::test

namespace wl::test {
namespace {

// Tables that exist are asked about before anything is written; No leaves
// every file as it was.
TEST_F(DiagramText, NoToAnExistingTableWritesNothing) {
  importFixture();
  const QString file = dir.filePath(QStringLiteral("again.DgT"));
  // This first store creates the text file and its table, so the second one meets files that
  // exist.
  ASSERT_TRUE(StoreDiagramTextFile(file, false));
  QFile text(file);
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  const QByteArray before = text.readAll();
  text.close();
  // Changes an option that goes into the text file, so that a rewrite would show in its bytes.
  FirstArterialFrame()->FDiagramParms.DiagramType = 1;
  prompts->clear();
  // The answer is queued before the call, because the question comes up inside it.
  prompts->answer(PbNo);
  EXPECT_FALSE(StoreDiagramTextFile(file, false));
  // One question in all, and after No the store returns false without a further message.
  EXPECT_EQ(prompts->texts().size(), 1);
  // The file was closed after the first read; opening it again starts at its beginning with what
  // is on disk now.
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  EXPECT_EQ(text.readAll(), before);
}

}  // namespace
}  // namespace wl::test
