#pragma once
// The collector's data module: it owns the receiver, the settings, the
// sounds, the voice commands and the "&Mark Spot" action. The window reads
// and writes through it; while there is no window (and in headless tests)
// the module works on alone.
#include "collector/coordinatesfile.h"
#include "gps/gpsconnection.h"
#include "gps/gpsview.h"
#include "gps/receiverowner.h"
#include "speech/speechgate.h"
#include "speech/speechrecognizer.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace wl {

class TGPSReceiver;

// The images of the module's actions.
constexpr int MarkSpotImage = 7;
constexpr int StartTrackingImage = 8;
constexpr int StopTrackingImage = 9;

constexpr int CollectorHelpContext = 269;

// The sound files the module plays from the program's folder.
inline constexpr const char* PointRecordedSound = "GPSPointRecorded.Wav";
inline constexpr const char* AcknowledgedSound = "Acknowledged.Wav";

// The window as the module sees it.
class CollectorWindow {
public:
  virtual ~CollectorWindow() = default;
  // StoreSettings: the controls into the record, and the speech switch and
  // acknowledgement mode into the module.
  virtual void storeSettings(TGPSConnectionRecord& record) = 0;
  // Sound bit 0 from "&Tracking starts".
  virtual void storeTrackingSound(TGPSConnectionRecord& record) = 0;
  // Sound bit 2 from "A&n intersection coordinate is recorded".
  virtual void storeCoordinateSound(TGPSConnectionRecord& record) = 0;
  virtual void selectPort(int port) = 0;
  virtual void showStatus(const QString& text) = 0;
  virtual void showPosition() = 0;
  virtual void showChannelSummary() = 0;
  virtual void showRawData() = 0;
  // Tracking stopped: the satellite list emptied.
  virtual void trackingStopped() = 0;
  virtual void showConnectionAction(const GPSActionCaption& caption) = 0;
  virtual void showMicLevel(int level) = 0;
  // The memo after its lines changed.
  virtual void showCoordinates() = 0;
};

// The speech library's parts the module makes when voice commands are first
// switched on: the program installs the real recogniser and voice, tests
// their fakes.
class CollectorSpeech {
public:
  virtual ~CollectorSpeech() = default;
  // Whether a recogniser can be made (its model is installed).
  virtual bool Available() = 0;
  // The recogniser over the commands' grammar; nullptr when it does not load.
  virtual std::unique_ptr<SpeechRecognizer> CreateRecognizer() = 0;
  // The voice that repeats commands; nullptr when there is none.
  virtual std::unique_ptr<SpeechVoice> CreateVoice() = 0;
};

class TGSPModule : public QObject {
  Q_OBJECT
public:
  explicit TGSPModule(QObject* parent = nullptr);
  ~TGSPModule() override;

  TGPSReceiverOwner& Owner() { return owner_; }
  TGPSReceiver* Receiver() const { return owner_.Receiver(); }
  CollectorWindow* Window() const { return window_; }
  void SetWindow(CollectorWindow* window) { window_ = window; }
  TCoordinatesFile& Coordinates() { return coordinates_; }
  const TCoordinatesFile& Coordinates() const { return coordinates_; }
  // The speech library's parts; none: speech is not available.
  void SetSpeech(CollectorSpeech* speech);
  SpeechRecognizer* Recognizer() const { return recognizer_.get(); }

  // The settings: from the window's controls when asked and it exists, else
  // this program's defaults and the stored "GPSConnection" and
  // "UnitsOfMeasure" over them (this version's values only).
  void ReadSettings(bool fromWindow);
  void WriteSettings(bool fromWindow);

  void PrepareReceiver();
  void StartTracking();
  void StopTracking();
  void ToggleGPSConnectionExecute();
  // 0 started, 1 stopped, as the tracking-sound box says.
  void PlayTrackingSound(int kind);
  void ShowReceiverStatus();
  void UpdateConnectionAction();
  GPSActionCaption ConnectionAction() const;
  void ShowMicLevel(int level);
  // "&Mark Spot": connects when not connected; appends the position, when
  // there is one, to the coordinates file. True when a line was appended.
  bool EditAddMeasurementExecute();

  // Voice commands. The switch and the mode last for the run.
  bool VoiceRecognition = false;
  int AcknowledgeMode = 1;  // 0 silently, 1 with a tone, 2 repeating the words
  bool SpeechAvailable();
  void UpdateVoiceRecognition();
  // A recognised phrase's value and words: acknowledged and obeyed only
  // after a wake phrase and until a sleep phrase.
  void SpSharedRecoContextRecognition(int value, const QString& text);
  bool Listening() const { return gate_.Armed(); }

signals:
  void connectionActionChanged(const wl::GPSActionCaption& caption);

private:
  void receiverReplaced(TGPSReceiver* receiver);
  void dropSpeech();

  TGPSReceiverOwner owner_;
  CollectorWindow* window_ = nullptr;
  CollectorSpeech* speech_ = nullptr;
  TCoordinatesFile coordinates_;
  TGPSReceiver* configured_ = nullptr;
  bool wasNotTracking_ = true;
  // The gate acknowledges with the tone or the voice and keeps the
  // recogniser deaf while they sound.
  SpeechCommandGate gate_;
  SoundPlayerTone tone_{QString::fromLatin1(AcknowledgedSound)};
  std::unique_ptr<SpeechRecognizer> recognizer_;
  std::unique_ptr<SpeechVoice> voice_;
  std::optional<bool> speechAvailable_;
};

}  // namespace wl
