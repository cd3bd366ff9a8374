/*
 * Gathers the labels beside a diagram's columns while it is drawn and paints them at the end.
 * AddTimingsLabel fills a column's two lists, GroupLabelsOfCloseColumns may merge the facing lists
 * of two columns, and PlaceAndDrawTimingsLabels then sorts, spreads and draws one list. Merging
 * has to come before placing, since labels are kept apart only within a list.
 */
#include "diagram/timingslabels.h"

#include "diagram/renderstate.h"
#include "diagram/splitglyphs.h"

#include <algorithm>

namespace wl {

QString TTimingsLabels::FullText() const {
  QString s;
  if (PhaseSymbol) s += SymbolCharacter(102);
  s += Text;
  if (TrailingSymbol) s += SymbolCharacter(TrailingSymbol);
  return s;
}

int TTimingsLabels::TextHeight(DiagramFontSet& fonts) const { return fonts.lineHeight(FontRegion, FontSize); }

int TTimingsLabels::TextWidth(DiagramFontSet& fonts) const {
  return fonts.textWidth(FontRegion, FullText(), FontSize) + (Glyph ? Glyph->Size : 0);
}

bool CompareLabelsByY(const TTimingsLabels& a, const TTimingsLabels& b) { return a.Y > b.Y; }

TTimingsLabels& AddTimingsLabel(DiagramColumn& column, int list, int x, const QString& text, int y,
                                const FrameRectangle& clip) {
  return column.Labels[list & 1].emplace_back(x, text, y, clip);
}

int WidestLabel(const TTimingLabelList& list, DiagramFontSet& fonts) {
  int w = 0;
  for (const TTimingsLabels& l : list) w = std::max(w, l.TextWidth(fonts));
  return w;
}

bool GroupLabelsOfCloseColumns(DiagramColumn& column, DiagramColumn& next, DiagramFontSet& fonts, int columnWidth) {
  if (next.Labels[0].empty()) return false;
  const int right = WidestLabel(column.Labels[1], fonts);
  const int left = WidestLabel(next.Labels[0], fonts);
  // With columns at 100 and 160, labels 30 and 25 wide and a column width of 8, the 60 between
  // them is less than the needed 63, so the lists are joined.
  if (next.X - column.X >= right + left + columnWidth) return false;
  TTimingLabelList& into = column.Labels[1];
  into.insert(into.end(), std::make_move_iterator(next.Labels[0].begin()),
              std::make_move_iterator(next.Labels[0].end()));
  next.Labels[0].clear();
  return true;
}

void PlaceTimingsLabels(TTimingLabelList& list, DiagramFontSet& fonts) {
  std::stable_sort(list.begin(), list.end(), CompareLabelsByY);
  const size_t n = list.size();
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < n; ++i) {
      TTimingsLabels& l = list[i];
      if (l.Fixed) continue;
      // The previous label lies below this one, the next one above it.
      const int t = i > 0 ? l.Bottom(fonts) - list[i - 1].Top(fonts) : 0;
      const int g = i + 1 < n ? list[i + 1].Bottom(fonts) - l.Top(fonts) : 0;
      // A label moves only when it overlaps one neighbour and has room towards the other. With t
      // at 4 and g at -10 it goes up by 4; overlapped on both sides it stays.
      if (t > 0 && g < 0)
        l.Y -= t;
      else if (t < 0 && g > 0)
        l.Y += g;
    }
}

void PlaceAndDrawTimingsLabels(RenderState& state, TTimingLabelList& list) {
  DiagramFontSet& fonts = state.Fonts;
  PlaceTimingsLabels(list, fonts);
  for (const TTimingsLabels& l : list) {
    state.Canvas.setClip(l.Clip);
    int x = l.X;
    if (l.Glyph) {
      const int gw = l.Glyph->Size;
      // Glyph and text share the anchor: for X 200 and a glyph 12 wide, right-aligned text ends at
      // 188, where the glyph starts, and left-aligned text starts at 212.
      if (l.HAlign == TextHAlign::Right) x -= gw;
      state.Canvas.glyph(*l.Glyph, QPoint(x, l.Y - state.SplitGlyphSize), DiagramColor(l.ColorIndex), l.Tag);
      if (l.HAlign == TextHAlign::Left) x += gw;
    }
    TextRun run;
    run.Text = l.FullText();
    run.Anchor = QPoint(x, l.Y);
    run.HAlign = l.HAlign;
    run.VAlign = l.VAlign;
    run.Font = fonts.font(l.FontRegion, l.FontSize);
    // The region's own size is passed as 0, so both ways of asking for it give one key.
    run.FontKey = fonts.fontKey(l.FontRegion, l.FontSize == fonts.record(l.FontRegion).Size ? 0 : l.FontSize);
    run.Color = l.Coloured ? DiagramColor(l.ColorIndex) : DiagramColor(DCBackground);
    run.Escapement = l.Escapement;
    state.Canvas.text(run, l.Tag);
  }
}

}  // namespace wl
