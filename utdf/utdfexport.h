#pragma once
// UTDF export: every intersection of every arterial becomes the UTDF node of
// its ID in the document's exchange, then the tables write from the nodes:
// five separate files or one combined file.
#include "model/diagramform.h"
#include "utdf/utdftable.h"

namespace wl {

// What the network view does for the export; the composition root installs
// the real one once the network view exists. Until then there is no
// rectangular grid, and a document with unplaced intersections cannot be
// exported.
class UtdfNetworkView {
public:
  virtual ~UtdfNetworkView() = default;
  virtual bool Available() { return false; }
  // Shows the network view, which places the unplaced intersections.
  virtual void ShowNetworkView() {}
  // Lays the network out as a strictly rectangular grid (links forced to be
  // N, S, E or W); true when it did.
  virtual bool StiffenGrid() { return false; }
  // Undoes the stiffening: the document's layout as before.
  virtual void UndoStiffenGrid() {}
};
// nullptr restores the one that is not available.
void installUtdfNetworkView(UtdfNetworkView* view);
UtdfNetworkView& utdfNetworkView();

// Whether existing files are asked about before they are replaced.
enum class UtdfOverwrite {
  Asked,  // the caller asked about these very files (and made the backup)
  Ask,    // every file that exists is asked about before anything is written
};

// Converts the document into the nodes of its exchange; false (with the
// message) when the document cannot be expressed in UTDF or the user
// declined. The document is left as it was in every case.
// `declined` tells a refusal of the user's from one of the document's.
bool ConvertDiagramsToUtdfData(TUtdfExchange& exchange, bool rectangularGrid, bool* declined = nullptr);

// Writes the combined file; true when it was written.
bool ExportCombinedUtdfFile(const QString& fileName, UtdfOverwrite overwrite = UtdfOverwrite::Asked);
// Writes the five tables named after the base file (their names go into
// the record); true when every table was written.
bool ExportSeparateUtdfFiles(const QString& baseFileName, TUtdfFileNamesRecord& names,
                             UtdfOverwrite overwrite = UtdfOverwrite::Asked);
// The dialog's Export: the five names (relative names against
// `folder`), each existing file asked about until Yes to All.
bool ExportUtdfFiles(const UtdfFileNameList& names, const QString& folder, bool rectangularGrid);

// Intersection to node.
// The cosine between the layout vector to the neighbour and a direction;
// UtdfMissingValue without a neighbour.
double DirectionCosine(const IntersectionLink* neighbour, int direction, const IntersectionLink& intersection);
// False without a neighbour.
bool NearestDirection(const IntersectionLink* neighbour, const IntersectionLink& intersection, uint8_t& direction);
void AssignExportDirections(TUtdfIntersection& node, TDiagramForm& diagram, IntersectionLink& link);
void FillFromIntersection(TUtdfExchange& exchange, TUtdfIntersection& node, TDiagramForm& diagram,
                          IntersectionLink& link);
void FillTimingPlansFromIntersection(TUtdfIntersection& node, TDiagramForm& diagram, IntersectionLink& link);
// The plan ID written for network plan i: commas as semicolons, the last 10
// characters, "DEFAULT" when empty, made unique.
QString UtdfPlanName(int plan);
void AddExternalNode(TUtdfExchange& exchange, TUtdfIntersection& node, uint8_t bound);
void ShiftExternalNode(TUtdfExchange& exchange, TUtdfIntersection& node);
QString ReplaceCommas(const QString& text);
// Whether some plan gives the approach a left phase type.
bool HasLeftPhasing(const TIntersectionParameters& intersection, int approach);

}  // namespace wl
