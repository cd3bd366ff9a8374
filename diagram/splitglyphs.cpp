/*
 * Builds arrow outlines in a square cell and keeps one 4 by 4 set of them in a static table. Each
 * glyph starts as a right-pointing through arrow or a left turn and is then mirrored and turned
 * into place. PrepareSplitGlyphs has to run before SplitGlyph, which otherwise hands out empty
 * glyphs. A glyph's address stays valid, but a later rebuild or FreeSplitArrowGlyphs changes what
 * is stored there.
 */
#include "diagram/splitglyphs.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <array>

namespace wl {

namespace {

struct GlyphTable {
  // -1 marks a table that is not built; PrepareSplitGlyphs raises sizes to at least 1, so it
  // cannot match.
  int Size = -1;
  bool Screen = false;
  bool LeftHand = false;
  QRgb Color = 0;
  std::array<std::array<TSplitArrow, 4>, 4> Glyphs;
};

GlyphTable& table() {
  static GlyphTable t;
  return t;
}

// A quarter turn inside the m x m cell: (x, y) becomes (m - 1 - y, x).
QTransform quarterTurn(int m) { return QTransform(0, 1, -1, 0, m - 1, 0); }
QTransform mirrorY(int m) { return QTransform(1, 0, 0, -1, 0, m - 1); }
QTransform mirrorX(int m) { return QTransform(-1, 0, 0, 1, m - 1, 0); }

// The bitmap is not carried over, so shapes have to be turned first and rasterised last.
TSplitArrow transformed(const TSplitArrow& a, const QTransform& t) {
  TSplitArrow r;
  r.Shaft = t.map(a.Shaft);
  r.Curve = t.map(a.Curve);
  r.Head = t.map(a.Head);
  r.SecondHead = t.map(a.SecondHead);
  r.Size = a.Size;
  r.PenWidth = a.PenWidth;
  return r;
}

TSplitArrow throughArrow(int m, double pw) {
  // These divide in whole pixels: m = 17 gives h = 8, o = 11 and q = 4, so the tip is at (16, 8)
  // and the base of the head runs from y 4 to 12.
  const double h = m / 2, o = 3 * m / 4 - 1, q = m / 4;
  TSplitArrow a;
  a.Size = m;
  a.PenWidth = pw;
  a.Head = QPolygonF({QPointF(m - 1, h), QPointF(o, h + q), QPointF(o, h - q)});
  a.Shaft = QPolygonF({QPointF(m - 1 - pw, h), QPointF(0, h)});
  return a;
}

// The left turn of approach 0 under right-hand traffic: in from the left
// edge, a quarter circle about the top left corner, out upward.
TSplitArrow turnArrow(int m, double pw) {
  const double r = 3 * m / 4;
  TSplitArrow a;
  a.Size = m;
  a.PenWidth = pw;
  a.Head = QPolygonF({QPointF(r, 0), QPointF(m / 2, m / 4), QPointF(m, m / 4)});
  QPainterPath path(QPointF(0, r));
  // Qt counts angles counterclockwise from three o'clock: 270 is the bottom of the circle, (0, r),
  // and the sweep of 90 ends at (r, 0), the tip of the head.
  path.arcTo(QRectF(-r, -r, 2 * r, 2 * r), 270, 90);
  a.Curve = path;
  return a;
}

}  // namespace

int GlyphRowOfMovement(int movement) {
  switch (movement) {
    case 1:
    case 2: return SGLeftTurn;
    case 3: return SGPedestrian;
    default: return SGThrough;
  }
}

int GlyphRowOfLaneGroup(int laneGroup) { return std::clamp(laneGroup, 0, 2); }

TSplitArrow BuildSplitGlyph(int row, int approach, int m, bool leftHandTraffic, double penWidth) {
  TSplitArrow base;
  switch (row) {
    case SGThrough: base = throughArrow(m, penWidth); break;
    case SGLeftTurn:
      base = turnArrow(m, penWidth);
      if (leftHandTraffic) base = transformed(base, mirrorY(m));
      break;
    case SGRightTurn:
      base = turnArrow(m, penWidth);
      if (!leftHandTraffic) base = transformed(base, mirrorY(m));
      break;
    default: {
      base = throughArrow(m, penWidth);
      base.SecondHead = mirrorX(m).map(base.Head);
      // Columns 1 and 3 repeat 0 and 2.
      approach &= 2;
      break;
    }
  }
  // Approach 0 as built; 3, 1 and 2 by successive quarter turns.
  static const int turns[4] = {0, 2, 3, 1};
  // The turns are clockwise on screen, so a through arrow points right, left, up and down for
  // approaches 0 to 3.
  const QTransform t = quarterTurn(m);
  for (int i = 0; i < turns[approach & 3]; ++i) base = transformed(base, t);
  return base;
}

void PrepareSplitGlyphs(int size, bool screen, bool leftHandTraffic, const QColor& color, int pixelsPerInchX) {
  GlyphTable& t = table();
  size = std::max(size, 1);
  if (t.Size == size && t.Screen == screen && t.LeftHand == leftHandTraffic && t.Color == color.rgb()) return;
  t.Size = size;
  t.Screen = screen;
  t.LeftHand = leftHandTraffic;
  t.Color = color.rgb();
  // Whole-number division: 96 gives 0, raised to 1, and 250 gives 2.
  const double pw = std::max(1, pixelsPerInchX / 100);
  for (int row = 0; row < 4; ++row)
    for (int a = 0; a < 4; ++a) {
      TSplitArrow g = BuildSplitGlyph(row, a, size, leftHandTraffic, pw);
      if (screen) {
        g.Bitmap = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it is cleared before painting; the painter then
        // ends with this block, before the glyph is moved.
        g.Bitmap.fill(Qt::transparent);
        QPainter p(&g.Bitmap);
        PaintSplitGlyph(p, g, color);
      }
      t.Glyphs[size_t(row)][size_t(a)] = std::move(g);
    }
}

const TSplitArrow& SplitGlyph(int row, int approach) { return table().Glyphs[size_t(row & 3)][size_t(approach & 3)]; }

int SplitGlyphSize() { return std::max(table().Size, 0); }

void FreeSplitArrowGlyphs() { table() = GlyphTable{}; }

}  // namespace wl
