/*
 * Places a diagram's annotations on a drawing, finds the one under a point, paints them and turns
 * a screen rectangle back into stored position and size. Painting and hit testing both go through
 * AnnotationPixelRect, so a click meets the rectangle the text was drawn in. The parsed text stays
 * with its annotation between drawings, laid out at one fixed resolution, and only the painter's
 * scale follows the device. UpdateAnnotationFromRect alone changes an annotation's record.
 */
#include "diagram/annotationdrawing.h"

#include "diagram/richtext.h"
#include "model/document.h"
#include "platform/colorref.h"
#include "platform/numeric.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <cmath>
#include <limits>

namespace wl {

// Defined here because the header only forward declares QTextDocument, and deleting document_
// needs the whole type.
TRenderedDiagramAnnotation::~TRenderedDiagramAnnotation() = default;

// Two caches are checked in turn: the parse by text revision, the layout by width. A change of
// width alone wraps the same document again without parsing.
QTextDocument& TRenderedDiagramAnnotation::Document() const {
  if (!document_) document_ = std::make_unique<QTextDocument>();
  if (parsedRevision_ != RichTextRevision()) {
    ReadRichText(RichText(), *document_);
    document_->setDocumentMargin(1);
    parsedRevision_ = RichTextRevision();
    // Forgetting the width makes the step below lay out the new text although the annotation's
    // width is unchanged.
    laidOutWidth_ = -1;
  }
  if (laidOutWidth_ != Record.WidthTwips) {
    // Two inches of twips become twice RichTextLayoutDpi. The floor of 1 keeps a negative width
    // away from Qt, which would take it as no wrapping at all.
    document_->setTextWidth(std::max(1.0, double(Record.WidthTwips) * RichTextLayoutDpi / TwipsPerInch));
    laidOutWidth_ = Record.WidthTwips;
  }
  return *document_;
}

std::unique_ptr<TDiagramAnnotationItem> MakeRenderedDiagramAnnotation(TDiagramForm* owner) {
  return std::make_unique<TRenderedDiagramAnnotation>(owner);
}

namespace {
// NaN and infinities fail, as does anything beyond half the int32 range (about 1.07 billion either
// way), so adding two accepted values cannot overflow.
bool FitsInt32(double v) {
  return std::isfinite(v) && v > double(std::numeric_limits<int32_t>::min()) / 2 &&
         v < double(std::numeric_limits<int32_t>::max()) / 2;
}
}  // namespace

std::optional<QRect> AnnotationPixelRect(const TDiagramAnnotation& annotation, const TDiagramForm& diagram,
                                         const DiagramFrame& frame) {
  const AnnotationRecord& r = annotation.Record;
  const double left = std::nearbyint(annotation.FrameDistance(diagram, frame.FirstDistance) * frame.PixelsPerFoot) + frame.FrameRect.left;
  // PosY counts seconds upwards while pixel rows grow downwards: with the plot's bottom at 500 and
  // 2 pixels a second, PosY 30 gives row 440.
  const double top = frame.PlotRect.bottom - std::nearbyint(double(r.PosY) * frame.PixelsPerSecond);
  const double width = std::nearbyint(double(r.WidthTwips) * frame.PixelsPerInchX / TwipsPerInch);
  const double height = std::nearbyint(double(r.HeightTwips) * frame.PixelsPerInchY / TwipsPerInch);
  // Checked while still doubles, since casting an out-of-range double to int is undefined. A size
  // that rounds to zero pixels gives no rectangle either.
  if (!FitsInt32(left) || !FitsInt32(top) || !FitsInt32(width) || !FitsInt32(height) ||
      !FitsInt32(left + width) || !FitsInt32(top + height) || width <= 0 || height <= 0)
    return std::nullopt;
  return QRect(int(left), int(top), int(width), int(height));
}

// Even a plain move stores the size anew from whole pixels: at 96 pixels an inch, a width of 96
// becomes exactly one inch of twips.
void UpdateAnnotationFromRect(TDiagramAnnotation& annotation, const TDiagramForm& diagram,
                              const DiagramFrame& frame, const QRect& rect) {
  AnnotationPositionAt(diagram, frame, rect.topLeft(), annotation.Record.PosX, annotation.Record.PosY);
  annotation.Record.WidthTwips =
      Round<int32_t>(SafeDiv(double(rect.width()) * TwipsPerInch, frame.PixelsPerInchX, annotation.Record.WidthTwips));
  annotation.Record.HeightTwips = Round<int32_t>(
      SafeDiv(double(rect.height()) * TwipsPerInch, frame.PixelsPerInchY, annotation.Record.HeightTwips));
}

void AnnotationPositionAt(const TDiagramForm& diagram, const DiagramFrame& frame, QPoint point, float& x, float& y) {
  // Feet from the frame's left edge; FirstDistance then relates them to the stored x, the reverse
  // of FrameDistance in AnnotationPixelRect.
  const double distance = SafeDiv(point.x() - frame.FrameRect.left, frame.PixelsPerFoot);
  x = TDiagramAnnotation::PosXAtFrameDistance(diagram, frame.FirstDistance, distance);
  y = float(SafeDiv(frame.PlotRect.bottom - point.y(), frame.PixelsPerSecond));
}

TDiagramAnnotation* AnnotationAtPoint(const TDiagramForm& diagram, const DiagramFrame& frame, QPoint point) {
  const int plan = NetworkParms().CurrentTimingPlan;
  for (size_t i = 0; i < diagram.FAnnotations.size(); ++i) {
    auto* a = DiagramAnnotationAt(diagram, int(i));
    // The same tests as in DrawDiagramAnnotations, except that an annotation open in the editor is
    // still found.
    if (!a || !a->Record.Visible || !a->IsShownInPlan(plan)) continue;
    const std::optional<QRect> r = AnnotationPixelRect(*a, diagram, frame);
    if (r && r->contains(point)) return a;
  }
  return nullptr;
}

QColor AnnotationColor(uint32_t tcolor) {
  return ColorOfRef(tcolor);
}

uint32_t AnnotationTColor(const QColor& color) {
  return RefOfColor(color);
}

void DrawAnnotationText(QPainter& painter, const TBasicAnnotation& annotation, QTextDocument& document,
                        const QRect& rect, int ppiX, int ppiY) {
  painter.save();
  // Intersecting keeps whatever clip the caller had set; restore() brings that clip and the
  // transform back.
  painter.setClipRect(rect, Qt::IntersectClip);
  if (!annotation.Record.Transparent) painter.fillRect(rect, AnnotationColor(annotation.Record.BackColor));
  painter.translate(rect.topLeft());
  // The text is laid out at a fixed resolution; the drawing scales it to
  // the device's.
  const double sx = double(ppiX) / RichTextLayoutDpi, sy = double(ppiY) / RichTextLayoutDpi;
  painter.scale(sx, sy);
  QAbstractTextDocumentLayout::PaintContext context;
  // The clip is in layout units because the painter is already scaled: 200 pixels at sx 2 are 100
  // units.
  context.clip = QRectF(0, 0, rect.width() / sx, rect.height() / sy);
  // Text without a colour of its own takes the palette's, which would otherwise follow the desktop
  // theme.
  context.palette.setColor(QPalette::Text, Qt::black);
  document.documentLayout()->draw(&painter, context);
  painter.restore();
}

void DrawDiagramAnnotations(QPainter& painter, const TDiagramForm& diagram, const DiagramFrame& frame,
                            const TBasicAnnotation* open) {
  const int plan = NetworkParms().CurrentTimingPlan;
  for (size_t i = 0; i < diagram.FAnnotations.size(); ++i) {
    // Items of another type have no parsed document to draw and are passed over.
    auto* a = dynamic_cast<const TRenderedDiagramAnnotation*>(diagram.FAnnotations[i].get());
    if (!a || a == open || !a->Record.Visible || !a->IsShownInPlan(plan)) continue;
    const std::optional<QRect> r = AnnotationPixelRect(*a, diagram, frame);
    if (!r) continue;
    DrawAnnotationText(painter, *a, a->Document(), *r, frame.PixelsPerInchX, frame.PixelsPerInchY);
  }
}

}  // namespace wl
