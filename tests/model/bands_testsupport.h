/*
 * Builds arterials in memory as doubly linked lists of default intersections and keeps them alive
 * until teardown. A test calls makeArterial first, then adjusts single intersections through
 * record and timing, which both walk the list from its head. The timing plans are shared by the
 * whole document, so each test starts and ends with a reset.
 */
#pragma once
// Small arterials built directly for the offset and band tests.
#include "model/arterial.h"
#include "model/diagramform.h"
#include "model/intersection.h"
#include "model/network.h"
#include "model/preferences.h"
#include "support/testsupport.h"
#include "model/documentfixture.h"

#include <gtest/gtest.h>
#include <memory>

namespace wl::test {

struct BandsFixture : ::testing::Test {
  void SetUp() override {
    ResetDocumentAndSettings();
  }
  void TearDown() override {
    arterials.clear();
    ResetDocumentAndSettings();
  }

  // An arterial of n default intersections under one plan of the given cycle.
  TDiagramForm& makeArterial(int n, double cycle, uint8_t oneWay = TwoWay, uint8_t referencePoint = 0) {
    // Overwrites the shared first plan, so a later call with another cycle replaces this one.
    NetworkTimingPlans()[0].CycleLength = float(cycle);
    auto w = std::make_unique<TDiagramForm>();
    w->ArterialParms().OneWay = oneWay;
    w->ArterialParms().OffsetReferencePoint = referencePoint;
    for (int i = 1; i <= n; ++i) {
      auto* node = new IntersectionLink;
      node->Intersection =
          std::make_unique<TIntersectionParameters>(NetworkTimingPlans(), i, uint16_t(1), w->ArterialParms());
      // Read before the tail moves on; null for the first node.
      node->Previous = w->FLastIntersection;
      if (w->FLastIntersection)
        w->FLastIntersection->Next = node;
      else
        w->FFirstIntersection = node;
      w->FLastIntersection = node;
    }
    arterials.push_back(std::move(w));
    // Stays valid as the vector grows, because the elements are pointers; clearing arterials ends
    // it.
    return *arterials.back();
  }

  // index counts from 0 and must be below the number of intersections, as the result is
  // dereferenced.
  static IntersectionLink& node(TDiagramForm& w, int index) {
    IntersectionLink* n = w.FFirstIntersection;
    for (int i = 0; i < index && n; ++i) n = n->Next;
    return *n;
  }
  static IntersectionRecord& record(TDiagramForm& w, int index) { return node(w, index).Intersection->Record; }
  static IntersectionTimingRecord& timing(TDiagramForm& w, int index) {
    return node(w, index).Intersection->Timings[0];
  }

  std::vector<std::unique_ptr<TDiagramForm>> arterials;
  ScriptedPrompts prompts;
};

}  // namespace wl::test
