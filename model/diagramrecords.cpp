/*
 * Builds label and plot font records from a name, size, style and color, and fills the default
 * arrays by running the builders once per region; the plot table picks its color by index, so
 * entry 0 gets 0xFF0000.
 */
#include "model/diagramrecords.h"

namespace wl {

LabelFontRecord MakeLabelFont(const char* name, int size, uint8_t style) {
  LabelFontRecord f;
  f.Name.assignBytes(name);
  f.Size = size;
  f.Style = style;
  return f;
}

PlotFontRecord MakePlotFont(const char* name, int size, uint32_t color, uint8_t style) {
  PlotFontRecord f;
  f.Name.assignBytes(name);
  f.Size = size;
  f.Style = style;
  f.Color = color;
  return f;
}

TLabelFonts DefaultLabelFonts() {
  static const int sizes[LabelFontCount] = {11, 11, 9, 8};
  TLabelFonts fonts;
  for (int i = 0; i < LabelFontCount; ++i) fonts[size_t(i)] = MakeLabelFont("Arial", sizes[i]);
  return fonts;
}

TPlotFonts DefaultPlotFonts() {
  TPlotFonts fonts;
  for (int i = 0; i < PlotFontCount; ++i) fonts[size_t(i)] = MakePlotFont("Arial", 8, i == 0 ? 0xFF0000u : 0x000000u);
  return fonts;
}

}  // namespace wl
