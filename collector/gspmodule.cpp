/*
 * Turns receiver signals, actions and spoken phrases into tracking, status, sounds and recorded
 * spots. Starting to track copies the window's controls into the shared GPSConnectionSettings,
 * applies them to the receiver owner and then connects. Marking a spot goes through that same
 * start, then takes the receiver's extrapolated position to the coordinates file. Spoken phrases
 * must pass the gate before they reach the methods the actions use.
 */
#include "collector/gspmodule.h"

#include "gps/gpsreceiver.h"
#include "gps/gpssounds.h"
#include "model/preferences.h"
#include "platform/services.h"
#include "platform/settings.h"

namespace wl {

TGSPModule::TGSPModule(QObject* parent) : QObject(parent) {
  // The owner can exchange its receiver, so the handlers are attached at each replacement and not
  // once here.
  connect(&owner_, &TGPSReceiverOwner::receiverReplaced, this, &TGSPModule::receiverReplaced);
  gate_.SetTone(&tone_);
}

// The gate is declared before the recogniser and voice and so outlives them; its pointers are
// cleared first.
TGSPModule::~TGSPModule() { dropSpeech(); }

// The old parts came from the former library, so they go first. Clearing the cached answer makes
// SpeechAvailable ask the new one.
void TGSPModule::SetSpeech(CollectorSpeech* speech) {
  dropSpeech();
  speech_ = speech;
  speechAvailable_.reset();
}

// The gate lets go of both objects before they are deleted.
void TGSPModule::dropSpeech() {
  gate_.SetRecognizer(nullptr);
  gate_.SetVoice(nullptr);
  recognizer_.reset();
  voice_.reset();
}

// ---- Settings ----------------------------------------------------------------------

void TGSPModule::ReadSettings(bool fromWindow) {
  if (fromWindow && window_) {
    window_->storeSettings(GPSConnectionSettings);
    return;
  }
  GPSConnectionSettings = DefaultGPSConnectionRecord(TGPSProgram::Plotwick);
  SettingsStore::readRecord(QStringLiteral("GPSConnection"), GPSConnectionSettings, SettingsFallback::CurrentOnly);
  UnitPrefs = UnitsOfMeasureRecord();
  SettingsStore::readRecord(QStringLiteral("UnitsOfMeasure"), UnitPrefs, SettingsFallback::CurrentOnly);
}

void TGSPModule::WriteSettings(bool fromWindow) {
  if (fromWindow && window_) window_->storeSettings(GPSConnectionSettings);
  StoreGPSConnectionSettings();
}

// ---- The receiver ----------------------------------------------------------------------

void TGSPModule::receiverReplaced(TGPSReceiver* receiver) {
  if (!receiver) return;
  // The collector downloads nothing: no track, waypoint or download-end
  // handlers.
  connect(receiver, &TGPSReceiver::OnReceiverID, this, [this] { ShowReceiverStatus(); });
  connect(receiver, &TGPSReceiver::OnVisibleSatellites, this, [this] {
    if (!window_) return;
    ShowReceiverStatus();
    window_->showChannelSummary();
  });
  connect(receiver, &TGPSReceiver::OnGeodeticPosition, this, [this] {
    if (window_) window_->showPosition();
  });
  connect(receiver, &TGPSReceiver::OnChannelSummary, this, [this] {
    if (window_) window_->showChannelSummary();
  });
  // StopTracking plays no sound itself, so a stop the user asks for stays silent here while a lost
  // connection is heard.
  connect(receiver, &TGPSReceiver::OnForcedDisconnect, this, [this] {
    PlayTrackingSound(TSKTrackingStopped);
    StopTracking();
  });
  connect(receiver, &TGPSReceiver::OnRawDataUpdate, this, [this] {
    if (window_) window_->showRawData();
  });
}

void TGSPModule::PrepareReceiver() {
  ReadSettings(true);
  owner_.ApplyReceiverSettings(GPSConnectionSettings);
  // Fetched after the settings are applied, since applying them may replace the receiver.
  TGPSReceiver* receiver = owner_.Receiver();
  // The two options are set only when the receiver differs from the one seen last time, so later
  // changes to them survive another start.
  if (receiver && receiver != configured_) {
    receiver->OfferToUpdateSystemTime = true;
    receiver->SecondsTolerance = 5;
  }
  configured_ = receiver;
  ShowReceiverStatus();
}

// On a connected receiver this only applies the settings again and refreshes the display.
void TGSPModule::StartTracking() {
  PrepareReceiver();
  TGPSReceiver* receiver = owner_.Receiver();
  if (receiver && !receiver->IsConnected()) {
    owner_.StartGPSTracking();
    receiver = owner_.Receiver();
    // The port in use goes back into the record and the window; 0 means there is none to report.
    if (receiver && receiver->ComNumber() != 0) {
      GPSConnectionSettings.ComPort = receiver->ComNumber();
      if (window_) window_->selectPort(receiver->ComNumber());
    }
    ShowReceiverStatus();
  }
  UpdateConnectionAction();
}

void TGSPModule::StopTracking() {
  owner_.StopGPSTracking();
  ShowReceiverStatus();
  if (window_) window_->trackingStopped();
  UpdateConnectionAction();
}

void TGSPModule::ToggleGPSConnectionExecute() {
  if (owner_.Receiver() && owner_.Receiver()->IsConnected())
    StopTracking();
  else
    StartTracking();
}

void TGSPModule::PlayTrackingSound(int kind) {
  // The box is read at this moment, so a change to it counts without the settings being saved.
  if (window_) window_->storeTrackingSound(GPSConnectionSettings);
  // The qualifier reaches the free function; without it the method would call itself.
  wl::PlayTrackingSound(kind);
}

void TGSPModule::ShowReceiverStatus() {
  TGPSReceiver* receiver = owner_.Receiver();
  if (!receiver) {
    wasNotTracking_ = true;
    if (window_) window_->showStatus(GPSStatusText(GSNotConnected));
    return;
  }
  const bool tracking = receiver->Status() == GSTracking;
  // The sound marks the change into tracking. Successive statuses of searching, tracking, tracking
  // play it once, at the second; losing the fix or the receiver sets wasNotTracking_ and arms it
  // again.
  if (tracking && wasNotTracking_) PlayTrackingSound(TSKTrackingStarted);
  wasNotTracking_ = !tracking;
  if (window_) window_->showStatus(receiver->StatusString());
}

GPSActionCaption TGSPModule::ConnectionAction() const {
  const bool connected = owner_.Receiver() && owner_.Receiver()->IsConnected();
  // A receiver that is present but not connected is passed as none, so the caption offers a start.
  GPSActionCaption caption = TrackingActionCaption(connected ? owner_.Receiver() : nullptr);
  caption.ImageIndex = connected ? StopTrackingImage : StartTrackingImage;
  return caption;
}

void TGSPModule::UpdateConnectionAction() {
  const GPSActionCaption caption = ConnectionAction();
  emit connectionActionChanged(caption);
  if (window_) window_->showConnectionAction(caption);
}

void TGSPModule::ShowMicLevel(int level) {
  if (window_) window_->showMicLevel(level);
}

bool TGSPModule::EditAddMeasurementExecute() {
  StartTracking();
  TGPSReceiver* receiver = owner_.Receiver();
  double latitude = 0, longitude = 0, altitude = 0;
  // Just after connecting there may be no position yet; then nothing is appended and the result is
  // false.
  if (!window_ || !receiver || !receiver->GetExtrapolatedPosition(latitude, longitude, altitude)) return false;
  coordinates_.Append(latitude, longitude);
  window_->showCoordinates();
  // The tone tells a driver whose eyes are on the road that the spot is
  // kept, so it sounds only when it is.
  window_->storeCoordinateSound(GPSConnectionSettings);
  if (GPSConnectionSettings.Sounds & GsndCoordinate) soundPlayer().play(QString::fromLatin1(PointRecordedSound));
  return true;
}

// ---- Voice commands --------------------------------------------------------------------

bool TGSPModule::SpeechAvailable() {
  // The first answer is kept until SetSpeech, so a model installed in between goes unnoticed.
  if (!speechAvailable_) speechAvailable_ = speech_ && speech_->Available();
  return *speechAvailable_;
}

// Brings the recogniser into line with VoiceRecognition. It is made at the first switch-on;
// switching off only deactivates it, so the next switch-on needs no new load.
void TGSPModule::UpdateVoiceRecognition() {
  if (!recognizer_) {
    if (!VoiceRecognition || !SpeechAvailable()) return;
    // A recogniser that does not load leaves speech off, unannounced.
    recognizer_ = speech_->CreateRecognizer();
    if (!recognizer_) return;
    voice_ = speech_->CreateVoice();
    connect(recognizer_.get(), &SpeechRecognizer::Recognized, this,
            [this](const QString& text, int id) { SpSharedRecoContextRecognition(id, text); });
    connect(recognizer_.get(), &SpeechRecognizer::AudioLevel, this, [this](int level) { ShowMicLevel(level); });
    gate_.SetRecognizer(recognizer_.get());
    gate_.SetVoice(voice_.get());
  }
  if (VoiceRecognition && !recognizer_->IsActive()) {
    // No microphone: speech goes off again, unannounced.
    if (!recognizer_->SetActive(true)) dropSpeech();
  } else if (!VoiceRecognition && recognizer_->IsActive()) {
    recognizer_->SetActive(false);
  }
}

void TGSPModule::SpSharedRecoContextRecognition(int value, const QString& text) {
  if (gate_.Accept(text, value, AcknowledgeMode) != SpeechCommandGate::Outcome::Command) return;
  // Values outside the three ranges do nothing: 45 stops tracking, 60 is ignored. Without a window
  // a mark phrase does not even start tracking.
  if (value >= 31 && value <= 39)
    StartTracking();
  else if (value >= 41 && value <= 49)
    StopTracking();
  else if (value >= 71 && value <= 99 && window_)
    EditAddMeasurementExecute();
}

}  // namespace wl
