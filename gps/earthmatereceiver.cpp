/*
 * Cuts the incoming bytes into two-byte words, finds binary messages by their sync word and keeps
 * the last good body of each read id for the getters. Bytes pass from DataReceived to
 * HandlePacket, which fills part_ up to expected_ and then calls the completion method for what
 * awaiting_ names; that method picks the next state. While awaiting_ is Nothing, words are
 * dropped, so Connect has to come first. A greeting seen again after it was once answered puts the
 * decoder back to waiting for the greeting.
 */
#include "gps/earthmatereceiver.h"

#include <QtEndian>

namespace wl {

namespace {
// The raw text kept while no line is due: a receiver sending garbage must not
// make it grow without end; the greeting check needs only the latest bytes.
constexpr int RawTextLimit = 256;

// The index counts words from 0. Both bytes must lie inside the data, otherwise the result is 0,
// which callers can't tell from a stored 0.
uint16_t WordAt(const QByteArray& d, int index) {
  if (index < 0 || 2 * index + 2 > d.size()) return 0;
  return qFromLittleEndian<uint16_t>(d.constData() + 2 * index);
}
}  // namespace

const QByteArray TEarthmateGPSReceiver::Greeting = QByteArrayLiteral("EARTHA\r\n");

TEarthmateGPSReceiver::TEarthmateGPSReceiver(QObject* parent) : TGPSReceiver(parent) {
  // The receiver is powered from DTR.
  SetPortSettings(9600, true, 0, TSWFlowOptions::None);
}

// The sum wraps at 16 bits: words adding up to 3 give 65533, and an empty run gives 0 because
// 65536 is cut to 16 bits.
uint16_t TEarthmateGPSReceiver::WordChecksum(const uint16_t* words, int count) {
  uint16_t s = 0;
  for (int i = 0; i < count; ++i) s = uint16_t(s + words[i]);
  return s == 65535 ? 65535 : uint16_t(65536 - s);
}

// The size word counts data words without their checksum. That checksum is appended even when
// there is no data, and is then 0. Words go out low byte first.
QByteArray TEarthmateGPSReceiver::Message(uint16_t id, const std::vector<uint16_t>& data, uint16_t flags) {
  uint16_t header[5] = {SyncWord, id, uint16_t(data.size()), flags, 0};
  header[4] = WordChecksum(header, 4);
  std::vector<uint16_t> words(header, header + 5);
  words.insert(words.end(), data.begin(), data.end());
  words.push_back(WordChecksum(data.data(), int(data.size())));
  QByteArray out;
  for (const uint16_t w : words) {
    out.append(char(w & 0xFF));
    out.append(char(w >> 8));
  }
  return out;
}

// Sizes are in bytes and include the checksum word after the data: 100 bytes for id 1000 are 49
// data words and one checksum.
int TEarthmateGPSReceiver::DataPartSize(uint16_t id) {
  switch (id) {
    case 1000:
    case 1001: return 100;
    case 1002:
    case 1003: return 92;
    case 1011: return 108;
    case 1108: return 30;
    case 1135: return 10;
    default: return 0;
  }
}

// Leaves skip_ and carry_ alone, so a caller may set up a skip and then call this without losing
// it.
void TEarthmateGPSReceiver::AwaitHeader() {
  awaiting_ = Awaiting::Header;
  expected_ = HeaderBytes;
  part_.clear();
}

void TEarthmateGPSReceiver::Connect() {
  TGPSReceiver::Connect();
  AwaitHeader();
  raw_.clear();
  carry_.clear();
}

void TEarthmateGPSReceiver::Disconnect() {
  TGPSReceiver::Disconnect();
  visibleCount_ = 0;
  awaiting_ = Awaiting::Nothing;
  part_.clear();
  id_ = 0;
  raw_.clear();
  carry_.clear();
}

// Setting flushed_ makes the loop in DataReceived stop, so a flush from inside a message handler
// also discards the rest of the delivery in hand.
void TEarthmateGPSReceiver::FlushInput() {
  TGPSReceiver::FlushInput();
  // What is left of the bytes being decoded went the same way.
  flushed_ = true;
  carry_.clear();
}

// An odd last byte stays in carry_ until the next delivery.
void TEarthmateGPSReceiver::DataReceived(const QByteArray& data) {
  flushed_ = false;
  for (const char c : data) {
    carry_.append(c);
    if (carry_.size() < 2) continue;
    const QByteArray chunk = carry_;
    // Emptied before the call because HandlePacket may put the second byte back into carry_ to
    // shift the word boundary by one.
    carry_.clear();
    HandlePacket(chunk);
    if (flushed_) break;
  }
  flushed_ = false;
}

void TEarthmateGPSReceiver::HandlePacket(const QByteArray& received) {
  QByteArray shown = received;
  shown.replace('\0', ' ');
  raw_.append(shown);
  if (raw_.size() > RawTextLimit) raw_.remove(0, raw_.size() - RawTextLimit);

  QByteArray chunk = received;
  // Bytes of a message being passed over still reach raw_ above, so the greeting check can find a
  // greeting among them.
  if (skip_ > 0) {
    if (skip_ >= chunk.size()) {
      skip_ -= int(chunk.size());
      return;
    }
    chunk.remove(0, skip_);
    skip_ = 0;
  }
  if (awaiting_ == Awaiting::Nothing) return;
  if (awaiting_ == Awaiting::Header && part_.isEmpty()) {
    if (chunk.size() != 2 || WordAt(chunk, 0) != SyncWord) {
      // A header may begin in the middle of a word: the second byte is
      // looked at again as the first of the next word.
      if (chunk.size() == 2 && uint8_t(chunk[1]) == 0xFF) carry_ = chunk.mid(1);
      // Ten words in a row without a sync word suggest that the receiver is no longer sending
      // messages. From then on each further failing word repeats the check, until a header starts.
      if (++nonHeaderRun_ >= 10) GreetingCheck();
      return;
    }
  } else if (awaiting_ == Awaiting::Greeting && part_.isEmpty()) {
    if (!chunk.startsWith("EA")) {
      // The same shift by one byte for the greeting: an E in second place becomes the first byte
      // of the next word.
      if (chunk.size() == 2 && chunk[1] == 'E') carry_ = chunk.mid(1);
      return;
    }
  }
  nonHeaderRun_ = 0;
  const int take = std::min<int>(int(chunk.size()), expected_ - int(part_.size()));
  part_.append(chunk.left(take));
  if (part_.size() < expected_) return;
  switch (awaiting_) {
    case Awaiting::Header: HeaderComplete(); break;
    case Awaiting::Data: DataComplete(); break;
    case Awaiting::Greeting: GreetingComplete(); break;
    case Awaiting::Nothing: break;
  }
}

void TEarthmateGPSReceiver::HeaderComplete() {
  uint16_t words[5];
  for (int i = 0; i < 5; ++i) words[i] = WordAt(part_, i);
  if (WordChecksum(words, 4) != words[4]) {
    GreetingCheck();
    // GreetingCheck may have switched to waiting for the greeting; resetting without this test
    // would undo that.
    if (awaiting_ == Awaiting::Header) AwaitHeader();
    return;
  }
  id_ = words[1];
  announcedWords_ = words[2];
  const int size = DataPartSize(id_);
  if (size == 0) {
    // A message we do not read: its data words pass by unseen.
    skip_ = 2 * int(announcedWords_);
    AwaitHeader();
    GreetingCheck();
    return;
  }
  awaiting_ = Awaiting::Data;
  expected_ = size;
  part_.clear();
}

void TEarthmateGPSReceiver::DataComplete() {
  AddRawDataLine(QString::fromLatin1(raw_));
  raw_.clear();
  const int count = int(part_.size()) / 2;
  std::vector<uint16_t> words(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) words[size_t(i)] = WordAt(part_, i);
  // The last word is the checksum of all those before it, so it is left out of the sum.
  if (WordChecksum(words.data(), count - 1) != words.back()) {
    AwaitHeader();
    GreetingCheck();
    return;
  }
  // Two bytes are added for the checksum word: 49 announced words make 100 bytes, the size
  // expected for id 1000.
  const int announced = 2 * int(announcedWords_) + 2;
  if (announced != int(part_.size())) {
    // The rest of a longer message is skipped; a shorter one has already
    // lent us bytes of the next, which the header search passes over.
    skip_ = std::max(0, announced - int(part_.size()));
    AwaitHeader();
    DoMessageOverrun();
    return;
  }
  const uint16_t id = id_;
  // Stored before any handler runs, since the handlers and getters read the message through Word.
  messages_[id] = part_;
  // DoReceiverID sets its own waiting state, so this case returns before AwaitHeader could
  // overwrite it.
  if (id == 1011) {
    DoReceiverID();
    return;
  }
  // Done ahead of the handlers so that a state change made during one, such as a restart through
  // GreetingCheck, isn't overwritten.
  AwaitHeader();
  switch (id) {
    case 1000: DoGeodeticPosition(); break;
    case 1001: DoECEFPosition(); break;
    case 1002: DoChannelSummary(); break;
    case 1003:
      // The message has room for 12 satellites of three words from word 10 on, so the cap keeps
      // GetSatellite off the checksum word 46.
      visibleCount_ = std::min<int>(Word(1003, 9), 12);
      DoVisibleSatellites();
      break;
    case 1108: DoUTCTimeMarkPulse(); break;
    case 1135: DoEEPROMUpdate(); break;
    default: break;
  }
}

void TEarthmateGPSReceiver::GreetingComplete() {
  AddRawDataLine(QString::fromLatin1(raw_));
  raw_.clear();
  if (part_ == Greeting) {
    FlushInput();
    WriteData(Greeting);
    FlushInput();
    // From here on GreetingCheck reacts to the greeting text; before the first answer it does
    // nothing.
    answerSent_ = true;
    AwaitHeader();
    SetStatus(GSSearchingForFix);
    return;
  }
  SetStatus(GSNotAnEarthmate);
  awaiting_ = Awaiting::Nothing;
  part_.clear();
  emit OnForcedDisconnect(this);
  Disconnect();
}

// Searches the raw text rather than the words, so the greeting is found at an odd byte offset too.
void TEarthmateGPSReceiver::GreetingCheck() {
  if (answerSent_ && raw_.contains(Greeting)) DoReceiverID();
}

// Starts the greeting exchange over and drops whatever was half decoded. The old status is read
// before it is replaced, because only a receiver that was tracking has a signal to report as
// interrupted.
void TEarthmateGPSReceiver::DoReceiverID() {
  TGPSReceiver::DoReceiverID();
  const TGPSStatus before = Status();
  SetStatus(GSPolling);
  awaiting_ = Awaiting::Greeting;
  expected_ = int(Greeting.size());
  part_.clear();
  raw_.clear();
  skip_ = 0;
  nonHeaderRun_ = 0;
  FlushInput();
  if (before == GSTracking) DoSignalInterrupted();
}

void TEarthmateGPSReceiver::DoGeodeticPosition() {
  SetReceiptTime(CurrentUTC());
  // Word 5 is zero for a valid position. Time and validity are set before the base handler, so
  // whatever it triggers sees those of this message.
  SetPositionIsValid(Word(1000, 5) == 0);
  TGPSReceiver::DoGeodeticPosition();
}

void TEarthmateGPSReceiver::DoECEFPosition() {
  SetPositionIsValid(Word(1001, 5) == 0);
  TGPSReceiver::DoECEFPosition();
}

// Word numbers start at 1, while WordAt counts from 0.
uint16_t TEarthmateGPSReceiver::Word(uint16_t id, int k) const {
  const auto it = messages_.find(id);
  return it == messages_.end() ? 0 : WordAt(it->second, k - 1);
}

bool TEarthmateGPSReceiver::GetSatellite(int index, int& prn, float& azimuth, float& elevation,
                                         int& signalStrength) const {
  if (index < 0 || index >= visibleCount_) return false;
  const int at = 10 + 3 * index;
  prn = Word(1003, at);
  // Angles are signed words in units of 0.0001: 15708 gives 1.5708.
  azimuth = float(int16_t(Word(1003, at + 1)) * 1.0e-4);
  elevation = float(int16_t(Word(1003, at + 2)) * 1.0e-4);
  // Signal strength comes from another message, matched by satellite number; without a match the
  // caller's value stays. The count test keeps number 0 from matching the zeros read when message
  // 1002 hasn't arrived.
  for (int channel = 0; channel < 12; ++channel)
    if (Word(1002, 11 + 3 * channel) == prn && messages_.count(1002)) {
      signalStrength = Word(1002, 12 + 3 * channel);
      break;
    }
  return true;
}

// The four answers are the low bits of the channel's flag word: flags of 5 mean used and measured,
// without ephemeris or differential data. On false the outputs are untouched.
bool TEarthmateGPSReceiver::GetChannelState(int prn, bool& used, bool& ephemerisAvailable, bool& measurementValid,
                                            bool& differentialAvailable) const {
  if (!messages_.count(1002)) return false;
  for (int channel = 0; channel < 12; ++channel) {
    if (Word(1002, 11 + 3 * channel) != prn) continue;
    const uint16_t flags = Word(1002, 10 + 3 * channel);
    used = flags & 1;
    ephemerisAvailable = flags & 2;
    measurementValid = flags & 4;
    differentialAvailable = flags & 8;
    return true;
  }
  return false;
}

// The cast to a signed type restores negative angles: a raw -124000000 gives -1.24 radians. The
// outputs are filled even when the result is false.
bool TEarthmateGPSReceiver::GetPosition(double& latitude, double& longitude, double& altitude) {
  latitude = int32_t(Long(1000, 22)) * 1.0e-8;
  longitude = int32_t(Long(1000, 24)) * 1.0e-8;
  altitude = int32_t(Long(1000, 26)) * 0.01;
  return PositionIsValid();
}

bool TEarthmateGPSReceiver::GetPositionError(double& horizontal, double& vertical, double& spherical) {
  horizontal = Long(1000, 35) * 0.01;
  vertical = Long(1000, 37) * 0.01;
  spherical = Long(1000, 39) * 0.01;
  return PositionIsValid();
}

bool TEarthmateGPSReceiver::GetVelocity(double& speed, double& heading) {
  speed = Long(1000, 29) * 0.01;
  heading = Word(1000, 31) * 0.001;
  return PositionIsValid();
}

TSystemTime TEarthmateGPSReceiver::GetUTCSystemTime() const {
  TSystemTime t;
  t.Day = Word(1000, 14);
  t.Month = Word(1000, 15);
  t.Year = Word(1000, 16);
  t.Hour = Word(1000, 17);
  t.Minute = Word(1000, 18);
  t.Second = Word(1000, 19);
  // The fraction of the second is scaled down to thousandths: 250000000 becomes 250.
  t.Milliseconds = uint16_t(Long(1000, 20) / 1000000u);
  return t;
}

bool TEarthmateGPSReceiver::GetDateTime(TDateTime& utc) {
  if (!PositionIsValid()) return false;
  const TSystemTime t = GetUTCSystemTime();
  if (!TryEncodeDateTime(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, t.Milliseconds, utc)) {
    // A date that can't be encoded is also taken as a reason to look for a renewed greeting.
    GreetingCheck();
    return false;
  }
  return true;
}

}  // namespace wl
