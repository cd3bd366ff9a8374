// Label placement, band-width texts and the arrow glyphs.
#include "diagram/diagramcanvas.h"
#include "diagram/diagramfonts.h"
#include "diagram/diagramframe.h"
#include "diagram/greenbands.h"
#include "diagram/splitglyphs.h"
#include "diagram/timingbars.h"
#include "diagram/timingslabels.h"
#include "model/cyclechange.h"
#include "model/preferences.h"
#include "platform/numeric.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace wl::test {
namespace {

struct LabelPlacement : ::testing::Test {
  TLabelFonts fonts = DefaultLabelFonts();
  DiagramFontSet fontSet{fonts, 96};
  DiagramColumn column;

  TTimingsLabels& add(int y, bool fixed = false) {
    TTimingsLabels& l = AddTimingsLabel(column, 0, 10, QStringLiteral("50 sec"), y, FrameRectangle{});
    l.Fixed = fixed;
    return l;
  }
  std::vector<int> ys() {
    std::vector<int> out;
    for (const TTimingsLabels& l : column.Labels[0]) out.push_back(l.Y);
    return out;
  }
  int h() { return fontSet.lineHeight(3); }
};

TEST_F(LabelPlacement, OverlappingLabelMovesUpIntoFreeRoom) {
  const int h = this->h();
  add(100);                // lowest
  add(100 - h / 2);        // overlaps the lowest by about half a line
  add(100 - 4 * h);        // well above: free room between
  PlaceTimingsLabels(column.Labels[0], fontSet);
  const std::vector<int> y = ys();
  ASSERT_EQ(y.size(), 3u);
  EXPECT_EQ(y[0], 100);
  // Moved up by the overlap: now just touching the label below.
  EXPECT_LE(y[1], 100 - 2 * (h / 2));
  EXPECT_EQ(y[2], 100 - 4 * h);
}

TEST_F(LabelPlacement, FixedLabelsNeverMove) {
  const int h = this->h();
  add(100, true);
  add(100 - h / 2, true);
  add(100 - 4 * h);
  PlaceTimingsLabels(column.Labels[0], fontSet);
  const std::vector<int> y = ys();
  EXPECT_EQ(y[0], 100);
  EXPECT_EQ(y[1], 100 - h / 2);
}

TEST_F(LabelPlacement, SortedLowestFirst) {
  add(10);
  add(300);
  add(150);
  PlaceTimingsLabels(column.Labels[0], fontSet);
  EXPECT_EQ(ys(), (std::vector<int>{300, 150, 10}));
}

TEST_F(LabelPlacement, LabelsOfCloseColumnsJoinOneGroup) {
  DiagramColumn next;
  column.X = 100;
  AddTimingsLabel(column, 1, 105, QStringLiteral("50 sec"), 80, FrameRectangle{});
  AddTimingsLabel(next, 0, 0, QStringLiteral("40 sec"), 80, FrameRectangle{});
  const int both = 2 * fontSet.textWidth(3, QStringLiteral("50 sec"));
  next.X = 100 + both + 7;  // room for both labels and the column
  EXPECT_FALSE(GroupLabelsOfCloseColumns(column, next, fontSet, 7));
  next.X = 100 + both;
  EXPECT_TRUE(GroupLabelsOfCloseColumns(column, next, fontSet, 7));
  EXPECT_EQ(column.Labels[1].size(), 2u);
  EXPECT_TRUE(next.Labels[0].empty());
}

TEST(BandWidthLabel, FollowsThePreferences) {
  ResetApplicationSettings();
  struct Case {
    uint16_t flags;
    uint8_t decimals;
    float width;
    const char* text;
  } cases[] = {
      {0, 0, 27.4f, "27"},
      {0, 0, 27.5f, "28"},
      {BFWidthsWithBW, 0, 27.4f, "BW:27"},
      {BFWidthUnits, 0, 27.4f, "27s"},
      {BFWidthsWithBW | BFWidthUnits, 1, 27.44f, "BW:27.4s"},
      {0, 2, 27.5f, "27.5"},   // optional digits: no trailing zero
      {0, 2, 27.0f, "27"},
      {0, 0, 12345.0f, "12,345"},
  };
  for (const Case& c : cases) {
    LayoutPrefs.BandFlags = c.flags;
    LayoutPrefs.BandWidthDecimals = c.decimals;
    BandRecord band{};
    band.Width = c.width;
    EXPECT_EQ(FormatBandWidthLabel(band).toStdString(), c.text) << c.width;
  }
  ResetApplicationSettings();
}

TEST(SplitGlyphs, QuarterTurnsPointTheApproachesTheirWays) {
  const int m = 12;
  // The tip of each through arrow: approach 0 right, 1 left, 2 up, 3 down.
  auto tip = [&](int approach) { return BuildSplitGlyph(SGThrough, approach, m, false, 1).Head[0]; };
  EXPECT_EQ(tip(0), QPointF(m - 1, m / 2));
  EXPECT_LT(tip(1).x(), 1);
  EXPECT_LT(tip(2).y(), 1);
  EXPECT_GT(tip(3).y(), m - 2);
  // Pedestrian arrows have two heads; columns 1 and 3 repeat 0 and 2.
  const TSplitArrow ped = BuildSplitGlyph(SGPedestrian, 1, m, false, 1);
  EXPECT_FALSE(ped.SecondHead.isEmpty());
  EXPECT_EQ(ped.Head, BuildSplitGlyph(SGPedestrian, 0, m, false, 1).Head);
  // Left-hand traffic mirrors the left-turn arrow into the right-turn one.
  EXPECT_EQ(BuildSplitGlyph(SGLeftTurn, 0, m, true, 1).Head, BuildSplitGlyph(SGRightTurn, 0, m, false, 1).Head);
  EXPECT_NE(BuildSplitGlyph(SGLeftTurn, 0, m, false, 1).Head, BuildSplitGlyph(SGRightTurn, 0, m, false, 1).Head);
}

TEST(SharedTextMeasures, EachFontAndTextHasItsOwnAndASecondDrawingMatchesTheFirst) {
  // Texts are measured and laid out once per font for every later drawing:
  // each part of a font's description and each text gets its own, and the
  // widths kept are those the font measures.
  const QFont base = DiagramFont(DefaultLabelFonts()[3], 96);
  FontTextCache* const shared = SharedFontTextCache(base);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(SharedFontTextCache(QFont(base)), shared);
  struct Variant {
    const char* part;
    std::function<void(QFont&)> apply;
  };
  const std::vector<Variant> variants = {
      {"family", [](QFont& f) { f.setFamily(f.family() == QStringLiteral("Serif") ? QStringLiteral("Sans")
                                                                                   : QStringLiteral("Serif")); }},
      {"size", [](QFont& f) { f.setPixelSize(f.pixelSize() + 3); }},
      {"bold", [](QFont& f) { f.setBold(!f.bold()); }},
      {"italic", [](QFont& f) { f.setItalic(!f.italic()); }},
      {"underline", [](QFont& f) { f.setUnderline(!f.underline()); }},
      {"strike-out", [](QFont& f) { f.setStrikeOut(!f.strikeOut()); }},
      {"letter spacing", [](QFont& f) { f.setLetterSpacing(QFont::AbsoluteSpacing, 2.0); }},
      {"hinting", [](QFont& f) { f.setHintingPreference(QFont::PreferFullHinting); }},
      {"kerning", [](QFont& f) { f.setKerning(!f.kerning()); }},
  };
  const QString text = QStringLiteral("Cross St 12  50 sec");
  DiagramFontSet fontSet(DefaultLabelFonts(), 96);
  const int baseWidth = fontSet.textWidth(3, text);
  EXPECT_EQ(baseWidth, QFontMetrics(base).horizontalAdvance(text));
  EXPECT_EQ(fontSet.textWidth(3, text + QLatin1Char('0')), QFontMetrics(base).horizontalAdvance(text + QLatin1Char('0')));
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.part);
    QFont f = base;
    v.apply(f);
    FontTextCache* own = SharedFontTextCache(f);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
  }

  // The same label drawn by a second drawing, from what the first kept.
  const auto draw = [&](const QFont& font) {
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    PainterCanvas canvas(p, false, Qt::white);
    TextRun run;
    run.Text = text;
    run.Font = font;
    run.FontKey = 0;
    run.Anchor = QPoint(4, 30);
    run.Color = Qt::black;
    canvas.text(run, DrawTag{});
    return image;
  };
  const QImage first = draw(base);
  EXPECT_EQ(draw(base), first);
  QFont bigger = base;
  bigger.setPixelSize(base.pixelSize() + 3);
  EXPECT_NE(draw(bigger), first);
}

TEST(LabelValues, EveryValueAndNumberOfDecimalsFormatsAsPrintfDoes) {
  // Label values are formatted once and found again by later drawings: each
  // value, unit and number of decimals (of splits and offsets apart) has its
  // own text, the second time as the first.
  const UnitsOfMeasureRecord saved = UnitPrefs;
  const double values[] = {0.0, -0.0, 0.5, 1.5, 2.5, 0.125, 12.345, 33.333333, 99.96, -3.25, 1e-9, 123456.789,
                           std::nan(""), HUGE_VAL};
  CycleUnitFactors seconds;
  seconds.SplitUnitToPercent = 1.25;
  seconds.OffsetUnitToPercent = 0.8;
  for (int pass = 0; pass < 2; ++pass)
    for (const CycleUnitFactors& units : {CycleUnitFactors{}, seconds})
      for (int places = 0; places <= 9; ++places) {
        UnitPrefs.SplitDecimals = uint8_t(places);
        UnitPrefs.OffsetDecimals = uint8_t(9 - places);
        for (double v : values) {
          SCOPED_TRACE(testing::Message() << v << " with " << places << " decimals, pass " << pass);
          EXPECT_EQ(FormatSplitValue(v, units),
                    QString::asprintf("%.*f", std::min(places, 7), SafeDiv(v, units.SplitUnitToPercent)));
          EXPECT_EQ(FormatOffsetValue(v, units),
                    QString::asprintf("%.*f", std::min(9 - places, 7), SafeDiv(v, units.OffsetUnitToPercent)));
        }
      }
  UnitPrefs = saved;
}

TEST(PainterCanvasState, WhatOthersChangeThroughThePainterIsSetAgain) {
  // The canvas does not set again the clip, font and pen the painter already
  // has from it. Whatever is changed through the painter between its items
  // is: the drawing equals one whose later items come from a canvas of their
  // own.
  const QFont small = DiagramFont(DefaultLabelFonts()[3], 96);
  QFont big = small;
  big.setPixelSize(small.pixelSize() + 6);
  const FrameRectangle clip{10, 10, 150, 50};
  const auto items = [&](PainterCanvas& canvas) {
    canvas.setClip(clip);
    TextRun run;
    run.Text = QStringLiteral("50 sec");
    run.Font = small;
    run.FontKey = 0;
    run.Anchor = QPoint(4, 30);
    run.Color = Qt::blue;
    canvas.text(run, DrawTag{});
    canvas.fillRect(FrameRectangle{100, 0, 200, 60}, Fill{Qt::darkGreen, 0, Qt::white}, DrawTag{});
  };
  struct Change {
    const char* what;
    std::function<void(QPainter&)> apply;
  };
  const std::vector<Change> changes = {
      {"clip", [](QPainter& p) { p.setClipRect(QRect(0, 0, 30, 30)); }},
      {"clipping off", [](QPainter& p) { p.setClipping(false); }},
      {"font", [&](QPainter& p) { p.setFont(big); }},
      {"pen", [](QPainter& p) { p.setPen(Qt::red); }},
      {"saved and restored", [&](QPainter& p) {
         p.save();
         p.setFont(big);
         p.setClipRect(QRect(0, 0, 30, 30));
         p.restore();
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const auto draw = [&](bool freshCanvas) {
      QImage image(200, 60, QImage::Format_RGB32);
      image.fill(Qt::white);
      QPainter p(&image);
      PainterCanvas canvas(p, false, Qt::white);
      items(canvas);
      c.apply(*canvas.painter());
      if (freshCanvas) {
        PainterCanvas fresh(p, false, Qt::white);
        items(fresh);
      } else {
        items(canvas);
      }
      return image;
    };
    EXPECT_EQ(draw(false), draw(true));
  }
}

}  // namespace
}  // namespace wl::test
