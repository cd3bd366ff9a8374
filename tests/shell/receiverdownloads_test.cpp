// The main window's handlers of a Garmin's downloads, fed with the bytes a
// receiver sends: a trip log per track with the track's name, the progress
// dialog following the count, waypoints to the positions dialog, and the
// handlers connected to Garmin receivers only.
#include "gps/garminreceiver.h"
#include "gps/receiverowner.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "model/documentfixture.h"
#include "platform/installslots.h"
#include "shell/receiverdownloads.h"
#include "support/testsupport.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Stands in for a connected Garmin without a port. WriteData keeps the outgoing bytes and reports
// success, so the receiver carries on as if the device had taken them. feed wraps the data in a
// frame and hands it to HandlePacket, so the tests run through the receiver's own packet handling.
class SinkGarmin : public TGarminGPSReceiver {
public:
  QByteArray written;
  bool WriteData(const QByteArray& d) override {
    written += d;
    return true;
  }
  void feed(uint8_t id, const QByteArray& data) { HandlePacket(Frame(id, data)); }
};

// Turns each call from the download handlers into a short string, so that one list shows both
// which calls came and in what order. The progress text puts the count before the total, although
// the arguments arrive the other way round: total 7 with count 2 is logged as 2/7.
struct RecordingViews : ReceiverDownloadViews {
  QStringList calls;
  std::vector<TGPSWaypoint> waypoints;
  void showDownloadProgress(const QString& caption, int total, int count) override {
    calls << QStringLiteral("progress %1 %2/%3").arg(caption).arg(count).arg(total);
  }
  void closeDownloadProgress() override { calls << QStringLiteral("close progress"); }
  void showReceiverStatus() override { calls << QStringLiteral("status"); }
  void addDownloadedWaypoint(const TGPSWaypoint& waypoint) override {
    calls << QStringLiteral("waypoint");
    waypoints.push_back(waypoint);
  }
  void finishWaypointDownload() override { calls << QStringLiteral("finish waypoints"); }
};

// Copies the value's bytes in the machine's own order to a fixed offset. The array grows first
// when it is too short, so a record can be built field by field from an empty array.
template <class T>
void Put(QByteArray& d, int offset, T value) {
  if (d.size() < offset + int(sizeof(T))) d.resize(offset + int(sizeof(T)), '\0');
  std::memcpy(d.data() + offset, &value, sizeof(T));
}
// Scales degrees so that 180 would be 2^31: 45 degrees gives 536870912 and 90 gives 1073741824.
// The angle has to stay below 180, because 2^31 itself no longer fits an int32_t.
int32_t Semicircles(double degrees) { return int32_t(std::lround(degrees / 180.0 * 2147483648.0)); }

// D301: position, time, altitude, depth, new-track flag.
QByteArray TrackPoint(double latDeg, double lonDeg, uint32_t time, bool newTrack) {
  QByteArray d;
  Put(d, 0, Semicircles(latDeg));
  Put(d, 4, Semicircles(lonDeg));
  Put(d, 8, time);
  Put(d, 12, 212.5f);
  Put(d, 16, 1.0e25f);
  Put(d, 20, uint8_t(newTrack));
  return d;
}
// Two leading bytes, 1 and 0, then the name with its closing zero, so "MORNING" makes 10 bytes.
QByteArray TrackHeader(const char* name) {
  QByteArray d(2, '\0');
  d[0] = 1;
  d.append(name);
  d.append('\0');
  return d;
}
QByteArray Count(uint16_t n) { return QByteArray(reinterpret_cast<const char*>(&n), 2); }
// Packs two entries of three bytes each, a tag followed by a 16-bit number. The second tag can
// simply be appended because Put has already grown the array to 3 bytes, which places its number
// at offset 4.
QByteArray Protocols(char tag, uint16_t n, char tag2, uint16_t n2) {
  QByteArray d;
  d.append(tag);
  Put(d, 1, n);
  d.append(tag2);
  Put(d, 4, n2);
  return d;
}
// D100: six name characters, position, a spare word, a 40-character comment.
QByteArray Waypoint100(const char* name, double latDeg, double lonDeg) {
  QByteArray d(58, '\0');
  // At most six characters are copied and no terminator is added. A shorter name such as "MAIN1"
  // ends in the zeros that the buffer was filled with.
  std::memcpy(d.data(), name, std::min<size_t>(6, std::strlen(name)));
  Put(d, 6, Semicircles(latDeg));
  Put(d, 10, Semicircles(lonDeg));
  std::memcpy(d.data() + 18, "corner", 6);
  return d;
}

// ReceiverDownloadMode is global, so it is set to 0 both before and after each test; a test that
// stops halfway leaves no download mode behind for the next one.
class ReceiverDownloads : public test::DocumentTest {
protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    test::makeArtery(2, 101);
    ReceiverDownloadMode = 0;
  }
  void TearDown() override {
    ReceiverDownloadMode = 0;
    test::DocumentTest::TearDown();
  }
  RecordingViews views;
  // Declared after views, so it is destroyed before the object that it points to.
  ScopedInstall installed{installReceiverDownloadViews, &views};
  test::ScriptedPrompts prompts;
};

TEST_F(ReceiverDownloads, EachTrackBecomesATripLogWhileTheProgressFollows) {
  SinkGarmin garmin;
  ConnectReceiverDownloadHandlers(&garmin);
  // Were the handlers connected a second time, every call would be recorded twice and the count of
  // seven calls below would fail.
  ConnectReceiverDownloadHandlers(&garmin);  // once only
  ReceiverDownloadMode = 1;
  garmin.feed(TGarminGPSReceiver::PidProtocolArray, Protocols('A', 300, 'D', 301));
  garmin.feed(TGarminGPSReceiver::PidProductData, QByteArray(4, '\1'));
  // Seven records are announced: two track headers and the five points of the two tracks.
  garmin.feed(TGarminGPSReceiver::PidRecords, Count(7));
  garmin.feed(TGarminGPSReceiver::PidTrackHeader, TrackHeader("MORNING"));
  for (int i = 0; i < 3; ++i)
    garmin.feed(TGarminGPSReceiver::PidTrackPoint, TrackPoint(32.5 + i * 1e-4, -97.25, 1000000 + i, i == 0));
  garmin.feed(TGarminGPSReceiver::PidTrackHeader, TrackHeader("EVENING"));
  for (int i = 0; i < 2; ++i)
    garmin.feed(TGarminGPSReceiver::PidTrackPoint, TrackPoint(32.6 + i * 1e-4, -97.25, 1003600 + i, i == 0));
  garmin.feed(TGarminGPSReceiver::PidTransferComplete, Count(6));

  TTripLogCollection& logs = TripLogs();
  ASSERT_EQ(logs.Count(), 2);
  EXPECT_EQ(logs.TripLogAt(0)->Header.Name.toQString(), QStringLiteral("MORNING"));
  EXPECT_EQ(logs.TripLogAt(1)->Header.Name.toQString(), QStringLiteral("EVENING"));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(logs.TripLogAt(i)->Header.Origin, TODownloaded);
  // The download's very first point has no earlier one to give its
  // velocity, and a reading without velocity is not recorded.
  EXPECT_EQ(logs.TripLogAt(0)->Points.size(), 2u);
  // Both points of the second track are kept, because the last point of the first track comes
  // before them and serves as the earlier one. Of the first track's three points only two remain.
  EXPECT_EQ(logs.TripLogAt(1)->Points.size(), 2u);
  // Five progress calls, one for each track point, then the two calls that end the download.
  // Headers count as records but report nothing themselves, so the first call already reads 2/7:
  // the first header and the first point.
  ASSERT_EQ(views.calls.size(), 5 + 2);
  EXPECT_EQ(views.calls.front(), QStringLiteral("progress %1 2/7").arg(GPSStatusText(GSDownloading)));
  EXPECT_EQ(views.calls[4], QStringLiteral("progress %1 7/7").arg(GPSStatusText(GSDownloading)));
  EXPECT_EQ(views.calls.mid(5), (QStringList{QStringLiteral("status"), QStringLiteral("close progress")}));
  EXPECT_EQ(ReceiverDownloadMode, 0);
}

TEST_F(ReceiverDownloads, WaypointsGoToThePositionsDialogAndCancelFinishes) {
  SinkGarmin garmin;
  ConnectReceiverDownloadHandlers(&garmin);
  garmin.feed(TGarminGPSReceiver::PidProtocolArray, Protocols('A', 100, 'D', 100));
  ReceiverDownloadMode = 2;
  garmin.feed(TGarminGPSReceiver::PidProductData, QByteArray(4, '\1'));
  // Three waypoints are announced but only two are sent, so the download is still open when it is
  // cancelled below. Both waypoints that did arrive must be kept.
  garmin.feed(TGarminGPSReceiver::PidRecords, Count(3));
  garmin.feed(TGarminGPSReceiver::PidWaypoint, Waypoint100("MAIN1", 32.5, -97.25));
  garmin.feed(TGarminGPSReceiver::PidWaypoint, Waypoint100("ELM2", 32.6, -97.3));
  FinishGarminDownload(&garmin);  // the progress dialog's Cancel
  ASSERT_EQ(views.waypoints.size(), 2u);
  EXPECT_EQ(views.waypoints[1].Name, QStringLiteral("ELM2"));
  // The waypoint holds its latitude in radians. The tolerance is wider than one step of the
  // transmitted integer, which is about 8.4e-8 degrees.
  EXPECT_NEAR(views.waypoints[0].Latitude * 180 / M_PI, 32.5, 1e-6);
  EXPECT_EQ(views.calls, (QStringList{QStringLiteral("waypoint"), QStringLiteral("waypoint"),
                                      QStringLiteral("status"), QStringLiteral("finish waypoints")}));
  EXPECT_EQ(TripLogs().Count(), 0);
}

// The handlers follow the receiver the owner makes: a Garmin gets them, the
// NMEA receiver that replaces it has none.
TEST_F(ReceiverDownloads, OnlyGarminReceiversGetTheHandlers) {
  TGPSReceiverOwner owner;
  QObject::connect(&owner, &TGPSReceiverOwner::receiverReplaced, &ConnectReceiverDownloadHandlers);
  TGPSConnectionRecord settings = DefaultGPSConnectionRecord();
  // The Garmin comes first, so the receivers that follow it also show that its handlers do not
  // pass on to a replacement.
  for (const auto type : {RTGarmin, RTNMEAStandard, RTEarthmate}) {
    SCOPED_TRACE(int(type));
    views.calls.clear();
    settings.ReceiverType = type;
    owner.ApplyReceiverSettings(settings);
    ASSERT_TRUE(owner.Receiver());
    // The signals are emitted directly, so no packets are needed and the same steps work for every
    // receiver type.
    emit owner.Receiver()->OnEndWaypointDownload(owner.Receiver());
    emit owner.Receiver()->OnEndTrackDownload(owner.Receiver());
    // Each of the two end signals leads to two calls on a Garmin: the status, then either
    // finishing the waypoints or closing the progress.
    EXPECT_EQ(views.calls.size(), type == RTGarmin ? 4 : 0);
  }
}

}  // namespace
}  // namespace wl
