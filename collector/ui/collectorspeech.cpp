/*
 * Availability and creation use the same configured model paths, so the check concerns the model
 * that the recogniser, fed by the microphone, later loads.
 */
#include "collector/ui/collectorspeech.h"

#include "speech/ui/microphone.h"
#include "speech/ui/voice.h"

namespace wl {

bool DesktopCollectorSpeech::Available() { return SpeechModelAvailable(ConfiguredSpeechModelPaths()); }

std::unique_ptr<SpeechRecognizer> DesktopCollectorSpeech::CreateRecognizer() {
  return PocketSphinxRecognizer::Create(std::make_unique<MicrophoneAudioSource>(), ConfiguredSpeechModelPaths());
}

std::unique_ptr<SpeechVoice> DesktopCollectorSpeech::CreateVoice() { return TextToSpeechVoice::Create(); }

}  // namespace wl
