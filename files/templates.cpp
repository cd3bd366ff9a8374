/*
 * Carries the look of one diagram to others as a fixed binary record. WriteTemplateStream fills
 * the record from a diagram, taking height and top margin from the current plan.
 * ApplyTemplateFromStream goes the other way: it checks signature, length and layout values first,
 * then records the undo step, and only then changes diagrams through ApplyTemplateRecord. Scales
 * are equalised once at the end, after the chosen diagrams have their new sizes. The two file
 * routines wrap these streams and turn file errors into StreamError.
 */
#include "files/templates.h"

#include "files/filekinds.h"
#include "model/diagramform.h"
#include "files/diagramfiles.h"
#include "model/diagramwindow.h"
#include "model/document.h"
#include "model/network.h"
#include "model/scales.h"
#include "model/undohooks.h"
#include "platform/bytestream.h"
#include "platform/prompt.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace wl {

namespace {

const QString kNotATemplate = QStringLiteral("Not a template file.\nTemplate not applied.");

void WarnTemplate(const QString& text) { messageDlg(text, PromptKind::Warning, PbOk | PbHelp, TemplateHelpContext); }

// Clamps the current plan to the layouts there are: -1 gives 0, and 5 with three layouts gives 2.
// With no layouts size() - 1 wraps round to a huge number, so callers test for an empty list
// first.
size_t CurrentLayoutIndex(const TDiagramForm& window) {
  return std::min(size_t(std::max(CurrentPlanIndex(), 0)), window.FTimingPlanLayouts.size() - 1);
}

// A NaN or infinite height would reach every scale fit of every plan.
bool LayoutIsSound(const TemplateRecord& t) {
  // Height and width must be positive, while the margins need only be finite and may be zero or
  // negative.
  return std::isfinite(t.Height) && t.Height > 0 && std::isfinite(t.Width) && t.Width > 0 &&
         std::isfinite(t.TopMargin) && std::isfinite(t.LeftMargin);
}

void ApplyTemplateRecord(const TemplateRecord& t, bool withPlotFonts, TDiagramForm& window) {
  for (int i = 0; i < LabelFontCount; ++i) {
    window.FLabelFonts[i].Name = t.LabelFonts[i].Name;
    window.FLabelFonts[i].Size = t.LabelFonts[i].Size;  // sign-extended
    window.FLabelFonts[i].Style = t.LabelFonts[i].Style;
  }
  // The flag is false for a shorter template; the diagram then keeps its own plot fonts.
  if (withPlotFonts) std::copy(std::begin(t.PlotFonts), std::end(t.PlotFonts), window.FPlotFonts.begin());
  const DiagramTimingPlanRecord* current =
      window.FTimingPlanLayouts.empty() ? nullptr : &window.FTimingPlanLayouts[CurrentLayoutIndex(window)];
  // Compared before the assignments below, after which the old and new values would always match.
  const bool changed = (current && current->Height != t.Height) || window.FDiagramParms.Width != t.Width;
  window.FDiagramParms.CenterOnPage = t.CenterOnPage;
  window.FDiagramParms.Width = t.Width;
  window.FDiagramParms.LeftMargin = t.LeftMargin;
  for (size_t plan = 0; plan < window.FTimingPlanLayouts.size(); ++plan) {
    DiagramTimingPlanRecord& layout = window.FTimingPlanLayouts[plan];
    // The record holds one height and one top margin, so all plans receive the same values,
    // whichever plan they were taken from.
    layout.Height = t.Height;
    layout.TopMargin = t.TopMargin;
    // Fitted after the new height is in place, with the cycle of this plan rather than the current
    // one.
    if (layout.AutoVScale != 0) FitVerticalScale(window, layout, PlanCycleLength(int(plan)));
  }
  if (window.FDiagramParms.HScaleUnlocked) {
    FitHorizontalScale(window);
    PlaceFirstIntersection(window);
  }
  // A new size or scale changes the picture's size, not only what it shows.
  if ((current && current->AutoVScale != 0) || window.FDiagramParms.HScaleUnlocked || changed) {
    if (window.ScaleToFit)
      SetScaleToFit(window, true);
    else
      ResizePaintBox(window);
  }
  window.InvalidateDiagram();
}

}  // namespace

bool CheckTemplateSignature(const QByteArray& stream, int16_t& version) {
  QByteArray copy = stream;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  uint8_t kind = FKUnknown;
  version = 0;
  try {
    IdentifyFileBySignature(buffer, version, kind);
  } catch (const FileKindError&) {
    // An unreadable signature takes the same path as a file of another kind.
    kind = FKUnknown;
  }
  if (kind != FKTemplate) {
    WarnTemplate(kNotATemplate);
    return false;
  }
  if (version != 3) {
    WarnTemplate(QStringLiteral("Template file version not supported.\nTemplate not applied."));
    return false;
  }
  return true;
}

bool ApplyTemplateFromStream(const QByteArray& stream, TDiagramForm* diagram) {
  if (!FirstArterialFrame()) return false;
  int16_t version = 0;
  if (!CheckTemplateSignature(stream, version)) return false;
  // Bytes beyond the record are ignored. From 169 bytes up the stream is accepted, but the plot
  // fonts count only if all 456 are there: a stream of 300 bytes applies the label fonts and
  // layout and leaves the plot fonts alone.
  const qsizetype n = std::min<qsizetype>(stream.size(), qsizetype(sizeof(TemplateRecord)));
  TemplateRecord t;
  if (n < TemplateRecordWithoutPlotFonts) {
    WarnTemplate(kNotATemplate);
    return false;
  }
  // Must come after the length test, so that the fields used below come from the stream and not
  // from the defaults.
  std::memcpy(&t, stream.constData(), size_t(n));
  if (!LayoutIsSound(t)) {
    WarnTemplate(kNotATemplate);
    return false;
  }
  const bool withPlotFonts = n == qsizetype(sizeof(TemplateRecord));
  // One undo step gives every diagram back as it was, scales equalised
  // across the arteries included.
  undoRecorder().ReplaceDocument(StoreDiagramStream(nullptr), QStringLiteral("Apply Template"));
  TDiagramForm* reference = diagram ? diagram : FirstArterialFrame();
  TDiagramForm* window = reference;
  // With a given diagram the body runs once. With nullptr it follows the ring until it is back at
  // the first diagram.
  do {
    ApplyTemplateRecord(t, withPlotFonts, *window);
    window = window->FNextDiagram;
  } while (!diagram && window && window != FirstArterialFrame());
  EqualizeDiagramScales(reference);
  // A diagram without intersections has nothing a user would lose.
  if (reference->FFirstIntersection) {
    MarkDocumentChanged(DCArterial, true, diagram);
  } else {
    if (!DiagramSaved()) SetDocumentSavedState(false, false);
    NotifyDocumentChange(DCArterial, diagram);
  }
  return true;
}

QByteArray WriteTemplateStream(const TDiagramForm* diagram) {
  if (!diagram) return {};
  TemplateRecord t;
  for (int i = 0; i < LabelFontCount; ++i) {
    t.LabelFonts[i].Name = diagram->FLabelFonts[i].Name;
    // Keeps the low 16 bits: -12 survives the round trip as -12, while 70000 would become 4464.
    t.LabelFonts[i].Size = int16_t(uint16_t(uint32_t(diagram->FLabelFonts[i].Size) & 0xFFFFu));
    t.LabelFonts[i].Style = diagram->FLabelFonts[i].Style;
  }
  t.CenterOnPage = diagram->FDiagramParms.CenterOnPage;
  t.Width = diagram->FDiagramParms.Width;
  t.LeftMargin = diagram->FDiagramParms.LeftMargin;
  // Without a layout Height stays 0, and LayoutIsSound refuses such a record when it is applied.
  if (!diagram->FTimingPlanLayouts.empty()) {
    const DiagramTimingPlanRecord& layout = diagram->FTimingPlanLayouts[CurrentLayoutIndex(*diagram)];
    t.Height = layout.Height;
    t.TopMargin = layout.TopMargin;
  }
  std::copy(diagram->FPlotFonts.begin(), diagram->FPlotFonts.end(), std::begin(t.PlotFonts));
  return QByteArray(reinterpret_cast<const char*>(&t), qsizetype(sizeof t));
}

void ApplyTemplateFromFile(const QString& fileName, TDiagramForm* diagram) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw StreamError(QStringLiteral("The file\r\t\"%1\"\rcannot be read: %2").arg(fileName, file.errorString()));
  // Reads no more than one record; a short or foreign file is answered with the warnings of
  // ApplyTemplateFromStream, not with an exception.
  ApplyTemplateFromStream(file.read(qint64(sizeof(TemplateRecord))), diagram);
}

void WriteTemplateFile(const QString& fileName, const TDiagramForm* diagram) {
  const QByteArray bytes = WriteTemplateStream(diagram);
  QSaveFile file(fileName);
  // The steps run in this order and stop at the first failure. The target is replaced only by
  // commit, so until then an existing template keeps its content.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw StreamError(QStringLiteral("The file\r\t\"%1\"\rcannot be written: %2").arg(fileName, file.errorString()));
}

}  // namespace wl
