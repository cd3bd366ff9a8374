// Writes the seed corpora of the fuzz targets from the project's own files
// (the sample documents, tests/data) and from documents the tests build:
//   build-fuzz/fuzz/fuzz_make_seeds fuzz/corpus
// Each seed is named for what it holds. fuzz/README.md says how the corpora
// are then minimised; run this again when a format changes.
#include "editing/volumefile.h"
#include "files/diagramfiles.h"
#include "files/templates.h"
#include "fuzzsupport.h"
#include "gps/triplogsections.h"
#include "model/lists.h"
#include "model/preferences.h"
#include "gps/gpsconnection.h"
#include "gps/gpspositions.h"
#include "gps/triplogcollection.h"
#include "model/clipboardstream.h"
#include "platform/cp1252.h"
#include "utdf/diagramtext.h"
#include "utdf/utdfimport.h"
#include "richdocument.h"
#include "utdf/utdfcombined.h"
#include "utdf/utdfvolume.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>

using namespace wl;

namespace {

QString root;    // the source tree
QString output;  // the corpus folder

QByteArray ReadFile(const QString& relative) {
  QFile f(QDir(root).filePath(relative));
  if (!f.open(QIODevice::ReadOnly)) fuzz::Broken("the seed source exists", f.fileName());
  return f.readAll();
}

void Seed(const char* target, const QString& name, const QByteArray& bytes) {
  const QString folder = QDir(output).filePath(QLatin1String(target));
  QDir().mkpath(folder);
  QFile f(QDir(folder).filePath(name));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    fuzz::Broken("the seed can be written", f.fileName());
}

QByteArray Document() { return StoreDiagramStream(nullptr); }

void TemplateSeeds() {
  test::BuildRichDocument(1, 2, 1, true);
  const QByteArray full = WriteTemplateStream(FirstArterialFrame());
  Seed("fuzz_template", QStringLiteral("rich-diagram"), full);
  Seed("fuzz_template", QStringLiteral("without-plot-fonts"), full.left(TemplateRecordWithoutPlotFonts));
}

void VolumeFileSeeds() {
  EditorWorkingCopy copy{};
  for (int a = 0; a < ApproachCount; ++a)
    for (int g = 0; g < LaneGroupCount; ++g) copy.Timing.Approaches[a].Volumes[g].Volume = uint16_t(100 * a + 10 * g + 1);
  // The first byte: northbound, right-hand drive; then eastbound, left-hand.
  Seed("fuzz_volumefile", QStringLiteral("northbound"), QByteArray(1, 0) + FormatVolumeFile(copy, ORNorth, false));
  Seed("fuzz_volumefile", QStringLiteral("eastbound-left-hand"), QByteArray(1, 5) + FormatVolumeFile(copy, OREast, true));
}

void DiagramSeeds() {
  const struct {
    const char* name;
    const char* file;
  } documents[] = {{"sample-riverside", "Samples/Riverside.Dgm"},
                   {"example-cedar-avenue-platoons", "examples/CedarAvenuePlatoons.Dgm"}};
  for (const auto& d : documents) {
    const QByteArray file = ReadFile(QLatin1String(d.file));
    Seed("fuzz_dgm_open", QLatin1String(d.name), file);
    Seed("fuzz_dgm_stream", QLatin1String(d.name), file.mid(DgmFileHeaderSize));
  }
  test::BuildRichDocument(1, 2, 1, true);
  const QByteArray small = Document();
  Seed("fuzz_dgm_stream", QStringLiteral("one-arterial-with-trip-logs-and-notes"), small.mid(DgmFileHeaderSize));
  Seed("fuzz_dgm_open", QStringLiteral("one-arterial-with-trip-logs-and-notes"), small);
  Seed("fuzz_dgm_open", QStringLiteral("older-version-13"), DgmFileHeader(13) + small.mid(DgmFileHeaderSize));
  Seed("fuzz_dgm_stream", QStringLiteral("one-intersection"),
       StoreIntersectionStream(FirstArterialFrame(), FirstArterialFrame()->FFirstIntersection));
  test::BuildRichDocument(2, 3, 2, true);
  Seed("fuzz_dgm_stream", QStringLiteral("two-linked-arterials-two-plans"), Document().mid(DgmFileHeaderSize));
}

// The check-list items, the source's length, the source, the target.
QByteArray CopierInput(uint32_t items, const QByteArray& source, const QByteArray& target) {
  QByteArray input(8, '\0');
  const uint32_t length = uint32_t(source.size());
  std::memcpy(input.data(), &items, 4);
  std::memcpy(input.data() + 4, &length, 4);
  return input + source + target;
}

void CopierSeeds() {
  constexpr uint32_t every = (1u << 22) - 1, timing = 0x1FF, geometry = 0x7FE00, traffic = 0x380000;
  const QByteArray riverside = ReadFile(QStringLiteral("Samples/Riverside.Dgm"));
  const QByteArray cedar = ReadFile(QStringLiteral("examples/CedarAvenuePlatoons.Dgm"));
  Seed("fuzz_copier", QStringLiteral("sample-onto-itself-every-group"), CopierInput(every, riverside, riverside));
  Seed("fuzz_copier", QStringLiteral("example-onto-sample-timing"), CopierInput(timing, cedar, riverside));
  test::BuildRichDocument(3, 3, 3, true);
  const QByteArray rich = Document();
  test::BuildRichDocument(2, 2, 2, true);
  const QByteArray small = Document();
  Seed("fuzz_copier", QStringLiteral("rich-onto-small-geometry"), CopierInput(geometry, rich, small));
  Seed("fuzz_copier", QStringLiteral("small-onto-rich-traffic"), CopierInput(traffic, small, rich));
}

void TripLogSeeds() {
  TTripLog log;
  log.ClearHeader();
  log.Header.Name.assign(QStringLiteral("Northbound run"));
  log.Header.StartTime = 45000.3;
  log.Header.RefLatitude = 0.6;
  log.Header.RefLongitude = -1.9;
  log.Header.Applicability = 2;
  log.Header.Flags = TLFOwnColor;
  log.Plans.Include(0);
  log.Note = QStringLiteral("Two stops at Main St");
  for (int i = 0; i < 6; ++i) {
    TTripLogPoint p;
    p.Time = float(i) / 86400.0f * 5.0f;
    p.Latitude = 1e-6f * float(i * i);
    p.Longitude = 2e-6f * float(i);
    p.Speed = 10.0f - float(i);
    p.Heading = 0.1f * float(i);
    log.Points.push_back(p);
  }
  QByteArray one;
  ByteWriter w(one);
  log.WriteChunks(w);
  const QByteArray two = test::TripLogRun(3, "second run");
  Seed("fuzz_triplog", QStringLiteral("one-log-with-plans-and-note"), one);
  Seed("fuzz_triplog", QStringLiteral("two-logs"), one + two);
  Seed("fuzz_triplog", QStringLiteral("second-log-cut-short"), one + two.left(two.size() - 30));
  Seed("fuzz_dgm_open", QStringLiteral("trip-file"), one + two);
}

void NmeaSeeds() {
  for (const char* name : {"garmin38", "garmin25lp", "GPSmap-76S"})
    Seed("fuzz_nmea", QLatin1String(name), ReadFile(QStringLiteral("tests/data/gps/nmea/%1.log").arg(QLatin1String(name))));
}

// A combined file cut down to the rows of its first two signals: every
// section, record and column of the real file, at a size the fuzzer can
// work on quickly.
QByteArray TwoSignals(const QByteArray& file) {
  const QList<QByteArray> lines = file.split('\n');
  auto cells = [](const QByteArray& line) { return line.trimmed().split(','); };
  QSet<QByteArray> kept;
  QByteArray section;
  int row = 0;
  for (const QByteArray& line : lines) {
    if (line.startsWith('[')) {
      section = line.trimmed();
      row = 0;
    } else if (section == "[Nodes]" && ++row > 2 && cells(line).size() > 1 && cells(line)[1] == "0" &&
               kept.size() < 2) {
      kept.insert(cells(line)[0]);
    }
  }
  QList<QByteArray> out;
  for (const QByteArray& line : lines) {
    if (line.startsWith('[')) {
      section = line.trimmed();
      row = 0;
      out << line;
      continue;
    }
    const QList<QByteArray> c = cells(line);
    const QByteArray id = section == "[Nodes]" ? c.value(0) : c.value(1);
    if (section == "[Network]" || section.isEmpty() || ++row <= 2 || line.trimmed().isEmpty() || kept.contains(id))
      out << line;
  }
  return out.join('\n');
}

// The first byte of a table seed chooses the table and the form, as the
// target reads it.
void UtdfSeeds() {
  const char* names[] = {"camp-verde", "kingman", "sedona-sr89a"};
  const char* tables[] = {"timing", "phasing", "lanes", "layout", "volume"};
  const QString scratch = fuzz::TempFolder();
  for (const char* name : names) {
    const QByteArray file = TwoSignals(ReadFile(QStringLiteral("tests/data/utdf/%1.csv").arg(QLatin1String(name))));
    Seed("fuzz_utdf_combined", QLatin1String(name) + QStringLiteral("-two-signals"), file);
    QStringList lines;
    LoadUtdfCombinedLines(fuzz::WriteTempFile(QStringLiteral("combined.csv"), file), lines);
    TUtdfExchange exchange;
    ReadUtdfNetworkSection(exchange, lines, 3.5f, 1.0f);
    TUtdfTimingsTable timings(exchange);
    TUtdfPhasingsTable phasings(exchange);
    TUtdfLanesTable lanes(exchange);
    TUtdfLayoutTable layout(exchange);
    ReadCombinedUtdfTables(lines, timings, phasings, lanes, layout);
    exchange.UtdfCombinedFormat = false;
    TUtdfBasicTable* separate[] = {&timings, &phasings, &lanes, &layout};
    for (int kind = 0; kind < 4; ++kind)
      for (const bool fixed : {false, true}) {
        const QString path = scratch + (fixed ? QStringLiteral("/table.Dat") : QStringLiteral("/table.CSV"));
        bool ask = false;
        separate[kind]->WriteToFile(path, ask);
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        Seed("fuzz_utdf_table", QStringLiteral("%1-%2.%3").arg(QLatin1String(name), QLatin1String(tables[kind]),
                                                               fixed ? QStringLiteral("Dat") : QStringLiteral("CSV")),
             QByteArray(1, char(kind + (fixed ? 5 : 0))) + f.readAll());
      }
  }
  const QByteArray volume =
      "Turning Movement Count\r\nCollected By:City staff\r\n15 Minute Counts\r\nDate,Time,IntID,NBT,NBL,SBT\r\n"
      "03/15/2008,0700,12,10,0,20\r\n03/15/2008,0715,12,11,1,20\r\n03/15/2008,0730,4,12,2,20\r\n";
  Seed("fuzz_utdf_table", QStringLiteral("volume-three-counts.CSV"), QByteArray(1, char(4)) + volume);
  const QByteArray fixedVolume =
      "Turning Movement Count\r\nDuration: 5\r\nDate: 2009-06-01\r\nDate      Time  IntID  NBT  SBL\r\n"
      "06/01/2009 0800      3    4    1\r\n06/01/2009 0805      3    5    0\r\n";
  Seed("fuzz_utdf_table", QStringLiteral("volume-two-counts.Dat"), QByteArray(1, char(9)) + fixedVolume);
  auto row = [](const QStringList& cells) {
    QString line = cells[0].leftJustified(5);
    for (qsizetype i = 1; i < cells.size(); ++i) line += cells[i].rightJustified(5);
    return line.toLatin1() + "\r\n";
  };
  QByteArray count = "Turning Movement Count\r\nDate: 03/15/2008\r\nDuration: 15\r\nCollected By: J. Smith\r\nIntID: 12\r\n";
  count += row({"Time", "NBL", "NBT", "NBR", "EBT"});
  count += row({"0700", "30", "100", "3", "50"});
  count += row({"0715", "40", "110", "2", "55"});
  Seed("fuzz_utdf_table", QStringLiteral("count-file-of-one-intersection"), QByteArray(1, char(10)) + count);
}

void ColumnTextSeeds() {
  Seed("fuzz_columntext", QStringLiteral("five-runs-with-stops"), ReadFile(QStringLiteral("tests/data/expressions/five-runs-with-stops.tsv")));
  Seed("fuzz_columntext", QStringLiteral("comments-quotes-and-exponents"),
       "* comment\r\n\r\n\"First St\" 12 \"Main St\"\r\n'First' 'Main' 'Third'\n!a,b, 1.5D3\r\n"
       "  -2.5e-3\t+7 ,8,,9\r\n'unclosed\rCaf\xe9 \x80 1d2\n*tail");
}

// The settings seeds follow the order in which the target takes its values
// (FuzzedDataProvider): texts from the front, each ended by a backslash and
// another character, and choices and numbers from the back, the first
// choice last.
class ProviderInput {
public:
  void text(const QByteArray& bytes) {
    for (char c : bytes) {
      front_ += c;
      if (c == '\\') front_ += c;
    }
    front_ += "\\;";
  }
  void byte(uint8_t b) { back_.prepend(char(b)); }
  void flag(bool b) { byte(b ? 1 : 0); }
  void raw(const QByteArray& bytes) { rest_ += bytes; }
  QByteArray bytes() const { return front_ + rest_ + back_; }

private:
  QByteArray front_, rest_, back_;
};

template <typename T>
QByteArray RecordBytes(const T& record) {
  return QByteArray(reinterpret_cast<const char*>(&record), qsizetype(sizeof record));
}

void SettingsSeed(const QString& name, bool previousStore, const std::vector<std::optional<QByteArray>>& values,
                  const QByteArray& placement, const QStringList& recent) {
  ProviderInput in;
  in.flag(previousStore);
  for (const auto& v : values) {
    in.flag(v.has_value());
    if (v) in.text(*v);
  }
  in.text(placement);
  in.flag(true);   // resizable
  in.flag(false);  // not an MDI child
  in.byte(uint8_t(recent.size()));
  for (int i = 0; i < recent.size(); ++i) {
    in.byte(uint8_t(i + 1));
    in.text(recent[i].toLatin1());
  }
  in.byte(0);   // count, high byte
  in.byte(3);   // count, low byte
  in.byte(6);   // element size 4 (the range starts at -2)
  in.byte(4);   // plans in the network
  const int32_t plans[3] = {2, 0, 7};
  in.raw(QByteArray(reinterpret_cast<const char*>(plans), sizeof plans));
  Seed("fuzz_settings", name, in.bytes());
}

void SettingsSeeds() {
  ResetApplicationSettings();
  SettingsSeed(QStringLiteral("current-store-every-record"), false,
               {RecordBytes(UnitPrefs), RecordBytes(DefaultPrefs), RecordBytes(LayoutPrefs),
                RecordBytes(TripLogPlotFontPrefs), RecordBytes(DiagramColors), RecordBytes(DesktopPrefs),
                RecordBytes(DefaultGPSConnectionRecord())},
               "L=10,T=20,W=640,H=480,State=0", {"/home/user/Network.Dgm", "/home/user/Other.Dgm"});
  LayoutOptionsRecord layout;
  layout.OldBandFill = 1;
  layout.OldSwitches[2] = 1;
  layout.OldSplitSwitches[1] = 1;
  layout.GradientColorCount = 0;
  DesktopOptionsRecord desktop;
  desktop.WarningsOff = 0;
  desktop.OldWarningSwitches[3] = 1;
  desktop.BalloonPause = 5;
  SettingsSeed(QStringLiteral("previous-store-older-layouts"), true,
               {RecordBytes(UnitPrefs).left(6), {}, RecordBytes(layout), {}, RecordBytes(DiagramColors).left(112),
                RecordBytes(desktop), RecordBytes(DefaultGPSConnectionRecord()).left(20)},
               "L=-5,T=99999,W=100,H=100,State=2", {"", "/a", "/a"});
}

// No preference, placement, recent file or column value; the movie
// settings value in the current store; an empty plan set.
void MovieSettingsSeed(const QString& name, const QByteArray& movie) {
  ProviderInput in;
  in.flag(false);  // current store
  for (int i = 0; i < 7; ++i) in.flag(false);
  in.text({});     // placement
  in.flag(true);   // resizable
  in.flag(false);  // not an MDI child
  in.byte(0);      // no recent files
  in.text({});     // no user columns
  in.flag(false);  // in the current store
  in.flag(true);   // the movie settings are stored
  in.flag(false);  // in the current store
  in.text(movie);
  in.byte(0);  // count, high byte
  in.byte(0);  // count, low byte
  in.byte(6);  // element size 4
  in.byte(4);  // plans in the network
  Seed("fuzz_settings", name, in.bytes());
}

void MovieSettingsSeeds() {
  // MSVC, quality 9000, compressed at the save, every window flag.
  MovieSettingsSeed(QStringLiteral("movie-settings-msvc"), QByteArray::fromHex("044d5356430028230000" "0007"));
  // A damaged code length and a value longer than the record.
  MovieSettingsSeed(QStringLiteral("movie-settings-long-damaged"),
                    QByteArray::fromHex("ff637669645cd0070000" "0105" "5c5c0102030405"));
}

QByteArray Block(const QByteArray& stream) { return TClipboardStream(stream).ClipboardBlock(); }

QByteArray Length16(qsizetype n) {
  QByteArray b(2, '\0');
  qToLittleEndian<uint16_t>(uint16_t(n), b.data());
  return b;
}

// The clipboard blocks of the four formats of Edit > Paste and the GPS
// View, each behind the byte that chooses it; and the positions dialog's.
void PasteSeeds() {
  test::BuildRichDocument(1, 2, 1, true);
  TDiagramForm* w = FirstArterialFrame();
  Seed("fuzz_paste", QStringLiteral("diagram"), QByteArray(1, 0) + Block(Document()));
  Seed("fuzz_paste", QStringLiteral("template"), QByteArray(1, 1) + Block(WriteTemplateStream(w)));
  Seed("fuzz_paste", QStringLiteral("intersection"),
       QByteArray(1, 2) + Block(StoreIntersectionStream(w, w->FFirstIntersection)));
  QByteArray logs;
  ByteWriter out(logs);
  for (int i = 0; i < TripLogs().Count(); ++i) TripLogs().TripLogAt(i)->WriteChunks(out);
  if (logs.isEmpty()) logs = test::TripLogRun(3, "one run");
  Seed("fuzz_paste", QStringLiteral("trip-logs"), QByteArray(1, 3) + Block(logs));

  TGPSPositionMeasurementArray measurements = w->FFirstIntersection->Parameters().Measurements;
  Seed("fuzz_gps_positions", QStringLiteral("measurements-of-an-intersection"),
       Block(GPSPositionRecordBytes(measurements)));
  GPSPositionMeasurement unset{};
  unset.Name.assign(QStringLiteral("no fix yet"));
  unset.Latitude = unset.Longitude = unset.Height = std::numeric_limits<double>::quiet_NaN();
  GPSPositionMeasurement fix{};
  fix.Name.assign(QStringLiteral("Main St NE corner"));
  fix.Latitude = 0.7;
  fix.Longitude = -1.9;
  fix.Height = 212.5;
  Seed("fuzz_gps_positions", QStringLiteral("one-fix-and-one-unset"), Block(GPSPositionRecordBytes({fix, unset})));
}

// Diagram files whose plans File > Merge Timing Plans appends.
void MergeSeeds() {
  Seed("fuzz_merge_timing_plans", QStringLiteral("sample-riverside"), ReadFile(QStringLiteral("Samples/Riverside.Dgm")));
  test::BuildRichDocument(2, 2, 2, true);
  Seed("fuzz_merge_timing_plans", QStringLiteral("two-linked-arterials-two-plans"), Document());
}

// The separate tables of each network, as the import target takes them (a
// form byte, four lengths, timing, phasing, lanes, layout, volume), and the
// diagram text file of the network imported from its combined file.
void UtdfImportSeeds() {
  // Two signals of each network, whose legs mostly lead nowhere, and one
  // network whole, which builds arterials.
  std::vector<std::pair<QString, QByteArray>> networks;
  for (const char* name : {"camp-verde", "kingman", "sedona-sr89a"})
    networks.emplace_back(QLatin1String(name),
                          TwoSignals(ReadFile(QStringLiteral("tests/data/utdf/%1.csv").arg(QLatin1String(name)))));
  networks.emplace_back(QStringLiteral("camp-verde-whole"), ReadFile(QStringLiteral("tests/data/utdf/camp-verde.csv")));
  const QString scratch = fuzz::TempFolder();
  for (const auto& [name, file] : networks) {
    QStringList lines;
    LoadUtdfCombinedLines(fuzz::WriteTempFile(QStringLiteral("combined.csv"), file), lines);
    TUtdfExchange exchange;
    ReadUtdfNetworkSection(exchange, lines, 3.5f, 1.0f);
    TUtdfTimingsTable timings(exchange);
    TUtdfPhasingsTable phasings(exchange);
    TUtdfLanesTable lanes(exchange);
    TUtdfLayoutTable layout(exchange);
    ReadCombinedUtdfTables(lines, timings, phasings, lanes, layout);
    exchange.UtdfCombinedFormat = false;
    TUtdfBasicTable* separate[] = {&timings, &phasings, &lanes, &layout};
    for (const bool fixed : {false, true}) {
      QByteArray lengths, parts;
      for (TUtdfBasicTable* table : separate) {
        const QString path = scratch + (fixed ? QStringLiteral("/table.Dat") : QStringLiteral("/table.CSV"));
        bool ask = false;
        table->WriteToFile(path, ask);
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        lengths += Length16(bytes.size());
        parts += bytes;
      }
      Seed("fuzz_utdf_separate", QStringLiteral("%1.%2").arg(name, fixed ? QStringLiteral("Dat") : QStringLiteral("CSV")),
           QByteArray(1, char(fixed ? 1 : 0)) + lengths + parts);
    }

    test::ResetWholeDocument();
    UtdfDocumentReplacement replacement;
    replacement.QueryClose = [] { return true; };
    if (!ImportCombinedUtdfFile(fuzz::WriteTempFile(QStringLiteral("combined.csv"), file), true, replacement))
      fuzz::Broken("the seed network imports", name);
    // The settings lines as the writer gives them, and the table's name as
    // the target writes the table, beside the text file.
    const QByteArray dgt = toCp1252(DiagramTextSettingsLines(scratch + QStringLiteral("/input.DgT"), false) +
                                    QStringLiteral("\r\nUTDF File Names\r\ninput.csv\r\n"));
    Seed("fuzz_diagram_text", name, Length16(dgt.size()) + dgt + file);
  }
}

// Formulas of the kinds the report-column dialog and its tests hold, each
// followed by the report's column symbols.
void ExpressionSeeds() {
  const struct {
    const char* name;
    const char* text;
  } formulas[] = {
      {"arithmetic-and-constants", "5.+.5+.+1.5E+3+2e-1+~-0.25+#2:1*3^2-7 mod 3"},
      {"symbols-and-conditions", "if(x>12,-TT,#3:4)\nx\nTT\nspeed"},
      {"running-averages", "Smooth(#1, 2) + RunAvg(speed, 4)/max(1,#2)\nspeed\ndelay"},
      {"special-functions", "BesselJ(0,1)+Gamma(#1)+erf(0.5)+ln(abs(#2)+1)-sqrt(4)!"},
      {"logic", "not(#1=#2) and (#1<>0 or #2>=1) xor #3<=2"},
      {"unbalanced", "sin(#1)*(2,3"},
  };
  for (const auto& f : formulas) Seed("fuzz_expression", QLatin1String(f.name), QByteArray(f.text));
}

// Small pictures of each kind the background map dialog offers and Qt
// reads, each after a transparency byte.
void BackgroundMapSeeds() {
  QImage picture(8, 6, QImage::Format_ARGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgba(30 * x, 40 * y, 200, x == 0 ? 128 : 255));
  const struct {
    const char* name;
    const char* format;
    char transparency;
  } kinds[] = {{"streets.png", "PNG", char(128)}, {"streets.jpg", "JPEG", 0}, {"streets.bmp", "BMP", char(255)},
               {"streets.ico", "ICO", 64}};
  for (const auto& k : kinds) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, k.format)) fuzz::Broken("the seed picture can be written", QLatin1String(k.name));
    Seed("fuzz_background_map", QLatin1String(k.name), QByteArray(1, k.transparency) + bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  fuzz::Initialize();
  InstallTripLogCollectionSections();
  root = QStringLiteral(WENDREL_SOURCE_DIR);
  output = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  DiagramSeeds();
  CopierSeeds();
  TripLogSeeds();
  NmeaSeeds();
  UtdfSeeds();
  ColumnTextSeeds();
  SettingsSeeds();
  MovieSettingsSeeds();
  TemplateSeeds();
  VolumeFileSeeds();
  PasteSeeds();
  MergeSeeds();
  UtdfImportSeeds();
  ExpressionSeeds();
  BackgroundMapSeeds();
  return 0;
}
