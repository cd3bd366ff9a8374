/*
 * Decides which recognised phrases count as commands and keeps the recogniser deaf while the
 * program answers. Accept arms or disarms the gate and acknowledges what it takes. Both
 * acknowledgements and replies mark the gate as replying before any sound starts. The signals of
 * the voice and tone lead to outputChanged, which starts the hangover timer once both are quiet;
 * its time-out lets input through again.
 */
#include "speech/speechgate.h"

#include "platform/services.h"
#include "speech/speechphrases.h"
#include "speech/speechrecognizer.h"

namespace wl {

SoundPlayerTone::SoundPlayerTone(QString fileName, int playingMilliseconds, QObject* parent)
    : AcknowledgeTone(parent), fileName_(std::move(fileName)) {
  timer_.setSingleShot(true);
  timer_.setInterval(playingMilliseconds);
  connect(&timer_, &QTimer::timeout, this, [this] { emit PlayingChanged(false); });
}

void SoundPlayerTone::Play() {
  const bool was = timer_.isActive();
  // Starting a running timer begins its interval anew, so a second Play extends the playing time
  // and PlayingChanged(true) is not repeated. It starts before the signal so that receivers
  // already see IsPlaying as true.
  timer_.start();
  if (!was) emit PlayingChanged(true);
  soundPlayer().play(fileName_);
}

SpeechCommandGate::SpeechCommandGate(QObject* parent) : QObject(parent) {
  hangover_.setSingleShot(true);
  hangover_.setInterval(HangoverMilliseconds);
  connect(&hangover_, &QTimer::timeout, this, [this] { setReplying(false); });
}

void SpeechCommandGate::SetVoice(SpeechVoice* voice) {
  if (voice_) disconnect(voice_, nullptr, this, nullptr);
  voice_ = voice;
  if (voice_) connect(voice_, &SpeechVoice::SpeakingChanged, this, &SpeechCommandGate::outputChanged);
  // If the voice just replaced was the one speaking, its end will no longer be reported, so the
  // state is worked out afresh here.
  outputChanged();
}

void SpeechCommandGate::SetTone(AcknowledgeTone* tone) {
  if (tone_) disconnect(tone_, nullptr, this, nullptr);
  tone_ = tone;
  if (tone_) connect(tone_, &AcknowledgeTone::PlayingChanged, this, &SpeechCommandGate::outputChanged);
  outputChanged();
}

void SpeechCommandGate::SetRecognizer(SpeechRecognizer* recognizer) {
  recognizer_ = recognizer;
  // A recogniser set in the middle of a reply must start out dropping its input.
  if (recognizer_) recognizer_->SetInputDropped(replying_);
}

SpeechCommandGate::Outcome SpeechCommandGate::Accept(const QString& text, int id, int acknowledgeMode) {
  const SpeechCommandKind kind = SpeechCommandKindOf(id);
  if (id <= 0) return Outcome::Ignored;
  // Tested before armed_, as a wake phrase has to work while asleep; one heard while armed is
  // acknowledged again.
  if (kind == SpeechCommandKind::Wake) {
    armed_ = true;
    acknowledge(text, acknowledgeMode);
    return Outcome::Woken;
  }
  if (!armed_) return Outcome::Ignored;
  acknowledge(text, acknowledgeMode);
  if (kind == SpeechCommandKind::Sleep) {
    armed_ = false;
    return Outcome::Slept;
  }
  return Outcome::Command;
}

void SpeechCommandGate::SpeakReply(const QString& text, int acknowledgeMode) {
  if (acknowledgeMode != SAMRepeat || !voice_ || text.isEmpty()) return;
  setReplying(true);
  voice_->Speak(text, false);
  outputChanged();
}

void SpeechCommandGate::acknowledge(const QString& text, int acknowledgeMode) {
  switch (acknowledgeMode) {
    case SAMTone:
      if (tone_) {
        setReplying(true);
        tone_->Play();
        // If the tone did not start, this begins the hangover, so that the gate does not stay in
        // the replying state.
        outputChanged();
      }
      break;
    case SAMRepeat:
      if (voice_) {
        setReplying(true);
        voice_->Speak(SpeechReplyText(text), true);
        outputChanged();
      }
      break;
    default: break;
  }
}

void SpeechCommandGate::outputChanged() {
  const bool busy = (voice_ && voice_->IsSpeaking()) || (tone_ && tone_->IsPlaying());
  if (busy) {
    hangover_.stop();
    setReplying(true);
  } else if (replying_ && !hangover_.isActive()) {
    hangover_.start();
  }
}

void SpeechCommandGate::setReplying(bool replying) {
  if (replying) hangover_.stop();
  replying_ = replying;
  if (recognizer_) recognizer_->SetInputDropped(replying);
}

}  // namespace wl
