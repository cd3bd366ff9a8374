/*
 * Tells what a file holds from its bytes or from the extension of its name, and fits user text for
 * use in file names. The content test tries the signatures at the start, then the text header,
 * then a scan of the lines, and last a mark further in; the first match decides. The file name
 * functions share one test of a single character.
 */
#include "files/filekinds.h"

#include "platform/cp1252.h"

#include <QFileInfo>
#include <QIODevice>
#include <QList>
#include <cctype>
#include <cstring>

namespace wl {

namespace {

// Reaches just past the two version bytes: 136 + 2 = 138.
constexpr int SignatureWindow = 138;
constexpr int AAPMarkOffset = 131;
constexpr int AAPVersionOffset = 136;

// All six section names must occur, in any order and case. Trailing commas are cut first, so the
// row "[Network],,," still counts as "[network]".
bool isUtdfFile(QIODevice& stream) {
  static const char* const sections[] = {"[network]", "[timeplans]", "[phases]", "[lanes]", "[nodes]", "[links]"};
  bool found[6] = {};
  if (!stream.seek(0)) return false;
  while (!stream.atEnd()) {
    QByteArray line = stream.readLine();
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r')) line.chop(1);
    while (!line.isEmpty() && line.back() == ',') line.chop(1);
    line = line.toLower();
    for (int i = 0; i < 6; ++i)
      if (line == sections[i]) found[i] = true;
  }
  for (bool f : found)
    if (!f) return false;
  return true;
}

}  // namespace

void IdentifyFileBySignature(QIODevice& stream, int16_t& version, uint8_t& kind) {
  kind = FKUnknown;
  if (!stream.seek(0)) return;
  const QByteArray head = stream.read(SignatureWindow);
  const qsizetype n = head.size();
  // The signature tests need byte 0, byte 1 and ten characters, 12 bytes in all; byte 1 is not
  // looked at.
  if (n <= 11) return;
  const QByteArray s = head.mid(2, 10);

  if (uint8_t(head[0]) == 1 && s.startsWith("QLARDgm")) {
    // "QLARDgm007" gives version 7. The kind is set only once the number is read, so it is still
    // FKUnknown when this throws.
    const QString digits = QString::fromLatin1(s.mid(7, 3));
    bool ok = false;
    const int v = digits.toInt(&ok, 10);
    if (!ok) throw FileKindError(QStringLiteral("'%1' is not a valid integer value").arg(digits));
    kind = FKDiagram;
    version = int16_t(v);
    return;
  }
  if (s == "QLARTmplte") {
    kind = FKTemplate;
    version = int16_t(uint8_t(head[0]));
    return;
  }

  const qsizetype headerLength = qsizetype(std::strlen(DiagramTextFileHeader));
  if (n <= headerLength) return;
  if (head.startsWith(DiagramTextFileHeader)) {
    kind = FKDiagramText;
    return;
  }
  // The scan moves the device, but the AAP test after it is not affected because it looks at the
  // bytes already held in head.
  if (isUtdfFile(stream)) {
    kind = FKUtdf;
    return;
  }
  // Only a file that holds the whole AAP mark and version is an AAP file.
  if (n >= SignatureWindow && head.mid(AAPMarkOffset, 5) == "AAPEX") {
    kind = FKAAP;
    // Low byte first: the bytes 2, 1 give 2 + 256 = 258.
    version = int16_t(uint16_t(uint8_t(head[AAPVersionOffset])) | uint16_t(uint8_t(head[AAPVersionOffset + 1]) << 8));
  }
}

uint8_t FileKindFromExtension(const QString& fileName) {
  struct Entry {
    const char* extension;
    uint8_t kind;
  };
  static const Entry table[] = {
      {"Dgm", FKDiagram},   {"AAP", FKAAP},       {"Tpl", FKTemplate},      {"EMF", FKMetafile},
      {"Bmp", FKBitmap},    {"PNG", FKPNG},       {"Txt", FKCoordinates},   {"kml", FKKml},
      {"gpx", FKGpx},       {"Shp", FKShape},     {"Shx", FKShape},         {"DgT", FKDiagramText},
      {"CSV", FKUtdf},      {"AVI", FKMovie},     {"QlardCfg", FKConfiguration}, {"QlardTrip", FKTripLog},
  };
  const QString name = QFileInfo(fileName).fileName();
  // The folder part is gone by now, so a dot in a folder name cannot start an extension. The last
  // dot counts: "a.b.kml" is kml.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return FKUnknown;
  const QString extension = name.mid(dot + 1);
  for (const Entry& e : table)
    if (extension.compare(QLatin1String(e.extension), Qt::CaseInsensitive) == 0) return e.kind;
  return FKUnknown;
}

bool IsFileNameCharAllowed(uint8_t ch) {
  if (ch >= 128) return true;
  if (std::isalnum(ch)) return true;
  // strchr also finds the terminating zero of its list, so a zero byte has to be refused
  // separately.
  return std::strchr(" !#$%&()+,-.;=@[]^_`{}~", ch) != nullptr && ch != 0;
}

bool IsKmlFileNameCharAllowed(uint8_t ch) { return ch != '#' && IsFileNameCharAllowed(ch); }

QString KeepFileNameChars(const QString& text, bool (*allowed)(uint8_t)) {
  QString kept;
  for (QChar c : text) {
    const QByteArray b = toCp1252(QString(c));
    if (!b.isEmpty() && allowed(uint8_t(b[0]))) kept += c;
  }
  return kept;
}

QString MakeFileNameSafe(const QString& name) {
  QString result = name;
  // Only ASCII is judged and the length stays the same: "a/b:c" becomes "a_b_c".
  for (QChar& c : result)
    if (c.unicode() < 128 && !IsFileNameCharAllowed(uint8_t(c.unicode()))) c = QLatin1Char('_');
  return result;
}

}  // namespace wl
