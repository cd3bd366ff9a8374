#include "shell/triplogviews.h"

#include "diagram/diagramfonts.h"
#include "gps/triplogcollection.h"
#include "shell/maincommands.h"

#include <QPainter>
#include <QPen>
#include <cstring>

namespace wl {

TrajectoryPlacement TrajectoryPlacementOf(const ArteryPlacement& artery) {
  TrajectoryPlacement placement;
  placement.PlotTop = artery.PlotTop();
  placement.PlotBottom = artery.PlotBottom();
  placement.Place = [&artery](const std::array<double, 6>& state, int& x, int& y) {
    GPSFixLocation location;
    if (!artery.Locate(state, location)) return false;
    x = location.X;
    y = location.Y;
    return true;
  };
  return placement;
}

int TripLogRenderHooks::tripLogCount() { return TripLogs().Count(); }
TTripLog* TripLogRenderHooks::tripLogAt(int index) { return TripLogs().TripLogAt(index); }
TTripLog* TripLogRenderHooks::selectedTripLog() { return TripLogs().SelectedTripLog(); }

namespace {

bool samePoints(const std::vector<TTripLogPoint>& a, const std::vector<TTripLogPoint>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(TTripLogPoint)) == 0);
}

}  // namespace

const TTrajectoryPath* TrajectoryCache::trajectoryOf(TTripLog& log, const TDiagramForm& diagram,
                                                     const ArteryPlacement& artery, bool force, bool screen,
                                                     uint64_t* revision) {
  double delta = 0;
  if (!TrajectoryTimeOffset(log, diagram, force, delta)) return nullptr;
  Entry& e = entries_[{&log, &diagram}];
  e.LastUsed = ++tick_;
  if (!e.Projected || !samePoints(e.Points, log.Points) || e.RefLatitude != log.Header.RefLatitude ||
      e.RefLongitude != log.Header.RefLongitude || !(e.Geometry == artery.geometry())) {
    e.Points = log.Points;
    e.RefLatitude = log.Header.RefLatitude;
    e.RefLongitude = log.Header.RefLongitude;
    e.Geometry = artery.geometry();
    e.Positions.resize(log.Points.size());
    // The recorded readings, never the played-back vehicle between two.
    std::array<double, 6> fix{};
    for (size_t i = 0; i < log.Points.size(); ++i) {
      log.GetPointLatLong(int(i), fix[0], false, fix[1]);
      fix[3] = double(log.Points[i].Speed);
      fix[4] = double(log.Points[i].Heading);
      artery.Project(fix, e.Positions[i]);
    }
    e.Projected = true;
    e.Placed = false;
  }
  const TTripLogCollection& logs = TripLogs();
  const int last = logs.LastShownTripPoint(log);
  // The log being played back moves on with every drawing.
  const bool keep = logs.PlaybackLog != &log;
  if (!keep || !e.Placed || !(e.Scales == artery.scales()) || e.Delta != delta || e.Last != last ||
      e.Screen != screen || e.Highlighted != log.HighlightedPoints) {
    TrajectoryPlacement placement = TrajectoryPlacementOf(artery);
    placement.PlaceLogPoint = [&artery, &e](int i, double seconds, int& x, int& y) {
      return artery.Place(e.Positions[size_t(i)], seconds, x, y);
    };
    TrajectoryAt(log, placement, delta, screen, e.Path);
    e.Scales = artery.scales();
    e.Delta = delta;
    e.Last = last;
    e.Screen = screen;
    e.Highlighted = log.HighlightedPoints;
    e.Placed = keep;
    e.Revision = ++revisions_;
  }
  // The colour and width follow the log and the diagram colours at once.
  TrajectoryLook(log, e.Path);
  if (revision) *revision = e.Revision;
  return &e.Path;
}

void TrajectoryCache::prune() {
  // Entries of logs deleted, or of diagrams not drawn for a while (each
  // drawing of a diagram uses each of its entries once).
  if (tick_ - prunedAt_ < 2 * entries_.size() + 64) return;
  std::erase_if(entries_, [&](const auto& item) { return item.second.LastUsed <= prunedAt_; });
  prunedAt_ = tick_;
}

namespace {

// The pen of a path: the painter's, in the path's colour and width.
QPen trajectoryPen(QPen pen, const TTrajectoryPath& path, const DiagramFrame& frame, bool wideLines) {
  pen.setColor(ColorOfRef(path.Color));
  if (path.OwnLineWidth)
    pen.setWidth(
        TrajectoryPenWidth(path, frame.PixelsPerInchX, wideLines, frame.FrameRect.right - frame.FrameRect.left));
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setCapStyle(Qt::SquareCap);
  return pen;
}

// Sets the pen and paints the path (each path leaves its pen to the next).
void paintTrajectory(QPainter& painter, const QPen& pen, const TTrajectoryPath& path) {
  painter.setPen(pen);
  for (const std::vector<QPoint>& line : path.Lines) {
    if (line.size() == 1)
      painter.drawPoint(line.front());
    else
      painter.drawPolyline(line.data(), int(line.size()));
  }
  for (const QPoint& centre : path.Squares) painter.fillRect(QRect(centre - QPoint(2, 2), QSize(5, 5)), pen.color());
}

// Whether opaque pixels painted into a layer and copied onto the painter's
// image come out as painting them there directly would: an image of 32-bit
// pixels without scaling or transformation, no antialiasing, plain copying
// and at most one clip rectangle (`clip`, in the image's pixels).
bool paintsThroughLayer(QPainter& painter, QRect& clip) {
  QPaintDevice* device = painter.device();
  if (!device || device->devType() != QInternal::Image) return false;
  const QImage& image = *static_cast<const QImage*>(device);
  const QImage::Format format = image.format();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
      format != QImage::Format_ARGB32_Premultiplied)
    return false;
  if (image.devicePixelRatio() != 1.0 || !painter.deviceTransform().isIdentity() ||
      painter.testRenderHint(QPainter::Antialiasing) ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0 ||
      painter.pen().style() != Qt::SolidLine)
    return false;
  clip = image.rect();
  if (painter.hasClipping()) {
    const QRegion region = painter.clipRegion();
    if (region.rectCount() > 1) return false;
    clip &= region.boundingRect();
  }
  return true;
}

}  // namespace

void TripLogRenderHooks::drawTrajectory(QPainter& painter, const TDiagramForm& diagram, const DiagramFrame& frame,
                                        DrawingKind kind, TTripLog& log, bool selected) {
  const ArteryPlacement artery(diagram, frame);
  if (const TTrajectoryPath* path =
          trajectories_.trajectoryOf(log, diagram, artery, selected, kind == DrawingKind::Screen))
    paintTrajectory(painter, trajectoryPen(painter.pen(), *path, frame, TraitsOfPainter(painter).WideStyledLines),
                    *path);
  trajectories_.prune();
}

void TripLogRenderHooks::drawTrajectories(QPainter& painter, const TDiagramForm& diagram, const DiagramFrame& frame,
                                          DrawingKind kind) {
  const ArteryPlacement artery(diagram, frame);
  const bool wideLines = TraitsOfPainter(painter).WideStyledLines;
  TTripLog* selected = selectedTripLog();
  const TTripLogCollection& logs = TripLogs();
  std::vector<const TTrajectoryPath*> paths;
  LayerKey key;
  key.Pen = painter.pen();
  QPen pen = key.Pen;
  bool kept = true;  // every path stays as it is until something changes it
  for (int i = 0, count = tripLogCount(); i < count; ++i) {
    TTripLog* log = tripLogAt(i);
    if (!log) continue;
    uint64_t revision = 0;
    const TTrajectoryPath* path =
        trajectories_.trajectoryOf(*log, diagram, artery, log == selected, kind == DrawingKind::Screen, &revision);
    if (!path) continue;
    // The log played back or recorded changes with every drawing.
    kept = kept && logs.PlaybackLog != log && !logs.IsRecording(log);
    pen = trajectoryPen(pen, *path, frame, wideLines);
    paths.push_back(path);
    key.Paths.emplace_back(revision, pen);
  }
  QRect clip;
  if (paths.empty() || !kept || !paintsThroughLayer(painter, clip)) {
    layers_.erase(&diagram);
    for (size_t k = 0; k < paths.size(); ++k) paintTrajectory(painter, key.Paths[k].second, *paths[k]);
    trajectories_.prune();
    return;
  }
  key.Clip = clip;
  key.Size = QSize(painter.device()->width(), painter.device()->height());
  // A layer for each diagram drawn lately (the windows open side by side).
  if (!layers_.contains(&diagram) && layers_.size() >= 4) layers_.clear();
  Layer& layer = layers_[&diagram];
  if (!(layer.Key == key) || layer.Image.size() != key.Size) {
    layer.Image = QImage(key.Size, QImage::Format_ARGB32_Premultiplied);
    layer.Image.fill(Qt::transparent);
    QPainter into(&layer.Image);
    into.setRenderHints(painter.renderHints());
    into.setClipRect(clip);
    for (size_t k = 0; k < paths.size(); ++k) paintTrajectory(into, key.Paths[k].second, *paths[k]);
    layer.Key = std::move(key);
  }
  if (!clip.isEmpty()) painter.drawImage(clip.topLeft(), layer.Image, clip);
  painter.setPen(layer.Key.Paths.back().second);
  trajectories_.prune();
}

void TripLogRenderHooks::forgetTrajectories() {
  trajectories_.clear();
  layers_.clear();
}

namespace {

// The main window's part of the collection: the automatic save and File New.
class MainWindowCollectionHost : public TripLogCollectionHost {
public:
  explicit MainWindowCollectionHost(MainCommands& commands) : commands_(commands) {}
  bool saveDocument() override { return commands_.SaveCurrentFile(); }
  void fileNew() override { commands_.FileNewExecute(); }
  bool mainWindowExists() override { return true; }

private:
  MainCommands& commands_;
};

}  // namespace

std::vector<ScopedInstall> InstallTripLogViews(MainCommands& commands) {
  std::vector<ScopedInstall> installed;
  auto host = std::make_shared<MainWindowCollectionHost>(commands);
  // The guard keeps the host alive while it is installed.
  installed.emplace_back([host] { installTripLogCollectionHost(host.get()); },
                         [host] { installTripLogCollectionHost(nullptr); });
  installed.emplace_back(
      [&commands] {
        TripLogViewHooks().ShowBusy = [&commands](bool busy) { commands.ShowBusy(busy); };
      },
      [] { TripLogViewHooks().ShowBusy = nullptr; });
  return installed;
}

}  // namespace wl
