// The Earthmate protocol as the serial port delivers it, after the greeting
// has been answered: the input is fed in chunks of random sizes.
// Promises:
// - the state holds documented values: at most 12 satellites, finite
//   position, velocity and errors, raw lines of bounded length;
// - the receiver answers only a greeting, so whatever it wrote is a number of
//   whole greetings.
#include "fuzzsupport.h"
#include "receiversink.h"
#include "gps/earthmatereceiver.h"

#include <QRandomGenerator>
#include <cmath>

using namespace wl;

namespace {

using SinkReceiver = fuzz::SinkReceiver<TEarthmateGPSReceiver>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  fuzz::Prompts().clear();
  const QByteArray input = fuzz::Bytes(data, size);
  SinkReceiver r;
  r.AwaitHeader();
  r.DataReceived(TEarthmateGPSReceiver::Message(1011, std::vector<uint16_t>(53, 0)));
  r.DataReceived(TEarthmateGPSReceiver::Greeting);
  QRandomGenerator sizes(qHash(input));
  for (qsizetype at = 0; at < input.size();) {
    const qsizetype n = sizes.bounded(1, 64);
    r.DataReceived(input.mid(at, n));
    at += n;
    FUZZ_PROMISE(r.SatelliteCount() >= 0 && r.SatelliteCount() <= 12);
    double a = 0, b = 0, c = 0;
    r.GetPosition(a, b, c);
    FUZZ_PROMISE(std::isfinite(a) && std::isfinite(b) && std::isfinite(c));
    r.GetVelocity(a, b);
    FUZZ_PROMISE(std::isfinite(a) && std::isfinite(b));
    for (const QString& line : r.RawDataLines()) FUZZ_PROMISE(line.size() <= 256);
    TDateTime t = 0;
    if (r.GetDateTime(t)) FUZZ_PROMISE(std::isfinite(t));
  }
  const QByteArray& g = TEarthmateGPSReceiver::Greeting;
  FUZZ_PROMISE(r.written.size() % g.size() == 0 && r.written == g.repeated(r.written.size() / g.size()));
  return 0;
}
