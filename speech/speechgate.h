#pragma once
// The wake-and-acknowledge gate both programs put between the recogniser and
// their commands: commands count only after a wake phrase and until a sleep
// phrase; each accepted one is acknowledged silently, with a tone or by
// repeating it aloud; and while the voice speaks or the tone plays (and a
// moment after) the recogniser drops its input, so that the program never
// obeys its own reply.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace wl {

class SpeechRecognizer;

// How an accepted command is acknowledged (the preferences' byte).
enum TSpeechAcknowledgeMode : int { SAMSilently = 0, SAMTone = 1, SAMRepeat = 2 };

// The voice of spoken replies.
class SpeechVoice : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  // Speaks asynchronously; `purge` stops speech in progress first. Speaking
  // counts from this call on.
  virtual void Speak(const QString& text, bool purge) = 0;
  virtual bool IsSpeaking() const = 0;

signals:
  void SpeakingChanged(bool speaking);
};

// The acknowledgement tone.
class AcknowledgeTone : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  virtual void Play() = 0;
  virtual bool IsPlaying() const = 0;

signals:
  void PlayingChanged(bool playing);
};

// The tone as a wave file through the program's sound player, which does
// not tell when a sound ends: it counts as playing for a fixed time from
// its start.
class SoundPlayerTone : public AcknowledgeTone {
  Q_OBJECT
public:
  explicit SoundPlayerTone(QString fileName = QStringLiteral("Acknowledged.Wav"), int playingMilliseconds = 400,
                           QObject* parent = nullptr);
  void Play() override;
  bool IsPlaying() const override { return timer_.isActive(); }

private:
  QString fileName_;
  QTimer timer_;
};

class SpeechCommandGate : public QObject {
  Q_OBJECT
public:
  enum class Outcome {
    Ignored,  // not a command, or a command while asleep: not acknowledged
    Woken,    // a wake phrase: armed and acknowledged
    Slept,    // a sleep phrase while armed: disarmed and acknowledged
    Command,  // any other id while armed: acknowledged, the caller acts on it
  };

  // How long after the voice or the tone ends input is still dropped: the
  // room's echo and the decoder's last frames.
  static constexpr int HangoverMilliseconds = 300;

  explicit SpeechCommandGate(QObject* parent = nullptr);
  // The voice, the tone and the recogniser are borrowed; any may be nullptr
  // or go away first.
  void SetVoice(SpeechVoice* voice);
  void SetTone(AcknowledgeTone* tone);
  void SetRecognizer(SpeechRecognizer* recognizer);

  // One recognition (the words as heard and the command id) under an
  // acknowledgement mode.
  Outcome Accept(const QString& text, int id, int acknowledgeMode);
  // A reply after a command (an intersection's name): spoken in mode 2
  // after what is being said, without stopping it.
  void SpeakReply(const QString& text, int acknowledgeMode);

  bool Armed() const { return armed_; }
  void SetArmed(bool armed) { armed_ = armed; }
  // Whether the recogniser's input is being dropped for a reply.
  bool Replying() const { return replying_; }

private:
  void acknowledge(const QString& text, int acknowledgeMode);
  void outputChanged();
  void setReplying(bool replying);

  QPointer<SpeechVoice> voice_;
  QPointer<AcknowledgeTone> tone_;
  QPointer<SpeechRecognizer> recognizer_;
  QTimer hangover_;
  bool armed_ = false;
  bool replying_ = false;
};

}  // namespace wl
