// The network parameters' Apply with a cycle change and the movement
// parameters spread over every movement of every intersection, on 20
// arterials of 25 intersections under 10 timing plans. Targets: under 50 ms
// and under 20 ms.
#include "editing/movementparameters.h"
#include "editing/networkparameters.h"
#include "editing/undolist.h"
#include "model/diagramform.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/timingplans.h"
#include "platform/prompt.h"

#include <benchmark/benchmark.h>

namespace {

struct Answer : wl::ArterialListEvents {
  std::optional<wl::NewArteryChoice> askNewArtery() override { return wl::NewArteryChoice{25, 4}; }
};

// The speed question and the clearance lists answer without a person.
struct Quiet : wl::Prompter {
  wl::PromptReply ask(const wl::PromptRequest& r) override { return {wl::fallbackAnswer(r), false}; }
};

// Each Apply pushes its undo step as the program's would.
wl::TUndoList& undoList() {
  static wl::TUndoList list;
  wl::installDocumentUndoList(&list);
  return list;
}

void buildNetwork() {
  undoList().Clear();
  wl::ResetDiagramDocument();
  for (int p = 1; p < 10; ++p) wl::AddCopyOfTimingPlan(false);
  Answer answer;
  wl::installArterialListEvents(&answer);
  for (int i = 0; i < 20; ++i) wl::CreateArterialFrame(true, false);
  wl::installArterialListEvents(nullptr);
}

void NetworkCycleChange(benchmark::State& state) {
  Quiet quiet;
  wl::ScopedPrompter prompts(&quiet);
  buildNetwork();
  bool up = true;
  for (auto _ : state) {
    wl::NetworkParameters dialog;
    dialog.LoadFromTimingPlan();
    dialog.fields().CycleLength.setText(up ? QStringLiteral("100") : QStringLiteral("80"));
    up = !up;
    benchmark::DoNotOptimize(dialog.ApplyBtnClick());
  }
  wl::ResetDiagramDocument();
}
BENCHMARK(NetworkCycleChange)->Unit(benchmark::kMillisecond);

void MovementEverywhere(benchmark::State& state) {
  Quiet quiet;
  wl::ScopedPrompter prompts(&quiet);
  buildNetwork();
  wl::TDiagramForm* w = wl::FirstArterialFrame();
  bool up = true;
  for (auto _ : state) {
    wl::MovementParameters dialog;
    dialog.Load({w, w->FFirstIntersection, 0, wl::MVThrough, nullptr});
    dialog.fields().ApplyMovement = 1;
    dialog.fields().ApplyApproach = 1;
    dialog.fields().ApplyIntersection = 1;
    dialog.fields().ApplyArtery = 1;
    dialog.fields().ApplyOnlyLike = false;
    dialog.fields().StartUpLostTime.setText(up ? QStringLiteral("2.5") : QStringLiteral("2"));
    dialog.fields().Yellow.setText(up ? QStringLiteral("3.5") : QStringLiteral("3"));
    up = !up;
    benchmark::DoNotOptimize(dialog.Apply());
  }
  wl::ResetDiagramDocument();
}
BENCHMARK(MovementEverywhere)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
