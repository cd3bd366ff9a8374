// Renders the programs' icons from their SVG sources into the PNG sizes the
// resource file lists, so that the programs need no image plugin for SVG at
// run time. Run it after changing a drawing and commit the PNGs:
//   render_icons resources/icons
// reads resources/icons/<Name>.svg and writes <Name>-<size>.png beside it.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
  // Offscreen: the tool runs without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_icons <folder of the SVG sources>\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
  const QStringList sources = folder.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
  if (sources.isEmpty()) {
    std::fprintf(stderr, "no SVG files in %s\n", argv[1]);
    return 1;
  }
  for (const QString& source : sources) {
    QSvgRenderer renderer(folder.filePath(source));
    if (!renderer.isValid()) {
      std::fprintf(stderr, "%s is not a drawing Qt Svg reads\n", qPrintable(source));
      return 1;
    }
    const QString name = source.left(source.size() - 4);
    for (int size : sizes) {
      QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      renderer.render(&painter);
      painter.end();
      const QString out = folder.filePath(QStringLiteral("%1-%2.png").arg(name).arg(size));
      if (!image.save(out, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
      }
    }
  }
  return 0;
}
