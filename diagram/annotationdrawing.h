#pragma once
// Diagram annotations as a drawing sees them: the text parsed once per
// change, the pixel rectangle of one drawing computed from that drawing's
// frame, the way back from a rectangle on screen to the stored position and
// size, and the drawing itself, alike on every device.
#include "diagram/diagramframe.h"
#include "model/annotations.h"

#include <QRect>
#include <memory>
#include <optional>

class QPainter;
class QTextDocument;

namespace wl {

// A diagram annotation with its text parsed for drawing.
class TRenderedDiagramAnnotation : public TDiagramAnnotation {
public:
  using TDiagramAnnotation::TDiagramAnnotation;
  ~TRenderedDiagramAnnotation() override;
  // The text as a document laid out at the annotation's width; parsed again
  // only after the text changed.
  QTextDocument& Document() const;

private:
  mutable std::unique_ptr<QTextDocument> document_;
  mutable uint64_t parsedRevision_ = ~uint64_t(0);
  mutable int32_t laidOutWidth_ = -1;
};

// The annotation factory the diagram streams use from now on.
std::unique_ptr<TDiagramAnnotationItem> MakeRenderedDiagramAnnotation(TDiagramForm* owner);

// The annotation's rectangle in the drawing's pixels; nullopt when its
// position or size is not finite or the rectangle would not fit in 32 bits.
std::optional<QRect> AnnotationPixelRect(const TDiagramAnnotation& annotation, const TDiagramForm& diagram,
                                         const DiagramFrame& frame);
// Stores the rectangle (in the same pixels) as the annotation's position and
// size: after the user moved or resized its editor.
void UpdateAnnotationFromRect(TDiagramAnnotation& annotation, const TDiagramForm& diagram,
                              const DiagramFrame& frame, const QRect& rect);
// The stored position of a point of the drawing: feet from the first column
// less the side label, and seconds above the plot's bottom.
void AnnotationPositionAt(const TDiagramForm& diagram, const DiagramFrame& frame, QPoint point, float& x, float& y);

// The first annotation shown in the current plan whose rectangle holds the
// point; nullptr when none.
TDiagramAnnotation* AnnotationAtPoint(const TDiagramForm& diagram, const DiagramFrame& frame, QPoint point);

// Draws the diagram's visible annotations of the current plan in list order,
// except `open` (the editor shows that one).
void DrawDiagramAnnotations(QPainter& painter, const TDiagramForm& diagram, const DiagramFrame& frame,
                            const TBasicAnnotation* open = nullptr);
// One annotation's text and background into a rectangle of the painter's
// pixels at ppiX x ppiY.
void DrawAnnotationText(QPainter& painter, const TBasicAnnotation& annotation, QTextDocument& document,
                        const QRect& rect, int ppiX, int ppiY);

// A TColor (0x00BBGGRR) as a colour, and back.
QColor AnnotationColor(uint32_t tcolor);
uint32_t AnnotationTColor(const QColor& color);

}  // namespace wl
