// The picture export writes SVG, whose writer ignores the painter's clip: the
// canvas cuts every shape to the clip itself, so that labels and bands of the
// cycles beyond the plot stay out of the title row and the name area.
#include "diagram/diagramcanvas.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace wl {
namespace {

constexpr int Size = 200;
const QRect Clip(50, 50, 100, 100);

// Draws one of each kind of shape across the clip's edges and renders the
// SVG back into pixels.
QImage DrawnThroughSvg(bool clipped) {
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(Size, Size));
    svg.setViewBox(QRect(0, 0, Size, Size));
    QPainter painter(&svg);
    PainterCanvas canvas(painter, false, Qt::white);
    if (clipped) canvas.setClip(FrameRectangle{Clip.left(), Clip.top(), Clip.left() + Clip.width(), Clip.top() + Clip.height()});
    canvas.fillRect(FrameRectangle{0, 0, Size, 80}, Fill{Qt::red}, DrawTag{});
    canvas.line(QPoint(0, 120), QPoint(Size, 120), Stroke{Qt::blue, 3}, DrawTag{});
    canvas.polyline(QPolygon({QPoint(100, 0), QPoint(100, Size)}), Stroke{Qt::darkGreen, 1, Qt::DashLine}, DrawTag{});
    canvas.polygon(QPolygon({QPoint(0, 140), QPoint(Size, 140), QPoint(Size, Size), QPoint(0, Size)}),
                   Fill{Qt::magenta}, DrawTag{});
    TextRun run;
    run.Text = QStringLiteral("WWWWWWWWWWWWWWWWWWWW");
    run.Anchor = QPoint(130, 105);
    run.Font = QFont(QStringLiteral("DejaVu Sans"), 14);
    run.Color = Qt::black;
    canvas.text(run, DrawTag{});
    TextRun above = run;
    above.Anchor = QPoint(60, 20);  // wholly above the clip
    canvas.text(above, DrawTag{});
  }
  QSvgRenderer renderer(bytes);
  EXPECT_TRUE(renderer.isValid());
  QImage image(Size, Size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  renderer.render(&p, QRectF(0, 0, Size, Size));
  return image;
}

int InkOutside(const QImage& image, const QRect& inside) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (!inside.contains(x, y) && image.pixel(x, y) != qRgb(255, 255, 255)) ++count;
  return count;
}

TEST(SvgClip, ShapesOfEveryKindStayInsideTheClip) {
  const QImage image = DrawnThroughSvg(true);
  // A pixel of anti-aliasing at the edges is allowed.
  EXPECT_EQ(InkOutside(image, Clip.adjusted(-1, -1, 1, 1)), 0);
  // What lies inside is drawn.
  EXPECT_EQ(image.pixel(70, 60), qRgb(255, 0, 0));
  EXPECT_EQ(QColor(image.pixel(70, 120)).blue(), 255);
  EXPECT_EQ(image.pixel(70, 145), QColor(Qt::magenta).rgb());
  bool letters = false;
  for (int x = 131; x < 150 && !letters; ++x)
    for (int y = 88; y < 106 && !letters; ++y) letters = qGray(image.pixel(x, y)) < 80;
  EXPECT_TRUE(letters) << "the part of the text inside the clip is drawn";
}

TEST(SvgClip, WithoutAClipEverythingIsDrawn) {
  const QImage image = DrawnThroughSvg(false);
  EXPECT_GT(InkOutside(image, Clip.adjusted(-1, -1, 1, 1)), 1000);
}

}  // namespace
}  // namespace wl
