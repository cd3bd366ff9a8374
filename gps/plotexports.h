#pragma once
// What a trip-log plot writes without its window: the plot table as a
// file, the file names of the save commands, and the instantaneous average
// of the runs as tab-separated tables, KML, GPX and shapefiles. Each type's
// export holds the samples that type's runs reached, as the chart shows
// them; a type without an average line writes nothing.
#include <QString>
#include <QStringList>
#include <vector>

namespace wl {

class TTripPlotModel;

// ---- File names ----------------------------------------------------------------------

// `text` put before the extension of the file name ("avg.TSV", " Before" ->
// "avg Before.TSV"); appended when the name has none.
QString InsertBeforeExtension(const QString& fileName, const QString& text);
// The file of page `page` (0-based) of "Save All Plot Pages":
// "plot.png" -> "plot p  1.png".
QString PlotPageFileName(const QString& fileName, int page);
// "." + the default extension when the chosen name has none; a dot that
// belongs to the default base name ("Riverside.v2") is no extension.
QString WithDefaultExtension(const QString& fileName, const QString& defaultExtension,
                             const QString& defaultBaseName);
// What a save dialog of the plot proposes when it has no name yet: the
// document's file name without folder and extension, in its folder ("" for a
// document not saved yet).
QString PlotDefaultFileName();
QString PlotDefaultBaseName();

// ---- The plot table --------------------------------------------------------------------

// BuildPlotTable as a tab-separated file; false with the message shown.
bool SavePlotTable(const TTripPlotModel& model, const QString& fileName);

// ---- The instantaneous average -------------------------------------------------------

// The types (Neither, Before, After order) that have an average line.
std::vector<int> AveragedPlotTypes(const TTripPlotModel& model);
// The indices of the samples a type contributed to.
std::vector<int> SamplesOfPlotType(const TTripPlotModel& model, int type);

// One type's table, its lines without line ends.
QStringList InstantaneousAverageTable(const TTripPlotModel& model, int type);
// One document for all types: a folder of placemarks per type under the
// speed classes' styles. `fileName` names the document and the folders.
QString InstantaneousAverageKml(const TTripPlotModel& model, const QString& fileName);
// A GPX 1.0 document with one track per type.
QString InstantaneousAverageGpx(const TTripPlotModel& model);
// One type's point-Z shapefile; false with the message shown.
bool WriteInstantaneousAverageShapefile(const TTripPlotModel& model, int type, const QString& fileName);

// "Save Instantaneous Average" by the file's extension: .gpx, .kml (one
// file, written under its KML name with extension "kml"), .shp or .shx (a
// shapefile per type), anything else a table per type. With several types
// the per-type files get " " + the type name before their extension. The
// files written, in order, go to `written` when given; false at the first
// that fails (its message shown).
bool SaveInstantaneousAverage(const TTripPlotModel& model, const QString& fileName, QStringList* written = nullptr);

}  // namespace wl
