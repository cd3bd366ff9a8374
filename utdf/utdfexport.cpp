// The export: the document into the nodes of its exchange, the nodes into
// tables.
#include "utdf/utdfexport.h"

#include "files/diagramfiles.h"
#include "model/downstream.h"
#include "model/linking.h"
#include "model/lists.h"
#include "model/messageboxes.h"
#include "model/movementnames.h"
#include "model/preferences.h"
#include "model/units.h"
#include "platform/installslots.h"
#include "platform/prompt.h"
#include "utdf/utdfcombined.h"
#include "utdf/utdfconvert.h"
#include "utdf/utdfdocument.h"
#include "utdf/utdfimport.h"
#include "utdf/utdfreadtables.h"
#include "utdf/utdfvolume.h"

#include <algorithm>
#include <set>

namespace wl {

namespace {

// Returned while no view is installed, so utdfNetworkView() has an object to give in either case.
// Callers ask its Available() before they rely on it.
UtdfNetworkView unavailableView;
UtdfNetworkView* installedView = nullptr;

bool metricUnits() { return DistanceUnit() == 3 || DistanceUnit() == 4; }

// Nodes that stood for intersections no longer in the document go, with
// the external nodes the export added for them; legs naming them are cleared.
void dropStaleNodes(TUtdfExchange& x) {
  std::set<int32_t> ids;
  ForEachIntersection([&ids](TDiagramForm*, IntersectionLink* i) { ids.insert(i->Parameters().Record.IDNumber); });
  // Just the nodes marked as former intersections are tested against the document's IDs. Other
  // nodes have no intersection to be missing and stay.
  std::set<int32_t> stale;
  for (const auto& node : x.UtdfNodeList)
    if (node->WasIntersection && !ids.count(node->NodeId)) stale.insert(node->NodeId);
  if (stale.empty()) return;
  // External nodes follow their owner: if node 12 is stale and node 1001 has AddedFor 12, both go.
  // An AddedFor of 0 means no owner.
  std::set<int32_t> removed = stale;
  for (const auto& node : x.UtdfNodeList)
    if (node->AddedFor && stale.count(node->AddedFor)) removed.insert(node->NodeId);
  std::erase_if(x.UtdfNodeList, [&removed](const auto& node) { return removed.count(node->NodeId) > 0; });
  // The nodes are destroyed by now, so the remaining links are matched by ID number; 0 stands for
  // no neighbour.
  for (const auto& node : x.UtdfNodeList)
    for (TUtdfLinkData& link : node->Layout.Links) {
      if (removed.count(link.NeighbourId)) link.NeighbourId = 0;
      if (removed.count(link.UpId)) link.UpId = 0;
    }
}

// Averages the shorter links, so that a few very long ones do not stretch the result.
void computeAverageLinkLength(TUtdfExchange& x) {
  std::vector<double> lengths;
  ForEachArterialFrame([&lengths](TDiagramForm* w) {
    // The walk starts at the second intersection, so a diagram with a single one adds no length.
    if (!w->FFirstIntersection) return;
    for (IntersectionLink* i = w->FFirstIntersection->Next; i; i = i->Next)
      lengths.push_back(i->Parameters().Record.Distance);
  });
  std::sort(lengths.begin(), lengths.end());
  // Half the lengths plus one, from the short end: for 100, 200, 300 and 1000, n is 4 / 2 + 1 = 3
  // and the average 200. It cannot exceed the list, as one length gives 1 and two give 2.
  const size_t n = lengths.empty() ? 0 : lengths.size() / 2 + 1;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += lengths[i];
  x.UtdfAverageLinkLength = n ? float(sum / double(n)) : 0.0f;
}

// The movement checks: movements with time but no lanes, and protected
// lefts that another program would disable.
void warnAboutMovements(TUtdfExchange& x) {
  // Two kinds of lines are gathered: through movements without lanes go into the box, left turns
  // into the exchange's warnings. ShowUtdfWarningBox then shows both in one window.
  TScrollableWarning box;
  box.HelpContext = UtdfHelpContext;
  const int plans = int(NetworkTimingPlans().size());
  ForEachIntersection([&](TDiagramForm* w, IntersectionLink* node) {
    const TIntersectionParameters& ip = node->Parameters();
    const IntersectionRecord& r = ip.Record;
    const int orientation = EffectiveForwardOrientation(w->ArterialParms(), r);
    for (int a = 0; a < ApproachCount; ++a) {
      const ApproachRecord& ar = r.Approaches[a];
      bool listed = false;
      for (int p = 0; p < plans; ++p) {
        // For the combined format only the current plan is checked; for separate files every plan
        // is.
        if (x.UtdfCombinedFormat && p != CurrentPlanIndex()) continue;
        const IntersectionTimingRecord* t = ip.Timing(p);
        if (!t) continue;
        const ApproachTimingRecord& at = t->Approaches[a];
        // `listed` keeps an approach to one line, however many plans give its through movement a
        // split.
        if (!listed && at.Splits[MVThrough].Split > 0 && ar.LaneGroups[LGThrough].Lanes == 0 &&
            ar.LaneGroups[LGRight].Lanes == 0) {
          box.AddMovementLine(w, node, MVThrough, a);
          listed = true;
        }
        // A left turn is reported when it has a phase but no lane of its own, no volume and no
        // through lane to share. The sharing flag counts only where through lanes exist.
        if (at.LeftTurnPhasing != LTPNone && ar.LaneGroups[LGLeft].Lanes == 0 && at.Volumes[LGLeft].Volume == 0 &&
            (ar.LaneGroups[LGThrough].Lanes == 0 || !ar.LaneGroups[LGLeft].SharedWithThrough))
          x.UtdfWarnings << QStringLiteral("\t%1bound (phase %2) at %3 on %4.")
                                .arg(QString::fromLatin1(OrientationNames[ApproachDirectionName(orientation, a)]))
                                .arg(ar.Movements[MVLeft].PhaseNumber)
                                .arg(IntersectionDisplayName(r), w->Caption);
      }
    }
  });
  ShowUtdfWarningBox(
      box,
      QStringLiteral("The following movements have no lanes but their phases have nonzero splits.\r\nSome programs, "
                     "including Meridane QLAR and Synchro, code an exclusive pedestrian phase this way in the UTDF "
                     "files.\r\nTo avoid confusion, you should probably either assign lanes to these movements or set "
                     "their splits to zero."),
      x.UtdfWarnings,
      QStringLiteral("\r\nSynchro will disable the protected turning phases on the following approaches unless you "
                     "assign either a lane (exclusive or shared) or a nonzero volume to the turning movement:"));
  // The box takes the lines by const reference and cannot clear them. Left in place, they would
  // mix with warnings added later.
  x.UtdfWarnings.clear();
}

// Has to run before ConvertDiagramsToUtdfData, whose movement check reads UtdfCombinedFormat to
// decide which plans to look at.
void prepareExchange(TUtdfExchange& x, bool combined) {
  x.UtdfCombinedFormat = combined;
  x.UtdfMetric = metricUnits();
  CurrentUtdfVolumeRange(x.UtdfVolumeFrom, x.UtdfVolumeTo);
}

}  // namespace

void installUtdfNetworkView(UtdfNetworkView* view) { installedView = view; }
UtdfNetworkView& utdfNetworkView() { return installedView ? *installedView : unavailableView; }
const InstallSlotRegistration utdfNetworkViewSlot("installUtdfNetworkView", [] { return installedView == nullptr; });

// False with `declined` set means the user backed out; false alone means an empty document or a
// failed check. The questions and checks come before dropStaleNodes, because from there on the
// exchange's nodes are changed.
bool ConvertDiagramsToUtdfData(TUtdfExchange& x, bool rectangular, bool* declined) {
  x.UtdfWarnings.clear();
  if (declined) *declined = false;
  if (IsDocumentEmpty()) return false;
  if (!AskLinkCommonIDs()) {
    if (declined) *declined = true;
    return false;
  }

  TDiagramForm* undirected = nullptr;
  ForEachIntersection([&undirected](TDiagramForm* w, IntersectionLink* node) {
    if (!undirected && !IsCompassOrientation(EffectiveForwardOrientation(w->ArterialParms(), node->Parameters().Record)))
      undirected = w;
  });
  if (undirected) {
    messageDlg(QStringLiteral("Cannot export UTDF files.\r\nThe arterial diagram\r\n\t\"%1\"\r\ndoes not have a "
                              "definite \"forward\" direction (e.g., Northbound, Southbound, Eastbound, or "
                              "Westbound).\r\nTo create UTDF files, you must first declare the \"forward\" direction "
                              "for each artery.")
                   .arg(undirected->Caption),
               PromptKind::Information, PbOk | PbHelp, 22);
    return false;
  }
  // Every intersection needs an ID; checked before anything changes.
  TDiagramForm* badWindow = nullptr;
  // Only the first such intersection is remembered. It is reported further down, after the
  // movement warnings and the layout step.
  IntersectionLink* badNode = nullptr;
  ForEachIntersection([&](TDiagramForm* w, IntersectionLink* node) {
    if (!badNode && node->Parameters().Record.IDNumber <= 0) {
      badWindow = w;
      badNode = node;
    }
  });

  warnAboutMovements(x);
  MarkLinksChanged();
  ResolveIntersectionLinks();

  UtdfNetworkView& view = utdfNetworkView();
  // Without a network view the request for a rectangular grid is dropped, and the export goes on
  // with the layout as it is.
  if (rectangular && !view.Available()) rectangular = false;
  // Asked only when nodes are left from an earlier import or export. No goes on without the strict
  // grid, while Cancel ends the export and counts as declined.
  if (rectangular && !x.UtdfNodeList.empty()) {
    const PromptButton answer = messageDlg(
        QStringLiteral("UTDF information has been be previously generated for this file.\n\r") +
            QStringLiteral("If you just imported this file from existing UTDF files, then it may not be necessary to "
                           "export a strictly rectangular grid, as Meridane QLAR will retain the original approach "
                           "directional labelling.") +
            QStringLiteral("\r\nDo you still want the exported grid to be strictly rectangular?"),
        PromptKind::Confirmation, PbYes | PbNo | PbCancel | PbHelp, UtdfHelpContext);
    if (answer == PbCancel) {
      if (declined) *declined = true;
      return false;
    }
    if (answer == PbNo) rectangular = false;
  }
  // A rectangular export has a view by now, since the request was dropped otherwise. The message
  // below is therefore met just when positions are missing and no view can supply them.
  if (rectangular || !HasLayoutPositions()) {
    if (!view.Available()) {
      messageDlg(QStringLiteral("Cannot export UTDF files.\r\nNot every intersection has a position in the network "
                                "layout, and the network view that places them is not available yet in this version "
                                "of the program."),
                 PromptKind::Error, PbOk | PbHelp, UtdfHelpContext);
      return false;
    }
    view.ShowNetworkView();
  }
  if (badNode) {
    messageDlg(QStringLiteral("Cannot export UTDF files.\r\nThe intersection\r\n\t\"%1\"\r\nof\r\n\t\"%2\"\r\ndoes not "
                              "have a valid ID number.\r\nTo create UTDF files, each intersection must have a unique "
                              "ID number greater than 0.")
                   .arg(IntersectionDisplayName(badNode->Parameters().Record), badWindow->Caption),
               PromptKind::Error, PbOk | PbHelp, 151);
    return false;
  }

  dropStaleNodes(x);
  computeAverageLinkLength(x);
  // Remembers whether the grid was really changed, so that the undo near the end runs only after a
  // successful StiffenGrid.
  const bool stiffened = rectangular && view.StiffenGrid();
  if (stiffened)
    for (const auto& node : x.UtdfNodeList)
      if (node->Layout.NodeType == 1) node->ShiftDirection = node->ExternalDirection;

  // Nodes are looked up by ID number, so an intersection that already has a node refills it
  // instead of gaining a second. This is why the check for valid IDs must have passed before.
  ForEachIntersection([&x](TDiagramForm* w, IntersectionLink* link) {
    TUtdfIntersection* node = x.FindUtdfNode(link->Parameters().Record.IDNumber, true);
    if (!node) return;
    AssignExportDirections(*node, *w, *link);
    FillFromIntersection(x, *node, *w, *link);
  });
  RestoreUnchangedUtdfTables(x);
  // Counts by index and reads the size anew on each pass, so the loop stays valid should
  // ShiftExternalNode add nodes to the exchange. `node` refers to the object the list owns, not to
  // a place in the list.
  for (size_t i = 0; i < x.UtdfNodeList.size(); ++i) {
    TUtdfIntersection& node = *x.UtdfNodeList[i];
    ShiftExternalNode(x, node);
    node.TablesRead = 0;
    node.AmbiguousApproaches = 0;
  }
  // The document's own layout comes back; the nodes keep the grid.
  if (stiffened) view.UndoStiffenGrid();
  // The tables are built from this list after the return. The stable sort keeps nodes with equal
  // IDs in their existing order.
  std::stable_sort(x.UtdfNodeList.begin(), x.UtdfNodeList.end(),
                   [](const auto& a, const auto& b) { return a->NodeId < b->NodeId; });
  return true;
}

bool ExportCombinedUtdfFile(const QString& fileName, UtdfOverwrite overwrite) {
  WarnDistantDuplicateIDs();
  TUtdfExchange& x = DocumentUtdfExchange();
  prepareExchange(x, true);
  if (!ConvertDiagramsToUtdfData(x, false)) return false;
  bool ask = overwrite == UtdfOverwrite::Ask;
  // Asked after the conversion, so No writes no file, but the document's exchange already holds
  // the new nodes.
  if (!MayOverwriteUtdfFile(fileName, ask)) return false;
  TUtdfTimingsTable timings(x);
  TUtdfPhasingsTable phasings(x);
  TUtdfLanesTable lanes(x);
  TUtdfLayoutTable layout(x);
  // Set before the lines are built, as the timings table writes its sections during
  // BuildCombinedUtdfLines.
  timings.CurrentPlanIndex = CurrentPlanIndex();
  QStringList lines;
  BuildCombinedUtdfLines(lines, timings, phasings, lanes, layout);
  if (!SaveUtdfLines(fileName, lines)) {
    ReportUnopenableUtdfFile(fileName);
    return false;
  }
  return true;
}

bool ExportSeparateUtdfFiles(const QString& baseFileName, TUtdfFileNamesRecord& names, UtdfOverwrite overwrite) {
  WarnDistantDuplicateIDs();
  TUtdfExchange& x = DocumentUtdfExchange();
  prepareExchange(x, false);
  if (!ConvertDiagramsToUtdfData(x, false)) return false;
  UtdfSeparateTables tables(x);
  tables.timings.CurrentPlanIndex = CurrentPlanIndex();
  QString fileNames[5];
  bool ask = overwrite == UtdfOverwrite::Ask;
  // All five names are settled before the first question, so the files asked about are exactly the
  // ones written below.
  for (int slot = 0; slot < 5; ++slot) fileNames[slot] = tables.table(slot)->GetOutputFileName(baseFileName, names);
  // Every question before the first file is written: No keeps them all.
  for (const QString& name : fileNames)
    if (!MayOverwriteUtdfFile(name, ask)) return false;
  bool all = true;
  for (int slot = 0; slot < 5; ++slot) {
    // The questions were put above, so each table is told to write without asking again.
    bool noQuestion = false;
    // The call stands to the left of `&& all`, so a table that fails does not keep the later ones
    // from being written. The other way round, the first failure would skip the rest.
    all = tables.table(slot)->WriteToFile(fileNames[slot], noQuestion) && all;
  }
  return all;
}

bool ExportUtdfFiles(const UtdfFileNameList& names, const QString& folder, bool rectangular) {
  TUtdfExchange& x = DocumentUtdfExchange();
  prepareExchange(x, false);
  if (!ConvertDiagramsToUtdfData(x, rectangular)) return false;
  UtdfSeparateTables tables(x);
  tables.timings.CurrentPlanIndex = CurrentPlanIndex();
  const UtdfFileNameList fileNames = ResolveUtdfFileNames(names, folder);
  // Here the question goes along with each table's writing, so earlier tables may already be on
  // disk when a later one is asked about. ExportSeparateUtdfFiles asks about all of them first.
  bool ask = true;
  bool all = true;
  // Every slot is tried even after a failure, and the result is true only if all tables were
  // written.
  for (int slot = 0; slot < UtdfNameSlotCount; ++slot)
    all = tables.table(slot)->WriteToFile(fileNames[size_t(slot)], ask) && all;
  return all;
}

}  // namespace wl
