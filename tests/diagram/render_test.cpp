// Rendering onto images: pixel probes where bars, bands and labels must and
// must not be, at two resolutions and in black and white; and the drawing's
// decisions read from a recorded rendering.
#include "diagram/renderdiagram.h"
#include "diagram/renderhooks.h"
#include "gps/triplog.h"
#include "model/timingplans.h"
#include "rendertestsupport.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace wl::test {
namespace {

// The three results come from a single pass of render(), so coordinates taken from frame and item
// bounds apply directly to the pixels of image. Mixing them between two renderings at different
// resolutions would probe the wrong places.
struct Rendered {
  QImage image;
  DiagramFrame frame;
  std::vector<DrawItem> items;
};

DeviceTraits screenAt(int dpi, bool mono = false) {
  DeviceTraits t;
  t.LogicalDpiX = t.LogicalDpiY = dpi;
  t.Monochrome = mono;
  return t;
}

// Draws the diagram once and keeps both views of the result: PainterCanvas puts the pixels on the
// image, while RecordingCanvas wraps it and notes each item with its role, intersection and
// direction. Tests can so probe colours, or ask what was drawn where pixels could not tell.
Rendered render(TDiagramForm& d, int dpi, bool mono = false) {
  Rendered r;
  r.image = blankImage(d, dpi);
  QPainter p(&r.image);
  const DeviceTraits traits = screenAt(dpi, mono);
  PainterCanvas target(p, mono, refColor(DiagramColors[DCBackground]));
  RecordingCanvas canvas(&target);
  RenderDiagram(d, canvas, DrawingTarget{DrawingKind::Screen, traits, {}}, r.frame);
  // Painting must be finished before the image leaves the function, because a QPainter may not
  // outlive or lose the device it is active on.
  p.end();
  r.items = canvas.items();
  return r;
}

// An intersection or direction of -1 matches every value, so itemsOf(r, role) gives all items of a
// role in the order they were drawn. The items are copied, which lets a test call
// itemsOf(render(...), ...) and keep the result after the temporary rendering is gone.
std::vector<DrawItem> itemsOf(const Rendered& r, DrawRole role, int intersection = -1, int direction = -1) {
  std::vector<DrawItem> out;
  for (const DrawItem& i : r.items)
    if (i.Tag.Role == role && (intersection < 0 || i.Tag.Intersection == intersection) &&
        (direction < 0 || i.Tag.Direction == direction))
      out.push_back(i);
  return out;
}

// Pixel row of a time in percent of the cycle above the plot's bottom.
int yAt(const DiagramFrame& f, double percent) {
  // Image rows grow downward while time grows upward, hence the subtraction. With a bottom of 400
  // and 2 pixels per percent, 75 % lies at row 250. Values above 100 reach into the next cycle:
  // 120 % is the 20 % point of the second one.
  return f.PlotRect.bottom - int(std::lround(percent * f.PixelsPerPercent));
}

// A small square around a point.
QRect around(int x, int y, int r = 1) { return QRect(x - r, y - r, 2 * r + 1, 2 * r + 1); }

class RenderProbes : public TwoSignalFixture, public ::testing::WithParamInterface<int> {};

TEST_P(RenderProbes, BarsBandsAndLabelsWhereTheyBelong) {
  const int dpi = GetParam();
  const Rendered r = render(*diagram, dpi);
  const DiagramFrame& f = r.frame;
  ASSERT_TRUE(f.Valid);
  const QColor bg = refColor(DiagramColors[DCBackground]);
  const QColor green = refColor(kGreenRef), yellow = refColor(DiagramColors[DCYellowTime]),
               red = refColor(DiagramColors[DCRedTime]);
  const int x1 = columnX(f, first()), x2 = columnX(f, second());
  // The columns must scale with the resolution. The signals are 1000 ft apart at 500 ft per inch,
  // which is 2 inches: 192 and 384 pixels at 96 dpi, 600 and 1200 at 300 dpi.
  EXPECT_EQ(x1, 2 * dpi);
  EXPECT_EQ(x2, 4 * dpi);
  // Each column carries two bars, the forward one BarGap to the left of its centre and the reverse
  // one BarGap to the right. The probes aim at the middle of a bar, so that all 9 pixels of a 3 by
  // 3 square must have its colour.
  const int fwd1 = x1 - f.BarGap, rev1 = x1 + f.BarGap, fwd2 = x2 - f.BarGap;

  // Signal 1 (offset 0): green 0-46 %, yellow 46-49 %, red from 50 %.
  EXPECT_EQ(countColor(r.image, around(fwd1, yAt(f, 20)), green), 9);
  EXPECT_EQ(countColor(r.image, around(rev1, yAt(f, 20)), green), 9);
  // The yellow stretch is only 3 % high, so a single pixel at its middle is probed (46 + 1.5 =
  // 47.5); a larger square could touch green or red at the low resolution.
  EXPECT_EQ(countColor(r.image, around(fwd1, yAt(f, 47.5), 0), yellow), 1);
  EXPECT_EQ(countColor(r.image, around(fwd1, yAt(f, 75)), red), 9);
  EXPECT_EQ(countColor(r.image, around(fwd1, yAt(f, 120)), green), 9);  // next cycle
  // Signal 2 (offset 20 %): red at 10 %, green at 40 %.
  EXPECT_EQ(countColor(r.image, around(fwd2, yAt(f, 10)), red), 9);
  // With its offset of 20 % signal 2 is green from 20 to 66 % and red from 70 to 120 %. The red
  // found at 10 % therefore belongs to the cycle that began at -80 %, which must be drawn as well.
  EXPECT_EQ(countColor(r.image, around(fwd2, yAt(f, 40)), green), 9);
  // No bar between the columns.
  EXPECT_EQ(countColor(r.image, QRect(x1 + 4 * f.BarWidth, f.PlotRect.top, x2 - x1 - 8 * f.BarWidth,
                                      f.PlotRect.height()),
                       green),
            0);

  // Bands at the middle of the link, 10 s after leaving signal 1: forward
  // 13-58 s, reverse 33-78 s (1 % = 1 s here).
  const int mid = (x1 + x2) / 2;
  // The forward band leaves signal 1 from 3 s (start-up lost time) to 48 s (50 less 2 s
  // clearance), the reverse one leaves signal 2 from 23 to 68 s; 10 s of travel gives the ranges
  // above. They overlap from 33 to 58 s, so 20 and 70 % are probed, where only one band lies. 90
  // and 5 % fall between bands of successive cycles.
  const QColor fwdFill = refColor(kForwardFillRef), revFill = refColor(kReverseFillRef);
  EXPECT_EQ(countColor(r.image, around(mid, yAt(f, 20), 2), fwdFill), 25);
  EXPECT_EQ(countColor(r.image, around(mid, yAt(f, 70), 2), revFill), 25);
  EXPECT_EQ(countColor(r.image, around(mid, yAt(f, 90), 2), bg), 25);
  EXPECT_EQ(countColor(r.image, around(mid, yAt(f, 5), 2), bg), 25);

  // Band edges: dotted start edge (green) through the middle of the link.
  EXPECT_FALSE(itemsOf(r, DrawRole::BandStartEdge, 0, 0).empty());

  // Split labels: left of the forward bars, right of the reverse ones, with
  // ink inside and none across the link at the same height.
  const auto fwdLabels = itemsOf(r, DrawRole::SplitLabel, 0, 0);
  const auto revLabels = itemsOf(r, DrawRole::SplitLabel, 0, 1);
  ASSERT_FALSE(fwdLabels.empty());
  ASSERT_FALSE(revLabels.empty());
  for (const DrawItem& l : fwdLabels) {
    // A split label may also consist of items that are not text, such as the arrow glyphs of
    // another label style; only text items carry the value.
    if (l.Kind != DrawItem::ItemText) continue;
    EXPECT_EQ(l.Text, QStringLiteral("50 sec"));
    EXPECT_LE(l.Bounds.right(), x1);
    // A label can reach beyond the plot, so only its part between the plot's top and bottom is
    // searched for ink. The width of 10000 merely exceeds the image, and an empty plot gives an
    // empty rectangle, whose count of 0 fails the check.
    const QRect inside = l.Bounds.intersected(f.PlotRect.isEmpty() ? QRect() : QRect(0, f.PlotRect.top, 10000,
                                                                                        f.PlotRect.height()));
    EXPECT_GT(countNot(r.image, inside, bg), 0);
  }
  for (const DrawItem& l : revLabels)
    if (l.Kind == DrawItem::ItemText) EXPECT_GE(l.Bounds.left(), x1);
  // The first label's rectangle is moved, with its size kept, to the middle of the link at 90 %.
  // No band passes there, so a single pixel that is not background would be stray drawing.
  const QRect sample = fwdLabels.front().Bounds;
  EXPECT_EQ(countNot(r.image, sample.translated(mid - sample.center().x(), yAt(f, 90) - sample.center().y()), bg), 0);

  // Names under the plot, title above it.
  const auto names = itemsOf(r, DrawRole::Name);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_GT(countNot(r.image, names[0].Bounds, bg), 0);
  EXPECT_GE(names[0].Bounds.top(), f.PlotRect.bottom);
  EXPECT_GT(countNot(r.image, QRect(0, 0, 20, f.PlotRect.top - 1), bg), 0);  // "100 sec"
}

INSTANTIATE_TEST_SUITE_P(Resolutions, RenderProbes, ::testing::Values(96, 300));

TEST_F(TwoSignalFixture, MonochromeDrawsBlackAndWhiteOnly) {
  const Rendered r = render(*diagram, 150, true);
  const DiagramFrame& f = r.frame;
  const QColor black(Qt::black), white(Qt::white);
  // Every third pixel in both directions is enough to catch a coloured area, and visits about a
  // ninth of the image.
  for (int y = 0; y < r.image.height(); y += 3)
    for (int x = 0; x < r.image.width(); x += 3) {
      const QRgb c = r.image.pixel(x, y);
      // Text edges may be smoothed to grey; everything else is black or white.
      if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)) FAIL() << "colour at " << x << "," << y;
    }
  const int x1 = columnX(f, first()), fwd1 = x1 - f.BarGap;
  // Black and white drawing tells areas apart by how dense their pattern is, so the checks compare
  // shares of black instead of colours. The rectangle is clipped first, so that the divisor counts
  // the same pixels as countColor; it must overlap the image, or the divisor would be 0.
  auto blackShare = [&](QRect rr) {
    rr = rr.intersected(r.image.rect());
    return double(countColor(r.image, rr, black)) / (rr.width() * rr.height());
  };
  const int half = f.BarWidth / 2;
  // Both rectangles stay clear of the changes of colour: red runs from 50 to 100 %, and 55 to 90 %
  // is taken; green runs from 0 to 46 %, and 5 to 40 % is taken. The later time is the smaller
  // row, so it gives the top edge.
  const QRect redBar(fwd1 - half, yAt(f, 90), f.BarWidth, yAt(f, 55) - yAt(f, 90));
  const QRect greenBar(fwd1 - half, yAt(f, 40), f.BarWidth, yAt(f, 5) - yAt(f, 40));
  const int mid = (columnX(f, first()) + columnX(f, second())) / 2;
  // The order of density is what must hold: red darkest, then green, then the band fill, then the
  // plain background. The limits 0.6 and 0.2 leave the patterns themselves some freedom.
  EXPECT_GT(blackShare(redBar), 0.6);
  EXPECT_GT(blackShare(greenBar), 0.2);
  EXPECT_LT(blackShare(greenBar), blackShare(redBar));
  EXPECT_GT(blackShare(around(mid, yAt(f, 20), 6)), 0.0);                         // band fill pattern
  EXPECT_LT(blackShare(around(mid, yAt(f, 20), 6)), blackShare(greenBar));
  EXPECT_EQ(countColor(r.image, around(mid, yAt(f, 90), 6), white), 13 * 13);    // nothing there
}

TEST_F(TwoSignalFixture, DirectionWithFullThroughSplitHasNoBarNorLabels) {
  // A through split of the whole cycle means the signal never stops this direction. Only approach
  // 0 is changed, so the reverse direction at the same signal must still have all its bars and
  // labels, which shows that the two are decided separately.
  first()->Parameters().Timing(0)->Approaches[0].Splits[MVThrough].Split = 100.0f;
  const Rendered r = render(*diagram, 96);
  for (DrawRole role : {DrawRole::BarGreen, DrawRole::BarYellow, DrawRole::BarRed, DrawRole::SplitLabel}) {
    EXPECT_TRUE(itemsOf(r, role, 0, 0).empty()) << int(role);
    EXPECT_FALSE(itemsOf(r, role, 0, 1).empty()) << int(role);
  }
}

TEST_F(TwoSignalFixture, OffsetBelowOnePercentIsMarkedOneCycleHigher) {
  setOffset(first(), 0.4);
  const Rendered r = render(*diagram, 96);
  const auto ticks = itemsOf(r, DrawRole::OffsetTick, 0);
  ASSERT_EQ(ticks.size(), 1u);
  // 0.4 % is below 1 %, so the tick belongs at 0.4 + 100 = 100.4 %, not next to the bottom edge of
  // the plot. The label still gives the offset in seconds: 0.4 % of 100 s is 0.4 s, rounded to 0.
  EXPECT_EQ(ticks[0].Points[0].y(), r.frame.PlotRect.bottom - int(std::lround(100.4 * r.frame.PixelsPerPercent)));
  // The label shows the offset itself.
  const auto labels = itemsOf(r, DrawRole::OffsetLabel, 0);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].Text, QStringLiteral("0 sec"));
}

TEST_F(TwoSignalFixture, SplitsJustOnceLabelTheLowestCycleOnly) {
  auto throughLabels = [&] {
    const Rendered r = render(*diagram, 96);
    int n = 0;
    for (const DrawItem& i : itemsOf(r, DrawRole::SplitLabel, 0, 0))
      if (i.Kind == DrawItem::ItemText) ++n;
    return n;
  };
  EXPECT_EQ(throughLabels(), 2);  // cycles starting at 0 % and 100 %
  LayoutPrefs.SplitFlags |= SPOneCycle;
  EXPECT_EQ(throughLabels(), 1);
}

TEST_F(TwoSignalFixture, LabelPrefixes) {
  // A leading left turn of the reverse approach at signal 1.
  IntersectionTimingRecord& t = *first()->Parameters().Timing(0);
  t.Approaches[1].LeftTurnPhasing = LTPLead;
  // The left turn takes 10 % from the through movement, so that the reverse approach still adds up
  // to 50 %.
  t.Approaches[1].Splits[MVLeft].Split = 10.0f;
  t.Approaches[1].Splits[MVThrough].Split = 40.0f;
  // The preferences are read while drawing, so each combination needs a rendering of its own. The
  // forward side of signal 1 is searched even for the reverse approach's left turn, whose label is
  // expected there.
  auto textsOf = [&](int style, uint8_t rule) {
    LayoutPrefs.SplitLabelStyle = style;
    LayoutPrefs.DriveRule = rule;
    const Rendered r = render(*diagram, 96);
    QStringList texts;
    for (const DrawItem& i : itemsOf(r, DrawRole::SplitLabel, 0, 0))
      if (i.Kind == DrawItem::ItemText) texts << i.Text;
    return texts;
  };
  EXPECT_TRUE(textsOf(1, 0).contains(QStringLiteral("NT 50 sec")));
  EXPECT_TRUE(textsOf(1, 0).contains(QStringLiteral("SL 10 sec")));
  EXPECT_TRUE(textsOf(1, 1).contains(QStringLiteral("SR 10 sec")));  // left-hand traffic
  EXPECT_TRUE(textsOf(2, 0).contains(QStringLiteral("NBT 50 sec")));
  EXPECT_TRUE(textsOf(3, 0).contains(QString(QChar(0x03C6)) + QStringLiteral("2 50 sec")));
  // Arrows: a glyph and the value.
  LayoutPrefs.SplitLabelStyle = 0;
  const Rendered r = render(*diagram, 96);
  const auto withGlyphs = itemsOf(r, DrawRole::SplitLabel, 0, 0);
  EXPECT_TRUE(std::any_of(withGlyphs.begin(), withGlyphs.end(), [](const DrawItem& i) { return i.Kind == DrawItem::ItemGlyph; }));
}

TEST_F(TwoSignalFixture, TimeZeroLinesDashedWithTicksSolidWithGrid) {
  LayoutPrefs.TimeMarkerStyle = 0;
  auto lines = itemsOf(render(*diagram, 96), DrawRole::TimeZeroLine);
  ASSERT_EQ(lines.size(), 2u);  // 0 % and 100 %
  EXPECT_EQ(lines[0].Style, Qt::DashLine);
  LayoutPrefs.TimeMarkerStyle = 1;
  lines = itemsOf(render(*diagram, 96), DrawRole::TimeZeroLine);
  EXPECT_EQ(lines[0].Style, Qt::SolidLine);
}

TEST_F(TwoSignalFixture, OneWayArteryHasNoBandsAgainstTraffic) {
  diagram->ArterialParms().OneWay = 1;  // the reverse direction carries nothing
  const Rendered r = render(*diagram, 96);
  EXPECT_FALSE(itemsOf(r, DrawRole::BandStartEdge, -1, 0).empty());
  EXPECT_TRUE(itemsOf(r, DrawRole::BandStartEdge, -1, 1).empty());
  EXPECT_TRUE(itemsOf(r, DrawRole::BandFill, -1, 1).empty());
}

TEST_F(TwoSignalFixture, BothSpeedsDrawTwoBandSetsExceptInTimeLocation) {
  auto edges = [&](uint8_t speeds) {
    // The speed stays set after the call, but each call sets its own before rendering, so the two
    // calls compared at the end may run in either order.
    diagram->FArterial.Directions[0].BandSpeed = speeds;
    return itemsOf(render(*diagram, 96), DrawRole::BandStartEdge, -1, 0).size();
  };
  const size_t one = edges(BSDesignSpeed);
  // Without this the doubling below would also hold for no edges at all. The fixture gives both
  // speeds the same value, so the two band sets lie on top of each other; only the recorded items
  // can tell them apart, not the pixels.
  ASSERT_GT(one, 0u);
  EXPECT_EQ(edges(BSBothSpeeds), 2 * one);
  diagram->FDiagramParms.DiagramType = DTTimeLocation;
  EXPECT_EQ(edges(BSBothSpeeds), edges(BSDesignSpeed));
}

TEST_F(TwoSignalFixture, OneBandPerDirectionStartsInItsOwnArea) {
  LayoutPrefs.BandFlags |= BFOneBandPerDirection | BFSeparateCycles;
  diagram->FTimingPlanLayouts[0].VerticalScale = 100.0f;  // room for the directions apart
  const Rendered r = render(*diagram, 96);
  // The area of a direction is looked up below, which has a meaning only when the directions
  // really were drawn apart. At 100 s per inch a cycle takes half the fixture's height, which
  // leaves room for both areas.
  ASSERT_TRUE(r.frame.DirectionsApart);
  const auto forward = itemsOf(r, DrawRole::BandStartEdge, -1, 0);
  const auto reverse = itemsOf(r, DrawRole::BandStartEdge, -1, 1);
  ASSERT_EQ(forward.size(), 1u);
  ASSERT_EQ(reverse.size(), 1u);
  // The reverse band leaves signal 2 (the right end of its edge) at or above
  // the reverse area's bottom, within one cycle of it.
  const QPoint leave = reverse[0].Points[0];
  const int areaBottom = r.frame.SplitDirectionRects[1].bottom;
  EXPECT_LE(leave.y(), areaBottom);
  // Rows grow downward, so above the bottom means a smaller y. The band may start up to 100 % of
  // the cycle above it, with 3 pixels allowed for rounding.
  EXPECT_GT(leave.y(), areaBottom - int(100 * r.frame.PixelsPerPercent) - 3);
}

TEST_F(TwoSignalFixture, BandFromSideStreetTurnBendsWithTheCurveOption) {
  IntersectionTimingRecord& t = *first()->Parameters().Timing(0);
  BandEntry& leftIn = t.Directions[0].Bands[1];
  leftIn.Action = BAContinue;  // carried from the first signal
  leftIn.Offset = 60.0f;
  leftIn.OffsetHeld = 1;
  leftIn.Width = 10.0f;
  leftIn.WidthHeld = 1;
  first()->Parameters().Record.Approaches[3].Movements[MVLeft].StartUpLostTime = 6.0f;  // 3 s later than through
  // The number of points tells the shape of an edge: two for a straight line, three for one with a
  // bend. The first link holds edges of the through band as well, so the checks look for a
  // three-point edge among them rather than expect one in a fixed place.
  auto cornersOfFirstLink = [&] {
    std::vector<int> corners;
    for (const DrawItem& i : itemsOf(render(*diagram, 96), DrawRole::BandStartEdge, 0, 0))
      corners.push_back(int(i.Points.size()));
    return corners;
  };
  const std::vector<int> bent = cornersOfFirstLink();
  EXPECT_NE(std::find(bent.begin(), bent.end(), 3), bent.end());
  // The first rendering relies on the curve being on by default. With it off, the same band must
  // lose its corner, so the bend comes from this option and not from the band's data.
  LayoutPrefs.BandFlags &= uint16_t(~BFAccelerationCurve);
  const std::vector<int> straight = cornersOfFirstLink();
  EXPECT_EQ(std::find(straight.begin(), straight.end(), 3), straight.end());
}

// The trip logs come from the hooks' owner, as the program's collection
// hands them over.
struct RecordingHooks : RenderHooks {
  int trajectories = 0, annotationPasses = 0, steps = 0;
  // The hooks own the logs; selected and the pointers in drawn only refer to them and must not be
  // used once logs is cleared.
  std::vector<std::unique_ptr<TTripLog>> logs;
  TTripLog* selected = nullptr;
  std::vector<std::pair<TTripLog*, bool>> drawn;
  void progressStep() override { ++steps; }
  int tripLogCount() override { return int(logs.size()); }
  TTripLog* tripLogAt(int index) override { return logs.at(size_t(index)).get(); }
  TTripLog* selectedTripLog() override { return selected; }
  void drawTrajectory(QPainter&, const TDiagramForm&, const DiagramFrame&, TTripLog& log, bool isSelected) override {
    ++trajectories;
    drawn.emplace_back(&log, isSelected);
  }
  void drawAnnotations(QPainter&, const TDiagramForm&, const DiagramFrame&) override { ++annotationPasses; }
};

TEST_F(TwoSignalFixture, TripLogsAndAnnotationsGoThroughTheirOwners) {
  RecordingHooks hooks;
  installRenderHooks(&hooks);
  render(*diagram, 96);
  EXPECT_EQ(hooks.trajectories, 0);  // no trip logs: nothing drawn
  EXPECT_EQ(hooks.annotationPasses, 0);
  EXPECT_GE(hooks.steps, 2);         // per intersection and band link

  hooks.logs.push_back(std::make_unique<TTripLog>());
  hooks.logs.push_back(std::make_unique<TTripLog>());
  hooks.selected = hooks.logs[1].get();
  diagram->FAnnotations.push_back(std::make_unique<TDiagramAnnotationItem>());
  render(*diagram, 96);
  EXPECT_EQ(hooks.trajectories, 2);
  // Comparing the pairs checks three things at once: each log is drawn once, in the order of the
  // collection, and only the second is marked as selected.
  EXPECT_EQ(hooks.drawn, (std::vector<std::pair<TTripLog*, bool>>{{hooks.logs[0].get(), false},
                                                                  {hooks.logs[1].get(), true}}));
  EXPECT_EQ(hooks.annotationPasses, 1);

  diagram->FDiagramParms.DiagramType = DTTimeLocation;  // draws neither
  render(*diagram, 96);
  // The counters add up over the renderings, so unchanged values mean that this one called neither
  // hook.
  EXPECT_EQ(hooks.trajectories, 2);
  EXPECT_EQ(hooks.annotationPasses, 1);
  // The hooks live on this test's stack and must be removed before it ends, or later renderings
  // would call a dead object. The checks above are EXPECTs, which go on after a failure; an ASSERT
  // would return before this line.
  installRenderHooks(nullptr);
}

TEST_F(TwoSignalFixture, EmptyArteryDrawsNothing) {
  // After this first() and second() have no signal to give. The image size comes from the
  // diagram's own settings, so the rendering still has a surface to draw on.
  FreeIntersectionList(diagram);
  const Rendered r = render(*diagram, 96);
  EXPECT_TRUE(r.items.empty());
}

}  // namespace
}  // namespace wl::test
