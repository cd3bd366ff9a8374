#include "editing/lanespicture.h"

#include <algorithm>

namespace wl {

namespace {

// The lane's square: position i of a row of n lanes of size s along the edge
// of approach k.
QRect laneCell(int k, int i, int n, int s, QSize box) {
  const int w = box.width(), h = box.height();
  switch (k) {
    case 0: return QRect(0, h / 2 + n * s / 2 - (i + 1) * s, s, s);
    case 1: return QRect(w - s, h / 2 - n * s / 2 + i * s, s, s);
    case 2: return QRect(w / 2 + n * s / 2 - (i + 1) * s, h - s, s, s);
    default: return QRect(w / 2 - n * s / 2 + i * s, 0, s, s);
  }
}

}  // namespace

std::vector<LaneGlyph> LanesPictureGlyphs(const IntersectionRecord& intersection, const std::array<bool, 4>& served,
                                          bool leftHand, QSize box) {
  std::vector<LaneGlyph> out;
  // Groups from the curb side: right, through, left (the other way round
  // with left-hand drive, where the turns also take each other's arrow).
  const int order[3] = {leftHand ? LGLeft : LGRight, LGThrough, leftHand ? LGRight : LGLeft};
  auto glyphOf = [leftHand](int group) { return leftHand && group != LGThrough ? LaneGroupCount - group : group; };
  int widest = 1;
  for (int k = 0; k < ApproachCount; ++k) {
    int n = 0;
    for (int g = 0; g < LaneGroupCount; ++g) n += intersection.Approaches[k].LaneGroups[g].Lanes;
    widest = std::max(widest, n);
  }
  // Square lanes that let the widest row and the two across it fit.
  const int s = std::max(1, std::min({box.width(), box.height()} ) / std::max(widest + 2, 8));

  for (int k = 0; k < ApproachCount; ++k) {
    const ApproachRecord& a = intersection.Approaches[k];
    int lanes[3];
    int n = 0;
    for (int g = 0; g < LaneGroupCount; ++g) n += lanes[g] = std::min<int>(a.LaneGroups[g].Lanes, 99);
    if (!served[size_t(k)] || n == 0) continue;
    const int through = lanes[LGThrough];
    auto add = [&](int group, int position) {
      out.push_back({k, glyphOf(group), position, laneCell(k, position, n, s, box)});
    };
    int position = 0;
    for (int step = 0; step < 3; ++step) {
      const int g = order[step];
      const bool shared = g != LGThrough && a.LaneGroups[g].SharedWithThrough && through > 0;
      // The first group's shared lane is the first through lane; the last
      // group's is the last through lane, passed already.
      if (shared && step == 2) add(g, position - 1);
      for (int i = 0; i < lanes[g]; ++i) add(g, position++);
      if (shared && step == 0) add(g, position);
    }
  }
  return out;
}

}  // namespace wl
