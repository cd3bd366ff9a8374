/*
 * Fills the application's global document with varied but repeatable values, so that it can be
 * written, read back and compared. BuildRichDocument resets all state, adds the plans, then
 * creates, varies and links the arterials, and also stores kept annotations and trip logs. Those
 * are not built as objects: a helper writes a run of sections into a byte array, and the
 * document's own section readers take it in. The results land in shared state, so a new build
 * replaces the former one. FirstDifference works apart from this, on two written streams, to say
 * where they part.
 */
#pragma once
// Builds documents with something in every record the diagram file holds:
// several plans, arterials with linked intersections, measurements, band
// settings, texts, placements, kept annotations and trip logs. Shared by the
// tests and the benchmark.
#include "files/dgmsections.h"
#include "platform/bytestream.h"
#include "model/diagramform.h"
#include "model/documentsections.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/scales.h"

#include <QByteArray>
#include <cmath>
#include <utility>

namespace wl::test {

// Empties the document, its kept sections and the preferences.
inline void ResetWholeDocument() {
  ResetApplicationSettings();
  ResetDiagramDocument();
  ResetNetworkParameters(NetworkParms());
  DocumentTripLogs().DeleteAllTripLogs();
  DocumentNetworkAnnotations().Clear();
  CurrentDiagramWindow() = nullptr;
}

// Section runs as a trip log and an annotation write them.
inline QByteArray TripLogRun(int points, const QByteArray& note) {
  QByteArray b;
  ByteWriter w(b);
  QByteArray header(156, '\0');
  // The first byte is the length of the text behind it, 5 for "Run 1". Replacing five bytes by
  // five keeps the header at the 156 bytes its section head declares.
  header[0] = char(5);
  header.replace(1, 5, "Run 1");
  WriteSection(w, DgmKindTripLog, 0, 1, 156, header.constData());
  // With zero points the section still gets a head, with count 0 and no body. Otherwise the body
  // must hold exactly points x 24 bytes, or a reader would look for the next head in the wrong
  // place.
  QByteArray pts(points * 24, '\0');
  for (int i = 0; i < pts.size(); ++i) pts[i] = char(i * 7);
  WriteSectionHead(w, DgmKindTripLog, 1, 24, uint32_t(points));
  w.writeByteArray(pts);
  const int32_t plan = 1;
  WriteSection(w, DgmKindTripLog, 2, 1, 4, &plan);
  WriteTextSection(w, DgmKindTripLog, 3, note);
  return b;
}

// Writes one annotation as sections 4, 5 and 6, in that order, under the kind the caller gives, so
// the same run serves network and diagram annotations. The text is a single record whose size is
// its length.
inline QByteArray AnnotationRun(uint8_t kind, const QByteArray& rtf) {
  QByteArray b;
  ByteWriter w(b);
  QByteArray geometry(24, '\0');
  geometry[0] = char(0x40);
  WriteSection(w, kind, 4, 1, 24, geometry.constData());
  const int32_t plans[2] = {0, 2};
  WriteSection(w, kind, 5, 2, 4, plans);
  WriteSection(w, kind, 6, 1, uint32_t(rtf.size()), rtf.constData());
  return b;
}

inline void AddKeptNetworkAnnotation(const QByteArray& rtf) {
  const QByteArray run = AnnotationRun(DgmKindNetwork, rtf);
  ByteReader r(run);
  DocumentNetworkAnnotations().ReadAppend(r, CurrentDgmVersion);
}

inline void AddKeptDiagramAnnotation(TDiagramForm* w, const QByteArray& rtf) {
  const QByteArray run = AnnotationRun(DgmKindDiagram, rtf);
  ByteReader r(run);
  TDiagramAnnotationSections(*w).ReadAppend(r, CurrentDgmVersion);
}

inline void AddKeptTripLog(int points, const QByteArray& note) {
  const QByteArray run = TripLogRun(points, note);
  ByteReader r(run);
  DocumentTripLogs().ReadSections(r, CurrentDgmVersion, 0);
  DocumentTripLogs().CommitRead(false);
}

// Fills an arterial's intersections with varied values in every plan.
inline void VaryArterial(TDiagramForm* w, int arterial) {
  // The values derive from the position i, the arterial number, the plan and the approach, so that
  // a record stored in the wrong place tends to show. The arterial needs at least one
  // intersection, because the first and the last are dereferenced after the loop.
  int i = 0;
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next, ++i) {
    IntersectionRecord& r = n->Parameters().Record;
    r.Name.assign(QStringLiteral("Cross St %1-%2").arg(arterial).arg(i + 1));
    r.Notes.assign(QStringLiteral("note %1").arg(i));
    r.IDNumber = 100 * arterial + i + 1;
    r.Distance = 400.0f + 37.5f * float(i);
    r.LayoutX = 1000.0f * float(arterial) + 50.0f * float(i);
    r.LayoutY = 20.0f * float(i);
    r.SectionBoundary = uint8_t(i % 2);
    r.CurveShape[3] = uint8_t(i);
    for (int a = 0; a < ApproachCount; ++a) {
      r.Approaches[a].LaneGroups[0].Lanes = uint16_t(1 + (i + a) % 3);
      r.Approaches[a].LaneGroups[1].Grade = float(a) - 1.5f;
      r.Approaches[a].Movements[0].MinimumSplit = 8.0f + float(a);
    }
    auto& timings = n->Parameters().Timings;
    for (size_t p = 0; p < timings.size(); ++p) {
      IntersectionTimingRecord& t = timings[p];
      // The remainder keeps offsets from 0 to below 100: position 7 in plan 0 gives 13 x 8 = 104,
      // stored as 4.
      t.Offset = std::fmod(13.0f * float(i + 1) + 7.0f * float(p), 100.0f);
      t.AdjustedCycle = uint8_t((i + p) % 3 == 0 ? 0 : 1);
      for (int a = 0; a < ApproachCount; ++a) {
        t.Approaches[a].DesignSpeed = 30.0f + float(a + p);
        t.Approaches[a].PostedSpeed = 35.0f;
        t.Approaches[a].Splits[0].Split = 20.0f + float(i % 4) + float(p);
        t.Approaches[a].Volumes[0].Volume = uint16_t(400 + 10 * i + a);
      }
      for (int d = 0; d < 2; ++d) {
        BandEntry& b = t.Directions[d].Bands[0];
        b.Action = uint8_t(i % 2 == 0 ? BATaper : BAClip);
        b.OffsetHeld = uint8_t((i + d) % 2);
        b.Width = 12.5f + float(d);
      }
    }
    if (i % 2 == 0) {
      GPSPositionMeasurement m{};
      m.Name.assign(QStringLiteral("fix %1").arg(i));
      m.Latitude = 0.5 + 0.001 * i;
      m.Longitude = -1.7 - 0.001 * arterial;
      m.Height = 200.0 + i;
      n->Parameters().Measurements.push_back(m);
    }
  }
  // The ends start the bands, as a new arterial has them.
  for (IntersectionTimingRecord& t : w->FFirstIntersection->Parameters().Timings)
    t.Directions[0].Bands[0].Action = BAStart;
  // Must follow the main loop, which puts a taper or a clip into these same bands. With a single
  // intersection both ends are one node, yet start and stop do not collide, as they sit in
  // different directions.
  for (IntersectionTimingRecord& t : w->FLastIntersection->Parameters().Timings)
    t.Directions[1].Bands[0].Action = BAStop;
}

// Links A into B's ring of that kind (slots exchanged).
inline void LinkForFixture(IntersectionLink* a, IntersectionLink* b, int kind) {
  if (!a || !b) return;
  // Exchanging the slots of nodes in two separate rings joins the rings; for two nodes already in
  // one ring it would split that ring.
  std::swap(a->Parameters().Record.LinkSlots[kind], b->Parameters().Record.LinkSlots[kind]);
  LinksNeedResolving() = true;
}

// `arterials` arterials of `perArterial` (+ index) intersections in `plans`
// plans, with links between neighbouring arterials.
inline void BuildRichDocument(int arterials = 3, int perArterial = 3, int plans = 3, bool extras = true) {
  ResetWholeDocument();
  NetworkTimingPlans()[0].Name.assign(QStringLiteral("AM Peak"));
  NetworkTimingPlans()[0].Notes.assign(QStringLiteral("weekday mornings"));
  for (int p = 1; p < plans; ++p) {
    // Each further plan is a copy of plan 0 and so keeps its notes. The cycle lengths become 100
    // for the second plan and 120 for the third.
    NetworkTimingPlanRecord r = NetworkTimingPlans()[0];
    r.Name.assign(QStringLiteral("Plan %1").arg(p + 1));
    r.CycleLength = 80.0f + 20.0f * float(p);
    NetworkTimingPlans().push_back(r);
  }
  NetworkParms().NetworkViewBounds[2] = 800;
  NetworkParms().NetworkViewBounds[3] = 600;
  NetworkParms().CurrentTimingPlan = plans > 1 ? 1 : 0;
  std::vector<TDiagramForm*> windows;
  for (int a = 0; a < arterials; ++a) {
    TDiagramForm* w = CreateArterialFrame(false, false);
    windows.push_back(w);
    w->ArterialParms().Orientation = uint8_t(a % 2 == 0 ? 4 : 6);
    // With the default of 3 the arterials get 3, 4 and 5 intersections, and a fourth would start
    // again at 3.
    const int count = perArterial + a % 3;
    for (int i = 1; i <= count; ++i) InsertIntersection(w, i, false);
    VaryArterial(w, a + 1);
    w->Caption = QStringLiteral("Arterial %1: a name that runs well beyond the sixty-three characters of the record")
                     .arg(a + 1);
    w->ArterialParms().Name.assign(w->Caption);
    w->FArterialNotes = QStringLiteral("Notes of arterial %1").arg(a + 1);
    w->ArterialParms().Notes.assign(w->FArterialNotes);
    w->FPlotTitles[1] = QStringLiteral("Reverse runs %1").arg(a + 1);
    w->FPlotTitleFlags[1] = true;
    w->FDiagramParms.DiagramType = uint8_t(a % 3);
    w->FLabelFonts[1].Size = 12;
    w->FArterial.Directions[1].ShowFlow = SFAlternate2;
    // The scales a reader fits again.
    for (size_t p = 0; p < w->FTimingPlanLayouts.size(); ++p)
      FitVerticalScale(*w, w->FTimingPlanLayouts[p], PlanCycleLength(int(p)));
    if (extras && a == 0) AddKeptDiagramAnnotation(w, "{\\rtf1 diagram note}");
    // An intersection with its own forward code.
    if (count > 2) IntersectionAt(w, 2)->Parameters().Record.Orientation = 5;
  }
  for (int a = 0; a + 1 < arterials; ++a) {
    LinkForFixture(IntersectionAt(windows[size_t(a)], 2), IntersectionAt(windows[size_t(a + 1)], 1), LKEverything);
    LinkForFixture(IntersectionAt(windows[size_t(a)], 3), IntersectionAt(windows[size_t(a + 1)], 2), LKOffsetsOnly);
  }
  if (arterials >= 3)
    LinkForFixture(IntersectionAt(windows[0], 1), IntersectionAt(windows[2], 3), LKAllTimings);
  if (extras) {
    AddKeptNetworkAnnotation("{\\rtf1 network note}");
    AddKeptTripLog(5, "morning run");
    AddKeptTripLog(0, QByteArray());
  }
  // At least one arterial must have been built, as windows[0] is the fallback.
  CurrentDiagramWindow() = windows.size() > 1 ? windows[1] : windows[0];
}

// Where two streams first differ, as section and offset within it.
inline QString FirstDifference(const QByteArray& a, const QByteArray& b) {
  qint64 at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  if (at == a.size() && at == b.size()) return QStringLiteral("identical");
  ByteReader r(a);
  r.skip(DgmFileHeaderSize);
  while (!r.atEnd()) {
    // A head takes 8 bytes and the result counts from the start of the body: with a head at 100, a
    // difference at 110 is byte 2. A difference inside the head gives a negative number, -6 for
    // the first byte of the count.
    const qint64 head = r.pos();
    const DgmSectionHeader h = r.read<DgmSectionHeader>();
    if (at < r.pos() + SectionBodySize(h))
      return QStringLiteral("%1, byte %2 of its body").arg(DescribeSectionPlace(h, head)).arg(at - head - 8);
    r.skip(SectionBodySize(h));
  }
  return QStringLiteral("at byte %1 (sizes %2 and %3)").arg(at).arg(a.size()).arg(b.size());
}

}  // namespace wl::test
