#pragma once
// Diagram text files (*.DgT): the network and its diagrams travel in UTDF
// tables (one combined file, or five separate ones), and the text file adds
// the display settings UTDF cannot hold and the names of the tables.
#include "files/columntext.h"
#include "utdf/utdfimport.h"
#include "utdf/utdftable.h"

#include <QString>

namespace wl {

// The least length of a plausible text file.
constexpr int DiagramTextMinimumLength = 41;

// The text (CR LF lines) written before the UTDF export: lines 1-7.
QString DiagramTextSettingsLines(const QString& fileName, bool separateFiles);

// Writes the text file and its UTDF tables (five separate tables, or one
// combined file with the extension "CSV"); every table that exists is asked
// about first. True when everything was written; the text file is written
// only after the tables and replaces an existing one whole.
bool StoreDiagramTextFile(const QString& fileName, bool separateFiles);

// Reads the text file, imports its UTDF tables into a new document, applies
// the display settings to that document and swaps it in as the replacement
// says. True when it replaced the document; a refusal is reported and leaves
// the open document as it was. A version that is not a number throws
// StreamError.
bool LoadDiagramTextFile(const QString& fileName, const UtdfDocumentReplacement& replacement = {});

// The name on the next line (at most 259 characters; empty at the end of the
// text). When no file of that name exists but one of its file name (the part
// after the last "\\" or "/", so that names written on Windows split too)
// exists in the text file's folder, that one; failing that, one there whose
// name differs only in case.
QString ResolveUtdfFileName(TextLines& text, const QString& textFileName);

}  // namespace wl
