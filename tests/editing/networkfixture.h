#pragma once
// The network the network view's tests lay out: a north-south arterial of
// four and an east-west arterial of three linked Everything at their
// crossing, a short arterial running south linked Offsets Only to the
// north-south arterial's last intersection, and one unlinked arterial.
#include "model/documentfixture.h"
#include "model/intersection.h"
#include "model/tables.h"

#include <vector>

namespace wl::test {

struct NetworkFixture {
  TDiagramForm* NorthSouth = nullptr;
  TDiagramForm* EastWest = nullptr;
  TDiagramForm* South = nullptr;
  TDiagramForm* Unlinked = nullptr;

  static void SetDistances(TDiagramForm* w, std::vector<float> d) {
    int i = 1;
    for (float v : d) IntersectionAt(w, i++)->Parameters().Record.Distance = v;
  }
  static void Unplace(TDiagramForm* w) {
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) n->Parameters().Record.LayoutX = UnsetCoordinate;
  }

  void Build() {
    NorthSouth = makeArtery(4, 101);
    NorthSouth->ArterialParms().Orientation = 4;
    SetDistances(NorthSouth, {0, 500, 400, 600});
    EastWest = makeArtery(3, 201);
    EastWest->ArterialParms().Orientation = 6;
    SetDistances(EastWest, {0, 300, 300});
    South = makeArtery(2, 301);
    South->ArterialParms().Orientation = 5;
    SetDistances(South, {0, 200});
    Unlinked = makeArtery(3, 401);
    Unlinked->ArterialParms().Orientation = 6;
    SetDistances(Unlinked, {0, 250, 250});
    for (TDiagramForm* w : {NorthSouth, EastWest, South, Unlinked}) Unplace(w);
    linkSlots(IntersectionAt(NorthSouth, 2), IntersectionAt(EastWest, 2), LKEverything);
    linkSlots(IntersectionAt(NorthSouth, 4), IntersectionAt(South, 1), LKOffsetsOnly);
  }
  static IntersectionLink* At(TDiagramForm* w, int i) { return IntersectionAt(w, i); }
  static void Place(IntersectionLink* n, float x, float y) {
    n->Parameters().Record.LayoutX = x;
    n->Parameters().Record.LayoutY = y;
  }
};

}  // namespace wl::test
