#include "diagram/diagramfonts.h"

#include "model/scales.h"

#include <cmath>
#include <cstdlib>

namespace wl {


int PointsToPixels(int points, int pixelsPerInch) { return MulDiv(points, pixelsPerInch, 72); }

QFont DiagramFont(const LabelFontRecord& record, int pixelsPerInchY, int pointSize) {
  QFont f(record.Name.toQString());
  const int size = pointSize > 0 ? pointSize : record.Size;
  f.setPixelSize(std::max(1, PointsToPixels(std::max(size, 1), pixelsPerInchY)));
  f.setBold(record.Style & FsBold);
  f.setItalic(record.Style & FsItalic);
  f.setUnderline(record.Style & FsUnderline);
  f.setStrikeOut(record.Style & FsStrikeOut);
  // Widths must not depend on the screen a label was measured on.
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QChar SymbolCharacter(uint8_t code) {
  switch (code) {
    case 172: return QChar(0x2190);
    case 174: return QChar(0x2192);
    case 102: return QChar(0x03C6);
    default: return QChar(code);
  }
}

DiagramFontSet::Entry& DiagramFontSet::entry(int region, int pointSize) {
  region &= 3;
  const LabelFontRecord& r = fonts_[size_t(region)];
  if (pointSize <= 0 || pointSize == r.Size) {
    Entry& e = base_[size_t(region)];
    if (e.pointSize < 0) {
      e.pointSize = r.Size;
      e.font = DiagramFont(r, ppi_);
      e.metrics.emplace(e.font);
    }
    return e;
  }
  Entry& e = sized_[size_t(region)];
  if (e.pointSize != pointSize) {
    e.pointSize = pointSize;
    e.font = DiagramFont(r, ppi_, pointSize);
    e.metrics.emplace(e.font);
    e.widths.clear();
  }
  return e;
}

const QFont& DiagramFontSet::font(int region, int pointSize) { return entry(region, pointSize).font; }
const QFontMetrics& DiagramFontSet::metrics(int region, int pointSize) { return *entry(region, pointSize).metrics; }
int DiagramFontSet::textWidth(int region, const QString& text, int pointSize) {
  Entry& e = entry(region, pointSize);
  auto it = e.widths.find(text);
  if (it == e.widths.end()) it = e.widths.emplace(text, e.metrics->horizontalAdvance(text)).first;
  return it->second;
}
int DiagramFontSet::lineHeight(int region, int pointSize) { return metrics(region, pointSize).height(); }

double MeasureTextWidthInches(const LabelFontRecord& font, const QString& text, int pointSize) {
  // Measured at a fine resolution so that rounding of the pixel size is negligible.
  constexpr int ppi = 720;
  const QFontMetrics m(DiagramFont(font, ppi, pointSize));
  return double(m.horizontalAdvance(text)) / ppi;
}

}  // namespace wl
