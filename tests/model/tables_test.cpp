// Properties of the shared lookup tables.
#include "model/tables.h"

#include <gtest/gtest.h>

namespace wl {
namespace {

// After a quarter turn of an intersection approach 0 holds the old approach
// 3, approach 3 the old 1, approach 1 the old 2 and approach 2 the old 0; its
// forward code turns clockwise.
constexpr int QuarterTurnOf[4] = {2, 3, 1, 0};  // old approach -> new approach
int turnClockwise(int code) {
  switch (code) {
    case ORNorth: return OREast;
    case OREast: return ORSouth;
    case ORSouth: return ORWest;
    default: return ORNorth;
  }
}

TEST(ApproachMapping, SameOrientationMapsEveryApproachToItself) {
  for (int c = ORNorth; c <= ORWest; ++c)
    for (int h = 0; h < 4; ++h) EXPECT_EQ(ApproachMapping[h][c - 4][c - 4], h) << c << h;
}

TEST(ApproachMapping, TargetApproachTravelsTheSourceApproachDirection) {
  for (int h = 0; h < 4; ++h)
    for (int t = ORNorth; t <= ORWest; ++t)
      for (int s = ORNorth; s <= ORWest; ++s)
        EXPECT_EQ(ApproachDirectionName(t, ApproachMapping[h][t - 4][s - 4]), ApproachDirectionName(s, h))
            << "h " << h << " t " << t << " s " << s;
}

TEST(ApproachMapping, QuarterTurnOfTheSourceKeepsTheTarget) {
  for (int h = 0; h < 4; ++h)
    for (int t = ORNorth; t <= ORWest; ++t)
      for (int s = ORNorth; s <= ORWest; ++s)
        EXPECT_EQ(ApproachMapping[QuarterTurnOf[h]][t - 4][turnClockwise(s) - 4], ApproachMapping[h][t - 4][s - 4])
            << "h " << h << " t " << t << " s " << s;
}

TEST(ApproachMapping, EachTargetOrientationIsAPermutationAndMapsBackwards) {
  for (int t = ORNorth; t <= ORWest; ++t)
    for (int s = ORNorth; s <= ORWest; ++s) {
      int seen = 0;
      for (int h = 0; h < 4; ++h) {
        const int m = ApproachMapping[h][t - 4][s - 4];
        seen |= 1 << m;
        EXPECT_EQ(ApproachMapping[m][s - 4][t - 4], h);
      }
      EXPECT_EQ(seen, 15);
    }
}

TEST(ApproachMapping, NonCompassOrientationsKeepTheIndex) {
  EXPECT_EQ(MapApproach(2, ORNorth, ORRight), 2);
  EXPECT_EQ(MapApproach(3, OROutOf, OREast), 3);
  EXPECT_EQ(MapApproach(0, OREast, ORNorth), 2);
}

TEST(ApproachNameIndex, RowsAsGivenAndCodesAboveSevenRepeat) {
  const uint8_t rows[8][4] = {{0, 1, 3, 2}, {1, 0, 2, 3}, {2, 3, 0, 1}, {3, 2, 1, 0},
                              {4, 5, 7, 6}, {5, 4, 6, 7}, {6, 7, 4, 5}, {7, 6, 5, 4}};
  for (int c = 0; c < 16; ++c)
    for (int a = 0; a < 4; ++a) EXPECT_EQ(ApproachNameIndex[c * 4 + a], rows[c % 8][a]) << c << a;
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(ApproachNameIndex[c * 4], c);                          // approach 0 travels the code's way
    EXPECT_EQ(ApproachNameIndex[c * 4 + 1], OppositeOrientation[c]);  // approach 1 the opposite
  }
  EXPECT_EQ(ApproachDirectionName(200, 0), ApproachDirectionName(200 % 8, 0));
}

TEST(ApproachNameIndex, CrossStreetWordsFollowTheCompassPattern) {
  // Codes 0-3 name Right, Left, Into, OutOf as the compass codes name
  // North, South, East, West.
  for (int c = 0; c < 4; ++c)
    for (int a = 0; a < 4; ++a) EXPECT_EQ(ApproachNameIndex[c * 4 + a] + 4, ApproachNameIndex[(c + 4) * 4 + a]);
}

}  // namespace
}  // namespace wl
