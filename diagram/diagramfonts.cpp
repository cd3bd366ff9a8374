#include "diagram/diagramfonts.h"

#include "model/scales.h"

#include <QCoreApplication>
#include <QThread>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace wl {

namespace {

// At most this many fonts, and texts per font, before a cache starts afresh.
constexpr size_t CachedFonts = 64;
constexpr size_t CachedTextsPerFont = 4096;

std::unordered_map<QString, std::unique_ptr<FontTextCache>>* fontTextCaches = nullptr;

}  // namespace

FontTextCache* SharedFontTextCache(const QFont& font) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return nullptr;
  if (!fontTextCaches) {
    fontTextCaches = new std::unordered_map<QString, std::unique_ptr<FontTextCache>>;
    // The prepared texts hold font engines: they go before the application's fonts do.
    qAddPostRoutine([] {
      delete fontTextCaches;
      fontTextCaches = nullptr;
    });
  }
  // The description leaves out the hinting and kerning, which change widths.
  const QString key = font.key() + QLatin1Char('/') + QString::number(int(font.hintingPreference())) +
                      QLatin1Char('/') + QString::number(int(font.kerning()));
  auto it = fontTextCaches->find(key);
  if (it == fontTextCaches->end()) {
    // Drawings hold on to the caches of their fonts: they are emptied, not freed.
    if (fontTextCaches->size() % CachedFonts == 0)
      for (auto& [description, cache] : *fontTextCaches) *cache = FontTextCache{};
    it = fontTextCaches->emplace(key, std::make_unique<FontTextCache>()).first;
  }
  FontTextCache* cache = it->second.get();
  if (cache->Widths.size() >= CachedTextsPerFont) cache->Widths.clear();
  if (cache->Layouts.size() >= CachedTextsPerFont) cache->Layouts.clear();
  return cache;
}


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
      e.shared = SharedFontTextCache(e.font);
    }
    return e;
  }
  Entry& e = sized_[size_t(region)];
  if (e.pointSize != pointSize) {
    e.pointSize = pointSize;
    e.font = DiagramFont(r, ppi_, pointSize);
    e.metrics.emplace(e.font);
    e.lineHeight = -1;
    e.widths.clear();
    e.shared = SharedFontTextCache(e.font);
  }
  return e;
}

const QFont& DiagramFontSet::font(int region, int pointSize) { return entry(region, pointSize).font; }
const QFontMetrics& DiagramFontSet::metrics(int region, int pointSize) { return *entry(region, pointSize).metrics; }
int DiagramFontSet::textWidth(int region, const QString& text, int pointSize) {
  Entry& e = entry(region, pointSize);
  std::unordered_map<QString, int>& widths = e.shared ? e.shared->Widths : e.widths;
  auto it = widths.find(text);
  if (it == widths.end()) it = widths.emplace(text, e.metrics->horizontalAdvance(text)).first;
  return it->second;
}
int DiagramFontSet::lineHeight(int region, int pointSize) {
  Entry& e = entry(region, pointSize);
  if (e.lineHeight < 0) e.lineHeight = e.metrics->height();
  return e.lineHeight;
}

double MeasureTextWidthInches(const LabelFontRecord& font, const QString& text, int pointSize) {
  // Measured at a fine resolution so that rounding of the pixel size is negligible.
  constexpr int ppi = 720;
  const QFontMetrics m(DiagramFont(font, ppi, pointSize));
  return double(m.horizontalAdvance(text)) / ppi;
}

}  // namespace wl
