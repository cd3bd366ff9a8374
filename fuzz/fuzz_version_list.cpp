// The update check's version list, the server's answer. Promises:
// - the parser keeps groups of four after the comments and never more
//   versions than lines; every version and note is trimmed;
// - comparing versions of any length ends, never overflows, and is
//   antisymmetric in its sign; equal texts compare 0;
// - the offer's text holds the newest version and its note as they are
//   (plain text, nothing taken out or made of it), and grows only by the
//   notes it shows.
#include "fuzzsupport.h"
#include "shell/updatecheck.h"

using namespace wl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  const QByteArray body = fuzz::Bytes(data, size);
  const VersionList list = ParseVersionList(body);
  FUZZ_PROMISE(list.Versions.size() == list.Notes.size());
  FUZZ_PROMISE(list.Versions.size() <= body.count('\n') / 4 + 1);
  for (qsizetype i = 0; i < list.Versions.size(); ++i) {
    FUZZ_PROMISE(list.Versions[i] == list.Versions[i].trimmed(), list.Versions[i]);
    FUZZ_PROMISE(list.Notes[i] == list.Notes[i].trimmed(), list.Notes[i]);
    if (i > 0) FUZZ_PROMISE(!list.Versions[i].isEmpty());
  }
  const QString program = QStringLiteral("8.0.0.75");
  for (qsizetype i = 0; i < list.Versions.size() && i < 8; ++i) {
    const QString& v = list.Versions[i];
    int fields = 0;
    const int forward = CompareVersionStrings(v, program, fields);
    FUZZ_PROMISE(fields >= 0 && fields <= v.size() + 1, v);
    const int backward = CompareVersionStrings(program, v);
    FUZZ_PROMISE((forward > 0) == (backward < 0) && (forward < 0) == (backward > 0), v);
    FUZZ_PROMISE(CompareVersionStrings(v, v) == 0, v);
    if (i + 1 < list.Versions.size()) {
      const QString& w = list.Versions[i + 1];
      const int a = CompareVersionStrings(v, w), b = CompareVersionStrings(w, v);
      FUZZ_PROMISE((a > 0) == (b < 0), v + QLatin1Char('|') + w);
    }
  }
  if (!list.Versions.isEmpty()) {
    const int minor = FindMinorUpdate(list, program);
    FUZZ_PROMISE(minor == -1 || (minor > 0 && minor < list.Versions.size()));
    const QString offer = UpdateOfferText(list, minor, program);
    FUZZ_PROMISE(offer.contains(list.Versions[0]), list.Versions[0]);
    FUZZ_PROMISE(offer.contains(list.Notes[0]), list.Notes[0]);
    qsizetype shown = list.Versions[0].size() + list.Notes[0].size();
    if (minor > 0) shown += list.Versions[minor].size() + list.Notes[minor].size();
    FUZZ_PROMISE(offer.size() <= shown + 400);
  }
  return 0;
}
