/*
 * Two canvases carry out the diagram's drawing calls: PainterCanvas turns them into QPainter
 * calls, and RecordingCanvas keeps each as an item and hands it on to a target canvas if it has
 * one. PainterCanvas adapts to its device: raster engines get patterns copied from prepared
 * images, SVG gets shapes cut to the clip by hand, and monochrome devices get black, white and dot
 * patterns. A clip applies to the calls that follow it. Pattern cells, strips and laid-out texts
 * are cached, and the last clip, font and text pen are remembered to spare the painter repeated
 * changes.
 */
#include "diagram/diagramcanvas.h"

#include "diagram/diagramfonts.h"

#include "platform/numeric.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <QTransform>
#include <algorithm>

namespace wl {

namespace {

// Right and bottom of a FrameRectangle are exclusive: 10 to 20 is 10 pixels wide, and the QRect's
// own right() is 19.
QRect toQRect(const FrameRectangle& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// Offset of the text's top left corner from its anchor, unrotated.
QPoint textOrigin(const TextRun& run, int ascent, int height, int width) {
  // Left and top alignment leave zero. A run 40 wide starts at -40 when right aligned and at -20
  // when centred; on the baseline with an ascent of 12 its top lies 12 above the anchor.
  int dx = 0;
  if (run.HAlign == TextHAlign::Right)
    dx = -width;
  else if (run.HAlign == TextHAlign::Center)
    dx = -width / 2;
  int dy = 0;
  if (run.VAlign == TextVAlign::Baseline)
    dy = -ascent;
  else if (run.VAlign == TextVAlign::Bottom)
    dy = -height;
  return QPoint(dx, dy);
}

QPoint textOrigin(const TextRun& run, const QFontMetrics& m, int width) {
  return textOrigin(run, m.ascent(), m.height(), width);
}

// Escapement counts tenths of a degree counter-clockwise, while Qt turns clockwise, hence the
// minus: 900 reads upwards. Translating first makes the anchor the centre of the turn.
QTransform rotationAt(const TextRun& run) {
  QTransform t;
  t.translate(run.Anchor.x(), run.Anchor.y());
  if (run.Escapement != 0) t.rotate(-run.Escapement / 10.0);
  return t;
}

// Lightness of a colour, 0 black to 1 white.
double lightness(const QColor& c) { return (0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue()) / 255.0; }

QImage makeHatch(int cell, const QColor& ink, const QColor& paper) {
  QImage img(cell, cell, QImage::Format_RGB32);
  img.fill(paper);
  // Diagonal lines, one per cell, one pixel wide below 12 pixels a cell.
  const int w = cell >= 12 ? 2 : 1;
  // The line climbs from the bottom left to the top right corner, so it runs on into the
  // diagonally adjoining cell. The modulo wraps the second pixel of a thick line to the left edge,
  // which keeps the tiles joined.
  for (int y = 0; y < cell; ++y)
    for (int k = 0; k < w; ++k) img.setPixelColor((y + k) % cell, cell - 1 - y, ink);
  return img;
}

}  // namespace

// A curve takes precedence over the straight shaft. Pen and brush are left changed, so a caller
// that needs its own must save the painter, as PainterCanvas::glyph does.
void PaintSplitGlyph(QPainter& p, const TSplitArrow& a, const QColor& color) {
  // The flat cap ends the shaft exactly at its last point, so a thick one does not run on into the
  // head.
  QPen pen(color, std::max(1.0, a.PenWidth), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  if (!a.Curve.isEmpty())
    p.drawPath(a.Curve);
  else if (a.Shaft.size() > 1)
    p.drawPolyline(a.Shaft);
  p.setPen(QPen(color, 1));
  p.setBrush(color);
  if (!a.Head.isEmpty()) p.drawPolygon(a.Head);
  if (!a.SecondHead.isEmpty()) p.drawPolygon(a.SecondHead);
}

// The upright rectangle around the turned text: a run of 40 by 10 at an escapement of 900 gives a
// cell 10 wide and 40 tall.
QRect TextCell(const TextRun& run) {
  const QFontMetrics m(run.Font);
  const int width = m.horizontalAdvance(run.Text);
  const QRect local(textOrigin(run, m, width), QSize(width, m.height()));
  return rotationAt(run).mapRect(local);
}

// ---- PainterCanvas ----------------------------------------------------------

PainterCanvas::PainterCanvas(QPainter& painter, bool monochrome, const QColor& background)
    : p_(painter), mono_(monochrome), background_(background) {
  // An inactive painter has no engine, so the painter must have been begun before the canvas is
  // made, or neither special case is recognised.
  raster_ = p_.paintEngine() && p_.paintEngine()->type() == QPaintEngine::Raster;
  clipByHand_ = p_.paintEngine() && p_.paintEngine()->type() == QPaintEngine::SVG;
  p_.setRenderHint(QPainter::Antialiasing, false);
  p_.setBackgroundMode(Qt::TransparentMode);
}

QColor PainterCanvas::ink(const QColor& c) const {
  if (!mono_) return c;
  // Whatever matches the background becomes paper white; every other colour, however pale, turns
  // black so that lines and letters stay visible.
  return c.rgb() == background_.rgb() ? QColor(Qt::white) : QColor(Qt::black);
}

namespace {

// Black and white devices show colours as dot patterns of their lightness.
Qt::BrushStyle monoStyle(const QColor& c) {
  static const Qt::BrushStyle styles[] = {Qt::SolidPattern,  Qt::Dense1Pattern, Qt::Dense2Pattern,
                                          Qt::Dense3Pattern, Qt::Dense4Pattern, Qt::Dense5Pattern,
                                          Qt::Dense6Pattern, Qt::Dense7Pattern};
  // Black gives 0, the solid pattern; a mid grey of 128 gives 4; white gives 8 and is clamped to
  // 7, the sparsest pattern.
  return styles[std::clamp(Trunc<int>(lightness(c) * 8.0), 0, 7)];
}

}  // namespace

// tile() keeps its strips under the address of the cell returned here, so an entry of cells_ must
// not be moved or erased while a strip made from it exists.
const QImage& PainterCanvas::patternCell(const Fill& fill) {
  if (fill.HatchCell > 0) {
    const QColor fg = ink(fill.Color), bg = mono_ ? QColor(Qt::white) : fill.Background;
    auto key = std::make_tuple(fill.HatchCell, fg.rgb(), bg.rgb());
    auto it = cells_.find(key);
    if (it == cells_.end()) it = cells_.emplace(key, makeHatch(fill.HatchCell, fg, bg)).first;
    return it->second;
  }
  const Qt::BrushStyle style = monoStyle(fill.Color);
  // The negated style cannot collide with a hatch key, whose first part is a positive cell size.
  auto key = std::make_tuple(-int(style), QRgb(0), QRgb(0));
  auto it = cells_.find(key);
  if (it == cells_.end()) {
    // Qt's dense patterns repeat every 8 pixels, so one cell of that size holds the whole pattern.
    QImage cell(8, 8, QImage::Format_RGB32);
    cell.fill(Qt::white);
    QPainter p(&cell);
    p.fillRect(cell.rect(), QBrush(Qt::black, style));
    p.end();
    it = cells_.emplace(key, cell).first;
  }
  return it->second;
}

void PainterCanvas::tile(const QRect& r, const QImage& cell) {
  const int cw = std::max(1, cell.width()), ch = std::max(1, cell.height());
  // Blocks of at most 64 rows are copied by the painter without handing the
  // work to other threads, which costs far more than the copy itself.
  constexpr int blockRows = 64, blockCols = 256;
  // A strip is one cell larger than a block each way, so a full block can be cut from it at any
  // phase of the pattern.
  auto it = strips_.find(&cell);
  if (it == strips_.end()) {
    QImage strip(blockCols + cw, blockRows + ch, QImage::Format_RGB32);
    QPainter sp(&strip);
    sp.fillRect(strip.rect(), QBrush(cell));
    sp.end();
    it = strips_.emplace(&cell, strip).first;
  }
  const QImage& strip = it->second;
  const QTransform& t = p_.transform();
  const int ox = Trunc<int>(t.dx()), oy = Trunc<int>(t.dy());
  for (int y = r.top(); y <= r.bottom(); y += blockRows)
    for (int x = r.left(); x <= r.right(); x += blockCols) {
      // right() and bottom() are inclusive, hence the + 1. A rectangle 300 wide is copied as 256
      // and 44 columns.
      const int w = std::min(blockCols, r.right() - x + 1), h = std::min(blockRows, r.bottom() - y + 1);
      // The phase is counted from the device's origin, so neighbouring rectangles join without a
      // seam; only the translation of the transform enters. The second modulo handles negative
      // coordinates: -3 with a cell of 8 gives 5.
      const int sx = (((x + ox) % cw) + cw) % cw, sy = (((y + oy) % ch) + ch) % ch;
      p_.drawImage(QRect(x, y, w, h), strip, QRect(sx, sy, w, h));
    }
}

QBrush PainterCanvas::brush(const Fill& fill) {
  // Tested before monochrome because patternCell has already reduced a hatch to black and white
  // for such devices.
  if (fill.HatchCell > 0) return QBrush(patternCell(fill));
  if (!mono_) return QBrush(fill.Color);
  if (fill.Color.rgb() == background_.rgb()) return QBrush(Qt::white);
  return QBrush(Qt::black, monoStyle(fill.Color));
}

void PainterCanvas::setPen(const Stroke& s) {
  // Square caps carry each end on by half the width, which closes the corners between lines drawn
  // separately. Width 0 would select Qt's cosmetic pen, which ignores scaling.
  QPen pen(ink(s.Color), std::max(1, s.Width), s.Style, Qt::SquareCap, Qt::MiterJoin);
  p_.setPen(pen);
}

void PainterCanvas::setClip(const FrameRectangle& r) {
  const QRect rect = toQRect(r);
  if (clipByHand_) {
    // The painter's clip is left alone here; each drawing method compares its shape with clip_
    // itself.
    clip_ = rect;
  } else if (clipSet_ != rect) {
    // Skipped when the rectangle is the one set last, so nothing else may leave the painter with a
    // different clip while this canvas is in use.
    p_.setClipRect(rect);
    clipSet_ = rect;
  }
}

// True means the stroke has been dealt with, even if nothing of it was visible; false tells the
// caller to draw it in the ordinary way.
bool PainterCanvas::clippedStroke(const QPainterPath& path, const Stroke& stroke) {
  if (!clipByHand_ || !clip_) return false;
  const int width = std::max(1, stroke.Width);
  // The box is widened because path bounds leave out the thickness of the stroke.
  if (clip_->contains(path.boundingRect().toAlignedRect().adjusted(-width, -width, width, width))) return false;
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::SquareCap);
  stroker.setJoinStyle(Qt::MiterJoin);
  // The dashes are laid along the whole path before cutting, so they fall where they would without
  // a clip.
  stroker.setDashPattern(stroke.Style);
  QPainterPath clip;
  // A line one pixel wide at x = 10 covers 9.5 to 10.5; the extra half pixel keeps its full width
  // at the clip's edge.
  clip.addRect(QRectF(*clip_).adjusted(-0.5, -0.5, 0.5, 0.5));
  const QPainterPath cut = stroker.createStroke(path).intersected(clip);
  if (!cut.isEmpty()) p_.fillPath(cut, ink(stroke.Color));
  return true;
}

void PainterCanvas::fillRect(const FrameRectangle& r, const Fill& fill, DrawTag tag) {
  if (r.isEmpty()) return;
  if (clipByHand_ && clip_ && !clip_->contains(toQRect(r))) {
    // The cut rectangle lies inside the clip, so the second call goes straight to the drawing
    // below. Adding width and height to left and top restores the exclusive edges.
    const QRect cut = toQRect(r) & *clip_;
    if (!cut.isEmpty())
      fillRect(FrameRectangle{cut.left(), cut.top(), cut.left() + cut.width(), cut.top() + cut.height()}, fill, tag);
    return;
  }
  // In monochrome a fill of the background's colour is plain white, and one with a lightness below
  // 1/8 is solid black; neither needs a pattern.
  const bool patterned = fill.HatchCell > 0 || (mono_ && fill.Color.rgb() != background_.rgb() &&
                                                monoStyle(fill.Color) != Qt::SolidPattern);
  if (patterned && raster_)
    tile(toQRect(r), patternCell(fill));
  else if (fill.HatchCell <= 0 && !mono_)
    p_.fillRect(toQRect(r), fill.Color);  // solid: no brush to make
  else
    p_.fillRect(toQRect(r), brush(fill));
}

void PainterCanvas::line(QPoint a, QPoint b, const Stroke& stroke, DrawTag) {
  if (clipByHand_) {
    QPainterPath path(a);
    path.lineTo(b);
    // A line wholly inside the clip falls through and stays a plain line instead of a filled
    // outline.
    if (clippedStroke(path, stroke)) return;
  }
  setPen(stroke);
  p_.drawLine(a, b);
}

void PainterCanvas::polyline(const QPolygon& points, const Stroke& stroke, DrawTag) {
  if (clipByHand_ && !points.isEmpty()) {
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    if (clippedStroke(path, stroke)) return;
  }
  setPen(stroke);
  p_.drawPolyline(points);
}

void PainterCanvas::polygon(const QPolygon& points, const Fill& fill, DrawTag tag) {
  if (clipByHand_ && clip_ && !clip_->contains(points.boundingRect())) {
    QPainterPath shape;
    shape.addPolygon(QPolygonF(points));
    shape.closeSubpath();
    QPainterPath clip;
    clip.addRect(QRectF(*clip_).adjusted(-0.5, -0.5, 0.5, 0.5));
    const QPainterPath cut = shape.intersected(clip);
    if (cut.isEmpty()) return;
    // The cut shape is drawn with the clip set aside, as the whole one is.
    const std::optional<QRect> saved = std::exchange(clip_, std::nullopt);
    // Cutting may leave several pieces. Rounding and the widened clip can put their corners just
    // outside clip_ again, so with it still set these calls would cut them anew.
    for (const QPolygonF& piece : cut.toFillPolygons()) polygon(piece.toPolygon(), fill, tag);
    clip_ = saved;
    return;
  }
  p_.setPen(Qt::NoPen);
  // A dot pattern paints only its dots, so white goes underneath first to cover what was drawn
  // before.
  if (mono_ && fill.Color.rgb() != background_.rgb()) {
    p_.setBrush(Qt::white);
    p_.drawPolygon(points);
  }
  p_.setBrush(brush(fill));
  p_.drawPolygon(points);
  p_.setBrush(Qt::NoBrush);
}

PainterCanvas::LaidOut PainterCanvas::laidOut(const TextRun& run) {
  FontTextCache* shared = nullptr;
  if (run.FontKey >= 0) {
    auto known = fontCaches_.find(run.FontKey);
    // The cache is looked up once per key and a null result is remembered too, so within one
    // canvas a FontKey must stand for the same font throughout.
    if (known == fontCaches_.end()) known = fontCaches_.emplace(run.FontKey, SharedFontTextCache(run.Font)).first;
    shared = known->second;
  } else {
    shared = SharedFontTextCache(run.Font);
  }
  if (shared) {
    auto text = shared->Layouts.find(run.Text);
    if (text == shared->Layouts.end()) {
      QStaticText prepared(run.Text);
      // Otherwise Qt guesses the format, and a text that looks like markup would be shown as rich
      // text.
      prepared.setTextFormat(Qt::PlainText);
      prepared.setPerformanceHint(QStaticText::AggressiveCaching);
      prepared.prepare(QTransform(), run.Font);
      text = shared->Layouts.emplace(run.Text, std::move(prepared)).first;
    }
    auto width = shared->Widths.find(run.Text);
    if (width == shared->Widths.end())
      width = shared->Widths.emplace(run.Text, QFontMetrics(run.Font).horizontalAdvance(run.Text)).first;
    return LaidOut{text->second, width->second};
  }
  // Texts of fonts without a key of the rendering are kept by the font's own
  // description.
  auto key = std::make_tuple(run.FontKey, run.FontKey >= 0 ? QString() : run.Font.key(), run.Text);
  // Reached only when there is no shared cache for the font; these layouts belong to this canvas.
  auto it = texts_.find(key);
  if (it != texts_.end()) return it->second;
  LaidOut l;
  l.Text = QStaticText(run.Text);
  l.Text.setTextFormat(Qt::PlainText);
  l.Text.setPerformanceHint(QStaticText::AggressiveCaching);
  l.Text.prepare(QTransform(), run.Font);
  l.Width = QFontMetrics(run.Font).horizontalAdvance(run.Text);
  return texts_.emplace(key, std::move(l)).first->second;
}

void PainterCanvas::text(const TextRun& run, DrawTag) {
  if (run.Text.isEmpty()) return;
  if (clipByHand_ && clip_ && !clip_->contains(TextCell(run))) {
    if (!clip_->intersects(TextCell(run))) return;
    // Partly inside: the letters as outlines, cut to the clip.
    const QFontMetrics m(run.Font);
    const int width = m.horizontalAdvance(run.Text);
    const QPoint origin = textOrigin(run, m, width);
    QPainterPath letters;
    // addText expects the baseline while origin is the top left corner, hence the ascent.
    letters.addText(QPointF(origin + QPoint(0, m.ascent())), run.Font, run.Text);
    // The letters are placed and turned before cutting, because the clip is upright in the
    // drawing's coordinates.
    const QTransform place = rotationAt(run);
    QPainterPath clip;
    clip.addRect(QRectF(*clip_));
    if (run.Opaque) {
      QPainterPath cell;
      cell.addRect(QRectF(QRect(origin, QSize(width, m.height()))));
      p_.fillPath(place.map(cell).intersected(clip), mono_ ? QColor(Qt::white) : run.Background);
    }
    p_.fillPath(place.map(letters).intersected(clip), ink(run.Color));
    return;
  }
  // Copies of one font share their data, which makes the usual case (the
  // font of the last text, the painter's font untouched since) quick to tell.
  if (!runFont_ || *runFont_ != run.Font || p_.font() != painterFont_) {
    if (p_.font() != run.Font) p_.setFont(run.Font);
    const QFontMetrics m = p_.fontMetrics();
    runFont_ = run.Font;
    // Read back instead of copied from the run: the painter resolves a font against its device, so
    // the two may differ, and the test above must recognise the painter's own version.
    painterFont_ = p_.font();
    ascent_ = m.ascent();
    height_ = m.height();
  }
  const LaidOut l = laidOut(run);
  const QPoint origin = textOrigin(run, ascent_, height_, l.Width);
  const bool rotated = run.Escapement != 0;
  if (rotated) {
    p_.save();
    // Combined with the current transform, not put in its place, so a translation set by the
    // caller still holds.
    p_.setTransform(rotationAt(run), true);
  }
  // For rotated text the transform already contains the anchor; adding it again would shift the
  // text twice.
  const QPoint at = rotated ? origin : origin + run.Anchor;
  if (run.Opaque) p_.fillRect(QRect(at, QSize(l.Width, height_)), mono_ ? QColor(Qt::white) : run.Background);
  // The painter does nothing for the pen it already has.
  const QColor color = ink(run.Color);
  const QColor penColor = color.isValid() ? color : QColor(Qt::black);
  if (textPen_.color() != penColor) textPen_ = QPen(penColor);
  p_.setPen(textPen_);
  p_.drawStaticText(at, l.Text);
  if (rotated) p_.restore();
}

void PainterCanvas::glyph(const TSplitArrow& arrow, QPoint topLeft, const QColor& color, DrawTag) {
  // On this path a glyph is not cut: its top left corner decides whether it is drawn whole or left
  // out.
  if (clipByHand_ && clip_ && !clip_->contains(topLeft)) return;
  // The bitmap carries its own colours and ignores `color`, so monochrome drawings take the
  // outline below, where ink() applies.
  if (glyphImages_ && !mono_ && !arrow.Bitmap.isNull()) {
    p_.drawImage(topLeft, arrow.Bitmap);
    return;
  }
  p_.save();
  p_.translate(topLeft);
  PaintSplitGlyph(p_, arrow, ink(color));
  p_.restore();
}

// ---- RecordingCanvas --------------------------------------------------------

void RecordingCanvas::setClip(const FrameRectangle& r) {
  clip_ = r;
  if (target_) target_->setClip(r);
}

void RecordingCanvas::fillRect(const FrameRectangle& r, const Fill& fill, DrawTag tag) {
  // Items describe the call as made: the bounds are not cut, and the clip in force is stored
  // beside them. The target then gets the same call.
  DrawItem item{DrawItem::ItemRect, tag, fill.Color, toQRect(r), {}, {}, 0, clip_};
  items_.push_back(item);
  if (target_) target_->fillRect(r, fill, tag);
}

void RecordingCanvas::line(QPoint a, QPoint b, const Stroke& stroke, DrawTag tag) {
  // normalized() keeps the size from being negative whichever way the line runs, while the polygon
  // retains the direction from a to b.
  DrawItem item{DrawItem::ItemLine, tag, stroke.Color, QRect(a, b).normalized(), QPolygon({a, b}), {}, 0, clip_};
  item.Style = stroke.Style;
  item.Width = stroke.Width;
  items_.push_back(item);
  if (target_) target_->line(a, b, stroke, tag);
}

void RecordingCanvas::polyline(const QPolygon& points, const Stroke& stroke, DrawTag tag) {
  DrawItem item{DrawItem::ItemPolyline, tag, stroke.Color, points.boundingRect(), points, {}, 0, clip_};
  item.Style = stroke.Style;
  item.Width = stroke.Width;
  items_.push_back(item);
  if (target_) target_->polyline(points, stroke, tag);
}

void RecordingCanvas::polygon(const QPolygon& points, const Fill& fill, DrawTag tag) {
  items_.push_back(DrawItem{DrawItem::ItemPolygon, tag, fill.Color, points.boundingRect(), points, {}, 0, clip_});
  if (target_) target_->polygon(points, fill, tag);
}

void RecordingCanvas::text(const TextRun& run, DrawTag tag) {
  // The bounds are those of the turned text and the single polygon point is the anchor. Empty
  // texts are recorded too, although PainterCanvas draws nothing for them.
  DrawItem item{DrawItem::ItemText, tag, run.Color, TextCell(run), QPolygon({run.Anchor}), run.Text, run.Escapement,
                clip_};
  items_.push_back(item);
  if (target_) target_->text(run, tag);
}

void RecordingCanvas::glyph(const TSplitArrow& arrow, QPoint topLeft, const QColor& color, DrawTag tag) {
  items_.push_back(DrawItem{DrawItem::ItemGlyph, tag, color, QRect(topLeft, QSize(arrow.Size, arrow.Size)),
                            QPolygon({topLeft}), {}, 0, clip_});
  if (target_) target_->glyph(arrow, topLeft, color, tag);
}

std::vector<DrawItem> RecordingCanvas::itemsWithRole(DrawRole role) const {
  // Copies in drawing order, so the result stays valid when later calls extend the list.
  std::vector<DrawItem> out;
  for (const DrawItem& i : items_)
    if (i.Tag.Role == role) out.push_back(i);
  return out;
}

}  // namespace wl
