#pragma once
// The background of the maps of the network (the network view and the
// intersection positions map): its colour and the picture laid under it.
#include <QString>
#include <cstdint>

namespace wl {

// A Windows colour value: the network's own colour when it overrides the
// default.
uint32_t GetNetworkBackgroundColor();

// The background map picture's full path, or empty when neither stored name
// finds a file. Keeps the stored names up to date on the way: when the full
// name exists, the relative name becomes that file relative to the
// document's folder (an unnamed document has no folder and keeps it; a
// relative name that does not fit is stored empty); when only the relative
// name finds the file, its full path replaces the full name.
QString GetBackgroundMapFileName();

// The capacity of the network record's path fields: 259 bytes and the
// terminating zero.
inline constexpr int MapPathFieldSize = 260;

// The text of one of those fields.
QString MapPathField(const char (&field)[MapPathFieldSize]);
// Stores `path` into one of those fields as Windows-1252 bytes. A path is
// never cut (a cut path names another file): when it takes more than 259
// bytes or has a character that Windows-1252 lacks, the field is left as it
// was and the answer is false.
bool StoreMapPathField(char (&field)[MapPathFieldSize], const QString& path);
// True when `path` can be stored in such a field.
bool FitsMapPathField(const QString& path);

// The blended map picture that painting keeps is made again before the next
// paint: its settings changed (the dialog's Apply, undo of a map change) or
// the file may have. Counted per document.
void MarkBackgroundMapChanged();
uint64_t BackgroundMapChangeCount();

}  // namespace wl
