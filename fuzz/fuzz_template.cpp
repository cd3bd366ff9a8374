// Diagram templates (*.Tpl files and the template clipboard block). The
// input is the template stream.
// Promises:
// - a stream that is refused leaves the document exactly as it was;
// - a template that applies gives a diagram whose own template, applied to
//   the same document again, changes nothing further: what a template
//   carries survives its round trip.
#include "files/diagramfiles.h"
#include "files/templates.h"
#include "fuzzsupport.h"
#include "model/document.h"
#include "richdocument.h"

using namespace wl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  fuzz::Prompts().clear();
  test::BuildRichDocument(2, 2, 1, true);
  TDiagramForm* diagram = FirstArterialFrame();
  const QByteArray before = StoreDiagramStream(nullptr);
  const bool applied = ApplyTemplateFromStream(fuzz::Bytes(data, size), diagram);
  const QByteArray after = StoreDiagramStream(nullptr);
  if (!applied) {
    FUZZ_PROMISE(after == before, QStringLiteral("A refused template changed the document: %1")
                                      .arg(test::FirstDifference(before, after)));
    return 0;
  }
  const QByteArray own = WriteTemplateStream(diagram);
  FUZZ_PROMISE(ApplyTemplateFromStream(own, diagram), QStringLiteral("The diagram's own template is refused."));
  const QByteArray again = StoreDiagramStream(nullptr);
  FUZZ_PROMISE(again == after, QStringLiteral("The diagram's own template changed it: %1")
                                   .arg(test::FirstDifference(after, again)));
  FUZZ_PROMISE(WriteTemplateStream(diagram) == own, QStringLiteral("The template written again differs."));
  return 0;
}
