#pragma once
// Tracks of other GPS software as new trip logs: GPX 1.0 text gives one log
// per track, KML 2.2 text one per document and one per further folder that
// holds placemarks. Only logs whose first point has a time are kept; the
// logs kept are added to the document's collection behind one undo step.
#include "gps/gpstime.h"

#include <QString>

class QIODevice;

namespace wl {

class TTripLog;

// The date-time of an ISO 8601 text "YYYY-MM-DDTHH:MM:SS[.fff]Z" (UTC); 0
// for any other form (a zone offset, a date alone, a damaged field).
TDateTime ParseISODateTime(const QString& text);
// The same read field by field, the way every form other than the plain
// one is read; apart so that tests can hold the two side by side.
TDateTime ParseISODateTimeByFields(const QString& text);

// The last steps of an imported log: its points counted into `total`, the
// points whose time does not increase into `invalid`, trailing points
// without a time removed. False when the log is to be dropped (no points
// left or no valid start time).
bool FinishImportedTrack(TTripLog& log, int& total, int& invalid);

// Imports the tracks of GPX or KML text; the number of logs added. Text of
// another kind or namespace adds nothing and says nothing; a track that is
// not well formed adds nothing and is reported; points that cannot be placed
// in time order are reported once.
int ImportTrackText(const QString& text);
// The same for a GPX or KML file, read as it goes, with progress and Cancel
// (which imports nothing); a file that cannot be read is reported.
int ImportTrackFile(const QString& fileName);

// Which XML reader reads a track file: the track scanner, and
// QXmlStreamReader for whatever the scanner refuses (Either); one of them
// alone, for tests that hold the two side by side.
enum class TrackXmlReading { Either, ScannerOnly, QtOnly };
// A track file's bytes from an open device, read from its start. With
// ScannerOnly, -1 and nothing changed when the scanner refuses the input.
int ImportTrackDevice(QIODevice& device, TrackXmlReading reading);

}  // namespace wl
