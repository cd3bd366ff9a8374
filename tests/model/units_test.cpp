/*
 * Checks how lengths, speeds and diagram scales are turned into text and rounded, along with a few
 * small text, angle and bit helpers. Values go in as feet, miles per hour and seconds, and the
 * global preferences choose the unit of the text. The tests therefore write to those preferences
 * before they call a formatter, and the fixture resets them around each test.
 */
#include "model/preferences.h"
#include "model/units.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace wl;

namespace {

class Units : public ::testing::Test {
protected:
  // Reset before and after, so that neither an earlier test nor this one passes its units on
  // through the global preferences.
  void SetUp() override { ResetApplicationSettings(); }
  void TearDown() override { ResetApplicationSettings(); }
};

}  // namespace

TEST_F(Units, DistancesInEveryUnit) {
  // The conversions start from feet: 1500 / 3 gives 500 yards, and 1000 x 0.3048 = 304.8 is shown
  // as 305 meters. Miles and kilometers keep four decimals.
  const struct {
    uint8_t unit;
    double feet;
    const char* longText;
    const char* shortText;
  } cases[] = {
      {0, 1320.4, "1320 feet", "1320 ft"},
      {1, 1500, "500 yards", "500 yd"},
      {2, 5280, "1.0000 miles", "1.0000 mi"},
      {3, 1000, "305 meters", "305 m"},
      {4, 5280, "1.6093 kilometers", "1.6093 km"},
  };
  for (const auto& c : cases) {
    UnitPrefs.DistanceUnit = c.unit;
    EXPECT_EQ(FormatDistance(LongDistanceNames, c.feet), QString::fromLatin1(c.longText));
    EXPECT_EQ(FormatDistance(ShortDistanceNames, c.feet), QString::fromLatin1(c.shortText));
  }
}

TEST_F(Units, SpeedsInEveryUnit) {
  // 30 mph is 44 feet a second, and 44 / 3 = 14.67 is shown as 14.7 yards. A value that rounds to
  // a whole number has no decimal, as 35.04 shows.
  const struct {
    uint8_t unit;
    double mph;
    const char* text;
  } cases[] = {
      {0, 30, "44 f/s"}, {1, 30, "14.7 y/s"}, {2, 35, "35 mph"},   {2, 35.04, "35 mph"},
      {3, 30, "13.4 m/s"}, {4, 25, "40.2 kph"}, {4, 0, "0 kph"},
  };
  for (const auto& c : cases) {
    UnitPrefs.SpeedUnit = c.unit;
    EXPECT_EQ(FormatSpeed(c.mph), QString::fromLatin1(c.text)) << int(c.unit);
  }
}

TEST_F(Units, ScalesInTheDiagramSizeUnit) {
  DiagramTimingPlanRecord plan;
  plan.VerticalScale = 40;
  DiagramParmRecord layout;
  layout.HorizontalScale = 600;
  EXPECT_EQ(FormatVerticalScale(plan), QStringLiteral("40.00 seconds/inch"));
  EXPECT_EQ(FormatHorizontalScale(layout), QStringLiteral("600.00 feet/inch"));
  UnitPrefs.SizeUnit = 1;
  UnitPrefs.DistanceUnit = 3;
  // 40 seconds per inch / 2.54 gives 15.75 per cm. The horizontal scale converts both units: 600 x
  // 0.3048 / 2.54 = 72 meters per cm.
  EXPECT_EQ(FormatVerticalScale(plan), QStringLiteral("15.75 seconds/cm"));
  EXPECT_EQ(FormatHorizontalScale(layout), QStringLiteral("72.00 meters/cm"));
  // This diagram type gets an empty text for its horizontal scale.
  layout.DiagramType = DTTimeLocation;
  EXPECT_EQ(FormatHorizontalScale(layout), QString());
}

TEST_F(Units, PowersOfTen) {
  // The power lies strictly below the size of x, so 10 gives exponent 0 and 1 gives -1, while 250
  // gives 2. The power takes the sign of x, and zero gives 0 for both.
  const struct {
    double x;
    int e;
    double p;
  } cases[] = {{0.5, -1, 0.1}, {-250, 2, -100}, {1, -1, 0.1}, {10, 0, 1}, {2.3, 0, 1}, {0.07, -2, 0.01}, {0, 0, 0}};
  for (const auto& c : cases) {
    // No case expects these start values, so an output left unwritten would fail.
    int e = 99;
    double p = -1;
    SplitPowerOfTen(c.x, e, p);
    EXPECT_EQ(e, c.e) << c.x;
    EXPECT_DOUBLE_EQ(p, c.p) << c.x;
  }
}

TEST_F(Units, StandardScalesRoundUpToOneToSixOrTenTimesAPowerOfTen) {
  // 250 is 2.5 x 100 and goes up to 300, and 6.4 is past 6 and goes to 10. The sign is kept, so
  // -250 becomes -300, and zero stays zero.
  const struct {
    double x;
    double want;
  } cases[] = {
      {2.3, 3},   {250, 300},   {2.0, 2.0},  {1.0, 1.0},  {3.0, 4.0}, {5.0, 6.0}, {0.07, 0.1},
      {6.4, 10},  {10, 10},     {100, 100},  {1000, 1000}, {0.1, 0.1}, {9.5, 10}, {-250, -300},
      {0, 0},     {1e-9, 1e-9},
  };
  for (const auto& c : cases) {
    double x = c.x;
    RoundToStandardScale(x);
    EXPECT_DOUBLE_EQ(x, c.want) << c.x;
    // Values such as 0.1 are inexact in both types, in different ways, and must not slip to the
    // next step in either.
    float f = float(c.x);
    RoundToStandardScale(f);
    EXPECT_FLOAT_EQ(f, float(c.want)) << c.x;
  }
  // Even multiples and powers of ten stay as they are (3 and 5 round half to even upwards).
  for (double x : {1.0, 2.0, 4.0, 6.0, 10.0, 20.0, 400.0, 0.6, 0.04}) {
    double y = x;
    RoundToStandardScale(y);
    EXPECT_DOUBLE_EQ(y, x);
  }
}

TEST_F(Units, PlotHeightAndTheFittedVerticalScale) {
  const TLabelFonts fonts = DefaultLabelFonts();  // title and names 11 points
  DiagramTimingPlanRecord plan;                   // 6.5 inches, "2 Cycles"
  // 6.5 - 11/48 - 2 x 11/48
  EXPECT_NEAR(PlotHeightWithoutText(plan, fonts), 6.5 - 33.0 / 48, 1e-12);
  LayoutPrefs.OffsetPlacement = OPBelowNames;
  LayoutPrefs.ShowDistances = 1;
  LayoutPrefs.ShowTravelTimes = 1;
  // The three options take another 33/48 inch, as much as three more lines of 11 points.
  EXPECT_NEAR(PlotHeightWithoutText(plan, fonts), 6.5 - 66.0 / 48, 1e-12);
  plan.Height = 1.0f;  // the text fills the diagram
  // The text needs 66/48 inch, more than the 1 inch there is. The result is then 6.5 instead of a
  // negative height.
  EXPECT_DOUBLE_EQ(PlotHeightWithoutText(plan, fonts), 6.5);

  LayoutPrefs = LayoutOptionsRecord();
  plan = DiagramTimingPlanRecord();
  FitVerticalScale(plan, fonts, 80);
  // Two cycles of 80 seconds are 160 seconds on 5.8125 inches, about 27.53 seconds per inch. The
  // standard scale below rounds this up to 30.
  EXPECT_NEAR(plan.VerticalScale, 160 / (6.5 - 33.0 / 48), 1e-4);
  LayoutPrefs.StandardVScale = 1;
  FitVerticalScale(plan, fonts, 80);
  EXPECT_FLOAT_EQ(plan.VerticalScale, 30.0f);
}

TEST_F(Units, SmallHelpers) {
  EXPECT_EQ(ReplaceTextInParens(QStringLiteral("Splits () && Phase Sequences"), QStringLiteral("sec")),
            QStringLiteral("Splits (sec) && Phase Sequences"));
  // Only the first pair of parentheses is filled.
  EXPECT_EQ(ReplaceTextInParens(QStringLiteral("Width (in) (x)"), QStringLiteral("cm")),
            QStringLiteral("Width (cm) (x)"));
  EXPECT_EQ(ReplaceTextInParens(QStringLiteral("No unit"), QStringLiteral("cm")), QStringLiteral("No unit"));
  // Letters after the first are lowered, and a word that starts with a digit gets no capital.
  EXPECT_EQ(CapitalizeWords(QStringLiteral("MAIN st & 5th AVE")), QStringLiteral("Main St & 5th Ave"));
  // The origin has no direction of its own and gives a quarter turn, where atan2 would give 0.
  EXPECT_DOUBLE_EQ(PolarAngle(0, 0), std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(PolarAngle(0, -1), -std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(PolarAngle(-1, 0), std::numbers::pi);
  uint16_t flags = 0x0F;
  // Clearing 0x03 from 0x0F leaves 0x0C, and setting 0x30 makes 0x3C. Of 0x11 only the bit 0x10 is
  // then set, which is enough for the check on any bit.
  AssignFlagBits<uint16_t>(flags, 0x03, false);
  EXPECT_EQ(flags, 0x0C);
  AssignFlagBits<uint16_t>(flags, 0x30, true);
  EXPECT_EQ(flags, 0x3C);
  EXPECT_TRUE(HasAnyFlagBit<uint16_t>(flags, 0x11));
  EXPECT_FALSE(HasAnyFlagBit<uint16_t>(flags, 0x03));
  int cells[3] = {};
  const int seven = 7;
  ReplicateRecord(cells, 3, &seven, sizeof seven);
  EXPECT_EQ(cells[2], 7);
}
