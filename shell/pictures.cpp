/*
 * Writes a diagram's drawing to a picture file, as SVG at 96 units per inch or as a PNG or BMP of
 * the window's paint box. Both routines take the selected diagram when given no window, draw
 * through RenderDiagram and return false when there is nothing to draw or a step fails. QSaveFile
 * replaces an existing file only on commit.
 */
#include "diagram/diagramfonts.h"
#include "diagram/renderdiagram.h"
#include "model/network.h"
#include "platform/numeric.h"
#include "shell/dispatcher.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <algorithm>

namespace wl {

bool WriteDiagramMetafile(TDiagramForm* window, const QString& fileName) {
  if (!window) window = dispatcherHost().selectedDiagram();
  if (!window || window->FTimingPlanLayouts.empty()) return false;
  // An index past the end uses the last layout: index 5 with three layouts gives layout 2. The
  // check for an empty list above keeps size() - 1 from wrapping.
  const size_t plan = std::min(size_t(CurrentPlanIndex()), window->FTimingPlanLayouts.size() - 1);
  const double widthInches = window->FDiagramParms.Width;
  const double heightInches = window->FTimingPlanLayouts[plan].Height;
  // Drawn at the reference device's resolution, without the window's zoom.
  constexpr int Resolution = 96;
  // A width of 6.5 inches becomes 624 units; the floor of 1 keeps the view box from being empty.
  const QSize size(std::max(1, Round<int>(widthInches * Resolution)), std::max(1, Round<int>(heightInches * Resolution)));
  QByteArray bytes;
  bool ok = false;
  {
    // The drawing goes to memory first, so the file is not touched unless painting ended well.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setResolution(Resolution);
    svg.setTitle(QStringLiteral("Meridane QLAR 8.0"));
    svg.setDescription(QStringLiteral("Time-Space or Platoon-Progression Diagram"));
    QPainter painter;
    if (painter.begin(&svg)) {
      // A frame of its own: the window's columns stay where its clicks expect them.
      DiagramFrame frame;
      RenderDiagram(*window, painter, DrawingTarget{DrawingKind::Export, TraitsOfPainter(painter), {}}, frame);
      ok = painter.end();
    }
  }
  if (!ok) return false;
  QSaveFile file(fileName);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool WriteDiagramBitmap(TDiagramForm* window, const QString& fileName, bool asPNG) {
  if (!window) window = dispatcherHost().selectedDiagram();
  if (!window) return false;
  const QSize size = dispatcherHost().paintBoxSize(window);
  if (size.isEmpty()) return false;
  QImage image(size, QImage::Format_RGB32);
  if (image.isNull()) return false;
  image.fill(DiagramColor(DCBackground));
  {
    // The window's drawing at its zoom, in a frame of its own.
    QPainter painter(&image);
    DiagramFrame frame;
    RenderDiagram(*window, painter, DrawingTarget{DrawingKind::Screen, TraitsOfPainter(painter), {}}, frame);
  }
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (!image.save(&file, asPNG ? "PNG" : "BMP")) {
    // Drops the partial output, so a file already there keeps its content.
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace wl
