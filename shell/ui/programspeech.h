#pragma once
// Voice commands as the program has them: the recogniser over the
// microphone, the voice, the tone through the sound player, and the GPS
// View, the trip logs, the save and the open positions dialog as what the
// commands act on.
#include "shell/kvdatamodule.h"
#include "speech/speechgate.h"

#include <memory>

namespace wl {

class ProgramSpeech : public SpeechEngines, public SpeechCommandTargets {
public:
  explicit ProgramSpeech(GPSView& gps);
  ~ProgramSpeech() override;

  bool RecognizerAvailable() override;
  std::unique_ptr<SpeechRecognizer> CreateRecognizer() override;
  std::unique_ptr<SpeechVoice> CreateVoice() override;
  AcknowledgeTone* Tone() override { return &tone_; }

  void StartGPSTracking() override;
  void StopGPSTracking() override;
  void SynchronizeClocks() override;
  void SetLogging(bool on) override;
  void SaveDocument() override;
  SpeechPositionsDialog* PositionsDialog() override;

private:
  class Dialog;
  GPSView& gps_;
  SoundPlayerTone tone_;
  std::unique_ptr<Dialog> dialog_;
};

}  // namespace wl
