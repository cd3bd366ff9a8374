/*
 * Builds small combined files as test input and turns the document into text lines that two states
 * can be compared by. syntheticCombinedFile writes a file from nodes and links, documentSummary
 * describes the intersections as lines of the form key=value, and differingLines pairs two such
 * lists by the key. readCombinedSection and recordNumber read a file's cells directly, without an
 * import into the document. The summaries read the document and its current plan at the moment of
 * the call, so a summary wanted for a later comparison has to be taken before the document is
 * reset or changed.
 */
#include "utdfdocumenttest.h"

#include "model/diagramform.h"
#include "model/movementnames.h"
#include "model/offsets.h"
#include "utdf/utdfimport.h"
#include "../model/documentfixture.h"
#include "utdf/utdftable.h"

#include <QFile>
#include <QRegularExpression>
#include <cmath>

namespace wl::test {

// The reset comes before the scripted prompts are installed and, in TearDown, after they are
// removed, so neither reset runs with this fixture's prompts in place. The optional is what lets
// the prompts begin here and not with the fixture's construction.
void UtdfDocumentTest::SetUp() {
  ResetDocumentAndSettings();
  prompts.emplace();
}

void UtdfDocumentTest::TearDown() {
  prompts.reset();
  ResetDocumentAndSettings();
}

// The result and the window both start as null and stay so unless the search sets them, so a test
// should check the result before using it. The window is written even when nothing was found.
IntersectionLink* UtdfDocumentTest::intersection(int id, TDiagramForm** window) {
  TDiagramForm* w = nullptr;
  IntersectionLink* node = nullptr;
  FindIntersectionByID(id, w, node);
  if (window) *window = w;
  return node;
}

// Follows the Next chain of each arterial from its first intersection, so the IDs come in the
// order along the arterial and a wrong order shows up as a different string.
QStringList UtdfDocumentTest::arterials() {
  QStringList result;
  ForEachArterialFrame([&result](TDiagramForm* w) {
    QStringList ids;
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
      ids << QString::number(n->Parameters().Record.IDNumber);
    result << w->Caption + QStringLiteral(": ") + ids.join(u' ');
  });
  return result;
}

// The keyword must equal a whole line, brackets included, as in "[Lanes]". A file that can't be
// opened and a section that isn't there both give an empty map, so a caller can't tell them apart.
UtdfRecords readCombinedSection(const QString& path, const QString& keyword) {
  UtdfRecords records;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return records;
  const QStringList lines = QString::fromLatin1(f.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")));
  qsizetype i = lines.indexOf(keyword);
  if (i < 0) return records;
  i += 3;  // keyword, title, header
  // A blank line or the end of the file closes the section, so rows of the next section are never
  // taken in.
  for (; i < lines.size() && !lines[i].trimmed().isEmpty(); ++i) {
    const QStringList cells = SplitUtdfCsvLine(lines[i]);
    if (cells.size() < 2) continue;
    // The row "Lanes,5,1,2" becomes records[5]["Lanes"] = {1, 2}. A second row with the same name
    // and ID replaces the first, and an INTID that is no number lands under 0.
    records[cells[1].toInt()][cells[0]] = cells.mid(2);
  }
  return records;
}

// Missing ID, missing record, cell out of range, blank cell and text that is no number all give
// nullopt, so a real 0 stays distinct from no value. value() returns empty defaults here and adds
// nothing to the map.
std::optional<double> recordNumber(const UtdfRecords& records, int id, const QString& name, int cell) {
  const QStringList cells = records.value(id).value(name);
  if (cell < 0 || cell >= cells.size() || cells[cell].trimmed().isEmpty()) return std::nullopt;
  bool ok = false;
  const double v = cells[cell].toDouble(&ok);
  return ok ? std::optional<double>(v) : std::nullopt;
}

// Sections are written in a fixed order with a blank line between them, which is the end mark
// readCombinedSection looks for. Nodes with Signal false appear under nodes and links but get no
// lanes, plan or phases.
QByteArray syntheticCombinedFile(const std::vector<SyntheticNode>& nodes, const std::vector<SyntheticLink>& links,
                                 double cycle, const QString& planId) {
  static const QStringList bounds = {QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("E"),
                                     QStringLiteral("W")};
  auto opposite = [](const QString& d) {
    return d == u'N' ? QStringLiteral("S") : d == u'S' ? QStringLiteral("N") : d == u'E' ? QStringLiteral("W") : QStringLiteral("E");
  };
  // up[node][travel direction]: the node that traffic travelling so comes from.
  QMap<int, QMap<QString, int>> up;
  // One link serves both ways. With From 1, To 2 and Direction "E", traffic travelling east
  // reaches 2 from 1, so up[2]["E"] = 1, and traffic travelling west reaches 1 from 2, so
  // up[1]["W"] = 2. Listing the link again from the other end adds nothing.
  for (const SyntheticLink& l : links) {
    up[l.To][l.Direction] = l.From;
    up[l.From][opposite(l.Direction)] = l.To;
  }
  QStringList lines = {QStringLiteral("[Network]"), QStringLiteral("Network Settings"), QStringLiteral("RECORDNAME,DATA"),
                       QStringLiteral("Metric,0"), QStringLiteral("yellowTime,3.5"), QStringLiteral("allRedTime,1.0"),
                       QString(), QStringLiteral("[Nodes]"), QStringLiteral("Node Data"),
                       QStringLiteral("INTID,TYPE,X,Y,Z,DESCRIPTION")};
  for (const SyntheticNode& n : nodes)
    lines << QStringLiteral("%1,%2,%3,%4,0,%5").arg(n.Id).arg(n.Type).arg(n.X).arg(n.Y).arg(n.Name);
  lines << QString() << QStringLiteral("[Links]") << QStringLiteral("Link Data")
        << QStringLiteral("RECORDNAME,INTID,NB,SB,EB,WB,NE,NW,SE,SW");
  for (const SyntheticNode& n : nodes) {
    QStringList ids, names;
    for (const QString& b : bounds) {
      // value() gives 0 where no link arrives, so 0 can't serve as a node ID. The blank cell added
      // in that case keeps the later bounds in their columns.
      const int from = up.value(n.Id).value(b);
      ids << (from ? QString::number(from) : QString());
      names << (from ? n.Name : QString());
    }
    // The joined list fills NB to WB, and the four trailing commas leave the diagonal columns
    // blank.
    lines << QStringLiteral("Up ID,%1,%2,,,,").arg(n.Id).arg(ids.join(u','));
    lines << QStringLiteral("Name,%1,%2,,,,").arg(n.Id).arg(names.join(u','));
  }
  lines << QString() << QStringLiteral("[Lanes]") << QStringLiteral("Lane Group Data")
        << QStringLiteral("RECORDNAME,INTID,NBT,SBT,EBT,WBT");
  // In the order of bounds: N gets 4, S gets 8, E gets 2 and W gets 6. A signal reached only from
  // the east and west therefore has the phase cells ",,2,6", matching the blanks in its lane
  // cells.
  const int throughPhase[4] = {4, 8, 2, 6};
  for (const SyntheticNode& n : nodes) {
    if (!n.Signal) continue;
    QStringList lanes, phases;
    for (int b = 0; b < 4; ++b) {
      const bool arrives = up.value(n.Id).value(bounds[b]) != 0;
      lanes << (arrives ? QStringLiteral("1") : QString());
      phases << (arrives ? QString::number(throughPhase[b]) : QString());
    }
    lines << QStringLiteral("Lanes,%1,%2").arg(n.Id).arg(lanes.join(u','));
    lines << QStringLiteral("Phase1,%1,%2").arg(n.Id).arg(phases.join(u','));
  }
  lines << QString() << QStringLiteral("[Timeplans]") << QStringLiteral("Timing Plan Settings")
        << QStringLiteral("RECORDNAME,INTID,DATA");
  for (const SyntheticNode& n : nodes) {
    if (!n.Signal) continue;
    // The same ID fills both places of the "Node 0" row, because arg() replaces all markers that
    // share the lowest number.
    lines << QStringLiteral("Control Type,%1,0").arg(n.Id) << QStringLiteral("Cycle Length,%1,%2").arg(n.Id).arg(cycle)
          << QStringLiteral("Referenced To,%1,0").arg(n.Id) << QStringLiteral("Reference Phase,%1,206").arg(n.Id)
          << QStringLiteral("Offset,%1,0.0").arg(n.Id) << QStringLiteral("Node 0,%1,%1").arg(n.Id);
    if (!planId.isEmpty()) lines << QStringLiteral("Plan ID,%1,%2").arg(n.Id).arg(planId);
  }
  // Phases 2 and 6 share the first half of the cycle, 4 and 8 the second. With a cycle of 60, D2
  // and D6 run from 0 to 30, and D4 and D8 from 30 to 0, the cycle's end being written as 0.
  const double half = cycle / 2;
  lines << QString() << QStringLiteral("[Phases]") << QStringLiteral("Phasing Data")
        << QStringLiteral("RECORDNAME,INTID,D2,D4,D6,D8");
  for (const SyntheticNode& n : nodes) {
    if (!n.Signal) continue;
    lines << QStringLiteral("BRP,%1,112,212,122,222").arg(n.Id)
          << QStringLiteral("Start,%1,0,%2,0,%2").arg(n.Id).arg(half)
          << QStringLiteral("End,%1,%2,0,%2,0").arg(n.Id).arg(half)
          << QStringLiteral("Yellow,%1,3.5,3.5,3.5,3.5").arg(n.Id) << QStringLiteral("AllRed,%1,1,1,1,1").arg(n.Id);
  }
  return lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
}

// Values are keyed by compass bound instead of approach index, because the index of a bound
// depends on the arterial's orientation. The two flags leave out names and phase types for
// comparisons that aren't meant to cover them.
QStringList intersectionSummary(int id, bool withNames, bool withPhaseTypes) {
  // Of the copies on several arterials, the one on the arterial whose
  // caption comes first: arterials built in another order compare alike.
  TDiagramForm* w = nullptr;
  IntersectionLink* node = nullptr;
  ForEachIntersection([&](TDiagramForm* window, IntersectionLink* n) {
    if (n->Parameters().Record.IDNumber != id) return;
    if (!node || window->Caption < w->Caption) {
      w = window;
      node = n;
    }
  });
  // This line has no equals sign, so differingLines takes all of it as the key, with an empty
  // value.
  if (!node || !w) return {QStringLiteral("missing %1").arg(id)};
  const IntersectionRecord& r = node->Parameters().Record;
  const IntersectionTimingRecord& t = node->Parameters().Timings[size_t(CurrentPlanIndex())];
  // The splits and begins of green below are percentages, and this adjusted cycle turns them into
  // seconds: a split of 50 in a cycle of 60 s is printed as 30.000.
  const double cycle = PlanCycleLength(CurrentPlanIndex()) * AdjustedCycleFactor(t.AdjustedCycle);
  const int orientation = EffectiveForwardOrientation(w->ArterialParms(), r);
  QStringList lines;
  auto add = [&lines, id](const QString& what, const QString& value) {
    lines << QStringLiteral("%1 %2=%3").arg(id).arg(what, value);
  };
  auto number = [](double v, int decimals) { return QString::number(v, 'f', decimals); };
  if (withNames) add(QStringLiteral("name"), r.Name.toQString());
  add(QStringLiteral("cycle"), number(cycle, 3));
  // The distance from the previous intersection (the first one's is the
  // diagram's margin) and the copies it is linked with.
  if (node->Previous) add(QStringLiteral("distance"), number(r.Distance, 3));
  int members = 0, onOthers = 0;
  LinkRingSize(w, node, LKEverything, members, onOthers);
  add(QStringLiteral("linked copies"), QString::number(members));
  static const char* const bounds[4] = {"NB", "SB", "EB", "WB"};
  for (uint8_t b = 4; b <= 7; ++b) {
    // A negative index means that the bound has no approach here, and the summary then has no
    // lines for it.
    const int a = UtdfApproachOfBound(orientation, b);
    if (a < 0) continue;
    const QString at = QString::fromLatin1(bounds[b - 4]);
    const ApproachRecord& ar = r.Approaches[a];
    const ApproachTimingRecord& at2 = t.Approaches[a];
    add(at + QStringLiteral(" lanes"), QStringLiteral("%1/%2/%3 shared %4/%5")
                                           .arg(ar.LaneGroups[LGThrough].Lanes)
                                           .arg(ar.LaneGroups[LGLeft].Lanes)
                                           .arg(ar.LaneGroups[LGRight].Lanes)
                                           .arg(ar.LaneGroups[LGLeft].SharedWithThrough)
                                           .arg(ar.LaneGroups[LGRight].SharedWithThrough));
    add(at + QStringLiteral(" volumes"), QStringLiteral("%1/%2/%3")
                                             .arg(at2.Volumes[LGThrough].Volume)
                                             .arg(at2.Volumes[LGLeft].Volume)
                                             .arg(at2.Volumes[LGRight].Volume));
    add(at + QStringLiteral(" flow"), QString::number(ar.LaneGroups[LGThrough].IdealSaturationFlow));
    add(at + QStringLiteral(" width"), number(ar.LaneGroups[LGThrough].LaneWidth, 3));
    const bool leftPhased = at2.LeftTurnPhasing != LTPNone;
    if (withPhaseTypes) {
      add(at + QStringLiteral(" left"), QString::fromLatin1(LeftTurnPhasingCaptions[at2.LeftTurnPhasing % 6]));
      // The pedestrian phasing is stored with another approach than the one described, so the
      // index goes through PedestrianPhaseApproach first.
      add(at + QStringLiteral(" pedestrian"),
          QString::fromLatin1(PedestrianPhasingCaptions[t.Approaches[PedestrianPhaseApproach[a]].PedestrianPhasing % 3]));
    }
    // Splits and the begin of green in seconds; a left split only where
    // the left turn has a phase, a begin of green where traffic goes through.
    add(at + QStringLiteral(" splits"), number(at2.Splits[MVThrough].Split * cycle / 100, 3));
    if (leftPhased) add(at + QStringLiteral(" left splits"), number(at2.Splits[MVLeft].Split * cycle / 100, 3));
    if (ar.LaneGroups[LGThrough].Lanes > 0) {
      const double plan = PlanCycleLength(CurrentPlanIndex());
      // Approaches 0 and 1 have a begin of green of their own; the others share the side street's.
      // Both calls take the plan's unadjusted cycle, while the percentage they give is applied to
      // the adjusted one below.
      const double green = a < 2 ? GreenStartOffsetPercent(w->ArterialParms(), r, t, false, a, plan)
                                 : WrappedPercent(SideStreetGreenStartOffset(w->ArterialParms(), r, t, plan));
      add(at + QStringLiteral(" green"), number(green * cycle / 100, 3));
    }
  }
  return lines;
}

// An intersection on several arterials has a copy on each, so IDs are gathered once. Sorting them
// makes the result independent of the order in which arterials are visited.
QStringList documentSummary(bool withNames, bool withPhaseTypes) {
  QList<int> ids;
  ForEachIntersection([&ids](TDiagramForm*, IntersectionLink* n) {
    if (!ids.contains(n->Parameters().Record.IDNumber)) ids << n->Parameters().Record.IDNumber;
  });
  std::sort(ids.begin(), ids.end());
  QStringList all;
  for (int id : ids) all << intersectionSummary(id, withNames, withPhaseTypes);
  return all;
}

QStringList differingLines(const QStringList& expected, const QStringList& actual, double greenTolerance) {
  auto split = [](const QStringList& lines) {
    QMap<QString, QString> m;
    for (const QString& l : lines) m.insert(l.section(u'=', 0, 0), l.section(u'=', 1));
    return m;
  };
  const QMap<QString, QString> e = split(expected), a = split(actual);
  // Splits and cycles within 0.05 s, begins of green within the tolerance
  // given (a begin at the cycle's end is one at its start); everything else
  // exactly.
  auto tolerance = [](const QString& key) {
    if (key.endsWith(QLatin1String("splits")) || key.endsWith(QLatin1String("cycle"))) return 0.0501;
    // Metric files carry widths to a tenth of a metre.
    if (key.endsWith(QLatin1String("width"))) return 0.17;
    // Whole feet, or a tenth of a metre.
    if (key.endsWith(QLatin1String("distance"))) return 0.5001;
    // Not a tolerance but a mark that the caller's greenTolerance applies. The -1 below leaves a
    // key to plain string equality.
    if (key.endsWith(QLatin1String("green"))) return -2.0;
    return -1.0;
  };
  QStringList d;
  for (auto it = e.begin(); it != e.end(); ++it) {
    const QString other = a.value(it.key(), QStringLiteral("(none)"));
    bool same = other == it.value();
    double t = tolerance(it.key());
    // The small addition keeps t positive for a tolerance of 0 and lets a difference of exactly
    // the tolerance pass despite floating-point rounding.
    if (t == -2.0) t = greenTolerance + 1e-4;
    if (!same && t > 0) {
      const QStringList x = it.value().split(u'/'), y = other.split(u'/');
      same = x.size() == y.size();
      for (qsizetype i = 0; same && i < x.size(); ++i) {
        const double diff = std::fabs(x[i].toDouble() - y[i].toDouble());
        if (it.key().endsWith(QLatin1String("green"))) {
          // A begin of green at the very end of the cycle is one at its start.
          const double cycle = e.value(it.key().section(u' ', 0, 0) + QStringLiteral(" cycle")).toDouble();
          // With a cycle of 60, begins of 59.95 and 0.02 differ by 59.93, which is 0.07 from the
          // cycle and so within the default 0.1. The cycle is looked up in the expected lines
          // under the same ID.
          same = diff <= t || std::fabs(diff - cycle) <= t;
        }
      }
    }
    if (!same) d << QStringLiteral("%1: %2 -> %3").arg(it.key(), it.value(), other);
  }
  // The loop above visits expected keys only, so lines found only in the actual summary need this
  // second pass.
  for (auto it = a.begin(); it != a.end(); ++it)
    if (!e.contains(it.key())) d << QStringLiteral("%1: (none) -> %2").arg(it.key(), it.value());
  return d;
}

}  // namespace wl::test
