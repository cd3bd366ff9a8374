/*
 * Builds arterials by hand for model tests on top of global document state. Arterials form a
 * circular doubly linked list headed by FirstArterialFrame, while each arterial's intersections
 * form a straight list with first and last pointers.
 */
#pragma once
// Builds small documents directly, without the list routines.
#include "model/diagramform.h"
#include "model/network.h"
#include "model/preferences.h"

#include <gtest/gtest.h>

namespace wl::test {

// Resets the document and the preferences before and after each test.
struct ModelFixture : ::testing::Test {
  void SetUp() override {
    ResetApplicationSettings();
    ResetDiagramDocument();
    ResetNetworkParameters(NetworkParms);
  }
  void TearDown() override {
    ResetDiagramDocument();
    ResetApplicationSettings();
  }

  // Appends an arterial with n default intersections to the ring.
  TDiagramForm* addArterial(const QString& caption, uint8_t orientation, int n) {
    auto* w = new TDiagramForm;
    w->Caption = caption;
    // Set before the loop because each intersection's constructor is handed these parameters.
    w->ArterialParms().Orientation = orientation;
    int number = 1;
    // The ring has no null end, so the walk stops on returning to the head; with two arterials
    // present, number ends at 3.
    for (TDiagramForm* x = FirstArterialFrame; x; x = x->FNextDiagram == FirstArterialFrame ? nullptr : x->FNextDiagram)
      ++number;
    for (int i = 1; i <= n; ++i) {
      auto* node = new IntersectionLink;
      node->Intersection = std::make_unique<TIntersectionParameters>(NetworkTimingPlans, i, uint16_t(number),
                                                                     w->ArterialParms());
      node->Previous = w->FLastIntersection;
      if (w->FLastIntersection)
        w->FLastIntersection->Next = node;
      else
        w->FFirstIntersection = node;
      w->FLastIntersection = node;
    }
    if (!FirstArterialFrame) {
      FirstArterialFrame = w;
      // A lone arterial links to itself, so the next append finds it as both head and tail.
      w->FNextDiagram = w->FPreviousDiagram = w;
    } else {
      TDiagramForm* last = FirstArterialFrame->FPreviousDiagram;
      last->FNextDiagram = w;
      w->FPreviousDiagram = last;
      w->FNextDiagram = FirstArterialFrame;
      FirstArterialFrame->FPreviousDiagram = w;
    }
    return w;
  }
};

}  // namespace wl::test
