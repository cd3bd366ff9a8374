#include "diagram/timingslabels.h"

#include "diagram/renderstate.h"
#include "diagram/splitglyphs.h"

#include <algorithm>

namespace wl {

namespace {

TTimingsLabels& label(const std::unique_ptr<TTimingLabelItem>& item) {
  return static_cast<TTimingsLabels&>(*item);
}

}  // namespace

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

TTimingsLabels& AddTimingsLabel(IntersectionLink& node, int list, int x, const QString& text, int y,
                                const FrameRectangle& clip) {
  auto item = std::make_unique<TTimingsLabels>(x, text, y, clip);
  TTimingsLabels& ref = *item;
  node.TimingLabels[list & 1].push_back(std::move(item));
  return ref;
}

int WidestLabel(const TTimingLabelList& list, DiagramFontSet& fonts) {
  int w = 0;
  for (const auto& item : list) w = std::max(w, label(item).TextWidth(fonts));
  return w;
}

bool GroupLabelsOfCloseColumns(IntersectionLink& node, DiagramFontSet& fonts, int columnWidth) {
  IntersectionLink* next = node.Next;
  if (!next || next->TimingLabels[0].empty()) return false;
  const int right = WidestLabel(node.TimingLabels[1], fonts);
  const int left = WidestLabel(next->TimingLabels[0], fonts);
  if (next->ColumnX - node.ColumnX >= right + left + columnWidth) return false;
  for (auto& item : next->TimingLabels[0]) node.TimingLabels[1].push_back(std::move(item));
  next->TimingLabels[0].clear();
  return true;
}

void PlaceTimingsLabels(TTimingLabelList& list, DiagramFontSet& fonts) {
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return CompareLabelsByY(static_cast<const TTimingsLabels&>(*a), static_cast<const TTimingsLabels&>(*b));
  });
  const size_t n = list.size();
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < n; ++i) {
      TTimingsLabels& l = label(list[i]);
      if (l.Fixed) continue;
      // The previous label lies below this one, the next one above it.
      const int t = i > 0 ? l.Bottom(fonts) - label(list[i - 1]).Top(fonts) : 0;
      const int g = i + 1 < n ? label(list[i + 1]).Bottom(fonts) - l.Top(fonts) : 0;
      if (t > 0 && g < 0)
        l.Y -= t;
      else if (t < 0 && g > 0)
        l.Y += g;
    }
}

void PlaceAndDrawTimingsLabels(RenderState& state, TTimingLabelList& list) {
  DiagramFontSet& fonts = state.Fonts;
  PlaceTimingsLabels(list, fonts);
  for (const auto& item : list) {
    const TTimingsLabels& l = label(item);
    state.Canvas.setClip(l.Clip);
    int x = l.X;
    if (l.Glyph) {
      const int gw = l.Glyph->Size;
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
    run.FontKey = fonts.fontKey(l.FontRegion, l.FontSize == fonts.record(l.FontRegion).Size ? 0 : l.FontSize);
    run.Color = l.Coloured ? DiagramColor(l.ColorIndex) : DiagramColor(DCBackground);
    run.Escapement = l.Escapement;
    state.Canvas.text(run, l.Tag);
  }
  list.clear();
}

}  // namespace wl
