#pragma once
// The Earthmate receiver: a text greeting answered in kind, then binary
// messages of 16-bit little-endian words with checksummed headers.
#include "gps/gpsreceiver.h"

#include <QByteArray>
#include <cstdint>
#include <map>

namespace wl {

class TEarthmateGPSReceiver : public TGPSReceiver {
  Q_OBJECT
public:
  static constexpr uint16_t SyncWord = 0x81FF;
  static constexpr int HeaderBytes = 10;
  // The receiver's greeting and the program's answer.
  static const QByteArray Greeting;

  enum class Awaiting : uint8_t { Nothing, Header, Data, Greeting };

  explicit TEarthmateGPSReceiver(QObject* parent = nullptr);

  void DoReceiverID() override;
  void DoGeodeticPosition() override;
  void DoECEFPosition() override;
  void Connect() override;
  void Disconnect() override;
  int SatelliteCount() const override { return visibleCount_; }
  bool GetSatellite(int index, int& prn, float& azimuth, float& elevation, int& signalStrength) const override;
  bool GetChannelState(int prn, bool& used, bool& ephemerisAvailable, bool& measurementValid,
                       bool& differentialAvailable) const override;
  bool GetPosition(double& latitude, double& longitude, double& altitude) override;
  bool GetPositionError(double& horizontal, double& vertical, double& spherical) override;
  bool GetVelocity(double& speed, double& heading) override;
  bool GetDateTime(TDateTime& utc) override;
  TSystemTime GetUTCSystemTime() const override;

  // Bytes as the port delivers them, cut into words.
  void DataReceived(const QByteArray& data) override;
  void FlushInput() override;

  // The check value of a run of words: the sum of all words with it is 0,
  // except that a sum of 65535 is checked by 65535 itself.
  static uint16_t WordChecksum(const uint16_t* words, int count);
  // A whole message on the wire (header, data words, data checksum).
  static QByteArray Message(uint16_t id, const std::vector<uint16_t>& data, uint16_t flags = 0);
  // Data part size of a message id; 0 for ids not read.
  static int DataPartSize(uint16_t id);

  Awaiting awaiting() const { return awaiting_; }
  // Where Connect leaves the decoder: looking for a message header.
  void AwaitHeader();

private:
  // One word (two bytes) of the stream.
  void HandlePacket(const QByteArray& chunk);
  void GreetingCheck();
  void HeaderComplete();
  void DataComplete();
  void GreetingComplete();
  // Data word `k` (1-based) of the last message `id`; 0 when there is none.
  uint16_t Word(uint16_t id, int k) const;
  uint32_t Long(uint16_t id, int k) const { return uint32_t(Word(id, k)) | uint32_t(Word(id, k + 1)) << 16; }

  Awaiting awaiting_ = Awaiting::Nothing;
  QByteArray part_;
  int expected_ = 0;
  uint16_t id_ = 0;
  uint16_t announcedWords_ = 0;
  int skip_ = 0;
  int nonHeaderRun_ = 0;
  QByteArray raw_;
  QByteArray carry_;
  bool answerSent_ = false;
  bool flushed_ = false;
  std::map<uint16_t, QByteArray> messages_;
  int visibleCount_ = 0;
};

}  // namespace wl
