// Trip-log streams, trip files and signatures.
#include "gps/triplogcollection.h"
#include "gps/triplogsections.h"
#include "model/network.h"
#include "support/testsupport.h"
#include "triplogtestsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "platform/settings.h"
#include <cstring>
#include <gtest/gtest.h>

using namespace wl;
using namespace wl::test;

namespace {

// Puts the logs one after another with no count in front, so a reader has only the chunk heads to
// tell where one log ends and the next begins. The pointers are borrowed; the caller keeps
// ownership.
QByteArray writeChunks(const std::vector<TTripLog*>& logs) {
  QByteArray bytes;
  ByteWriter w(bytes);
  for (TTripLog* log : logs) log->WriteChunks(w);
  return bytes;
}

// The flag picks the form: true gives chunks, which the tests read back as version 14, false gives
// the older counted records, read as version 12 or 13. The reader is told the version by its
// caller, so the two must match.
QByteArray writeCollection(TTripLogCollection& c, bool chunked) {
  QByteArray bytes;
  ByteWriter w(bytes);
  c.WriteToStream(w, chunked);
  return bytes;
}

// Builds the 8 bytes that stand before a chunk's data. For the header (0) a is a count and b a
// size, for points (1) a is the size of one point and b their number, for a note (3) a is the
// characters and b the bytes per character. The data length is a * b either way: head(1, 24, 2)
// announces 48 bytes.
QByteArray head(uint8_t id, uint16_t a, uint32_t b, uint8_t kind = 2) {
  TTripChunkHeader h{kind, id, a, b};
  return QByteArray(reinterpret_cast<const char*>(&h), sizeof h);
}

// Copies the object's memory as it stands, so T must be trivially copyable, and numbers come out
// in the byte order of the machine that runs the test.
template <typename T>
QByteArray bytesOf(const T& v) {
  return QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
}

// Three timing plans, so that plan sets {0, 2} survive reading.
class TripLogStreams : public ::testing::Test {
protected:
  // The plans are shared state that outlives a test, so they are reset before being grown to three
  // copies of the first, and reset again in TearDown.
  void SetUp() override {
    ResetTimingPlans();
    NetworkTimingPlans().resize(3, NetworkTimingPlans().front());
  }
  void TearDown() override { ResetTimingPlans(); }
  // The signing key is stored below this root. As a member it exists before SetUp and until after
  // TearDown, so a log written early in a test can still be verified at its end.
  TempSettingsRoot root;
};

}  // namespace

// Four logs go in and three come back: the one with neither points nor a start time is dropped on
// writing, so the start-only log moves from index 3 to 2. Writing the result again and comparing
// the bytes also catches losses in fields that no single check names.
TEST_F(TripLogStreams, WriteReadWriteIsByteIdenticalAndVerifies) {
  TTripLogCollection c;
  auto first = sampleTripLog(50);
  first->Header.Applicability = 2;
  first->Plans.Include(0);
  first->Plans.Include(2);
  first->Note = QString::fromUtf8("Rain, \u20ac-lane closed");
  SetTripPointEnabled(*first, 7, false);
  c.Add(std::move(first));
  auto second = sampleTripLog(3, "Second run");
  second->Header.Flags = TLFOwnColor | TLFOwnLineWidth;
  second->Header.LineWidth = 0.03f;
  c.Add(std::move(second));
  auto empty = std::make_unique<TTripLog>();  // no points, no start: absent
  c.Add(std::move(empty));
  auto startOnly = std::make_unique<TTripLog>();
  startOnly->Header.StartTime = 45000.5;
  c.Add(std::move(startOnly));

  const QByteArray bytes = writeCollection(c, true);
  // A trip file starts with the header chunk's head.
  EXPECT_EQ(bytes.left(8), head(0, 1, 156));
  TTripLogCollection read;
  ByteReader r(bytes);
  read.ReadFromStream(r, 14, 0);
  EXPECT_TRUE(r.atEnd());
  ASSERT_EQ(read.Count(), 3);
  // This includes the start-only log: a signature over no points at all still has to verify.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read.TripLogAt(i)->SignatureState, DSValid) << i;
  EXPECT_EQ(read.TripLogAt(0)->Note, QString::fromUtf8("Rain, \u20ac-lane closed"));
  EXPECT_TRUE(read.TripLogAt(0)->Plans.Contains(2));
  EXPECT_FALSE(IsTripPointEnabled(*read.TripLogAt(0), 7));
  EXPECT_TRUE(read.TripLogAt(2)->Points.empty());
  EXPECT_EQ(read.TripLogAt(2)->Header.StartTime, 45000.5);
  EXPECT_EQ(read.TripLogAt(3), nullptr);
  EXPECT_EQ(writeCollection(read, true), bytes);
}

TEST_F(TripLogStreams, SignatureFailsAfterAnyPointByteChangesOrWhenZeroed) {
  auto log = sampleTripLog(20);
  const QByteArray bytes = writeChunks({log.get()});
  // Skips the header chunk's head (8), the header (156) and the points' head (8), so the points
  // start at byte 172. Offsets 0 to 23 fall in the first point, and 24 * 19 + 3 = 459 falls in the
  // last of the 20, so both ends of the array are tried.
  const int pointsAt = 8 + 156 + 8;
  for (int offset : {0, 5, 9, 14, 17, 23, 24 * 19 + 3}) {
    SCOPED_TRACE(offset);
    QByteArray changed = bytes;
    // Flipping a bit changes the byte whatever it held; storing a constant could leave it as it
    // was.
    changed[pointsAt + offset] = char(changed[pointsAt + offset] ^ 0x10);
    TTripLog read;
    ByteReader r(changed);
    read.ReadChunks(r, 14);
    EXPECT_EQ(read.SignatureState, DSInvalid);
    EXPECT_FALSE(read.IsTrustworthy());
    EXPECT_TRUE(read.DisplayName().startsWith(QStringLiteral("(imported) ")));
    // Saving keeps it invalid.
    const QByteArray again = writeChunks({&read});
    TTripLog reread;
    ByteReader r2(again);
    reread.ReadChunks(r2, 14);
    EXPECT_EQ(reread.SignatureState, DSInvalid);
  }
  QByteArray zeroed = bytes;
  // The signature fills 24 bytes from offset 128 of the header, which is bytes 136 to 159 of the
  // stream once the 8-byte head is counted.
  std::memset(zeroed.data() + 8 + 128, 0, 24);
  TTripLog read;
  ByteReader r(zeroed);
  read.ReadChunks(r, 14);
  EXPECT_EQ(read.SignatureState, DSInvalid) << "zeroing is no way to get a fresh signature";
  // The failed state carries over into the save: the zeros are written back as they were read, and
  // no new signature is computed for this log.
  const QByteArray resaved = writeChunks({&read});
  EXPECT_EQ(resaved, zeroed);
  // Name, note and colour are not covered; disabling a point does not matter.
  QByteArray renamed = bytes;
  renamed[8 + 1] = 'X';
  TTripLog named;
  ByteReader r3(renamed);
  named.ReadChunks(r3, 14);
  EXPECT_EQ(named.SignatureState, DSValid);
  // The point is disabled only after reading, and the signature is then computed afresh. That it
  // equals the stored one shows that the enabled state is not part of what is signed.
  SetTripPointEnabled(named, 3, false);
  TTripSignature s;
  ASSERT_TRUE(named.ComputeSignature(s));
  EXPECT_TRUE(std::equal(s.begin(), s.end(), named.Header.Signature));
}

TEST_F(TripLogStreams, LogsSignedByAnotherInstallationAreInvalid) {
  auto log = sampleTripLog(10);
  const QByteArray bytes = writeChunks({log.get()});
  const QString keyFile = QDir(root.path()).filePath(QStringLiteral("Wendrel/") + SignatureKeyFileName());
  ASSERT_TRUE(QFile::exists(keyFile));
  // The mask leaves out the owner's bits, so an empty result means that neither the group nor
  // others may read or write the key.
  EXPECT_EQ(QFileInfo(keyFile).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                QFile::WriteOther),
            QFile::Permissions());
  EXPECT_EQ(QFileInfo(keyFile).size(), 32);
  {
    QTemporaryDir elsewhere;
    // With the root moved, this test's key is out of reach and the same bytes no longer verify.
    // The check below is an EXPECT, which carries on after a failure, so the root is put back in
    // either case.
    SettingsStore::setConfigRoot(elsewhere.path());
    TTripLog read;
    ByteReader r(bytes);
    read.ReadChunks(r, 14);
    EXPECT_EQ(read.SignatureState, DSInvalid);
    SettingsStore::setConfigRoot(root.path());
  }
  TTripLog read;
  ByteReader r(bytes);
  read.ReadChunks(r, 14);
  EXPECT_EQ(read.SignatureState, DSValid) << "the same key again";
}

TEST_F(TripLogStreams, AnEditedValidLogIsSignedAgainOnSave) {
  auto log = sampleTripLog(30);
  QByteArray bytes = writeChunks({log.get()});
  TTripLog read;
  ByteReader r(bytes);
  read.ReadChunks(r, 14);
  ASSERT_EQ(read.SignatureState, DSValid);
  // Removes indices 4 to 8, five of the 30 points, which leaves 25. The stored signature no longer
  // fits them, but the log was valid when read, so saving signs it anew, unlike a log that was
  // read as invalid.
  read.Points.erase(read.Points.begin() + 4, read.Points.begin() + 9);  // the filter deletes points
  read.Recalculate(false, false);
  TTripLog reread;
  const QByteArray again = writeChunks({&read});
  ByteReader r2(again);
  reread.ReadChunks(r2, 14);
  EXPECT_EQ(reread.SignatureState, DSValid);
  EXPECT_EQ(reread.Points.size(), 25u);
}

// The stream is put together by hand, with sizes that differ from the writer's 156 and 24. The
// reader has to step by the sizes in the heads: with 24 instead of 28 bytes a point, the second
// point would start in the filler of the first.
TEST_F(TripLogStreams, NewerAndOlderWritersChunks) {
  auto log = sampleTripLog(4);
  TTripLogHeader header = log->Header;
  QByteArray bytes;
  // A shorter header: the rest keeps the defaults.
  bytes += head(0, 1, 100) + bytesOf(header).left(100);
  // Points of 28 bytes, four extra bytes each.
  bytes += head(1, 28, 4);
  for (const auto& p : log->Points) bytes += bytesOf(p) + QByteArray(4, '\x7f');
  // A chunk this reader does not know, then the note.
  bytes += head(7, 3, 2) + QByteArray(6, 'z');
  bytes += head(9, 3, 2) + QByteArray("aXbXcX", 6);  // id 9 after 7: accepted and skipped as unknown
  // The next section of a diagram file.
  bytes += head(0, 0, 0, 4) + QByteArray("tail");

  TTripLogCollection c;
  ByteReader r(bytes);
  c.ReadFromStream(r, 14, 0);
  ASSERT_EQ(c.Count(), 1);
  const TTripLog* read = c.TripLogAt(0);
  // The 12 bytes are the 8 of the foreign head and the 4 of "tail". The head must stay unread,
  // because whoever reads the next section needs it.
  EXPECT_EQ(r.pos(), bytes.size() - 12) << "left at the kind-4 head";
  ASSERT_EQ(read->Points.size(), 4u);
  EXPECT_EQ(std::memcmp(read->Points.data(), log->Points.data(), 4 * 24), 0);
  EXPECT_EQ(read->Header.RefLatitude, header.RefLatitude);
  EXPECT_EQ(read->Header.RefAltitude, 0.0) << "cut in the middle";
  EXPECT_FLOAT_EQ(read->Header.LineWidth, 0.015f);
  EXPECT_EQ(read->SignatureState, DSInvalid) << "no signature in chunk form";

  // A note stored with two bytes per character keeps the first of each.
  QByteArray noted = head(0, 1, 156) + bytesOf(header) + head(1, 24, 0) + head(3, 3, 2) + QByteArray("aXbXcX", 6);
  TTripLog n;
  ByteReader rn(noted);
  n.ReadChunks(rn, 14);
  EXPECT_EQ(n.Note, QStringLiteral("abc"));
}

TEST_F(TripLogStreams, TwoLogsInAStreamSplitAtTheSecondHeader) {
  auto a = sampleTripLog(2, "A");
  auto b = sampleTripLog(3, "B");
  const QByteArray bytes = writeChunks({a.get(), b.get()});
  TTripLog first;
  ByteReader r(bytes);
  // The first header chunk opens the log and the second one ends it without being consumed, so the
  // peek below still finds it.
  first.ReadChunks(r, 14);
  EXPECT_EQ(first.Header.Name.toQString(), QStringLiteral("A"));
  EXPECT_EQ(first.Points.size(), 2u);
  TTripChunkHeader next;
  ASSERT_TRUE(r.peek(&next, 8));
  EXPECT_EQ(next.Id, TCHeader);
}

// The length field has 16 bits, so 70000 characters are cut to 65535. Had the length wrapped, it
// would say 70000 - 65536 = 4464, and the reader would take the rest of the note for chunk heads.
TEST_F(TripLogStreams, ALongNoteIsCutToWhatTheLengthFieldHolds) {
  auto log = sampleTripLog(1);
  log->Note = QString(70000, QLatin1Char('n'));
  const QByteArray bytes = writeChunks({log.get()});
  TTripLog read;
  ByteReader r(bytes);
  read.ReadChunks(r, 14);
  EXPECT_TRUE(r.atEnd());
  EXPECT_EQ(read.Note.size(), 65535);
}

TEST_F(TripLogStreams, OlderFixedRecordForm) {
  TTripLogCollection c;
  auto verified = sampleTripLog(6, "Verified");
  verified->Header.TripType = TTAtypical;
  verified->Header.Flags = TLFOwnColor;
  verified->Header.Color = 0xff;
  c.Add(std::move(verified));
  auto imported = sampleTripLog(2, "Imported");
  imported->Header.Origin = TOTextUnverifiable;
  c.Add(std::move(imported));
  c.Add(std::make_unique<TTripLog>());  // not written, not counted
  // A long name of a log whose signature failed: whole name, origin byte 3.
  auto longName = sampleTripLog(2);
  longName->Header.Name.assign(QString(60, QLatin1Char('L')));
  longName->SignatureState = DSInvalid;
  c.Add(std::move(longName));
  // An unverifiable origin other than text keeps its byte: the name's prefix
  // says no more than it does.
  auto gpx = sampleTripLog(2, "From GPX");
  gpx->Header.Origin = TOGPXUnverifiable;
  c.Add(std::move(gpx));

  const QByteArray bytes = writeCollection(c, false);
  uint32_t count = 0;
  std::memcpy(&count, bytes.constData(), 4);
  // Five logs were added, but the count must leave out the empty one as well, or a reader would
  // look for a record that is not there.
  EXPECT_EQ(count, 4u);
  // The same bytes are read under both version numbers. Under 12 the flags come back as 0,
  // although the colour itself is still read.
  for (int version : {13, 12}) {
    SCOPED_TRACE(version);
    TTripLogCollection read;
    ByteReader r(bytes);
    read.ReadFromStream(r, version, 1);
    EXPECT_TRUE(r.atEnd());
    ASSERT_EQ(read.Count(), 4);
    const TTripLog* v = read.TripLogAt(0);
    // This form carries no signature, which makes the log unsigned rather than invalid. That
    // difference lets the later save in chunk form sign it.
    EXPECT_EQ(v->SignatureState, DSUnsigned);
    EXPECT_EQ(v->Header.TripType, TTNeither) << "atypical is written as neither";
    EXPECT_EQ(v->Header.Flags, version == 13 ? TLFOwnColor : 0);
    EXPECT_EQ(v->Header.Color, 0xff);
    EXPECT_EQ(v->Header.Applicability, 1);
    EXPECT_EQ(v->Points.size(), 6u);
    const TTripLog* i = read.TripLogAt(1);
    EXPECT_EQ(i->Header.Name.toQString(), QStringLiteral("Imported"));
    EXPECT_EQ(i->Header.Origin, TOTextUnverifiable);
    const TTripLog* l = read.TripLogAt(2);
    EXPECT_EQ(l->Header.Name.toQString(), QString(60, QLatin1Char('L')));
    EXPECT_FALSE(l->IsTrustworthy());
    const TTripLog* g = read.TripLogAt(3);
    EXPECT_EQ(g->Header.Name.toQString(), QStringLiteral("From GPX"));
    EXPECT_EQ(g->Header.Origin, TOGPXUnverifiable);
  }
  // Signed on the first save in the current form.
  TTripLogCollection read;
  ByteReader r(bytes);
  read.ReadFromStream(r, 13, 0);
  const QByteArray chunked = writeCollection(read, true);
  TTripLogCollection again;
  ByteReader r2(chunked);
  again.ReadFromStream(r2, 14, 0);
  ASSERT_EQ(again.Count(), 4);
  EXPECT_EQ(again.TripLogAt(0)->SignatureState, DSValid);
}

TEST_F(TripLogStreams, DamagedChunkTablesEndWithAMessageAndKeepWholeLogs) {
  auto good = sampleTripLog(3, "Good");
  const QByteArray goodBytes = writeChunks({good.get()});
  // A whole header chunk for a second log. The cases that start with it fail only after that log
  // has been begun, which is where a half-read log could slip into the collection.
  const QByteArray header = head(0, 1, 156) + bytesOf(good->Header);
  struct Case {
    const char* name;
    QByteArray second;
  };
  // Several sizes are chosen to defeat 32-bit arithmetic: 2 * 0x80000000 is 2^32, which wraps to 0
  // and would seem to fit. An element size of 0 has the same effect, as 0xFFFFFFFF points would
  // then need no bytes.
  const Case cases[] = {
      {"points beyond the end", header + head(1, 24, 1000000)},
      {"huge point count", header + head(1, 24, 0xFFFFFFFF)},
      {"points of no size", header + head(1, 0, 0xFFFFFFFF)},
      {"odd point size beyond the end", header + head(1, 65535, 0x10000)},
      {"header beyond the end", head(0, 1, 156) + QByteArray(20, '\0')},
      {"header count times size", head(0, 65535, 0xFFFFFFFF)},
      {"plans beyond the end", header + head(1, 24, 0) + head(2, 65535, 4)},
      {"plans of huge size", header + head(1, 24, 0) + head(2, 2, 0x80000000)},
      {"note beyond the end", header + head(1, 24, 0) + head(3, 65535, 1) + "abc"},
      {"note of no size", header + head(1, 24, 0) + head(3, 65535, 0)},
      {"unknown chunk beyond the end", header + head(200, 2, 0x7FFFFFFF)},
      {"cut inside a head", header + QByteArray("\x02\x01\x18", 3)},
      {"cut inside the points", header + head(1, 24, 2) + QByteArray(30, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = goodBytes + c.second;
    TTripLogCollection logs;
    ByteReader r(bytes);
    // Only TripLogReadError is caught, so another exception, such as a failed allocation for a
    // huge count, fails the test as well.
    try {
      logs.ReadFromStream(r, 14, 0);
      ADD_FAILURE() << "no error";
    } catch (const TripLogReadError& e) {
      EXPECT_EQ(e.keptLogs(), 1);
      EXPECT_FALSE(e.message().isEmpty());
    }
    ASSERT_EQ(logs.Count(), 1) << "the whole first log stays, no half of the second";
    EXPECT_EQ(logs.TripLogAt(0)->Header.Name.toQString(), QStringLiteral("Good"));
  }
}

TEST_F(TripLogStreams, DamagedOlderRecordsEndWithAMessage) {
  TTripLogCollection c;
  c.Add(sampleTripLog(3));
  const QByteArray good = writeCollection(c, false);
  const auto withCount = [&](uint32_t logs, const QByteArray& rest) { return bytesOf(logs) + rest; };
  // The first log's record after the 4-byte log count, up to its point count. The third case below
  // puts 0x40000000 there: times 24 bytes that is 6 * 2^32, or 0 in 32 bits.
  const QByteArray record = good.mid(4, 124);
  const QByteArray cases[] = {
      withCount(0xFFFFFFFF, good.mid(4)),
      withCount(2, good.mid(4)),
      withCount(1, record + bytesOf(uint32_t(0x40000000)) + QByteArray(48, '\0')),
      withCount(1, record.left(50)),
  };
  for (const QByteArray& bytes : cases) {
    TTripLogCollection logs;
    ByteReader r(bytes);
    EXPECT_THROW(logs.ReadFromStream(r, 13, 0), TripLogReadError);
    // Where two logs are announced and one is present, the whole one may stay, so the bound allows
    // one log as well as none.
    EXPECT_LE(logs.Count(), 1);
  }
}

TEST_F(TripLogStreams, TripFilesSaveLoadAndRefuseOtherFiles) {
  ScriptedPrompts prompts;
  auto a = sampleTripLog(10, "A");
  auto b = sampleTripLog(12, "B");
  const QString file = QDir(root.path()).filePath(QStringLiteral("runs.QlardTrip"));
  ASSERT_TRUE(TTripLogCollection::SaveTripFile(file, {a.get(), b.get()}));
  TTripLogCollection logs;
  EXPECT_TRUE(logs.LoadTripFile(file));
  ASSERT_EQ(logs.Count(), 2);
  EXPECT_EQ(logs.TripLogAt(1)->SignatureState, DSValid);
  EXPECT_TRUE(prompts.requests().isEmpty());

  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();

  const QString other = QDir(root.path()).filePath(QStringLiteral("other.QlardTrip"));
  // In turn: too short for a head, empty, a head with the points' id, and a header chunk that
  // announces two headers instead of one.
  for (const QByteArray& content : {QByteArray("GPX"), QByteArray(), head(1, 24, 0), head(0, 2, 156)}) {
    QFile o(other);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.write(content);
    o.close();
    prompts.clear();
    EXPECT_FALSE(logs.LoadTripFile(other));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().front().text,
              QStringLiteral("The file\r\t\"%1\"\ris not a valid QLARD Trip Log file.").arg(other));
    EXPECT_EQ(prompts.requests().front().helpContext, 200);
    EXPECT_EQ(prompts.requests().front().buttons, PbOk | PbHelp);
  }
  // The refused files have left the two logs loaded earlier in place.
  EXPECT_EQ(logs.Count(), 2);

  // Cut inside the second log: the first is added and the message says so.
  QFile o(other);
  ASSERT_TRUE(o.open(QIODevice::WriteOnly));
  // The second log's 12 points alone take 288 bytes, so losing 100 cuts into that log and leaves
  // the first whole.
  o.write(bytes.left(bytes.size() - 100));
  o.close();
  prompts.clear();
  TTripLogCollection damaged;
  // Loading still reports success, since one log was added; the damage shows only in the prompt.
  EXPECT_TRUE(damaged.LoadTripFile(other));
  EXPECT_EQ(damaged.Count(), 1);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_TRUE(prompts.requests().front().text.contains(QStringLiteral("is damaged")));
  EXPECT_TRUE(prompts.requests().front().text.contains(QStringLiteral("The 1 trip log(s) read before the damage were added.")));
}

TEST_F(TripLogStreams, DiagramStreamsReadIntoTheCollectionOnlyWhenCommitted) {
  TTripLogCollection logs;
  logs.Add(sampleTripLog(4, "Open"));
  // Works on logs by reference, so what is committed here shows up in logs itself.
  TTripLogCollectionSections sections(logs);
  TTripLogCollection source;
  source.Add(sampleTripLog(5, "From file A"));
  source.Add(sampleTripLog(6, "From file B"));
  QByteArray bytes;
  ByteWriter w(bytes);
  TTripLogCollectionSections(source).WriteSections(w);
  bytes += head(0, 0, 0, 4);  // the next section of the diagram file

  ByteReader r(bytes);
  sections.ReadSections(r, 14, 0);
  EXPECT_EQ(r.remaining(), 8);
  EXPECT_EQ(sections.Count(), 1) << "held back until the document read succeeded";
  sections.DiscardRead();
  // After the discard nothing is pending, so this commit must add nothing.
  sections.CommitRead(false);
  EXPECT_EQ(sections.Count(), 1);

  ByteReader again(bytes);
  sections.ReadSections(again, 14, 0);
  sections.CommitRead(false);
  ASSERT_EQ(logs.Count(), 3);
  EXPECT_EQ(logs.TripLogAt(2)->Header.Name.toQString(), QStringLiteral("From file B"));
  ByteReader third(bytes);
  sections.ReadSections(third, 14, 0);
  // With true the logs read replace the three present ones, leaving 2; with false, as above, they
  // were appended to the open one, giving 1 + 2 = 3.
  sections.CommitRead(true);
  ASSERT_EQ(logs.Count(), 2);
  EXPECT_EQ(logs.TripLogAt(0)->Header.Name.toQString(), QStringLiteral("From file A"));
  EXPECT_EQ(sections.PendingCount(), 0);
}
