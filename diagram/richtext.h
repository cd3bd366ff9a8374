#pragma once
// The annotations' text: RTF of the subset that rich-edit controls write,
// read into a QTextDocument and written back from one. Unknown control words
// are ignored and unknown destinations skipped; the reader bounds its group
// nesting and every \bin against the bytes left, so hostile input ends the
// read cleanly with what was read so far.
#include <QByteArray>
#include <QString>

class QTextDocument;

namespace wl {

// Replaces the document's content with the RTF's; false when the RTF ended
// early, nested too deeply or is not RTF at all (the document then holds
// what was read before the fault).
bool ReadRichText(const QByteArray& rtf, QTextDocument& document);
// The document as RTF (\rtf1\ansi\ansicpg1252, a font table and a colour
// table, one \pard paragraph per block); an empty document gives an empty
// array.
QByteArray WriteRichText(const QTextDocument& document);
// The RTF's text as plain text: paragraphs end with a line feed.
QString RichTextPlainText(const QByteArray& rtf);

// The resolution the annotations' text is laid out at, on every device:
// a drawing scales from it, so that text breaks alike on screen, in
// pictures and on paper.
constexpr int RichTextLayoutDpi = 96;
// Makes the document lay out at RichTextLayoutDpi.
void UseRichTextLayoutResolution(QTextDocument& document);

}  // namespace wl
