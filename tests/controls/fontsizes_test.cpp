// The size list of the fonts pages: what a family offers and which size
// stands for the one a text had.
#include "controls/fontsizes.h"

#include <gtest/gtest.h>

namespace wl {
namespace {

// Sizes are two-digit strings, so 8 is listed as 08. The list has 17 entries, with indexes 0 to
// 16.
const QStringList Scalable = {"08", "09", "10", "11", "12", "14", "16", "18", "20",
                              "22", "24", "26", "28", "36", "48", "66", "72"};

TEST(FontSizeList, OffersTheFamilysSizesAndLocatesTheCurrentOne) {
  struct Case {
    const char* what;
    bool scalable;
    QList<int> raster;
    int current;
    QStringList sizes;
    int selected;
  };
  // Selected is the index of the first size not below the current one, or the last index if there
  // is none. Size 13 lies between 12 at index 4 and 14 at index 5 and gives 5; 96 is above 72 and
  // gives 16. Raster sizes are sorted, freed of duplicates and of values below 1, and used only if
  // the family is not scalable.
  const Case cases[] = {
      {"scalable, a listed size", true, {}, 12, Scalable, 4},
      {"scalable, a size between two", true, {}, 13, Scalable, 5},
      {"scalable, below the first", true, {}, 2, Scalable, 0},
      {"scalable, beyond the last: the last", true, {}, 96, Scalable, 16},
      {"scalable ignores raster sizes", true, {7, 9}, 9, Scalable, 1},
      {"raster: its own sizes once each, in order", false, {12, 8, 10, 8, 12}, 10, {"08", "10", "12"}, 1},
      {"raster lacking the size: the next larger", false, {8, 10, 14}, 11, {"08", "10", "14"}, 2},
      {"raster lacking the size: the largest", false, {8, 10, 14}, 20, {"08", "10", "14"}, 2},
      {"raster without sizes counts as scalable", false, {}, 10, Scalable, 2},
      {"a size of 0 or less is no size", false, {0, -3, 9}, 9, {"09"}, 0},
  };
  for (const Case& c : cases) {
    const FontSizeChoice choice = FontSizeList(c.scalable, c.raster, c.current);
    EXPECT_EQ(choice.Sizes, c.sizes) << c.what;
    EXPECT_EQ(choice.Selected, c.selected) << c.what;
  }
}

}  // namespace
}  // namespace wl
