/*
 * Speaks replies one after another and reports when speech begins and ends. Speak starts the
 * engine or queues the text; the engine's state changes then start the next waiting reply or clear
 * the speaking flag. A single-shot timer covers a reply whose start is never reported.
 */
#include "speech/ui/voice.h"

#include <QTextToSpeech>

namespace wl {

std::unique_ptr<TextToSpeechVoice> TextToSpeechVoice::Create(QObject* parent) {
  if (QTextToSpeech::availableEngines().isEmpty()) return nullptr;
  auto engine = std::make_unique<QTextToSpeech>();
  if (engine->state() == QTextToSpeech::Error) return nullptr;
  return std::unique_ptr<TextToSpeechVoice>(new TextToSpeechVoice(std::move(engine), parent));
}

TextToSpeechVoice::TextToSpeechVoice(std::unique_ptr<QTextToSpeech> engine, QObject* parent)
    : SpeechVoice(parent), engine_(std::move(engine)) {
  connect(engine_.get(), &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) { stateChanged(state); });
  watchdog_.setSingleShot(true);
  watchdog_.setInterval(3000);
  connect(&watchdog_, &QTimer::timeout, this, [this] {
    if (engine_->state() != QTextToSpeech::Speaking) {
      waiting_.clear();
      setSpeaking(false);
    }
  });
}

TextToSpeechVoice::~TextToSpeechVoice() {
  // Stopping can change the state, which must not call back into an object being destroyed.
  disconnect(engine_.get(), nullptr, this, nullptr);
  engine_->stop();
}

void TextToSpeechVoice::Speak(const QString& text, bool purge) {
  if (purge) {
    waiting_.clear();
    engine_->stop();
  }
  // Set before the engine is asked to speak, so listeners know ahead of the first sound.
  setSpeaking(true);
  if (engine_->state() == QTextToSpeech::Speaking) {
    waiting_ << text;
    return;
  }
  engine_->say(text);
  if (engine_->state() == QTextToSpeech::Error) {
    waiting_.clear();
    setSpeaking(false);
    return;
  }
  watchdog_.start();
}

void TextToSpeechVoice::stateChanged(int state) {
  if (state == QTextToSpeech::Speaking) {
    watchdog_.stop();
    setSpeaking(true);
    return;
  }
  if (state == QTextToSpeech::Ready && !waiting_.isEmpty()) {
    // The speaking flag stays set between two replies, so SpeakingChanged is not emitted in the
    // gap.
    engine_->say(waiting_.takeFirst());
    watchdog_.start();
    return;
  }
  if (state == QTextToSpeech::Error) waiting_.clear();
  if (waiting_.isEmpty()) setSpeaking(false);
}

void TextToSpeechVoice::setSpeaking(bool speaking) {
  // Callers may repeat a state; listeners hear of changes only.
  if (speaking == speaking_) return;
  speaking_ = speaking;
  emit SpeakingChanged(speaking);
}

}  // namespace wl
