// libFuzzer target of the diagram-stream reader: any input either opens or
// ends with a stream error, and a failed open leaves the document as it was.
#include "files/diagramfiles.h"
#include "files/paste.h"
#include "platform/prompt.h"
#include "richdocument.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace wl;
  static ScriptedPrompter prompts;
  installPrompter(&prompts);
  prompts.clear();
  test::BuildRichDocument(2, 2, 2, true);
  const QByteArray before = StoreDiagramStream(nullptr);
  QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  QByteArray withHeader = DgmFileHeader() + input;
  try {
    TDiagramLoadingParser parser;
    ByteReader in(withHeader);
    LoadDiagramStream(in, CurrentDgmVersion, parser);
  } catch (const StreamError&) {
    if (StoreDiagramStream(nullptr) != before) std::abort();
  }
  test::BuildRichDocument(2, 2, 2, true);
  try {
    PasteIntersectionStream(input, FirstArterialFrame(), FirstArterialFrame()->FFirstIntersection, false);
  } catch (const StreamError&) {
  }
  return 0;
}
