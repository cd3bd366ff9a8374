// File kinds by content and by extension, and safe file names.
#include "files/filekinds.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Builds the head of a diagram or template file: the tag byte, a length byte of 10, then up to ten
// signature characters from offset 2, clipped at size. The size must be at least 2, since both
// first bytes are written unconditionally. With size 11 the tenth character would land on offset
// 11, so "QLARDgm014" loses its 4.
QByteArray diagramHead(uint8_t tag, const char* signature, int size) {
  QByteArray b(size, '\0');
  b[0] = char(tag);
  b[1] = 10;
  for (int i = 0; i < 10 && signature[i] && 2 + i < size; ++i) b[2 + i] = signature[i];
  return b;
}

// Puts the mark at offsets 131 to 135 and the version, low byte first, at 136 and 137. A whole
// version therefore needs 138 bytes; at 137 neither version byte is written. The 130-byte case
// trims the result again, so its length does not depend on how replace treats a position past the
// end.
QByteArray aapFile(int size, uint16_t version) {
  QByteArray b(size, ' ');
  b.replace(131, 5, "AAPEX");
  if (size > 137) {
    b[136] = char(version & 0xFF);
    b[137] = char(version >> 8);
  }
  return b;
}

struct Identified {
  uint8_t kind;
  int16_t version;
};

// Starts from kind 0 and version -1, so a case can tell a version that was left alone from one
// that was set. A FileKindError passes through to the caller.
Identified identify(QByteArray bytes) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  Identified r{0, -1};
  IdentifyFileBySignature(buffer, r.version, r.kind);
  return r;
}

const char* const utdfSections =
    "[Network]\r\nNetwork Settings\r\n[Timeplans]\r\n[Phases]\r\n[Lanes]\r\n[Nodes]\r\n[Links]\r\n";

TEST(FileKinds, BySignature) {
  struct Case {
    const char* what;
    QByteArray bytes;
    uint8_t kind;
    int16_t version;  // -1: left as the caller set it
  };
  // The diagram version comes from the signature's last three digits ("014" gives 14), the
  // template version from the tag byte. The AAP version 0x0203 has two different bytes, so
  // swapping them would show.
  const Case cases[] = {
      {"empty file", QByteArray(), FKUnknown, -1},
      {"11 bytes of a diagram signature", diagramHead(1, "QLARDgm014", 11), FKUnknown, -1},
      {"diagram version 14", diagramHead(1, "QLARDgm014", 200), FKDiagram, 14},
      {"diagram version 13 in 12 bytes", diagramHead(1, "QLARDgm013", 12), FKDiagram, 13},
      {"diagram signature after another tag", diagramHead(2, "QLARDgm014", 200), FKUnknown, -1},
      {"template, version in the tag byte", diagramHead(3, "QLARTmplte", 40), FKTemplate, 3},
      {"template signature after tag 1", diagramHead(1, "QLARTmplte", 40), FKTemplate, 1},
      {"diagram text file", QByteArray("Wendrel Diagram Text File ver.800\r\n"), FKDiagramText, -1},
      {"diagram text header alone", QByteArray("Wendrel Diagram Text File ver."), FKUnknown, -1},
      {"UTDF", QByteArray(utdfSections), FKUtdf, -1},
      {"UTDF lower case with trailing commas",
       QByteArray("[network],,,\n[timeplans],\n[phases]\n[lanes],,\n[nodes]\n[links],,,,\n"), FKUtdf, -1},
      {"UTDF without links", QByteArray(utdfSections).replace("[Links]\r\n", ""), FKUnknown, -1},
      {"UTDF section inside a line", QByteArray(utdfSections).replace("[Links]", "x[Links]"), FKUnknown, -1},
      {"AAP file", aapFile(400, 0x0203), FKAAP, 0x0203},
      {"AAP mark in 138 bytes", aapFile(138, 7), FKAAP, 7},
      {"AAP mark without its whole version", aapFile(137, 7), FKUnknown, -1},
      {"AAP shorter than its mark", aapFile(130, 7).left(130), FKUnknown, -1},
      {"plain text", QByteArray(300, 'x'), FKUnknown, -1},
  };
  for (const Case& c : cases) {
    const Identified r = identify(c.bytes);
    EXPECT_EQ(r.kind, c.kind) << c.what;
    EXPECT_EQ(r.version, c.version) << c.what;
  }
}

TEST(FileKinds, DiagramSignatureWithoutDigitsIsAConversionError) {
  // Caught by hand instead of with EXPECT_THROW, because the message must name the three
  // characters found where the digits belong.
  try {
    identify(diagramHead(1, "QLARDgmABC", 100));
    FAIL() << "no error";
  } catch (const FileKindError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("'ABC' is not a valid integer value"));
  }
}

TEST(FileKinds, ByExtension) {
  // The extension counts from the last dot of the last path part, in either case: "x/y.z/a.dgm" is
  // a diagram, while "dir.dgm/a" has no extension at all.
  const std::pair<const char*, uint8_t> cases[] = {
      {"a.Dgm", FKDiagram},      {"A.DGM", FKDiagram},          {"x/y.z/a.dgm", FKDiagram},
      {"a.aap", FKAAP},          {"a.TPL", FKTemplate},         {"a.emf", FKMetafile},
      {"a.bmp", FKBitmap},       {"a.png", FKPNG},              {"a.txt", FKCoordinates},
      {"a.shp", FKShape},        {"a.shx", FKShape},            {"a.KML", FKKml},
      {"a.gpx", FKGpx},          {"a.dgt", FKDiagramText},      {"a.csv", FKUtdf},
      {"a.avi", FKMovie},        {"a.qlardcfg", FKConfiguration}, {"a.QlardTrip", FKTripLog},
      {"a", FKUnknown},          {"dir.dgm/a", FKUnknown},      {"a.", FKUnknown},
      {"a.Dgm.lock", FKUnknown}, {"", FKUnknown},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(FileKindFromExtension(QString::fromUtf8(name)), kind) << name;
}

TEST(FileKinds, SafeFileNames) {
  // A refused character becomes one underscore, so the length stays the same; spaces are kept.
  EXPECT_EQ(MakeFileNameSafe(QStringLiteral("Main St / 5th: run?")), QStringLiteral("Main St _ 5th_ run_"));
  EXPECT_EQ(MakeFileNameSafe(QStringLiteral("a\"b'c*d<e>f\\g|h")), QStringLiteral("a_b_c_d_e_f_g_h"));
  EXPECT_EQ(MakeFileNameSafe(QStringLiteral("Straße #1 (a)")), QStringLiteral("Straße #1 (a)"));
  EXPECT_FALSE(IsFileNameCharAllowed('\t'));
  EXPECT_TRUE(IsFileNameCharAllowed(0xE9));
  EXPECT_TRUE(IsFileNameCharAllowed('#'));
  // The KML rule is narrower than the general one: '#' passes above and is refused here.
  EXPECT_FALSE(IsKmlFileNameCharAllowed('#'));
  EXPECT_TRUE(IsKmlFileNameCharAllowed('~'));
}

}  // namespace
}  // namespace wl
