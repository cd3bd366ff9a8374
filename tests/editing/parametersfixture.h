#pragma once
// Two crossing arterials (north-south and east-west, three intersections
// each) under two timing plans of 80 s, with an undo list installed the way
// the main window installs it: the document the parameter dialogs work on.
#include "../model/documentfixture.h"
#include "editing/undolist.h"
#include "editing/undooperations.h"
#include "model/offsets.h"
#include "model/timingplans.h"
#include "model/undohooks.h"
#include "support/testsupport.h"

namespace wl::test {

class ParametersTest : public DocumentTest {
protected:
  void SetUp() override {
    DocumentTest::SetUp();
    installDocumentUndoList(&list);
    installUndoRecorder(&recorder);
    NetworkTimingPlans()[0].CycleLength = 80.0f;
    AddCopyOfTimingPlan(false);
    north = makeArtery(3);
    north->ArterialParms().Orientation = ORNorth;
    north->Caption = QStringLiteral("Main Street");
    east = makeArtery(3);
    east->ArterialParms().Orientation = OREast;
    east->Caption = QStringLiteral("Harbor Road");
    int i = 0;
    ForEachIntersection([&i](TDiagramForm*, IntersectionLink* n) {
      n->Parameters().Record.Name.assign(QStringLiteral("Crossing %1").arg(++i));
      // As a stored document holds it: the writer copies plan 0's speeds.
      for (int a = 0; a < ApproachCount; ++a)
        n->Parameters().Record.Approaches[a].DesignSpeedPlan0 = n->Parameters().Timings[0].Approaches[a].DesignSpeed;
    });
    // Bands as every timing change leaves them.
    ForEachIntersection([](TDiagramForm* w, IntersectionLink* n) {
      for (int plan = 0; plan < 2; ++plan)
        for (int d = 0; d < 2; ++d) {
          RecomputeBandOffsets(w->ArterialParms(), n->Parameters().Record, *n->Parameters().Timing(plan), d, 80);
          RecomputeBandWidths(w->ArterialParms(), n->Parameters().Record, *n->Parameters().Timing(plan), d, 80);
        }
    });
    SetDocumentSavedState(true, true);
  }
  void TearDown() override {
    installUndoRecorder(nullptr);
    installDocumentUndoList(nullptr);
    DocumentTest::TearDown();
  }
  static IntersectionTimingRecord& timing(IntersectionLink* n, int plan = 0) {
    return *n->Parameters().Timing(plan);
  }
  static IntersectionRecord& record(IntersectionLink* n) { return n->Parameters().Record; }
  // Undoes every step on the list.
  void undoAll() {
    while (list.Count() > 0) list.Undo();
  }

  TUndoList list;
  UndoListRecorder recorder{&list};
  TDiagramForm* north = nullptr;
  TDiagramForm* east = nullptr;
};

}  // namespace wl::test
