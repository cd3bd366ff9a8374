// The collector's coordinates file: an existing file of any bytes chosen
// after spots were marked, then more spots marked into it. The input is a
// byte giving the spots before and after the choice, then the file.
// Promises:
// - the file then holds its old lines, byte for byte with CR LF endings,
//   followed by the spots' lines in the order they were marked, and nothing
//   else;
// - the memo holds the same lines;
// - choosing the same file again changes nothing;
// - no message is shown.
#include "collector/coordinatesfile.h"
#include "fuzzsupport.h"

#include <QFile>

using namespace wl;

namespace {

QByteArray readAll(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  fuzz::Prompts().clear();
  if (size < 1) return 0;
  const int before = data[0] & 0x07, after = (data[0] >> 3) & 0x07;
  const QByteArray old = fuzz::Bytes(data + 1, size - 1);
  const QString name = fuzz::WriteTempFile(QStringLiteral("coordinates.Txt"), old);

  TCoordinatesFile file;
  QList<QByteArray> spots;
  auto mark = [&](int i) {
    // Spots all round the globe, some past a half turn of longitude.
    const double latitude = (i * 0.37) - 1.5, longitude = (i * 1.91) - 7.0;
    file.Append(latitude, longitude);
    spots << CoordinateLine(latitude, longitude);
  };
  for (int i = 0; i < before; ++i) mark(i);
  file.SetFileName(name);
  FUZZ_PROMISE(file.Merge());
  for (int i = 0; i < after; ++i) mark(before + i);

  const QList<QByteArray> oldLines = SplitCoordinateLines(old);
  const QByteArray expected = JoinCoordinateLines(oldLines + spots);
  if (before + after > 0) {
    FUZZ_PROMISE(readAll(name) == expected, QString::number(readAll(name).size()));
  } else {
    FUZZ_PROMISE(readAll(name) == old);
  }
  FUZZ_PROMISE(file.Lines() == oldLines + spots);
  FUZZ_PROMISE(JoinCoordinateLines(file.Lines()).startsWith(JoinCoordinateLines(oldLines)));
  // The old lines as the file held them: each line's bytes up to its ending.
  qsizetype at = 0;
  for (const QByteArray& line : oldLines) {
    FUZZ_PROMISE(old.mid(at, line.size()) == line);
    at += line.size();
    if (at < old.size() && old[at] == '\r' && at + 1 < old.size() && old[at + 1] == '\n') at += 2;
    else if (at < old.size() && old[at] == '\n') at += 1;
    else FUZZ_PROMISE(at == old.size());
  }
  FUZZ_PROMISE(at == old.size());

  const QByteArray now = readAll(name);
  file.SetFileName(name);
  FUZZ_PROMISE(file.Merge());
  FUZZ_PROMISE(readAll(name) == now);
  FUZZ_PROMISE(fuzz::Prompts().requests().isEmpty());
  return 0;
}
