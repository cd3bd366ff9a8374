#pragma once
// The vehicle glyph of the live position mark: a small car seen from the
// side, facing the way it travels, drawn in code at any place.
#include <QColor>
#include <QPoint>
#include <QSize>

class QPainter;

namespace wl {

// The glyph's size in pixels.
QSize VehicleGlyphSize();
// Draws the glyph centred on `centre`, its body in `body`, facing right or
// left. The painter's state is kept.
void DrawVehicleGlyph(QPainter& painter, QPoint centre, bool facingRight, const QColor& body);

}  // namespace wl
