#include "diagram/platoondrawing.h"

#include "diagram/diagramfonts.h"
#include "model/preferences.h"
#include "platform/numeric.h"

#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wl {

namespace {

QColor classColor(int k) { return DiagramColor(DCSaturation0 + k - 1); }

// Tile images kept from the last drawing: a repaint mostly needs the same
// sizes again, and fresh images of that size cost more than clearing. The
// images come uncleared.
std::vector<QImage>& spareTiles() {
  static std::vector<QImage> spare;
  return spare;
}

QImage TakeTileImage(int width, int height) {
  std::vector<QImage>& spare = spareTiles();
  for (size_t i = 0; i < spare.size(); ++i)
    if (spare[i].width() == width && spare[i].height() == height) {
      QImage image = std::move(spare[i]);
      spare.erase(spare.begin() + qsizetype(i));
      return image;
    }
  return QImage(width, height, QImage::Format_ARGB32_Premultiplied);
}

// Runs body(0) .. body(count - 1), each once, on this thread and on threads
// of the shared pool that are free, at most `threads` in all (0: as many as
// the machine runs at once); returns when all have run. The bodies write to
// memory of their own.
void ForEachInParallel(size_t count, const std::function<void(size_t)>& body, int threads = 0) {
  struct Shared {
    std::atomic<size_t> Next{0};
    size_t Count = 0;
    const std::function<void(size_t)>* Body = nullptr;
    std::mutex Lock;
    std::condition_variable Done;
    int Running = 0;
    void drain() {
      for (size_t i; (i = Next.fetch_add(1)) < Count;) (*Body)(i);
    }
  };
  auto shared = std::make_shared<Shared>();
  shared->Count = count;
  shared->Body = &body;
  const int most = threads > 0 ? std::min(threads, QThread::idealThreadCount()) : QThread::idealThreadCount();
  const int helpers = int(std::min<size_t>(count, size_t(std::max(1, most))) - 1);
  QThreadPool* pool = QThreadPool::globalInstance();
  for (int h = 0; h < helpers; ++h) {
    {
      const std::lock_guard<std::mutex> lock(shared->Lock);
      ++shared->Running;
    }
    const bool started = pool->tryStart([shared] {
      shared->drain();
      const std::lock_guard<std::mutex> lock(shared->Lock);
      if (--shared->Running == 0) shared->Done.notify_all();
    });
    if (!started) {
      const std::lock_guard<std::mutex> lock(shared->Lock);
      --shared->Running;
      break;
    }
  }
  shared->drain();
  std::unique_lock<std::mutex> lock(shared->Lock);
  shared->Done.wait(lock, [&] { return shared->Running == 0; });
}

// Copies the pixels of `in` that are not transparent (0) over `out`.
void CopyOpaque(QRgb* __restrict out, const QRgb* __restrict in, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i keep = _mm_cmpeq_epi32(a, zero);
    // Mostly all four are opaque: then the image's pixels need not be read,
    // and the store waits for no load.
    if (_mm_movemask_epi8(keep) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), a);
      continue;
    }
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(a, _mm_and_si128(keep, b)));
  }
#endif
  for (; i < n; ++i)
    if (in[i]) out[i] = in[i];
}

// Rows of an image given to one thread at a time.
constexpr int kBandRows = 64;
// Threads that copy pixels: the copies are bound by the memory, which a few
// threads keep busy; more only wait for each other on a loaded machine.
constexpr int kCopyThreads = 3;

// Puts the tiles of a picture onto an image row by row: each tile at every
// repetition up to the plot top, in the order of the tiles and repetitions,
// its transparent pixels leaving the image as it is. Row by row, because
// tiles are narrow and tall and the image's rows far apart in memory.
void CompositeTiles(const std::vector<FlowTile>& tiles, QImage& image, const QRect& clip, int plotTop) {
  struct Placement {
    const FlowTile* Tile;
    int Top, Bottom, Left, Right;
  };
  std::vector<Placement> placements;
  const QRect area = clip & image.rect();
  for (const FlowTile& t : tiles) {
    const int height = t.Image.height();
    const int left = std::max(t.Left, area.left()), right = std::min(t.Left + t.Image.width() - 1, area.right());
    if (left > right || height <= 0) continue;
    for (int y = t.Top; y + height > plotTop; y -= t.RepeatPixels) {
      const int top = std::max(y, area.top()), bottom = std::min(y + height - 1, area.bottom());
      if (top <= bottom) placements.push_back({&t, y, bottom, left, right});
      if (t.RepeatPixels <= 0) break;
    }
  }
  if (placements.empty()) return;
  int first = area.bottom(), last = area.top();
  for (const Placement& p : placements) {
    first = std::min(first, std::max(p.Top, area.top()));
    last = std::max(last, p.Bottom);
  }
  // Bands of rows go to different threads; rows do not meet.
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int bands = (last - first) / kBandRows + 1;
  ForEachInParallel(size_t(bands), [&](size_t band) {
    const int y0 = first + int(band) * kBandRows, y1 = std::min(last, y0 + kBandRows - 1);
    for (int y = y0; y <= y1; ++y) {
      QRgb* const row = reinterpret_cast<QRgb*>(bits + y * stride);
      for (const Placement& p : placements) {
        if (y < p.Top || y > p.Bottom) continue;
        const QRgb* in = reinterpret_cast<const QRgb*>(p.Tile->Image.constScanLine(y - p.Top)) + (p.Left - p.Tile->Left);
        CopyOpaque(row + p.Left, in, p.Right - p.Left + 1);
      }
    }
  }, kCopyThreads);
}

// Colours of every whole flow up to the top threshold, with the class of
// each (for the patterns) and runs of equal colour and class.
// Everything the colours of a table are made from.
struct ColourTableKey {
  int32_t Thresholds[5] = {};
  int32_t Minimum = 0;
  int FillStyle = 0, Levels = 8;
  bool Blocks = false;
  bool ClassZeroBackground = false;  // a drag's redraw paints class 0
  QRgb Background = 0;
  QRgb ClassColours[5] = {};
  bool operator==(const ColourTableKey&) const = default;
};

struct FlowColourTable {
  ColourTableKey Key;
  std::vector<QRgb> Colours;
  std::vector<uint8_t> ClassOf;
  std::vector<int32_t> Runs;
};

// Everything the pixels of one link's tile are made from, and where the
// tile goes: tiles of equal inputs and equal colour tables have equal pixels.
struct TileInputs {
  int Width = 0, Height = 0;    // of the tile's image
  int RepeatPixels = 1;
  int N = FlowStepsPerCycle;
  DispersionLink Dispersion;
  FlowSteps Departures{};
  FlowStepFrame Steps;
  int X0 = 0, Sign = 1, Length = 0, Left = 0, Right = 0, Top = 0;
  int StripStep = 1, StripCount = 1;
  double Slope = 0, PixelsPerFlowStep = 1, FeetPerPixel = 0;
  int Bottom = 0, ColumnHalfSpan = 0, Cell = 2;
  bool Blocks = false, Solid = true, GradientBlocks = false;
  QRgb Background = 0;
  bool operator==(const TileInputs&) const = default;
};

bool SameColours(const std::shared_ptr<const FlowColourTable>& a, const std::shared_ptr<const FlowColourTable>& b) {
  return a == b || (a && b && a->Key == b->Key);
}

// One link's tile as made while walking; its pixels are filled afterwards,
// several links at once.
struct TileWork {
  TileInputs In;
  std::shared_ptr<const FlowColourTable> Colours;
  QRgb* Bits = nullptr;
  qsizetype Stride = 0;
};

// The strips of a link: the flow dispersed to each strip's edges (smooth) or
// middle (blocks), coloured by class, each strip sheared by the band speed.
void FillTile(const TileWork& w) {
  const TileInputs& in = w.In;
  std::fill(w.Bits, w.Bits + w.Stride * in.Height, QRgb(0));  // transparent
  const int n = in.N;
  const int length = in.Length, stripStep = in.StripStep, stripCount = in.StripCount;
  const double slope = in.Slope, ppfs = in.PixelsPerFlowStep;
  const FlowStepFrame& steps = in.Steps;
  const bool blocks = in.Blocks, solid = in.Solid;
  // The profiles with their cyclic neighbours: index 0 is step N and index
  // N + 1 step 1.
  std::vector<std::array<float, MaxFlowSteps + 2>> profiles(size_t(stripCount) + 1);
  FlowSteps edge{};
  auto dispersedAt = [&](double pixels, std::array<float, MaxFlowSteps + 2>& p) {
    DispersePlatoon(in.Dispersion, in.Departures, edge, n, (pixels + in.ColumnHalfSpan) * in.FeetPerPixel);
    for (int st = 1; st <= n; ++st) p[size_t(st)] = float(edge[size_t(st)]);
    p[0] = p[size_t(n)];
    p[size_t(n) + 1] = p[1];
  };
  if (blocks) {
    for (int i = 0; i < stripCount; ++i) {
      const int from = i * stripStep, to = std::min(length, from + stripStep);
      dispersedAt((from + to) / 2.0, profiles[size_t(i)]);
    }
  } else {
    for (int i = 0; i <= stripCount; ++i) dispersedAt(std::min(length, i * stripStep), profiles[size_t(i)]);
  }

  // Colours by flow, in whole vehicles per hour; everything from the top
  // threshold on has the top class's colour.
  const std::vector<QRgb>& lut = w.Colours->Colours;
  const std::vector<uint8_t>& classOf = w.Colours->ClassOf;
  const std::vector<int32_t>& runs = w.Colours->Runs;
  const int32_t lutLast = int32_t(lut.size()) - 1;
  const int cell = in.Cell, tileTop = in.Top, bottom = in.Bottom, left = in.Left;
  const QRgb backgroundRgb = in.Background;
  const bool gradientBlocks = in.GradientBlocks;
  const int lastRow = in.Height - 1;
  const double rowsPerStep = 1 / ppfs;
  QRgb* const bits = w.Bits;
  const qsizetype stride = w.Stride;
  // The nearest whole flow, within the table.
  const double lutTop = lutLast + 0.5;
  auto lutIndex = [lutTop](double q) { return Trunc<int32_t>(std::min(std::max(q + 0.5, 0.0), lutTop)); };
  // floor() is a library call on the baseline instruction set; the row
  // arithmetic needs it once per step and column.
  auto floorInt = [](double x) {
    const int i = Trunc<int>(std::clamp(x, -1.0e9, 1.0e9));
    return i - (double(i) > x ? 1 : 0);
  };

  for (int px = left; px <= in.Right; ++px) {
    const int along = (px - in.X0) * in.Sign;  // 0 at the upstream end
    const int strip = std::min(along / stripStep, stripCount - 1);
    const int from = strip * stripStep, to = std::min(length, from + stripStep);
    const float fx = to > from ? float(along - from) / float(to - from) : 0.0f;
    // Blocks are sheared so that their cells follow the band speed. Smooth
    // contours are not: the profiles at the strip edges already carry the
    // platoon's travel, and a shear on top of it would run the flow ahead
    // within each strip and set it back at the next edge.
    const int dy = blocks && slope > 0 ? RoundPixel((to - from) * slope) : 0;
    const double shear = dy / 2 - fx * dy;
    const auto& a = profiles[size_t(strip)];
    const auto& b = blocks ? a : profiles[size_t(strip) + 1];
    auto at = [&](int st) {
      const size_t i = size_t(std::clamp(st, 0, n + 1));
      return double(a[i] + (b[i] - a[i]) * fx);
    };
    // Rows count down in u (step edges): u = uTop - row / ppfs. The rows
    // whose u lies in [lo, hi) run from edge(hi) + 1 to edge(lo).
    const double uTop = (bottom - (tileTop + 0.5 - shear)) / ppfs - steps.Offset;
    auto edge = [&](double u) { return floorInt((uTop - u) * ppfs); };
    QRgb* const pixels = bits + (px - left);
    auto paint = [&](int r0, int r1, double q, double dq) {
      r0 = std::max(r0, 0);
      r1 = std::min(r1, lastRow);
      if (solid) {
        for (int row = r0; row <= r1; ++row, q += dq)
          if (const QRgb rgb = lut[size_t(lutIndex(q))]) pixels[row * stride] = rgb;
        return;
      }
      for (int row = r0; row <= r1; ++row, q += dq) {
        const int32_t index = lutIndex(q);
        QRgb rgb = lut[size_t(index)];
        if (!rgb) continue;
        if (((px + tileTop + row) % cell) * 5 >= classOf[size_t(index)] * cell) rgb = backgroundRgb;
        pixels[row * stride] = rgb;
      }
    };
    auto fill = [&](int r0, int r1, QRgb rgb) {
      if (!rgb) return;
      r0 = std::max(r0, 0);
      r1 = std::min(r1, lastRow);
      for (int row = r0; row <= r1; ++row) pixels[row * stride] = rgb;
    };
    if (gradientBlocks) {
      int upper = edge(steps.First);
      for (int st = steps.First; st <= steps.Last; ++st) {
        const int lower = edge(st + 1);
        const double q = a[size_t(std::min(st, n))];
        if (solid)
          fill(lower + 1, upper, lut[size_t(lutIndex(q))]);
        else
          paint(lower + 1, upper, q, 0.0);
        upper = lower;
      }
    } else {
      // Between the centres of two steps the flow runs linearly; where
      // both ends lie in one run of the colour table the rows between
      // have its colour too.
      int upper = edge(steps.First);
      double qb = at(steps.First - 1);
      for (int st = steps.First - 1; st <= steps.Last; ++st) {
        const double hi = std::min(st + 1.5, double(steps.Last + 1));
        const int lower = edge(hi);
        const int r0 = lower + 1, r1 = upper;
        upper = lower;
        const double qa = qb;
        qb = at(st + 1);
        if (r0 > r1) continue;
        const int32_t ia = lutIndex(qa), ib = lutIndex(qb);
        if (solid && runs[size_t(ia)] == runs[size_t(ib)]) {
          fill(r0, r1, lut[size_t(ia)]);
          continue;
        }
        const double dq = -(qb - qa) * rowsPerStep;
        paint(r0, r1, qa + (qb - qa) * (uTop - std::max(r0, 0) * rowsPerStep - (st + 0.5)), dq);
      }
    }
  }
}

// The picture of one direction as the walk of the model goes by.
class PictureVisitor : public PlatoonVisitor {
public:
  // kept: colour tables of an earlier drawing, to be taken again where they
  // are made from the same.
  PictureVisitor(const TDiagramForm& diagram, const DiagramFrame& frame, const IntersectionLink* fromLink,
                 PlatoonPicture& picture, std::vector<TileWork>& work,
                 const std::vector<std::shared_ptr<const FlowColourTable>>* kept)
      : diagram_(diagram), frame_(frame), fromLink_(fromLink), picture_(picture), active_(fromLink == nullptr),
        work_(work), kept_(kept) {
    blocks_ = (LayoutPrefs.PlatoonFlowFlags & 2) != 0;
    solid_ = (LayoutPrefs.PlatoonFlowFlags & 1) != 0;
    fillStyle_ = LayoutPrefs.FlowFillColouring;
    levels_ = std::clamp<int>(LayoutPrefs.GradientColorCount, 1, 255);
    background_ = DiagramColor(DCBackground);
  }

  void queue(const PlatoonContext& c, int d, const PlatoonStop& stop) override {
    if (stop.Node == fromLink_) active_ = true;
    if (!active_ || !stop.Node) return;
    const double baseline = FlowBaseline(diagram_, d, stop.Node);
    const QueueGeometry q = ComputeLinkQueue(c, diagram_, d, stop, frame_.QueueFeetFactor, baseline);
    if (q.LaneGroup < 0) return;
    const int sign = d == 0 ? 1 : -1;
    const double stopX = columnX(stop.Node) - sign * frame_.ColumnHalfSpan;
    auto x = [&](double feet) { return RoundPixel(stopX - sign * feet * frame_.PixelsPerFoot); };
    auto y = [&](double edge) { return RoundPixel(frame_.PlotRect.bottom - (stop.Steps.Offset + edge) * frame_.PixelsPerFlowStep); };
    const int repeat = RoundPixel(stop.Steps.Repeat * frame_.PixelsPerFlowStep);
    const QColor queueColor = DiagramColor(DCThroughQueue + q.LaneGroup);
    const int16_t index = indexOf(stop.Node);
    // The slices of consecutive steps make one shape: the queue's back up
    // one side, the discharge front down the other.
    for (size_t i = 0; i < q.Slices.size();) {
      size_t j = i + 1;
      while (j < q.Slices.size() && q.Slices[j].Step == q.Slices[j - 1].Step + 1) ++j;
      QPolygon p;
      p << QPoint(x(q.Slices[i].BackBefore), y(q.Slices[i].Step));
      for (size_t k = i; k < j; ++k) p << QPoint(x(q.Slices[k].BackAfter), y(q.Slices[k].Step + 1));
      for (size_t k = j; k-- > i;) p << QPoint(x(q.Slices[k].FrontAfter), y(q.Slices[k].Step + 1));
      p << QPoint(x(q.Slices[i].FrontBefore), y(q.Slices[i].Step));
      picture_.Queues.push_back({p, queueColor, false, repeat, int8_t(d), index});
      i = j;
    }
    const QColor dischargeColor = classColor(q.DischargeClass);
    for (const QueueDischarge& t : q.Discharges) {
      QPolygon p;
      p << QPoint(x(0), y(t.StartStep)) << QPoint(x(0), y(std::max(t.EndStep, t.StartStep)))
        << QPoint(x(t.BackFeet), y(t.ClearStep));
      picture_.Queues.push_back({p, dischargeColor, true, repeat, int8_t(d), index});
    }
  }

  void link(const PlatoonContext& c, int d, const PlatoonStop& stop) override {
    if (stop.Node == fromLink_) active_ = true;
    if (!active_ || !stop.Next) return;
    const DiagramFrame& f = frame_;
    const int sign = d == 0 ? 1 : -1;
    const int x0 = columnX(stop.Node) + sign * f.ColumnHalfSpan;
    const int x1 = columnX(stop.Next) - sign * f.ColumnHalfSpan;
    const int length = (x1 - x0) * sign;
    if (length <= 0 || !(f.PixelsPerFlowStep > 0) || !(stop.Speed > 0)) return;
    // Only the part over the plot.
    const int left = std::max(std::min(x0, x1), f.PlotRect.left);
    const int right = std::min(std::max(x0, x1), f.PlotRect.right - 1);
    if (left > right) return;

    const double slope = f.BandSlopeFactor / stop.Speed;
    int stripStep = length;
    if (slope > 0) {
      const double s = f.PixelsPerFlowStep * (blocks_ ? 0.5 : 1.25) / slope;
      if (std::isfinite(s)) stripStep = std::clamp(RoundPixel(s), int(f.HatchCellSize), std::max(length, 1));
    }
    const int stripCount = (length + stripStep - 1) / stripStep;
    const FlowStepFrame& steps = stop.Steps;
    const double ppfs = f.PixelsPerFlowStep;
    const int maxShear = slope > 0 ? RoundPixel(std::min<double>(stripStep, length) * slope) + 1 : 0;
    const int bottom = f.PlotRect.bottom;
    const int tileBottom = std::min(bottom - RoundPixel((steps.Offset + steps.First) * ppfs) + maxShear, bottom);
    const int tileTop = std::max(bottom - RoundPixel((steps.Offset + steps.Last + 1) * ppfs) + 1 - maxShear, int(f.PlotRect.top));
    if (tileTop > tileBottom) return;

    FlowTile tile;
    tile.Left = left;
    tile.Top = tileTop;
    tile.RepeatPixels = std::max(1, RoundPixel(steps.Repeat * ppfs));
    tile.Direction = int8_t(d);
    tile.Intersection = indexOf(stop.Node);

    // The pixels are made later, with the other links' (TileWork).
    TileWork w;
    TileInputs& in = w.In;
    in.Width = right - left + 1;
    in.Height = tileBottom - tileTop + 1;
    in.RepeatPixels = tile.RepeatPixels;
    in.N = c.N;
    in.Dispersion = stop.Dispersion;
    in.Departures = stop.Main.Departures;
    in.Steps = steps;
    in.X0 = x0;
    in.Sign = sign;
    in.Length = length;
    in.Left = left;
    in.Right = right;
    in.Top = tileTop;
    in.StripStep = stripStep;
    in.StripCount = stripCount;
    in.Slope = slope;
    in.PixelsPerFlowStep = ppfs;
    in.Bottom = bottom;
    in.ColumnHalfSpan = f.ColumnHalfSpan;
    in.FeetPerPixel = f.FeetPerPixel;
    in.Cell = std::max<int>(2, f.HatchCellSize);
    in.Blocks = blocks_;
    in.Solid = solid_;
    in.GradientBlocks = blocks_ && fillStyle_ != 0;
    in.Background = background_.rgba();
    w.Colours = colourTable(MakeFlowClasses(FlowBaseline(diagram_, d, stop.Node)));
    work_.push_back(std::move(w));
    picture_.Tiles.push_back(std::move(tile));
  }

private:
  // Colours (and classes, for the patterns) of every flow up to the top
  // threshold; made again only when the classes change.
  std::shared_ptr<const FlowColourTable> colourTable(const FlowClasses& classes) {
    ColourTableKey key;
    std::copy(std::begin(classes.Thresholds), std::end(classes.Thresholds), std::begin(key.Thresholds));
    key.Minimum = classes.Minimum;
    key.FillStyle = fillStyle_;
    key.Levels = levels_;
    key.Blocks = blocks_;
    key.ClassZeroBackground = fromLink_ != nullptr;
    key.Background = background_.rgba();
    for (int k = 1; k <= 5; ++k) key.ClassColours[k - 1] = classColor(k).rgba();
    if (table_ && table_->Key == key) return table_;
    if (kept_)
      for (const auto& t : *kept_)
        if (t->Key == key) return table_ = t;
    auto t = std::make_shared<FlowColourTable>();
    t->Key = key;
    const int32_t size = std::clamp<int32_t>(classes.Thresholds[4], 0, 100000) + 2;
    t->Colours.assign(size_t(size), 0);
    t->ClassOf.assign(size_t(size), 0);
    t->Runs.assign(size_t(size), 0);
    for (int32_t q = 0; q < size; ++q) {
      QColor colour = FlowColor(classes, q, fillStyle_, levels_, !blocks_);
      if (!colour.isValid() && fromLink_) colour = background_;
      t->Colours[size_t(q)] = colour.isValid() ? colour.rgba() : 0;
      t->ClassOf[size_t(q)] = uint8_t(FlowClassOf(classes, q));
      // Flows of one run share colour and class: a linear stretch of flow
      // that starts and ends in one run has that colour throughout.
      if (q > 0)
        t->Runs[size_t(q)] = t->Runs[size_t(q) - 1] + (t->Colours[size_t(q)] != t->Colours[size_t(q) - 1] ||
                                                       t->ClassOf[size_t(q)] != t->ClassOf[size_t(q) - 1]);
    }
    table_ = t;
    return table_;
  }

  int32_t columnX(const IntersectionLink* node) const {
    const DiagramColumn* c = frame_.columnOf(node);
    return c ? c->X : 0;
  }

  int16_t indexOf(const IntersectionLink* node) const {
    int16_t i = 0;
    for (const IntersectionLink* n = diagram_.FFirstIntersection; n; n = n->Next, ++i)
      if (n == node) return i;
    return -1;
  }

  const TDiagramForm& diagram_;
  const DiagramFrame& frame_;
  const IntersectionLink* fromLink_;
  PlatoonPicture& picture_;
  bool active_;
  bool blocks_ = false, solid_ = true;
  int fillStyle_ = 0, levels_ = 8;
  QColor background_;
  std::shared_ptr<const FlowColourTable> table_;
  std::vector<TileWork>& work_;
  const std::vector<std::shared_ptr<const FlowColourTable>>* kept_;
};

}  // namespace

QColor BlendColors(const QColor& a, const QColor& b, double r) {
  r = std::clamp(r, 0.0, 1.0);
  auto mix = [r](int x, int y) { return Round<int>(x * (1 - r) + y * r); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

QColor FlowColor(const FlowClasses& classes, double q, int fillStyle, int levels, bool quantised) {
  const int k = FlowClassOf(classes, Round<int32_t>(q));
  if (k == 0) return {};
  if (fillStyle == 0) return classColor(k);
  const double low = k == 1 ? classes.Minimum : classes.Thresholds[k - 2];
  const double high = classes.Thresholds[k - 1];
  if (q >= classes.Thresholds[4]) return classColor(5);
  double r = high > low ? (q - low) / (high - low) : 1.0;
  if (quantised) {
    // Sub-levels of a class: level j starts at low + (j x width + n / 2) / n.
    const int width = Trunc<int>(high - low);
    int j = 0;
    while (j + 1 < levels && q >= low + double((j + 1) * width + levels / 2) / levels) ++j;
    r = levels > 1 ? double(j) / (levels - 1) : 1.0;
  }
  if (fillStyle == 2) return BlendColors(classColor(k), Qt::black, r);
  const QColor from = k == 1 ? DiagramColor(DCBackground) : classColor(k - 1);
  return BlendColors(from, classColor(k), r);
}

namespace {

// The image under the painter when the flow can be written into it
// directly: an untransformed 32-bit image clipped to at most one rectangle.
QImage* DirectImage(QPainter* p, QRect& clip) {
  if (!p || !p->isActive() || !p->device() || p->device()->devType() != QInternal::Image) return nullptr;
  auto* image = static_cast<QImage*>(p->device());
  // A shared image would detach from the painter's buffer on writing.
  if (!image->isDetached()) return nullptr;
  if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
    return nullptr;
  if (!p->deviceTransform().isIdentity() || p->opacity() < 1.0 ||
      p->compositionMode() != QPainter::CompositionMode_SourceOver)
    return nullptr;
  clip = image->rect();
  if (p->hasClipping()) {
    const QRegion region = p->clipRegion();
    if (region.rectCount() > 1) return nullptr;
    clip &= region.boundingRect();
  }
  return image;
}

}  // namespace

// The tiles of a drawing kept for the next drawing of the same frame, and
// the layer they make together once a drawing shows them again unchanged.
struct PlatoonFlowCache {
  struct Tile {
    TileInputs In;
    std::shared_ptr<const FlowColourTable> Colours;
    QImage Image;
  };
  std::vector<Tile> Tiles;  // the last drawing's, in its order
  std::vector<QueueShape> Queues;
  std::vector<std::shared_ptr<const FlowColourTable>> ColourTables;

  // The kept tiles composited over nothing in Area (at every repetition up
  // to PlotTop), the queues over them when QueuesInLayer, and each row's
  // runs of opaque pixels.
  bool LayerMade = false;
  bool QueuesInLayer = false;
  QRect Area;
  int PlotTop = 0;
  QImage Layer;
  std::vector<std::vector<std::pair<int, int>>> Runs;  // per row: first and last column
};

namespace {

// The kept tile with the same inputs as the work, the one at `hint` tried
// first; Tiles.size() when there is none.
size_t FindKeptTile(const PlatoonFlowCache& cache, const TileWork& w, size_t hint) {
  auto same = [&](const PlatoonFlowCache::Tile& t) {
    return !t.Image.isNull() && t.In == w.In && SameColours(t.Colours, w.Colours);
  };
  if (hint < cache.Tiles.size() && same(cache.Tiles[hint])) return hint;
  for (size_t j = 0; j < cache.Tiles.size(); ++j)
    if (j != hint && same(cache.Tiles[j])) return j;
  return cache.Tiles.size();
}

// The pixels of every tile of the picture (work[i] is tile i's): those of a
// tile the cache kept with the same inputs, or made afresh, several at once.
// With a cache the picture's tiles are kept for the next drawing. Returns
// whether every tile was one the cache kept, in the same order.
bool FillTiles(std::vector<TileWork>& work, PlatoonPicture& picture, PlatoonFlowCache* cache) {
  bool sameTiles = cache && cache->Tiles.size() == work.size();
  std::vector<bool> reused(cache ? cache->Tiles.size() : 0, false);
  std::vector<size_t> fresh;
  size_t made = 0;
  for (size_t i = 0; i < work.size(); ++i) {
    TileWork& w = work[i];
    FlowTile& tile = picture.Tiles[i];
    const size_t kept = cache ? FindKeptTile(*cache, w, i) : 0;
    if (cache && kept < cache->Tiles.size()) {
      tile.Image = cache->Tiles[kept].Image;
      reused[kept] = true;
      sameTiles = sameTiles && kept == i;
    } else {
      sameTiles = false;
      tile.Image = TakeTileImage(w.In.Width, w.In.Height);
      if (tile.Image.isNull()) continue;  // no memory for it: the link is left out
      w.Bits = reinterpret_cast<QRgb*>(tile.Image.bits());
      w.Stride = tile.Image.bytesPerLine() / qsizetype(sizeof(QRgb));
      fresh.push_back(made);
    }
    if (made != i) {
      work[made] = std::move(w);
      picture.Tiles[made] = std::move(tile);
    }
    ++made;
  }
  sameTiles = sameTiles && made == work.size();
  work.resize(made);
  picture.Tiles.resize(made);
  ForEachInParallel(fresh.size(), [&](size_t k) { FillTile(work[fresh[k]]); });
  if (cache) {
    // The tiles not kept are the spare images of the next drawing.
    std::vector<QImage>& spare = spareTiles();
    spare.clear();
    for (size_t j = 0; j < cache->Tiles.size(); ++j)
      if (!reused[j]) spare.push_back(std::move(cache->Tiles[j].Image));
    cache->Tiles.resize(work.size());
    cache->ColourTables.clear();
    for (size_t i = 0; i < work.size(); ++i) {
      cache->Tiles[i] = PlatoonFlowCache::Tile{work[i].In, work[i].Colours, picture.Tiles[i].Image};
      if (cache->ColourTables.empty() || cache->ColourTables.back() != work[i].Colours)
        cache->ColourTables.push_back(work[i].Colours);
    }
  }
  return sameTiles;
}

// Walks the model for the tiles and queues of the picture and fills the
// tiles. With a cache, returns whether the picture is the one the cache
// kept (see FillTiles), and keeps this one.
bool MakePlatoonPicture(const TDiagramForm& diagram, const DiagramFrame& frame, int direction,
                        const IntersectionLink* fromLink, PlatoonPicture& picture, PlatoonFlowCache* cache) {
  std::vector<TileWork> work;
  for (int d = 0; d < 2; ++d) {
    if (direction >= 0 && d != direction) continue;
    PictureVisitor visitor(diagram, frame, fromLink, picture, work, cache ? &cache->ColourTables : nullptr);
    WalkPlatoonDirection(diagram, d, visitor);
  }
  bool same = FillTiles(work, picture, cache);
  if (cache) {
    same = same && picture.Queues == cache->Queues;
    if (!same) {
      cache->Queues = picture.Queues;
      cache->LayerMade = false;
    }
  }
  return same;
}

// Whether the canvas paints the queues as this drawing's layer would: plain
// opaque fills, no pen, no smoothing. Other canvases (recording ones among
// them) get every queue as a polygon.
bool QueuesFitLayer(DiagramCanvas& canvas, const std::vector<QueueShape>& queues) {
  const auto* painterCanvas = dynamic_cast<const PainterCanvas*>(&canvas);
  if (!painterCanvas || painterCanvas->monochrome()) return false;
  const QPainter* p = canvas.painter();
  if (!p || p->testRenderHint(QPainter::Antialiasing)) return false;
  return std::all_of(queues.begin(), queues.end(), [](const QueueShape& q) { return q.Color.alpha() == 255; });
}

// Draws the queue shapes at every repetition up to the plot top.
template <class Draw>
void ForEachQueueShape(const std::vector<QueueShape>& queues, int top, Draw draw) {
  for (const QueueShape& q : queues) {
    for (int shift = 0;; shift += q.RepeatPixels) {
      const QPolygon points = q.Points.translated(0, -shift);
      if (points.boundingRect().bottom() < top) break;
      draw(q, points);
      if (q.RepeatPixels <= 0) break;
    }
  }
}

// Composites the kept tiles into the cache's layer over the image's area,
// paints the queues over them when asked, and finds the runs of opaque
// pixels on each of its rows.
void MakeLayer(PlatoonFlowCache& cache, const std::vector<FlowTile>& tiles, const QSize& size, const QRect& area,
               int plotTop, bool withQueues) {
  cache.LayerMade = false;
  if (cache.Layer.size() != size || !cache.Layer.isDetached()) {
    cache.Layer = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (cache.Layer.isNull()) return;
  }
  cache.Runs.assign(size_t(size.height()), {});
  cache.Area = area;
  cache.PlotTop = plotTop;
  cache.QueuesInLayer = withQueues;
  if (area.isEmpty()) {
    cache.LayerMade = true;
    return;
  }
  uchar* const bits = cache.Layer.bits();
  const qsizetype stride = cache.Layer.bytesPerLine();
  const int bands = (area.height() - 1) / kBandRows + 1;
  ForEachInParallel(size_t(bands), [&](size_t band) {
    const int y0 = area.top() + int(band) * kBandRows, y1 = std::min(area.bottom(), y0 + kBandRows - 1);
    for (int y = y0; y <= y1; ++y)
      std::fill_n(reinterpret_cast<QRgb*>(bits + y * stride) + area.left(), area.width(), QRgb(0));
  }, kCopyThreads);
  CompositeTiles(tiles, cache.Layer, area, plotTop);
  if (withQueues) {
    QPainter p(&cache.Layer);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipRect(area);
    p.setPen(Qt::NoPen);
    ForEachQueueShape(cache.Queues, plotTop, [&](const QueueShape& q, const QPolygon& points) {
      p.setBrush(q.Color);
      p.drawPolygon(points);
    });
  }
  ForEachInParallel(size_t(bands), [&](size_t band) {
    const int y0 = area.top() + int(band) * kBandRows, y1 = std::min(area.bottom(), y0 + kBandRows - 1);
    for (int y = y0; y <= y1; ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(bits + y * stride);
      std::vector<std::pair<int, int>>& runs = cache.Runs[size_t(y)];
      for (int x = area.left(); x <= area.right();) {
        if (!row[x]) {
          ++x;
          continue;
        }
        const int from = x;
        while (x <= area.right() && row[x]) ++x;
        runs.emplace_back(from, x - 1);
      }
    }
  }, kCopyThreads);
  cache.LayerMade = true;
}

// Copies the layer's opaque pixels onto the image.
void CompositeLayer(const PlatoonFlowCache& cache, QImage& image) {
  const QRect& area = cache.Area;
  if (area.isEmpty()) return;
  const uchar* const from = cache.Layer.constBits();
  const qsizetype fromStride = cache.Layer.bytesPerLine();
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int bands = (area.height() - 1) / kBandRows + 1;
  ForEachInParallel(size_t(bands), [&](size_t band) {
    const int y0 = area.top() + int(band) * kBandRows, y1 = std::min(area.bottom(), y0 + kBandRows - 1);
    for (int y = y0; y <= y1; ++y) {
      const QRgb* in = reinterpret_cast<const QRgb*>(from + y * fromStride);
      QRgb* out = reinterpret_cast<QRgb*>(bits + y * stride);
      for (const auto& [first, last] : cache.Runs[size_t(y)])
        std::memcpy(out + first, in + first, size_t(last - first + 1) * sizeof(QRgb));
    }
  }, kCopyThreads);
}

}  // namespace

void ComputePlatoonPicture(const TDiagramForm& diagram, const DiagramFrame& frame, int direction,
                           const IntersectionLink* fromLink, PlatoonPicture& picture) {
  MakePlatoonPicture(diagram, frame, direction, fromLink, picture, nullptr);
}

void DrawPlatoonFlowDiagram(DiagramCanvas& canvas, const TDiagramForm& diagram, const DiagramFrame& frame,
                            bool allDirections, const IntersectionLink* fromLink, int direction) {
  PlatoonPicture picture;
  PlatoonFlowCache& cache = frame.PlatoonFlow.get();
  const bool samePicture = MakePlatoonPicture(diagram, frame, allDirections ? -1 : direction,
                                              allDirections ? nullptr : fromLink, picture, &cache);
  const int top = frame.PlotRect.top;
  bool queuesDrawn = false;
  QRect clip;
  if (QImage* image = DirectImage(canvas.painter(), clip)) {
    // The picture of the last drawing again: from the second such drawing
    // on it is composited once, into the layer, and the layer onto the
    // image. A changed picture (a drag) may change again at the next
    // drawing, and gets no layer yet.
    const QRect area = clip & image->rect();
    if (samePicture) {
      const bool withQueues = QueuesFitLayer(canvas, picture.Queues);
      if (!cache.LayerMade || cache.Area != area || cache.PlotTop != top || cache.Layer.size() != image->size() ||
          cache.QueuesInLayer != withQueues)
        MakeLayer(cache, picture.Tiles, image->size(), area, top, withQueues);
    } else {
      cache.LayerMade = false;
    }
    if (cache.LayerMade) {
      CompositeLayer(cache, *image);
      queuesDrawn = cache.QueuesInLayer;
    } else {
      CompositeTiles(picture.Tiles, *image, clip, top);
    }
  } else if (QPainter* p = canvas.painter()) {
    for (const FlowTile& t : picture.Tiles)
      for (int y = t.Top; y + t.Image.height() > top; y -= t.RepeatPixels) p->drawImage(t.Left, y, t.Image);
  }
  if (!queuesDrawn)
    ForEachQueueShape(picture.Queues, top, [&](const QueueShape& q, const QPolygon& points) {
      Fill fill;
      fill.Color = q.Color;
      canvas.polygon(points, fill, DrawTag{DrawRole::Other, q.Intersection, q.Direction});
    });
}

}  // namespace wl
