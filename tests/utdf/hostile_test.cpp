// Hostile and broken input: every case ends with the rows read so far and,
// for a bad number, a clear message; nothing crashes (the suite also runs
// under the sanitizers).
#include "utdf/utdfcombined.h"
#include "utdf/utdfvolume.h"
#include "utdftestsupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

namespace wl::test {
namespace {

using Hostile = UtdfTest;

// Selects the table reader that a case's text goes to, so that the case list can stay plain data.
enum class Kind { Timing, Phasing, Lanes, Layout, Volume };

// Binds the new table to the given exchange, which has to outlive it: the nodes a read finds are
// counted in that exchange, not in the table. The switch has no default, and the return after it
// serves only a value outside the enum.
std::unique_ptr<TUtdfBasicTable> makeTable(TUtdfExchange& exchange, Kind kind) {
  switch (kind) {
    case Kind::Timing: return std::make_unique<TUtdfTimingsTable>(exchange);
    case Kind::Phasing: return std::make_unique<TUtdfPhasingsTable>(exchange);
    case Kind::Lanes: return std::make_unique<TUtdfLanesTable>(exchange);
    case Kind::Layout: return std::make_unique<TUtdfLayoutTable>(exchange);
    case Kind::Volume: return std::make_unique<TUtdfVolumeTable>(exchange);
  }
  return nullptr;
}

// Each case is written to a file and read by one table, then judged on the message and on the
// nodes left behind. The two are independent: "MinGreen,7,abc" fails with one node, because ID 7
// was accepted before the bad cell, while an ID of 99999999999 fails with none. IDs of -5 and 0
// give neither node nor message.
TEST_F(Hostile, SeparateFiles) {
  const struct {
    Kind kind;
    const char* extension;
    QByteArray text;
    const char* message;  // the start of the message, or nullptr when the file reads
    // Nodes expected in the exchange after the read, whether it returned or threw.
    int nodes;
  } cases[] = {
      {Kind::Phasing, "CSV", "", nullptr, 0},
      {Kind::Phasing, "CSV", "Phasing Data", nullptr, 0},
      {Kind::Phasing, "CSV", "Phasing Data\r\nno header here\r\n1,2,3\r\n", nullptr, 0},
      {Kind::Phasing, "CSV", "Phasing Data\r\nRecordName,D1\r\nBRP,111\r\n", nullptr, 0},  // no IntID column
      {Kind::Phasing, "CSV", "Phasing Data\r\nRecordName,IntID,D1,D2\r\nBRP,7\r\nBRP\r\nB\r\n,,,,,,,,,,\r\n", nullptr, 1},
      {Kind::Phasing, "CSV", "Phasing Data\r\nRecordName,IntID,D1\r\nMinGreen,7,abc\r\n", "Invalid character \"abc\"", 1},
      {Kind::Phasing, "CSV", "Phasing Data\r\nRecordName,IntID,D1\r\nBRP,99999999999,111\r\n",
       "The number \"99999999999\" is out of range.", 0},
      {Kind::Phasing, "CSV", "Phasing Data\r\nRecordName,IntID,D1\r\nBRP,-5,111\r\nBRP,0,111\r\n", nullptr, 0},
      {Kind::Phasing, "CSV", "Phasing Data\r\nRecordName,IntID,D1\r\nMaxGreen,7,1e300\r\n", "Invalid character \"1e300\"", 1},
      {Kind::Phasing, "CSV", "Phasing Data\r\nRecordName,IntID,D1\r\nDualEntry,7,300\r\n", "The number \"300\" is out of range.", 1},
      {Kind::Phasing, "CSV", "Phasing Data\r\nRecordName,IntID,D1\r\nBRP,7,ZZZZZZZZZZZZZZZZZZZZZZZZZ\r\n", nullptr, 1},
      {Kind::Phasing, "Dat", "Phasing Data\r\nRecordName       IntID   D1\r\nBRP                  7    1\r\nBRP\r\n", nullptr, 1},
      {Kind::Phasing, "Dat", "Phasing Data\r\nRecordName       IntID   D1\r\nMinGreen             7    x\r\n", "Invalid character \"    x\"", 1},
      {Kind::Timing, "CSV", "Timing Plans\r\nPlanID,IntID,S1,CL\r\nAM,1,\"20,30\",\r\n", "Invalid character \"20,30\"", 1},
      {Kind::Timing, "CSV", "Timing Plans\r\nPlanID,IntID,S1,CL,LD,Ref\r\nAM,1,,,--++,+-\r\n\"AM,2\r\n", nullptr, 2},
      {Kind::Lanes, "CSV", "Lane Group Data\r\nRecordName,IntID,NBT\r\nLanes,4,1e10\r\n", "The number \"1e10\" is out of range.", 1},
      {Kind::Lanes, "CSV", "Lane Group Data\r\nRecordName,IntID,NBT\r\nPhase9,4,1\r\nPhase,4,1\r\n9,4,1\r\n", nullptr, 1},
      {Kind::Lanes, "CSV", "Lane Group Data\r\nRecordName,IntID,NBT\r\nWidth,4,**\r\n", "Invalid character \"**\"", 1},
      {Kind::Lanes, "CSV", "Lane Group Data\r\nRecordName,IntID,NBT\r\nWidth,4,1.2.3\r\n", "Invalid character \"1.2.3\"", 1},
      {Kind::Layout, "CSV", "Layout Data\r\nIntID,Type,X,Y,NID\r\n5,0,1,2,99999999999\r\n", "The number \"99999999999\" is out of range.", 1},
      {Kind::Layout, "CSV", "Layout Data\r\nIntID,Type,X,Y\r\n5,256,1,2\r\n", "The number \"256\" is out of range.", 1},
      {Kind::Layout, "Dat", "Layout Data\r\nIntID\r\n5\r\n", nullptr, 0},  // a cell cut short is missing
      {Kind::Layout, "Dat", "Layout Data\r\nIntID  Type         X         Y\r\n     5\r\n", nullptr, 1},
      {Kind::Volume, "CSV", "Turning Movement Count\r\nDate,Time,IntID,NBT\r\n99/99/9999,9999,1,1\r\n", nullptr, 1},
      {Kind::Volume, "CSV", "Turning Movement Count\r\nDuration: 999999999999\r\nDate,Time,IntID,NBT\r\n", nullptr, 0},
      {Kind::Volume, "CSV", "Turning Movement Count\r\nDate,Time,IntID,NBT\r\n1/1/2000,-5,1,1\r\n", nullptr, 1},
  };
  // Has to live through the whole loop: a date such as 99/99/9999 throws no EColumnInvalid and its
  // row still gives a node, so its message must be taken here.
  ScriptedPrompts prompts;  // date and time messages
  int index = 0;
  for (const auto& c : cases) {
    // The exchange is shared by all cases, so without this the node count below would include
    // those of earlier ones.
    exchange.ClearUtdfNodes();
    QTemporaryDir dir;
    const QString path = writeTempFile(dir.path(), QStringLiteral("x.%1").arg(QLatin1String(c.extension)), c.text);
    auto table = makeTable(exchange, c.kind);
    exchange.UtdfCombinedFormat = false;
    try {
      table->ReadFromFile(path);
      // Reached only when the read did not throw, so a case that names a message fails here.
      EXPECT_EQ(c.message, nullptr) << "case " << index;
    } catch (const EColumnInvalid& e) {
      // An ASSERT, because a null message would turn into an empty string below, and any text
      // starts with that. It ends the whole test, so later cases do not run after it.
      ASSERT_NE(c.message, nullptr) << "case " << index << ": " << e.message().toStdString();
      // Only the start is compared; the rest of the message varies, as it includes the temporary
      // path checked next.
      EXPECT_TRUE(e.message().startsWith(QString::fromLatin1(c.message))) << "case " << index << ": "
                                                                           << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(path)) << "case " << index;
    }
    // Stands outside the try so that rows read before a bad number are counted too.
    EXPECT_EQ(int(exchange.UtdfNodeList.size()), c.nodes) << "case " << index;
    ++index;
  }
}

// Gives the same lines to the network reader and to all four tables, whatever section they name.
// The cases hold no expected result: a read may return or throw EColumnInvalid, but the message
// must then say in which line. Any other exception fails the test.
TEST_F(Hostile, CombinedSections) {
  const QStringList cases[] = {
      {},
      {"[Lanes]"},
      {"[Lanes]", "Lane Group Data"},
      {"[Phases]", "RECORDNAME,INTID,D1,D999", "BRP,3,111,112"},
      {"[Phases]", "RECORDNAME,INTID," + QString(5000, u'D'), "BRP,3,111"},
      {"[Links]", "RECORDNAME,INTID,NB,NB,NB", "Up ID,3,1,2,3", "Name,3,\"a,b\",\"c\"\"d", "Curve Pt X,3,,,"},
      {"[Nodes]", "INTID,TYPE,X,Y", "1,0,1,2", "", "[Links]", "x", "y"},
      {"[Timeplans]", "RECORDNAME,INTID,DATA", "Node 9,3,4", "Node 99,3,4", "Reference Phase,3,99999",
       "Reference Phase,3,-5", "Node ,3,1", "Node"},
      {"[Lanes]", "RECORDNAME,INTID,NBT", "=", "=", "Lanes,3,1"},
      {"[Lanes]", "RECORDNAME,INTID,NBT", "Lanes,3,\"1"},
      {"[Lanes]", "RECORDNAME,INTID,NBT", QString(200000, u',')},
  };
  for (const QStringList& lines : cases) {
    exchange.ClearUtdfNodes();
    exchange.UtdfCombinedFormat = true;
    // New tables for each case, so that no column layout or other table state carries over from
    // the previous one.
    TUtdfTimingsTable timings(exchange);
    TUtdfPhasingsTable phasings(exchange);
    TUtdfLanesTable lanes(exchange);
    TUtdfLayoutTable layout(exchange);
    try {
      ReadUtdfNetworkSection(exchange, lines, 3, 1);
      ReadCombinedUtdfTables(lines, timings, phasings, lanes, layout);
    } catch (const EColumnInvalid& e) {
      EXPECT_TRUE(e.message().contains(QStringLiteral("in line"))) << e.message().toStdString();
    }
  }
  // A Reference Phase whose hundreds fit no phase byte is ignored.
  EXPECT_EQ(exchange.FindUtdfNode(3, false), nullptr);
  exchange.ClearUtdfNodes();
  TUtdfTimingsTable timings(exchange);
  // Both data rows are out of range: 99999 has 999 hundreds, where a byte ends at 255, and "Node
  // 9" asks for a ninth entry where NodeIds has eight. The rows still have to create node 3 and
  // its first plan, which the checks below read without a null test.
  timings.ReadFromCombinedLines({"[Timeplans]", "RECORDNAME,INTID,DATA", "Reference Phase,3,99999", "Node 9,3,4"});
  EXPECT_EQ(exchange.FindUtdfNode(3, false)->TimingPlans[0].Ref, (UtdfPhaseBytes{0, 0, 0, 0}));
  // All eight entries must still be zero: the 4 from "Node 9" may be stored neither in another
  // entry nor past the end.
  EXPECT_EQ(exchange.FindUtdfNode(3, false)->TimingPlans[0].NodeIds, (std::array<int32_t, 8>{}));
}

// Sends random rows through both read paths and both write paths. Nothing is checked about the
// contents; the test passes if no call crashes or throws anything but EColumnInvalid.
TEST_F(Hostile, RandomBytesNeverCrash) {
  // A fixed seed gives the same texts on each run, so a failing round can be repeated.
  QRandomGenerator random(20240611);
  const QByteArray alphabet = "0123456789,.*+-\"'=\r\n ABDINRT[]eE\t";
  QTemporaryDir dir;
  for (int round = 0; round < 100; ++round) {
    // The title and header are valid, so the random bytes land in the data rows instead of failing
    // at the header. Odd rounds are lanes and even ones phasings; the table and the section name
    // below must follow the same parity.
    QByteArray text = round % 2 ? "Lane Group Data\r\nRecordName,IntID,NBT,NBL,SBT\r\n" : "Phasing Data\r\nRecordName,IntID,D1,D2\r\n";
    const int length = int(random.bounded(400));
    // The upper bound is exclusive, so the index stays within the alphabet and the length runs
    // from 0 to 399.
    for (int i = 0; i < length; ++i) text += alphabet[int(random.bounded(alphabet.size()))];
    for (const char* extension : {"CSV", "Dat"}) {
      exchange.ClearUtdfNodes();
      const QString path = writeTempFile(dir.path(), QStringLiteral("r%1.%2").arg(round).arg(QLatin1String(extension)), text);
      auto table = makeTable(exchange, round % 2 ? Kind::Lanes : Kind::Phasing);
      exchange.UtdfCombinedFormat = false;
      try {
        table->ReadFromFile(path);
      } catch (const EColumnInvalid&) {
      }
      // Splits at full CR LF pairs only, so a lone CR or LF from the random bytes stays inside a
      // line.
      QStringList lines = QString::fromLatin1(text).split(QStringLiteral("\r\n"));
      lines.prepend(round % 2 ? QStringLiteral("[Lanes]") : QStringLiteral("[Phases]"));
      exchange.UtdfCombinedFormat = true;
      try {
        // The exchange is not cleared after the first read, so these rows are laid over whatever
        // the separate file left, even if that read stopped halfway.
        table->ReadFromCombinedLines(lines);
      } catch (const EColumnInvalid&) {
      }
      // Whatever was read can be written again.
      QStringList out;
      table->AppendCombinedSections(out);
      exchange.UtdfCombinedFormat = false;
      // BuildSeparateFileLines is given no file name, so the column style has to be set on the
      // table to match the extension.
      table->FixedWidth = QByteArray(extension) == "Dat";
      table->BuildSeparateFileLines(out);
    }
  }
}

}  // namespace
}  // namespace wl::test
