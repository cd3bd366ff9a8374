#pragma once
// Recording fakes of the recogniser, the voice and the tone, for the gate's
// and the dispatchers' tests.
#include "speech/speechgate.h"
#include "speech/speechrecognizer.h"

#include <QStringList>
#include <vector>

namespace wl::test {

class FakeSpeechRecognizer : public SpeechRecognizer {
public:
  bool SetActive(bool on) override {
    // The failure applies to switching on; switching off still succeeds.
    if (on && failsToOpen) return false;
    active = on;
    return true;
  }
  bool IsActive() const override { return active; }
  void SetInputDropped(bool dropped) override { this->dropped = dropped; }
  bool InputDropped() const override { return dropped; }
  void Hear(const QString& text, int id) { emit Recognized(text, id); }
  void Level(int level) { emit AudioLevel(level); }

  bool active = false;
  bool dropped = false;
  bool failsToOpen = false;
};

class FakeSpeechVoice : public SpeechVoice {
public:
  struct Said {
    QString text;
    bool purge;
    bool operator==(const Said&) const = default;
  };
  void Speak(const QString& text, bool purge) override {
    said.push_back({text, purge});
    // The signal marks the change from silent to speaking, so a second Speak before Finish is
    // recorded without another signal.
    if (!speaking) {
      speaking = true;
      emit SpeakingChanged(true);
    }
  }
  bool IsSpeaking() const override { return speaking; }
  void Finish() {
    speaking = false;
    emit SpeakingChanged(false);
  }
  std::vector<Said> said;
  bool speaking = false;
};

class FakeAcknowledgeTone : public AcknowledgeTone {
public:
  void Play() override {
    ++played;
    playing = true;
    // Unlike the voice, the tone signals on each Play, even if it is already playing.
    emit PlayingChanged(true);
  }
  bool IsPlaying() const override { return playing; }
  void Finish() {
    playing = false;
    emit PlayingChanged(false);
  }
  int played = 0;
  bool playing = false;
};

}  // namespace wl::test
