#include "files/dgmsections.h"

#include <algorithm>

namespace wl {

QByteArray DgmFileHeader(int version) {
  QByteArray h;
  h.append(char(1));
  h.append(char(10));
  h.append("QLARDgm");
  h.append(QByteArray::number(version).rightJustified(3, '0').right(3));
  return h;
}

void WriteSection(ByteWriter& out, uint8_t kind, uint8_t subkind, uint16_t count, uint32_t size,
                  const void* data) {
  WriteSectionHead(out, kind, subkind, count, size);
  out.writeBytes(data, qint64(count) * qint64(size));
}

void WriteTextSection(ByteWriter& out, uint8_t kind, uint8_t subkind, const QByteArray& text) {
  const int n = int(std::min<qsizetype>(text.size(), 65535));
  WriteSectionHead(out, kind, subkind, uint16_t(n), 1);
  out.writeBytes(text.constData(), n);
}

QString DescribeSectionPlace(const DgmSectionHeader& h, qint64 headPosition) {
  return QStringLiteral("section %1/%2 at byte %3").arg(h.Kind).arg(h.Subkind).arg(headPosition);
}

namespace {

// Sections whose records may rightly be 0 bytes long while their count is
// not 0: the trip-log runs (the point section keeps the point count in its
// size field) and the rich text of an annotation (count 1, size = length).
bool SizeMayBeZero(const DgmSectionHeader& h) {
  if (h.Kind == DgmKindTripLog) return true;
  return (h.Kind == DgmKindNetwork || h.Kind == DgmKindDiagram) && h.Subkind == 6;
}

// Sections whose records the readers take one by one. Any other section is
// skipped whole by its count x size, which may be 0 bytes.
bool ReadersKnow(const DgmSectionHeader& h) {
  switch (h.Kind) {
    case DgmKindNetwork: return h.Subkind <= 1 || (h.Subkind >= 4 && h.Subkind <= 6);
    case DgmKindDiagram: return h.Subkind <= 14 && h.Subkind != 9;
    case DgmKindIntersection: return h.Subkind <= 11 && h.Subkind != 4;
    default: return false;
  }
}

}  // namespace

void CheckSectionStream(const ByteReader& in, bool withHeader) {
  ByteReader r = in;
  if (withHeader) {
    if (r.remaining() < DgmFileHeaderSize)
      throw DgmFormatError(QStringLiteral("The file header is incomplete (%1 of %2 bytes).")
                               .arg(r.remaining())
                               .arg(DgmFileHeaderSize),
                           r.pos());
    r.skip(DgmFileHeaderSize);
  }
  while (!r.atEnd()) {
    const qint64 at = r.pos();
    if (r.remaining() < qint64(sizeof(DgmSectionHeader)))
      throw DgmFormatError(QStringLiteral("The data ends inside a section head at byte %1.").arg(at), at);
    const DgmSectionHeader h = r.read<DgmSectionHeader>();
    const qint64 body = SectionBodySize(h);
    if (body > r.remaining())
      throw DgmFormatError(QStringLiteral("The data ends inside %1: %2 bytes announced, %3 left.")
                               .arg(DescribeSectionPlace(h, at))
                               .arg(body)
                               .arg(r.remaining()),
                           at);
    if (ReadersKnow(h) && !SizeMayBeZero(h) && !r.fits(h.Count, h.Size))
      throw DgmFormatError(QStringLiteral("The record count of %1 (%2) does not fit the remaining data.")
                               .arg(DescribeSectionPlace(h, at))
                               .arg(h.Count),
                           at);
    r.skip(body);
  }
}

DgmSectionHeader ReadSectionHead(ByteReader& in) { return in.read<DgmSectionHeader>(); }

}  // namespace wl
