// The Garmin binary protocol as the serial port delivers it: the input is
// fed to one receiver in chunks of random sizes (drawn from a generator
// seeded by the input) and to another whole, each in the download mode the
// first byte chooses.
// Promises:
// - every packet decoded or dropped is counted once, whatever the cuts: both
//   receivers decode the same packets and write the same acknowledgements;
// - position, velocity and errors stay finite; a waypoint's and a track's
//   name is never longer than the record that held it;
// - the raw-data log keeps at most SavedRawDataLines lines.
#include "fuzzsupport.h"
#include "receiversink.h"
#include "gps/garminreceiver.h"

#include <QRandomGenerator>
#include <cmath>

using namespace wl;

namespace {

using SinkReceiver = fuzz::SinkReceiver<TGarminGPSReceiver>;

void Check(SinkReceiver& r) {
  double a = 0, b = 0, c = 0;
  r.GetPosition(a, b, c);
  FUZZ_PROMISE(std::isfinite(a) && std::isfinite(b) && std::isfinite(c));
  r.GetVelocity(a, b);
  FUZZ_PROMISE(std::isfinite(a) && std::isfinite(b));
  r.GetPositionError(a, b, c);
  FUZZ_PROMISE(std::isfinite(a) && std::isfinite(b) && std::isfinite(c));
  TGPSWaypoint w;
  r.GetWaypoint(w);
  FUZZ_PROMISE(w.Name.size() <= 255 && w.Comment.size() <= 255);
  FUZZ_PROMISE(std::isfinite(w.Latitude) && std::isfinite(w.Longitude) && std::isfinite(w.Altitude));
  FUZZ_PROMISE(r.GetTrackName().size() <= 255);
  FUZZ_PROMISE(r.RawDataLines().size() <= std::max(r.SavedRawDataLines, 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  fuzz::Prompts().clear();
  if (size < 1) return 0;
  const uint8_t mode = data[0] % 3;
  const QByteArray input = fuzz::Bytes(data + 1, size - 1);

  SinkReceiver chunked;
  ReceiverDownloadMode = mode;
  QRandomGenerator sizes(qHash(input));
  for (qsizetype at = 0; at < input.size();) {
    const qsizetype n = sizes.bounded(8) == 0 ? sizes.bounded(1, 600) : sizes.bounded(1, 24);
    chunked.HandlePacket(input.mid(at, n));
    at += n;
    Check(chunked);
  }

  SinkReceiver whole;
  ReceiverDownloadMode = mode;
  whole.HandlePacket(input);
  Check(whole);
  ReceiverDownloadMode = 0;
  FUZZ_PROMISE(chunked.PacketsDecoded() == whole.PacketsDecoded());
  FUZZ_PROMISE(chunked.written == whole.written, QString::fromLatin1(chunked.written.toHex()));
  return 0;
}
