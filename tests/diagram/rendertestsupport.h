#pragma once
// A small arterial of two signals with known timings, and helpers to render
// it into an image and look at pixels.
#include "diagram/diagramcanvas.h"
#include "diagram/renderdiagram.h"
#include "model/diagramform.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/offsets.h"
#include "model/preferences.h"
#include "platform/colorref.h"
#include "model/documentfixture.h"

#include <QImage>
#include <gtest/gtest.h>

namespace wl::test {

// Colours of the fixture, chosen so that every region can be told apart.
constexpr uint32_t kGreenRef = 0x0000C000;      // $00BBGGRR
constexpr uint32_t kForwardFillRef = 0x00C0C0C0;
constexpr uint32_t kReverseFillRef = 0x00F0C080;

inline QColor refColor(uint32_t ref) { return ColorOfRef(ref); }

// Cycle 100 s; two signals 1000 ft apart without turn phases: through splits
// 50 % on every approach, yellow 3 s and all-red 1 s, start-up lost time 3 s
// and clearance lost time 2 s. At 1000 ft in 20 s (about 34.09 mph) and
// offsets 0 % and 20 % the forward band passes whole.
struct TwoSignalFixture : ::testing::Test {
  TDiagramForm* diagram = nullptr;

  static constexpr double kSpeed = 1000.0 / 20.0 * 3600.0 / 5280.0;  // mph

  void SetUp() override {
    ResetDocumentAndSettings();
    NetworkTimingPlans()[0].CycleLength = 100.0f;
    DiagramColors[DCGreenTime] = kGreenRef;
    DiagramColors[DCForwardBandFill] = kForwardFillRef;
    DiagramColors[DCReverseBandFill] = kReverseFillRef;
    LayoutPrefs.ShowDateTime = 0;
    DefaultPrefs.LeftTurnSequence = 0;  // no left-turn phases

    diagram = CreateArterialFrame(false, false);
    diagram->Caption = QStringLiteral("Main Street");
    diagram->ArterialParms().Orientation = ORNorth;
    diagram->FDiagramParms.Width = 6.0f;
    diagram->FDiagramParms.HorizontalScale = 500.0f;  // ft per inch
    diagram->FTimingPlanLayouts[0].Height = 4.0f;
    diagram->FTimingPlanLayouts[0].VerticalScale = 50.0f;  // s per inch
    diagram->ScalingFactor = 100;
    for (int i = 1; i <= 2; ++i) InsertIntersection(diagram, i, false);
    IntersectionLink* a = diagram->FFirstIntersection;
    IntersectionLink* b = a->Next;
    a->Parameters().Record.Name.assign(QStringLiteral("First Ave"));
    b->Parameters().Record.Name.assign(QStringLiteral("Second Ave"));
    a->Parameters().Record.Distance = 1000.0f;
    b->Parameters().Record.Distance = 1000.0f;
    for (IntersectionLink* n = a; n; n = n->Next) {
      IntersectionRecord& r = n->Parameters().Record;
      for (ApproachRecord& ap : r.Approaches) {
        ap.Movements[MVThrough].Yellow = 3.0f;
        ap.Movements[MVThrough].AllRed = 1.0f;
        ap.Movements[MVThrough].StartUpLostTime = 3.0f;
        ap.Movements[MVThrough].ClearanceLostTime = 2.0f;
      }
      IntersectionTimingRecord& t = *n->Parameters().Timing(0);
      for (ApproachTimingRecord& at : t.Approaches) {
        at.LeftTurnPhasing = LTPNone;
        at.Splits[MVThrough].Split = 50.0f;
        at.Splits[MVLeft].Split = 0.0f;
        at.DesignSpeed = float(kSpeed);
        at.PostedSpeed = float(kSpeed);
      }
      for (DirectionBandBlock& block : t.Directions) block.Bands[0].Action = BAContinue;
    }
    setOffset(a, 0.0);
    setOffset(b, 20.0);
  }

  void TearDown() override {
    ResetDocumentAndSettings();
  }

  void setOffset(IntersectionLink* n, double percent) {
    IntersectionTimingRecord& t = *n->Parameters().Timing(0);
    t.Offset = float(percent);
    for (int d = 0; d < 2; ++d) {
      RecomputeBandOffsets(diagram->ArterialParms(), n->Parameters().Record, t, d, 100.0);
      RecomputeBandWidths(diagram->ArterialParms(), n->Parameters().Record, t, d, 100.0);
    }
  }

  IntersectionLink* first() const { return diagram->FFirstIntersection; }
  IntersectionLink* second() const { return diagram->FFirstIntersection->Next; }
};

// Where a drawing put an intersection's column; -1 when it has none.
inline int columnX(const DiagramFrame& f, const IntersectionLink* n) {
  const DiagramColumn* c = f.columnOf(n);
  return c ? c->X : -1;
}

// An image of the diagram's size at a resolution, filled with the background.
inline QImage blankImage(const TDiagramForm& d, int dpi) {
  const int w = int(d.FDiagramParms.Width * dpi) + 1;
  const int h = int(d.FTimingPlanLayouts[0].Height * dpi) + 1;
  QImage img(w, h, QImage::Format_RGB32);
  const int dpm = int(dpi / 0.0254 + 0.5);
  img.setDotsPerMeterX(dpm);
  img.setDotsPerMeterY(dpm);
  img.fill(refColor(DiagramColors[DCBackground]));
  return img;
}

// Pixels of the rectangle (clipped to the image) that have the colour.
inline int countColor(const QImage& img, QRect r, const QColor& c) {
  r = r.intersected(img.rect());
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (img.pixelColor(x, y).rgb() == c.rgb()) ++n;
  return n;
}

inline int countNot(const QImage& img, QRect r, const QColor& c) {
  r = r.intersected(img.rect());
  return r.width() * r.height() - countColor(img, r, c);
}

}  // namespace wl::test
