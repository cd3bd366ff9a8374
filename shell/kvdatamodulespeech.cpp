// The data module's voice commands: making and switching the recogniser as
// the preferences say, and acting on what it hears once the gate lets a
// command through.
#include "shell/kvdatamodule.h"

#include "gps/gpsview.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/tables.h"
#include "speech/speechgate.h"
#include "speech/speechphrases.h"
#include "speech/speechrecognizer.h"

#include <QFileInfo>

namespace wl {

namespace {

// The name of a document that was never saved.
const QString UnnamedDocument = QStringLiteral("NoName.Dgm");

}  // namespace

// A different engines object drops the recogniser and voice made so far and resets the
// availability answer to 0, so the new engines are asked afresh. Passing the same engines keeps
// recognition as it is and only replaces the targets and the tone. The gate is made once and kept.
void TKvDataModule::SetSpeech(SpeechEngines* engines, SpeechCommandTargets* targets) {
  if (engines != speechEngines_) {
    FreeSpeech();
    RecognizerAvailability = 0;
  }
  speechEngines_ = engines;
  speechTargets_ = targets;
  if (!speechGate_) speechGate_ = std::make_unique<SpeechCommandGate>();
  speechGate_->SetTone(engines ? engines->Tone() : nullptr);
}

// The first answer is kept. Having no engines counts as 1 (no), and that stays until SetSpeech
// receives a different engines object.
bool TKvDataModule::IsSpeechRecognizerAvailable() {
  if (RecognizerAvailability == 0)
    RecognizerAvailability = speechEngines_ && speechEngines_->RecognizerAvailable() ? 2 : 1;
  return RecognizerAvailability == 2;
}

bool TKvDataModule::SpeechArmed() const { return speechGate_ && speechGate_->Armed(); }

// The gate holds plain pointers to both objects, so they are cleared before the objects are
// destroyed. The gate itself stays, ready for a later recogniser.
void TKvDataModule::FreeSpeech() {
  if (speechGate_) {
    speechGate_->SetRecognizer(nullptr);
    speechGate_->SetVoice(nullptr);
  }
  voice_.reset();
  recognizer_.reset();
}

// Can be called repeatedly: it creates recognition when there is none, and otherwise only switches
// the existing recogniser. Turning the preference off deactivates the recogniser but keeps it, so
// turning it on again needs no new one.
void TKvDataModule::ApplySpeechPreference() {
  const bool enabled = DesktopPrefs.VoiceRecognition != 0;
  if (!recognizer_ && enabled && IsSpeechRecognizerAvailable()) {
    if (!speechGate_) speechGate_ = std::make_unique<SpeechCommandGate>();
    // Any failure leaves no speech at all, silently.
    recognizer_ = speechEngines_->CreateRecognizer();
    if (recognizer_) voice_ = speechEngines_->CreateVoice();
    if (!recognizer_ || !voice_ || !recognizer_->SetActive(true)) {
      FreeSpeech();
    } else {
      // Connected once per recogniser, because this branch runs only while none exists; a second
      // connection would act on each phrase twice.
      connect(recognizer_.get(), &SpeechRecognizer::Recognized, this,
              [this](const QString& text, int id) { SpSharedRecoContextRecognition(text, id); });
      connect(recognizer_.get(), &SpeechRecognizer::AudioLevel, this, [this](int level) { SpVoiceAudioLevel(level); });
      speechGate_->SetVoice(voice_.get());
      speechGate_->SetRecognizer(recognizer_.get());
    }
  } else if (recognizer_) {
    // The armed flag is the gate's: it outlives a pause.
    if (enabled && !recognizer_->IsActive()) {
      // A failed restart frees everything, so the next call with the preference on tries to create
      // a new recogniser.
      if (!recognizer_->SetActive(true)) FreeSpeech();
    } else if (!enabled && recognizer_->IsActive()) {
      recognizer_->SetActive(false);
    }
  }
  // Tests the recogniser as the steps above left it, so a failed start unticks the toggle even
  // with the preference on.
  if (ShowSpeechToggle) ShowSpeechToggle(recognizer_ && enabled);
}

void TKvDataModule::SpSharedRecoContextRecognition(const QString& text, int id) {
  if (id <= 0 || !speechGate_) return;
  const int mode = DesktopPrefs.VoiceAcknowledge;
  if (speechGate_->Accept(text, id, mode) != SpeechCommandGate::Outcome::Command || !speechTargets_) return;
  SpeechCommandTargets& targets = *speechTargets_;
  SpeechPositionsDialog* dialog = nullptr;
  QString reply;
  switch (SpeechCommandKindOf(id)) {
    case SpeechCommandKind::Save: {
      const QString name = DiagramFileName();
      // The folder and letter case are ignored: "C:/Work/noname.dgm" still counts as unnamed and
      // is not saved.
      if (!name.isEmpty() && QFileInfo(name).fileName().compare(UnnamedDocument, Qt::CaseInsensitive) != 0)
        targets.SaveDocument();
      break;
    }
    case SpeechCommandKind::StartGPS: targets.StartGPSTracking(); break;
    case SpeechCommandKind::StopGPS: targets.StopGPSTracking(); break;
    case SpeechCommandKind::StartLogging: targets.SetLogging(true); break;
    case SpeechCommandKind::StopLogging: targets.SetLogging(false); break;
    case SpeechCommandKind::TakeMeasurement:
      if ((dialog = targets.PositionsDialog())) dialog->TakeMeasurement();
      break;
    case SpeechCommandKind::NextIntersection:
    case SpeechCommandKind::PreviousIntersection:
      if ((dialog = targets.PositionsDialog())) {
        if (SpeechCommandKindOf(id) == SpeechCommandKind::NextIntersection) dialog->Next();
        else dialog->Previous();
        reply = dialog->ChosenIntersectionName();
      }
      break;
    case SpeechCommandKind::GoDirection:
      if ((dialog = targets.PositionsDialog())) {
        // 0 north, 1 south, 2 east, 3 west, as the compass codes 4 to 7.
        const int spoken = (id - 121) % 4;
        const int forward = dialog->RightSideOrientation();
        // The range check also guards the table index below. With id 123, spoken is 2 (east): if
        // forward is 6 (eastbound), 2 == 6 - 4 moves to the next intersection. A direction across
        // the road moves nowhere, but the shown intersection's name is still spoken.
        if (forward >= 4 && forward <= 7) {
          if (spoken == forward - 4) dialog->Next();
          else if (spoken == OppositeOrientation[forward] - 4) dialog->Previous();
        }
        reply = dialog->ChosenIntersectionName();
      }
      break;
    case SpeechCommandKind::SynchronizeClocks: targets.SynchronizeClocks(); break;
    default: break;
  }
  // Only the intersection commands fill the reply, and only with the positions dialog open.
  if (!reply.isEmpty()) speechGate_->SpeakReply(reply, mode);
}

void TKvDataModule::SpVoiceAudioLevel(int level) { gps_.ShowMicrophoneLevel(level); }

}  // namespace wl
