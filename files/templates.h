#pragma once
// Diagram templates: the look of one arterial diagram (label fonts, page
// layout, trip-log plot fonts) carried to others through a *.Tpl file or the
// "QLARD Template" clipboard format; the record is the same in both.
#include "model/diagramrecords.h"
#include "platform/shortstring.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace wl {

class TDiagramForm;

#pragma pack(push, 1)
// A label font in a template: the size keeps only its low 16 bits.
struct TemplateLabelFontRecord {
  ShortString<31> Name;
  int16_t Size = 0;
  uint8_t Style = 0;
};
static_assert(sizeof(TemplateLabelFontRecord) == 35);

struct TemplateRecord {
  uint8_t Version = 3;
  ShortString<10> Signature = ShortString<10>::fromQString(QStringLiteral("QLARTmplte"));
  TemplateLabelFontRecord LabelFonts[LabelFontCount];
  uint8_t CenterOnPage = 1;
  float Height = 0;      // inches, of the current plan when written
  float Width = 0;       // inches
  float TopMargin = 0;   // inches, of the current plan when written
  float LeftMargin = 0;  // inches
  PlotFontRecord PlotFonts[PlotFontCount];
};
static_assert(sizeof(TemplateRecord) == 456);
#pragma pack(pop)

// Templates without the plot fonts are read too.
inline constexpr qsizetype TemplateRecordWithoutPlotFonts = 169;

inline constexpr int TemplateHelpContext = 121;
inline constexpr const char* TemplateFilter = "Template files (*.Tpl)";
inline constexpr const char* TemplateExtension = "Tpl";

// True only for a template of version 3; otherwise the warning that says
// why (OK and Help, help context 121).
bool CheckTemplateSignature(const QByteArray& stream, int16_t& version);

// Applies the template to the diagram, or with nullptr to every diagram of
// the document. Nothing changes when the document has no diagram or the
// stream is not a whole, sound template (after the warning). True when applied.
bool ApplyTemplateFromStream(const QByteArray& stream, TDiagramForm* diagram);
// The 456-byte record of the diagram; empty for nullptr.
QByteArray WriteTemplateStream(const TDiagramForm* diagram);

// The file routines behind the Template menu, after its dialogs: the file is
// read whole (file errors raise StreamError) and written through a
// temporary file renamed over the target.
void ApplyTemplateFromFile(const QString& fileName, TDiagramForm* diagram);
void WriteTemplateFile(const QString& fileName, const TDiagramForm* diagram);

}  // namespace wl
