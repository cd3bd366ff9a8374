#pragma once
// Builds small documents in memory and takes byte snapshots of them.
#include "model/diagramform.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/preferences.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace wl::test {

// Every record of the document, in canonical order, as bytes.
inline QByteArray documentBytes() {
  QByteArray b;
  auto add = [&b](const auto& r) { b.append(reinterpret_cast<const char*>(&r), qsizetype(sizeof r)); };
  add(NetworkParms());
  for (const auto& p : NetworkTimingPlans()) add(p);
  ForEachArterialFrame([&](TDiagramForm* w) {
    add(w->FDiagramParms);
    for (const auto& l : w->FTimingPlanLayouts) add(l);
    add(w->FLabelFonts);
    add(w->FPlotFonts);
    add(w->FArterial);
    b.append(w->Caption.toUtf8());
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      add(n->Parameters().Record);
      for (const auto& t : n->Parameters().Timings) add(t);
    }
  });
  return b;
}

// An arterial of n intersections named by position, appended to the ring.
inline TDiagramForm* makeArtery(int n, uint16_t firstId = 0) {
  TDiagramForm* w = CreateArterialFrame(false, false);
  for (int i = 1; i <= n; ++i) {
    IntersectionLink* node = InsertIntersection(w, i, false);
    node->Parameters().Record.IDNumber = firstId ? firstId + i - 1 : 0;
    node->Parameters().Record.Distance = float(100 * i);
  }
  return w;
}

// Links A into B's ring of that kind by exchanging their slots.
inline void linkSlots(IntersectionLink* a, IntersectionLink* b, int kind) {
  std::swap(a->Parameters().Record.LinkSlots[kind], b->Parameters().Record.LinkSlots[kind]);
  LinksNeedResolving() = true;
}

inline LinkSlot slot(uint16_t artery, uint16_t intersection) { return LinkSlot{artery, intersection}; }

// The one reset of the state tests share: a new, empty document in place of
// the current one (its windows, undo list and trip logs go with it) and
// factory application settings.
inline void ResetDocumentAndSettings() {
  ResetApplicationSettings();
  ReplaceCurrentDocument(nullptr);
}

// A fresh, empty document with factory preferences for every test.
class DocumentTest : public ::testing::Test {
protected:
  void SetUp() override { resetAll(); }
  void TearDown() override { resetAll(); }
  static void resetAll() { ResetDocumentAndSettings(); }
};

}  // namespace wl::test
