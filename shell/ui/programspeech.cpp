/*
 * Connects spoken commands to the program and supplies the engines that hear and speak them.
 * Commands for tracking, clocks, logging and saving are passed as small functions to the GPS
 * View's Run. Those for the positions dialog go through an adapter, which PositionsDialog points
 * at the open form each time it is asked.
 */
#include "shell/ui/programspeech.h"

#include "gps/gpsview.h"
#include "gps/triplogcollection.h"
#include "gps/ui/intersectgpspositionform.h"
#include "model/intersection.h"
#include "model/intersectionlink.h"
#include "shell/dispatcher.h"
#include "speech/speechrecognizer.h"
#include "speech/ui/microphone.h"
#include "speech/ui/voice.h"

#include <QAction>

namespace wl {

// The open positions dialog, looked up at each command.
class ProgramSpeech::Dialog : public SpeechPositionsDialog {
public:
  // Set by PositionsDialog before the adapter is handed out; the methods below use it without a
  // check.
  TIntersectGPSPositionForm* form = nullptr;
  void TakeMeasurement() override { form->TakeMeasurement(); }
  void Next() override {
    // A disabled action makes the spoken command do nothing, as a greyed button would.
    if (form->NextAction->isEnabled()) form->NextAction->trigger();
  }
  void Previous() override {
    if (form->PreviousAction->isEnabled()) form->PreviousAction->trigger();
  }
  int RightSideOrientation() const override { return form->RightSideOrientation(); }
  QString ChosenIntersectionName() const override {
    IntersectionLink* node = form->ChosenIntersection();
    // The name is empty when no line is chosen or the chosen one has no intersection.
    return node && node->Intersection ? IntersectionDisplayName(node->Parameters()) : QString();
  }
};

ProgramSpeech::ProgramSpeech(GPSView& gps) : gps_(gps), dialog_(std::make_unique<Dialog>()) {}

// Defined here because the unique_ptr needs the complete Dialog class to delete it, and the header
// only declares that class.
ProgramSpeech::~ProgramSpeech() = default;

bool ProgramSpeech::RecognizerAvailable() { return SpeechModelAvailable(ConfiguredSpeechModelPaths()); }

std::unique_ptr<SpeechRecognizer> ProgramSpeech::CreateRecognizer() {
  return PocketSphinxRecognizer::Create(std::make_unique<MicrophoneAudioSource>(), ConfiguredSpeechModelPaths());
}

std::unique_ptr<SpeechVoice> ProgramSpeech::CreateVoice() { return TextToSpeechVoice::Create(); }

// Spoken commands are user actions: they run through the main window's
// command runner, as the GPS View's own commands do.
void ProgramSpeech::StartGPSTracking() {
  gps_.Run([this] { gps_.StartGPSTracking(); });
}

void ProgramSpeech::StopGPSTracking() {
  gps_.Run([this] { gps_.StopGPSTracking(); });
}

void ProgramSpeech::SynchronizeClocks() {
  gps_.Run([this] { gps_.UpdateCycleClock(); });
}

void ProgramSpeech::SetLogging(bool on) {
  // The flag is captured by value, so the function does not depend on this call's argument.
  gps_.Run([on] { TripLogs().SetLogging(on); });
}

void ProgramSpeech::SaveDocument() {
  gps_.Run([] { SaveDocumentToFile(nullptr, true); });
}

SpeechPositionsDialog* ProgramSpeech::PositionsDialog() {
  // The same adapter serves every call, so a result is good for the command at hand only: once the
  // form closes, its pointer is stale. Null means that no form is open.
  dialog_->form = TIntersectGPSPositionForm::Open();
  return dialog_->form ? dialog_.get() : nullptr;
}

}  // namespace wl
