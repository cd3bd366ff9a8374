#pragma once
// The speech library's real parts for the collector: the recogniser over
// the microphone and the system's voice.
#include "collector/gspmodule.h"

namespace wl {

class DesktopCollectorSpeech : public CollectorSpeech {
public:
  bool Available() override;
  std::unique_ptr<SpeechRecognizer> CreateRecognizer() override;
  std::unique_ptr<SpeechVoice> CreateVoice() override;
};

}  // namespace wl
