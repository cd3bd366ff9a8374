#pragma once
// A receiver with a clock the test sets, and sentences with their checksums.
#include "gps/nmeareceiver.h"

#include <QByteArray>

namespace wl::test {

class ClockedNMEAReceiver : public TNMEAStandardGPSReceiver {
public:
  TDateTime utcNow = 0.0;
  TDateTime CurrentUTC() const override { return utcNow; }
  TDateTime CurrentLocal() const override { return utcNow; }
  void feed(const QByteArray& bytes) { HandlePacket(bytes); }
  // Feeds in the two-byte chunks the port delivers.
  void feedInPairs(const QByteArray& bytes) {
    for (qsizetype i = 0; i < bytes.size(); i += 2) HandlePacket(bytes.mid(i, 2));
  }
};

// "$" + body + "*" + checksum + ending.
inline QByteArray sentence(const QByteArray& body, const QByteArray& ending = "\r\n", bool lowerHex = false) {
  uint8_t x = 0;
  for (const char c : body) x ^= uint8_t(c);
  QByteArray hex = QByteArray::number(x, 16).rightJustified(2, '0');
  hex = lowerHex ? hex.toLower() : hex.toUpper();
  return "$" + body + "*" + hex + ending;
}

}  // namespace wl::test
