#pragma once
// UTDF import: tables read into the nodes of an exchange become the timing
// plans, one arterial per street with its intersections, and the links
// between intersections that share an ID or a controller. The document is
// built beside the open one and swapped in only when the build succeeded.
#include "model/diagramform.h"
#include "model/document.h"
#include "model/messageboxes.h"
#include "utdf/utdftable.h"

#include <functional>
#include <memory>

namespace wl {

class ProgressScope;

// How a document built from UTDF files takes the place of the open one.
struct UtdfDocumentReplacement {
  // Asked when the open document is not empty; false keeps it. Empty: the
  // caller has asked (or closed it) already.
  std::function<bool()> QueryClose;
  // Swaps the built document in; empty: ReplaceCurrentDocument.
  std::function<void(std::unique_ptr<Document>)> SwapIn;
};

// Entry points. Each reads into a new exchange and, when there is something
// to build, replaces the document by one built from it, which keeps the
// exchange; true when it did. Every refusal is reported and leaves the open
// document and its exchange as they were.
bool ImportCombinedUtdfFile(const QString& fileName, bool exclusive, const UtdfDocumentReplacement& replacement = {});
// Names in the record that are relative resolve against the folder of the
// base file.
bool ImportSeparateUtdfFiles(const QString& baseFileName, const TUtdfFileNamesRecord& names,
                             const UtdfDocumentReplacement& replacement = {});
// The dialog's Import: the five names (relative names against `folder`),
// the layout file required.
bool ImportUtdfFiles(const UtdfFileNameList& names, const QString& folder,
                     const UtdfDocumentReplacement& replacement = {});
// The names with the relative ones resolved against the folder.
UtdfFileNameList ResolveUtdfFileNames(const UtdfFileNameList& names, const QString& folder);

// The steps.
// "Unable to import UTDF data ..." when no plan is common; false then.
bool CheckCommonUtdfPlans(const TUtdfExchange& exchange, const QString& fileName = {});
// The layout file of separate files exists; otherwise the error box.
bool CheckUtdfLayoutFile(const QString& layoutFileName);
// Reads the five separate tables into the exchange (the volume table when
// its file exists), with the question about counts outside the range.
// Missing files are reported and skipped; a bad cell throws EColumnInvalid.
// With a progress, each table read is a step; false when the user cancelled.
bool ReadSeparateUtdfTables(TUtdfExchange& exchange, const UtdfFileNameList& fileNames,
                            ProgressScope* progress = nullptr);
// The input names of the five tables for a base file and a names record.
UtdfFileNameList ResolveUtdfInputNames(const QString& baseFileName, const TUtdfFileNamesRecord& names);
// Link speeds of separate metric files from km/h to mph.
void ConvertUtdfDataUnits(TUtdfExchange& exchange);
void CollectCommonUtdfPlanIds(TUtdfExchange& exchange);
// Network plan p's cycle from the nodes' cycles of the plan ID.
void ChooseNetworkCycleLength(TUtdfExchange& exchange, int planIndex, const QString& planId);
// Builds the plans and arterials of the current document from the nodes.
void BuildDiagramsFromUtdfData(TUtdfExchange& exchange);
// Builds a new document from the exchange, which it keeps.
std::unique_ptr<Document> BuildUtdfDocument(std::unique_ptr<TUtdfExchange> exchange);
void ReportVolumeAveraging(TUtdfExchange& exchange);
// The one notice of what the document could not hold (cycles, approaches,
// movements, controllers), also on the status line; the notes are cleared.
void ReportUtdfImportNotes(TUtdfExchange& exchange);

// Node steps of the import.
void PrepareForImport(TUtdfIntersection& node);
void ReportMissingNeighbours(TUtdfExchange& exchange, TUtdfIntersection& node, TScrollableWarning& box);
void AssignApproachDirections(TUtdfExchange& exchange, TUtdfIntersection& node);
// Builds at most one arterial through the node along the bound.
void BuildArtery(TUtdfExchange& exchange, TUtdfIntersection& node, uint8_t bound);
void FinishUtdfArtery(TDiagramForm& diagram);
void AlignControllerOffsets(TDiagramForm* controllerDiagram, IntersectionLink* controller, TDiagramForm* nodeDiagram,
                            IntersectionLink* node, TUtdfIntersection& controllerNode, TUtdfIntersection& utdfNode);

// Node to intersection.
struct UtdfApplyOptions {
  bool ReportErrors = true;
  // The import gives the intersection the arterial's orientation; the merge
  // keeps the intersection's own.
  bool SetOrientation = true;
};
void ApplyToIntersection(TUtdfExchange& exchange, TUtdfIntersection& node, TDiagramForm& diagram,
                         IntersectionLink& link, double distance, const UtdfApplyOptions& options);
void ApplyTimingPlans(TUtdfExchange& exchange, TUtdfIntersection& node, TDiagramForm& diagram, IntersectionLink& link,
                      bool reportErrors);
void ApplyPhaseParameters(TUtdfExchange& exchange, TUtdfIntersection& node, int slot, int direction,
                          PhaseMovementRecord& block, int movement);
struct UtdfLeftSequence {
  bool Lead = false;
  bool Lag = false;
};
UtdfLeftSequence LeftTurnSequence(TUtdfExchange& exchange, TUtdfIntersection& node, uint8_t bound, int plan);
struct UtdfBothBarriers {
  bool Holds = false;
  UtdfPhaseBytes Extra{};
  bool Late = false;
};
UtdfBothBarriers ThroughInBothBarriers(TUtdfIntersection& node, uint8_t bound, int plan);

// Names the arterial (caption and name, 63 characters) when it has none.
void NameArteryIfUnnamed(TDiagramForm& diagram, const QString& name);
// Index of the network plan of that name (ignoring case), else of the plan
// whose UTDF plan ID it is; -1 when none. The empty ID of a combined file's
// one plan names the current plan.
int FindNetworkPlanByName(const QString& name);

// The program approach that travels a compass bound at an orientation; -1
// when the orientation names no compass direction.
int UtdfApproachOfBound(int orientation, uint8_t bound);

}  // namespace wl
