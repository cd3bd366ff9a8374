#pragma once
// The voice of spoken replies: Qt TextToSpeech with its default engine. A
// reply said without purging waits for what is being said.
#include "speech/speechgate.h"

#include <QStringList>
#include <QTimer>
#include <memory>

class QTextToSpeech;

namespace wl {

class TextToSpeechVoice : public SpeechVoice {
  Q_OBJECT
public:
  // nullptr when there is no engine or it fails to start.
  static std::unique_ptr<TextToSpeechVoice> Create(QObject* parent = nullptr);
  ~TextToSpeechVoice() override;
  void Speak(const QString& text, bool purge) override;
  bool IsSpeaking() const override { return speaking_; }

private:
  explicit TextToSpeechVoice(std::unique_ptr<QTextToSpeech> engine, QObject* parent);
  void stateChanged(int state);
  void setSpeaking(bool speaking);
  std::unique_ptr<QTextToSpeech> engine_;
  QStringList waiting_;
  // A reply that never starts (an engine that fails quietly) must not
  // keep the recogniser deaf.
  QTimer watchdog_;
  bool speaking_ = false;
};

}  // namespace wl
