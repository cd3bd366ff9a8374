/*
 * Merges by a round trip: the document's intersections are converted to UTDF nodes, the tables of
 * the files are read into those same nodes, and the nodes are then applied to the intersections
 * with matching IDs. The exchange carries nodes, plan names and warnings from one step to the
 * next, so the order matters: plan names are collected before the apply step loops over them. The
 * document snapshot for undo is taken after the conversion and before anything is applied.
 */
#include "utdf/utdfmerge.h"

#include "files/columntext.h"
#include "files/diagramfiles.h"
#include "model/document.h"
#include "model/downstream.h"
#include "model/linked.h"
#include "model/lists.h"
#include "model/messageboxes.h"
#include "model/scales.h"
#include "model/timingplans.h"
#include "model/undohooks.h"
#include "platform/prompt.h"
#include "utdf/utdfdocument.h"
#include "utdf/utdfexport.h"
#include "utdf/utdfimport.h"


namespace wl {

// Lookups pass create as false, so asking adds no nodes. Once one intersection lacks a node, the
// flag skips the remaining lookups. A document without intersections yields true.
bool AllIntersectionsHaveUtdfNodes(TUtdfExchange& x) {
  bool all = true;
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* link) {
    if (all && !x.FindUtdfNode(link->Parameters().Record.IDNumber, false)) all = false;
  });
  return all;
}

void ApplyUtdfDataToIntersections(TUtdfExchange& x) {
  x.UtdfWarnings.clear();
  if (x.UtdfNodeList.empty()) return;
  CapacityUpdateBatch batch;
  const UtdfControllerIndex controllers(x);
  for (const auto& node : x.UtdfNodeList) {
    PrepareForImport(*node);
    AssignApproachDirections(x, *node);
    node->ComputeMissingCycles();
  }
  // Plans the files name that the document lacks are copies of the current
  // one; the merge as a whole is the undo step.
  for (const QString& id : x.UtdfCommonPlanIds) {
    if (FindNetworkPlanByName(id) >= 0) continue;
    AddCopyOfTimingPlan(false);
    // The copy is taken to be the last plan in the list; its name is cut to 63 characters.
    const int added = int(NetworkTimingPlans().size()) - 1;
    NetworkTimingPlans()[size_t(added)].Name.assign(id.left(63));
    ChooseNetworkCycleLength(x, added, id);
  }
  // Positions from the nodes are accepted only when each intersection has a node and at most one
  // is GPS positioned. With two such intersections, or one node absent, the layout stays as it
  // was.
  const bool keepPositions = !AllIntersectionsHaveUtdfNodes(x) || CountGPSPositioned() > 1;
  UtdfApplyOptions options;
  options.ReportErrors = false;
  options.SetOrientation = false;
  ForEachIntersection([&](TDiagramForm* w, IntersectionLink* link) {
    IntersectionRecord& r = link->Parameters().Record;
    TUtdfIntersection* node = x.FindUtdfNode(r.IDNumber, false);
    if (!node) return;
    // The record is a reference that the apply step may overwrite, so the coordinates are copied
    // out first and put back afterwards.
    const float lx = r.LayoutX, ly = r.LayoutY;
    ApplyToIntersection(x, *node, *w, *link, r.Distance, options);
    if (keepPositions) {
      r.LayoutX = lx;
      r.LayoutY = ly;
    }
    SyncLinkedCopies(w, link);
  });
  if (!x.UtdfWarnings.isEmpty()) {
    TScrollableWarning box;
    box.WarningLabel.clear();
    box.HelpContext = UtdfHelpContext;
    box.StringList = x.UtdfWarnings;
    box.ShowModal();
  }
  x.UtdfWarnings.clear();
  ReportVolumeAveraging(x);
  ReportUtdfImportNotes(x);
  for (const QString& id : x.UtdfCommonPlanIds)
    if (const int p = FindNetworkPlanByName(id); p >= 0) ResetBandsOfPlan(p);
  EqualizeDiagramScales(nullptr);
}

bool MergeUtdfFiles(const UtdfFileNameList& names, const QString& folder) {
  if (IsDocumentEmpty()) return false;
  TUtdfExchange& x = DocumentUtdfExchange();
  bool declined = false;
  ConvertDiagramsToUtdfData(x, false, &declined);
  if (declined) return false;
  // The conversion changed nothing of the document: the step to undo starts
  // here.
  const QByteArray before = StoreDiagramStream(nullptr);
  // The units are those of the files read now, whatever an export left.
  x.UtdfMetric = false;
  CurrentUtdfVolumeRange(x.UtdfVolumeFrom, x.UtdfVolumeTo);
  const UtdfFileNameList fileNames = ResolveUtdfFileNames(names, folder);
  try {
    ReadSeparateUtdfTables(x, fileNames);
  } catch (const EColumnInvalid& e) {
    messageDlg(e.message(), PromptKind::Error, PbOk | PbHelp, UtdfHelpContext);
    return false;
  }
  // The cells of an earlier import no longer stand for what the nodes hold.
  for (const auto& node : x.UtdfNodeList) {
    // Lane totals and effective lane groups may have been cached before the files were read;
    // keeping them would hide the lanes just merged.
    node->ForgetDerivedLaneData();
    node->ReadTables.reset();
  }
  CollectCommonUtdfPlanIds(x);
  ApplyUtdfDataToIntersections(x);
  MarkDocumentChanged(DCEverything, true);
  undoRecorder().ReplaceDocument(before, QStringLiteral("Merge UTDF Files"));
  return true;
}

}  // namespace wl
