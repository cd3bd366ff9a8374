#pragma once
// What the diagram drawing puts on a device, as a handful of primitives. The
// drawing code decides positions, colours and which items exist; a canvas
// carries them out. PainterCanvas paints with a QPainter on any device;
// RecordingCanvas keeps the items (and can pass them on), so that tests and
// hit tests can read the geometry without pixels.
#include "diagram/framerectangle.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QPolygon>
#include <QStaticText>
#include <QString>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

class QPainter;

namespace wl {

// What an item is, for readers of recorded drawings.
enum class DrawRole : uint8_t {
  Background,
  Title,
  Name,
  NameLeader,
  OffsetBelowName,
  Distance,
  DistanceLine,
  TravelTime,
  RowTick,
  BarGreen,
  BarYellow,
  BarRed,
  BarDualLeft,
  BarPedestrian,
  OffsetTick,
  TimeZeroLine,
  MajorMark,
  MinorMark,
  BandFill,
  BandStartEdge,
  BandEndEdge,
  ClipBandEdge,
  SplitLabel,
  VolumeLabel,
  OffsetLabel,
  TimeMarkLabel,
  BandSpeedLabel,
  BandWidthLabel,
  Other,
};

struct DrawTag {
  DrawRole Role = DrawRole::Other;
  int16_t Intersection = -1;  // 0-based position in the arterial
  int8_t Direction = -1;      // 0 forward, 1 reverse
};

struct Stroke {
  QColor Color;
  int Width = 1;
  Qt::PenStyle Style = Qt::SolidLine;
};

struct Fill {
  QColor Color;
  // Hatch of the dual left turns: cell size in pixels (0 = solid), drawn in
  // Color over Background.
  int HatchCell = 0;
  QColor Background;
};

enum class TextVAlign : uint8_t { Top, Baseline, Bottom };
enum class TextHAlign : uint8_t { Left, Center, Right };

struct TextRun {
  QString Text;
  QPoint Anchor;
  TextHAlign HAlign = TextHAlign::Left;
  TextVAlign VAlign = TextVAlign::Baseline;
  QFont Font;
  // Identifies the font within one rendering (region and size), so that
  // canvases can keep laid-out texts; -1 when unknown.
  int FontKey = -1;
  QColor Color;
  int Escapement = 0;         // tenths of a degree, counter-clockwise
  bool Opaque = false;        // the text cell is filled with Background first
  QColor Background;
};

// A movement arrow of split and volume labels, m x m pixels.
struct TSplitArrow {
  QPolygonF Shaft;            // a polyline (straight arrows)
  QPainterPath Curve;         // the bent shaft of turn arrows (empty otherwise)
  QPolygonF Head;
  QPolygonF SecondHead;       // pedestrian arrows only
  int Size = 0;
  double PenWidth = 1;
  QImage Bitmap;              // the glyph painted once for screen drawing
};

// Paints a glyph as vectors with its top left corner at the origin.
void PaintSplitGlyph(QPainter& painter, const TSplitArrow& arrow, const QColor& color);

class DiagramCanvas {
public:
  virtual ~DiagramCanvas() = default;
  // Restricts everything after it to the rectangle.
  virtual void setClip(const FrameRectangle& r) = 0;
  virtual void fillRect(const FrameRectangle& r, const Fill& fill, DrawTag tag) = 0;
  virtual void line(QPoint a, QPoint b, const Stroke& stroke, DrawTag tag) = 0;
  virtual void polyline(const QPolygon& points, const Stroke& stroke, DrawTag tag) = 0;
  virtual void polygon(const QPolygon& points, const Fill& fill, DrawTag tag) = 0;
  virtual void text(const TextRun& run, DrawTag tag) = 0;
  // The glyph with its top left corner at the point.
  virtual void glyph(const TSplitArrow& arrow, QPoint topLeft, const QColor& color, DrawTag tag) = 0;
  // The painter underneath, for drawings of other subsystems (trip logs);
  // nullptr when there is none.
  virtual QPainter* painter() { return nullptr; }
};

// Paints on a QPainter; black and white only on monochrome devices, where
// fills become dot patterns by their lightness.
struct FontTextCache;

class PainterCanvas : public DiagramCanvas {
public:
  PainterCanvas(QPainter& painter, bool monochrome, const QColor& background);
  void setClip(const FrameRectangle& r) override;
  void fillRect(const FrameRectangle& r, const Fill& fill, DrawTag tag) override;
  void line(QPoint a, QPoint b, const Stroke& stroke, DrawTag tag) override;
  void polyline(const QPolygon& points, const Stroke& stroke, DrawTag tag) override;
  void polygon(const QPolygon& points, const Fill& fill, DrawTag tag) override;
  void text(const TextRun& run, DrawTag tag) override;
  void glyph(const TSplitArrow& arrow, QPoint topLeft, const QColor& color, DrawTag tag) override;
  // What the canvas remembers of the painter's state (the clip) is forgotten:
  // the caller may change it.
  QPainter* painter() override {
    clipSet_.reset();
    return &p_;
  }

  // Glyphs are painted from cached images (screen drawing) or as vectors.
  void setGlyphImages(bool on) { glyphImages_ = on; }
  bool monochrome() const { return mono_; }

private:
  QColor ink(const QColor& c) const;
  QBrush brush(const Fill& fill);
  // A pattern cell repeated over the rectangle, aligned to the device's
  // origin; in blocks small enough that the copies stay cheap.
  void tile(const QRect& r, const QImage& cell);
  const QImage& patternCell(const Fill& fill);
  void setPen(const Stroke& s);
  // Devices that ignore a clip rectangle (the SVG writer) get each shape
  // cut to it here. False: draw as usual; True: drawn (or wholly outside).
  bool clippedStroke(const QPainterPath& path, const Stroke& stroke);
  QPainter& p_;
  bool mono_;
  bool raster_ = false;
  bool clipByHand_ = false;
  std::optional<QRect> clip_;
  QColor background_;
  bool glyphImages_ = false;
  struct LaidOut {
    QStaticText Text;
    int Width = 0;
  };
  LaidOut laidOut(const TextRun& run);
  std::map<std::tuple<int, QRgb, QRgb>, QImage> cells_;
  std::map<std::tuple<int, QString, QString>, LaidOut> texts_;
  std::map<int, FontTextCache*> fontCaches_;  // by TextRun::FontKey
  std::map<const void*, QImage> strips_;
  // The clip last set on the painter, which runs of labels share.
  std::optional<QRect> clipSet_;
  // The font of the last text, the painter's font as it set it and that
  // font's ascent and height: texts in a row mostly share a font.
  std::optional<QFont> runFont_;
  QFont painterFont_;
  int ascent_ = 0, height_ = 0;
  QPen textPen_;
};

// One recorded item.
struct DrawItem {
  enum ItemKind : uint8_t { ItemRect, ItemLine, ItemPolyline, ItemPolygon, ItemText, ItemGlyph } Kind;
  DrawTag Tag;
  QColor Color;
  QRect Bounds;          // pixels covered (text: the text cell)
  QPolygon Points;       // lines, polylines, polygons
  QString Text;
  int Escapement = 0;
  FrameRectangle Clip;
  Qt::PenStyle Style = Qt::SolidLine;
  int Width = 1;
};

// Keeps every item; with a target it also passes the items on.
class RecordingCanvas : public DiagramCanvas {
public:
  explicit RecordingCanvas(DiagramCanvas* target = nullptr) : target_(target) {}
  void setClip(const FrameRectangle& r) override;
  void fillRect(const FrameRectangle& r, const Fill& fill, DrawTag tag) override;
  void line(QPoint a, QPoint b, const Stroke& stroke, DrawTag tag) override;
  void polyline(const QPolygon& points, const Stroke& stroke, DrawTag tag) override;
  void polygon(const QPolygon& points, const Fill& fill, DrawTag tag) override;
  void text(const TextRun& run, DrawTag tag) override;
  void glyph(const TSplitArrow& arrow, QPoint topLeft, const QColor& color, DrawTag tag) override;
  QPainter* painter() override { return target_ ? target_->painter() : nullptr; }

  const std::vector<DrawItem>& items() const { return items_; }
  std::vector<DrawItem> itemsWithRole(DrawRole role) const;
  void clear() { items_.clear(); }

private:
  DiagramCanvas* target_;
  FrameRectangle clip_;
  std::vector<DrawItem> items_;
};

// Pixel cell of a text as drawn: left, top, width, height.
QRect TextCell(const TextRun& run);

}  // namespace wl
