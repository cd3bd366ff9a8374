/*
 * Writes and reads raw test files, and flattens node models into text so that two of them can be
 * compared with one string list assertion. dumpNodes calls dumpNode for the nodes of an exchange,
 * and dumpNode formats its numbers through num and list. A failed comparison then shows which line
 * of which node differs. A field added to the node model has to be added to dumpNode too, or a
 * difference in it goes unnoticed.
 */
#include "utdftestsupport.h"

#include <QDir>
#include <QFile>

namespace wl::test {

// Opened without text translation, so "\r\n" in the bytes reaches the disk unchanged on every
// platform. A file that can't be opened gives a null path. The file is closed on return, before
// the caller can read it.
QString writeTempFile(const QString& folder, const QString& name, const QByteArray& bytes) {
  const QString path = QDir(folder).filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(bytes);
  return path;
}

// A file that can't be opened gives the same empty result as an empty file.
QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

namespace {

// Nine significant digits are enough to tell any two different floats apart. Doubles are rounded
// to that length, so differences beyond the ninth digit don't show.
QString num(double v) { return QString::number(v, 'g', 9); }
// Converting to double first lets arrays of integers, floats or flags share one format; {2, 6}
// becomes "2 6".
template <typename T, size_t N>
QString list(const std::array<T, N>& a) {
  QStringList parts;
  for (const T& v : a) parts << num(double(v));
  return parts.join(u' ');
}

}  // namespace

// Default and zero values are written as well, so a value lost in one model shows up as a changed
// line instead of a shorter list.
QStringList dumpNode(const TUtdfIntersection& n) {
  QStringList out;
  // The prefix keeps lines of different nodes apart, and tests can filter by it, for example with
  // "^#\d+ count" for the volume counts alone.
  const QString id = QStringLiteral("#%1 ").arg(n.NodeId);
  auto add = [&](const QString& name, const QString& value) { out << id + name + u'=' + value; };
  add(QStringLiteral("ControllerId"), num(n.ControllerId));
  for (size_t p = 0; p < n.TimingPlans.size(); ++p) {
    const TUtdfTimingPlan& t = n.TimingPlans[p];
    QStringList splits;
    for (float s : t.Splits) splits << num(s);
    // Inside a line the values have no names, only positions between the bars, so the order here
    // is needed to read a failure message. Plans are numbered from 0, phases below from 1.
    add(QStringLiteral("plan%1").arg(p),
        QStringList({t.PlanID, num(t.CL), splits.join(u' '), num(t.Off), list(t.LD), list(t.Ref),
                     num(t.ReferenceMode), num(t.Clr), num(t.ControlType), num(t.LockTimings), num(t.ReferencedTo),
                     num(t.Master), num(t.Yield), list(t.NodeIds)})
            .join(u'|'));
  }
  for (size_t k = 0; k < n.Phases.size(); ++k) {
    const TUtdfPhaseData& p = n.Phases[k];
    add(QStringLiteral("phase%1").arg(k + 1),
        QStringList({list(p.BRP), num(p.MinGreen), num(p.MaxGreen), num(p.VehExt), num(p.TimeBeforeReduce),
                     num(p.TimeToReduce), num(p.MinGap), num(p.Yellow), num(p.AllRed), num(p.Recall), num(p.Walk),
                     num(p.DontWalk), num(p.PedCalls), num(p.MinSplit), num(p.DualEntry), num(p.InhibitMax),
                     num(p.Start), num(p.End), num(p.Yield), num(p.Yield170), num(p.LocalStart), num(p.LocalYield),
                     num(p.LocalYield170), num(p.ActGreen)})
            .join(u'|'));
  }
  // The whole grid of movements and directions is written, used or not, so any two nodes give the
  // same number of lane lines.
  for (int m = 0; m < UtdfMovementCount; ++m)
    for (int d = 0; d < UtdfDirectionCount; ++d) {
      const TUtdfLaneData& g = n.LaneGroups[m][d];
      const QString name = QStringLiteral("lanes%1%2.").arg(QLatin1String(UtdfDirectionNames[d]),
                                                            QLatin1String(UtdfMovementNames[m]));
      // Holding the fields as doubles lets a single loop print integers, floats and flags. The
      // array members don't fit this table and follow separately.
      const std::pair<const char*, double> fields[] = {
          {"Lanes", g.Lanes}, {"Shared", g.Shared}, {"StLanes", g.StLanes}, {"IdealFlow", g.IdealFlow},
          {"SatFlow", g.SatFlow}, {"SatFlowPerm", g.SatFlowPerm}, {"SatFlowRTOR", g.SatFlowRTOR},
          {"Volume", g.Volume}, {"Peds", g.Peds}, {"Bicycles", g.Bicycles}, {"Growth", g.Growth},
          {"HeavyVehicles", g.HeavyVehicles}, {"BusStops", g.BusStops}, {"Parking", g.Parking},
          {"Midblock", g.Midblock}, {"PresentFields", g.PresentFields}, {"Width", g.Width},
          {"Storage", g.Storage}, {"FirstDetect", g.FirstDetect}, {"LastDetect", g.LastDetect},
          {"LostTime", g.LostTime}, {"PHF", g.PHF}, {"HeadwayFact", g.HeadwayFact}, {"Taper", g.Taper},
          {"LostTimeAdjust", g.LostTimeAdjust}, {"EnterBlocked", g.EnterBlocked}, {"AllowRTOR", g.AllowRTOR},
          {"ExtendPhase", g.ExtendPhase}, {"SwitchPhase", g.SwitchPhase}, {"RightChanneled", g.RightChanneled},
          {"Alignment", g.Alignment}, {"CBD", g.CBD}, {"RightRadius", g.RightRadius}, {"AddLanes", g.AddLanes},
          {"TurningSpeed", g.TurningSpeed}, {"numDetects", g.numDetects}, {"DetectQueue1", g.DetectQueue1},
          {"DetectDelay1", g.DetectDelay1}};
      for (const auto& [f, v] : fields) add(name + QLatin1String(f), num(v));
      add(name + QStringLiteral("Phase"), list(g.Phase));
      add(name + QStringLiteral("PermPhase"), list(g.PermPhase));
      add(name + QStringLiteral("DetectPhase"), list(g.DetectPhase));
      add(name + QStringLiteral("DetectPos"), list(g.DetectPos));
      add(name + QStringLiteral("DetectSize"), list(g.DetectSize));
      add(name + QStringLiteral("DetectExtend"), list(g.DetectExtend));
      add(name + QStringLiteral("DetectType"), list(g.DetectType));
    }
  const TUtdfLayoutData& l = n.Layout;
  add(QStringLiteral("layout"), QStringList({num(l.NodeType), num(l.X), num(l.Y), num(l.Z), num(l.Longitude),
                                             num(l.Latitude), l.IntName, l.Description, num(l.CBD)})
                                    .join(u'|'));
  for (int d = 0; d < UtdfDirectionCount; ++d) {
    const TUtdfLinkData& k = l.Links[d];
    add(QStringLiteral("link%1").arg(QLatin1String(UtdfDirectionNames[d])),
        QStringList({num(k.NeighbourId), num(k.UpId), k.Name, num(k.Lanes), num(k.Distance), num(k.Speed),
                     num(k.Time), num(k.Grade), num(k.Median), num(k.Offset), num(k.CrosswalkWidth),
                     num(k.MandatoryDistance), num(k.MandatoryDistance2), num(k.PositioningDistance),
                     num(k.PositioningDistance2), num(k.CurvePtX), num(k.CurvePtY), num(k.CurvePtZ), num(k.TWLTL)})
            .join(u'|'));
  }
  for (size_t v = 0; v < n.VolumeCounts.size(); ++v) {
    const TUtdfVolumeCount& c = n.VolumeCounts[v];
    QStringList counts;
    // Counts are stored by movement first and direction second, and are written out in that order.
    for (const auto& row : c.Counts)
      for (int32_t x : row) counts << num(x);
    add(QStringLiteral("count%1").arg(v), num(c.TimeStamp) + u'|' + num(c.TimeOfDay) + u'|' + counts.join(u' '));
  }
  return out;
}

// Nodes come in the order of the exchange's list, so two exchanges with equal nodes in a different
// order give different dumps.
QStringList dumpNodes(const TUtdfExchange& exchange) {
  QStringList out;
  for (const auto& n : exchange.UtdfNodeList) out << dumpNode(*n);
  return out;
}

}  // namespace wl::test
