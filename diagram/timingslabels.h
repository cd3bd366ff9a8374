#pragma once
// Labels beside an intersection's column: offsets, splits, volumes, band
// speeds and widths, and time marks. They are collected in the two lists of
// the column in the drawing's frame while the diagram is drawn and placed at
// the end of the rendering, where labels that would overlap are moved apart;
// the lists keep them as placed until the next rendering.
#include "diagram/diagramcanvas.h"

#include <QString>
#include <vector>

namespace wl {

struct RenderState;
struct DiagramColumn;
class DiagramFontSet;

class TTimingsLabels {
public:
  TTimingsLabels(int x, const QString& text, int y, const FrameRectangle& clip)
      : X(x), Y(y), Text(text), Clip(clip) {}

  int32_t X, Y;                  // anchor; Y is the baseline (or the bottom)
  TextHAlign HAlign = TextHAlign::Left;
  TextVAlign VAlign = TextVAlign::Baseline;
  int32_t FontSize = 0;          // points; 0 = the region's size
  int32_t Escapement = 0;        // tenths of a degree
  QString Text;
  FrameRectangle Clip;           // the clip current when the label was made
  const TSplitArrow* Glyph = nullptr;
  uint8_t TrailingSymbol = 0;    // 172 left arrow, 174 right arrow
  bool PhaseSymbol = false;      // phi in front of the text
  bool Fixed = false;            // not moved by collision handling
  bool Coloured = true;
  uint8_t FontRegion = 3;
  uint8_t ColorIndex = 25;
  DrawTag Tag;

  // The text as drawn, symbols included.
  QString FullText() const;
  int TextHeight(DiagramFontSet& fonts) const;
  int TextWidth(DiagramFontSet& fonts) const;
  // Extent used to keep labels apart: Y plus and minus half the height.
  int Top(DiagramFontSet& fonts) const { return Y - TextHeight(fonts) / 2; }
  int Bottom(DiagramFontSet& fonts) const { return Y + TextHeight(fonts) / 2; }
};

using TTimingLabelList = std::vector<TTimingsLabels>;

// Larger y (lower on the page) first.
bool CompareLabelsByY(const TTimingsLabels& a, const TTimingsLabels& b);

// Appends a label to one of a column's lists (0 left of it, 1 right of it)
// and returns it for further settings (until the next label is added).
TTimingsLabels& AddTimingsLabel(DiagramColumn& column, int list, int x, const QString& text, int y,
                                const FrameRectangle& clip);

// The widest label of a list; 0 when empty.
int WidestLabel(const TTimingLabelList& list, DiagramFontSet& fonts);

// When the labels right of this column and those left of the next one are
// wider than the room between the columns, the next column's left labels
// join this column's right ones, so that they are kept apart as one group.
// True when they were joined.
bool GroupLabelsOfCloseColumns(DiagramColumn& column, DiagramColumn& next, DiagramFontSet& fonts, int columnWidth);

// Sorts a list by y and moves labels that are not fixed apart (two passes).
void PlaceTimingsLabels(TTimingLabelList& list, DiagramFontSet& fonts);
// Places and draws a list.
void PlaceAndDrawTimingsLabels(RenderState& state, TTimingLabelList& list);

}  // namespace wl
