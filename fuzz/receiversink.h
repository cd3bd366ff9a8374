#pragma once
// A receiver of the given type whose writes to the port are kept instead of
// sent, on a fixed clock: the receiver targets feed it bytes and read back
// what it answered.
#include "gps/gpsreceiver.h"

#include <QByteArray>

namespace wl::fuzz {

template <class Receiver>
class SinkReceiver : public Receiver {
public:
  QByteArray written;
  bool WriteData(const QByteArray& d) override {
    written += d;
    return true;
  }

protected:
  TDateTime CurrentUTC() const override { return 45000.5; }
};

}  // namespace wl::fuzz
