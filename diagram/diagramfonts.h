#pragma once
// Fonts and colours of the diagram drawing. A font is sized in device pixels
// from its point size and the frame's pixels per inch, so that the same
// diagram measures the same on every device.
#include "model/diagramrecords.h"
#include "model/preferences.h"
#include "platform/colorref.h"
#include "platform/muldiv.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QStaticText>
#include <QString>
#include <array>
#include <optional>
#include <unordered_map>

namespace wl {

inline QColor DiagramColor(int index) {
  return index >= 0 && index < DiagramColorCount ? ColorOfRef(DiagramColors[size_t(index)]) : QColor(Qt::black);
}

// The font of a label font record at a point size (0: the record's own) for
// a device of pixelsPerInchY.
QFont DiagramFont(const LabelFontRecord& record, int pixelsPerInchY, int pointSize = 0);

// Pixel height of a point size at a resolution: MulDiv(size, ppi, 72).
int PointsToPixels(int points, int pixelsPerInch);

// The Unicode stand-ins of the symbol-font characters the diagram uses.
QChar SymbolCharacter(uint8_t code);  // 172 left arrow, 174 right arrow, 102 phi

// What the drawings learn of texts in one font, kept from one drawing to the
// next: every repaint of a diagram shows mostly the same labels, and shaping
// them is most of the cost of text.
struct FontTextCache {
  std::unordered_map<QString, int> Widths;           // QFontMetrics::horizontalAdvance
  std::unordered_map<QString, QStaticText> Layouts;  // plain text, prepared in the font
};

// The cache of texts in this font, or nullptr away from the application's
// thread (drawings there measure afresh). The font's whole description is
// the key; the caches are bounded and go when the application does.
FontTextCache* SharedFontTextCache(const QFont& font);

// The label fonts of one rendering with their metrics, made once per region
// and size.
class DiagramFontSet {
public:
  DiagramFontSet(const TLabelFonts& fonts, int pixelsPerInchY) : fonts_(fonts), ppi_(pixelsPerInchY) {}
  const QFont& font(int region, int pointSize = 0);
  const QFontMetrics& metrics(int region, int pointSize = 0);
  int textWidth(int region, const QString& text, int pointSize = 0);
  int lineHeight(int region, int pointSize = 0);  // ascent + descent
  // A key of the region and size, the same for every call in one set.
  int fontKey(int region, int pointSize = 0) const { return (region & 3) * 100000 + std::max(pointSize, 0); }
  const LabelFontRecord& record(int region) const { return fonts_[size_t(region & 3)]; }
  int pixelsPerInchY() const { return ppi_; }

private:
  struct Entry {
    int pointSize = -1;
    QFont font;
    std::optional<QFontMetrics> metrics;
    int lineHeight = -1;  // of the metrics, asked for by every label placed
    std::unordered_map<QString, int> widths;
    FontTextCache* shared = nullptr;
  };
  Entry& entry(int region, int pointSize);
  TLabelFonts fonts_;
  int ppi_;
  std::array<Entry, LabelFontCount> base_;
  std::array<Entry, LabelFontCount> sized_;
};

// The measure of text widths in inches that the diagram scales use (side
// label widths); the composition root installs it with installTextWidthInches.
double MeasureTextWidthInches(const LabelFontRecord& font, const QString& text, int pointSize);

}  // namespace wl
