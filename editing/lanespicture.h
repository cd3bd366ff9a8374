#pragma once
// Where the lanes picture of the intersection editor puts its glyphs: each
// approach's lanes form a row along one edge of the box, centred on it, one
// glyph per lane (approach 0 along the left edge from the bottom up, 1 along
// the right edge from the top down, 2 along the bottom from right to left, 3
// along the top from left to right). A shared turn lane adds a glyph of its
// kind on the neighbouring through lane, so both arrows share that lane.
#include "editing/editorworkingcopy.h"

#include <QRect>
#include <QSize>
#include <array>
#include <vector>

namespace wl {

struct LaneGlyph {
  int Approach = 0;
  int Glyph = 0;     // the lane group whose arrow is drawn: 0 through, 1 left, 2 right
  int Position = 0;  // lane position along the approach's row, from its start
  QRect Cell;        // the lane's square in the box
};

// served[k]: approach k's ApproachServiceState is not 1 (an approach without
// traffic is not drawn, nor one without lanes).
std::vector<LaneGlyph> LanesPictureGlyphs(const IntersectionRecord& intersection, const std::array<bool, 4>& served,
                                          bool leftHand, QSize box);

}  // namespace wl
