/*
 * Builds 456-byte template streams by hand or through WriteTemplateStream, applies them to one
 * diagram or to the whole document, and compares fonts, page layout, prompts and saved flags with
 * what the bytes say. The hand-made record fixes the offset of each field independently of the
 * writer, and the tests then damage or shorten copies of it. The fixture starts from a two-diagram
 * document marked as saved, so a flag that turns false shows that applying changed something, and
 * one that stays true shows that a stream was refused or had nothing to mark.
 */
#include "files/templates.h"
#include "model/diagramform.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/network.h"
#include "richdocument.h"
#include "support/testsupport.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace wl;
using namespace wl::test;

namespace {

const QString kNotATemplate = QStringLiteral("Not a template file.\nTemplate not applied.");

// A template assembled from the record's table, not by the writer.
struct TemplateBytes {
  // The size is the sum of the parts: 12 bytes of header, 4 label fonts of 35 (up to 152), one
  // byte, four floats (153 to 168) and 7 plot fonts of 41, so 169 + 287 = 456.
  QByteArray b = QByteArray(456, '\0');
  TemplateBytes() {
    b[0] = 3;
    b[1] = 10;
    // Ten bytes replace ten, so nothing behind them shifts. Each replace here must keep that
    // balance, or the fixed offsets go wrong.
    b.replace(2, 10, "QLARTmplte");
    for (int i = 0; i < 4; ++i) labelFont(i, "Arial", int16_t(10 + i), uint8_t(i));
    b[152] = 0;
    setFloat(153, 5.0f);   // height
    setFloat(157, 7.5f);   // width
    setFloat(161, 0.75f);  // top margin
    setFloat(165, 0.5f);   // left margin
    for (int i = 0; i < 7; ++i) {
      // The last font starts at 169 + 41 * 6 = 415 and its colour ends at byte 455, the end of the
      // record.
      const int at = 169 + 41 * i;
      // The name is stored as a length byte followed by its characters, here 7 for "Courier".
      b[at] = 7;
      b.replace(at + 1, 7, "Courier");
      qToLittleEndian<int32_t>(20 + i, b.data() + at + 32);
      b[at + 36] = char(1);
      qToLittleEndian<uint32_t>(0x00112233u + uint32_t(i), b.data() + at + 37);
    }
  }
  // The size sits 32 bytes into the font, after the length byte, so a name may have at most 31
  // characters.
  void labelFont(int i, const char* name, int16_t size, uint8_t style) {
    const int at = 12 + 35 * i;
    const int n = int(std::strlen(name));
    b[at] = char(n);
    b.replace(at + 1, n, name);
    qToLittleEndian<int16_t>(size, b.data() + at + 32);
    b[at + 34] = char(style);
  }
  void setFloat(int at, float v) { qToLittleEndian<float>(v, b.data() + at); }
};

class Templates : public ::testing::Test {
protected:
  void SetUp() override {
    BuildRichDocument(2, 3, 3, false);
    // Marked after the build, so that a later false comes from the code under test.
    SetDocumentSavedState(true, true);
  }
  TDiagramForm* second() { return FirstArterialFrame()->FNextDiagram; }
  ScriptedPrompts prompts;
};

}  // namespace

TEST_F(Templates, TableAssembledRecordAppliesFontsLayoutAndEveryPlanOfOneDiagram) {
  TDiagramForm* w = second();
  // A copy taken before applying, to show that the diagram not named keeps its layout.
  const DiagramTimingPlanRecord otherBefore = FirstArterialFrame()->FTimingPlanLayouts[0];
  ApplyTemplateFromStream(TemplateBytes().b, w);
  EXPECT_TRUE(prompts.texts().isEmpty());
  EXPECT_EQ(w->FLabelFonts[2].Name.toQString(), QStringLiteral("Arial"));
  EXPECT_EQ(w->FLabelFonts[2].Size, 12);
  EXPECT_EQ(w->FLabelFonts[3].Style, 3);
  EXPECT_EQ(w->FPlotFonts[6].Name.toQString(), QStringLiteral("Courier"));
  EXPECT_EQ(w->FPlotFonts[6].Size, 26);
  // Each font has its own colour: 0x00112233 + 6 for the last.
  EXPECT_EQ(w->FPlotFonts[6].Color, 0x00112239u);
  EXPECT_EQ(w->FDiagramParms.CenterOnPage, 0);
  EXPECT_EQ(w->FDiagramParms.Width, 7.5f);
  EXPECT_EQ(w->FDiagramParms.LeftMargin, 0.5f);
  ASSERT_EQ(w->FTimingPlanLayouts.size(), 3u);
  for (const DiagramTimingPlanRecord& layout : w->FTimingPlanLayouts) {
    EXPECT_EQ(layout.Height, 5.0f);
    EXPECT_EQ(layout.TopMargin, 0.75f);
  }
  EXPECT_EQ(std::memcmp(&FirstArterialFrame()->FTimingPlanLayouts[0], &otherBefore, sizeof otherBefore), 0);
  EXPECT_FALSE(DiagramSaved());
  EXPECT_FALSE(AAPExported());
}

TEST_F(Templates, ApplyingToAllChangesEveryPlanOfEveryDiagram) {
  ApplyTemplateFromStream(TemplateBytes().b, nullptr);
  TDiagramForm* w = FirstArterialFrame();
  // The diagrams form a ring, so the walk ends on returning to the first; the count shows that
  // both were visited.
  int diagrams = 0;
  do {
    ++diagrams;
    for (const DiagramTimingPlanRecord& layout : w->FTimingPlanLayouts) {
      EXPECT_EQ(layout.Height, 5.0f);
      EXPECT_EQ(layout.TopMargin, 0.75f);
    }
    w = w->FNextDiagram;
  } while (w != FirstArterialFrame());
  EXPECT_EQ(diagrams, 2);
}

TEST_F(Templates, LabelFontSizeKeepsItsLowSixteenBitsSignExtended) {
  TDiagramForm* w = FirstArterialFrame();
  // Sizes are stored in 16 bits: 70000 - 65536 = 4464, while 40000 has the sign bit set and reads
  // back as -25536.
  w->FLabelFonts[0].Size = 70000;
  w->FLabelFonts[1].Size = 40000;
  const QByteArray stream = WriteTemplateStream(w);
  ASSERT_EQ(stream.size(), 456);
  EXPECT_EQ(stream.left(12), QByteArray("\x03\x0aQLARTmplte"));
  ApplyTemplateFromStream(stream, second());
  EXPECT_EQ(second()->FLabelFonts[0].Size, 4464);
  EXPECT_EQ(second()->FLabelFonts[1].Size, 40000 - 65536);
  EXPECT_TRUE(WriteTemplateStream(nullptr).isEmpty());
}

TEST_F(Templates, RefusedStreamsChangeNothing) {
  struct Case {
    const char* name;
    QByteArray stream;
    QString message;
  };
  TemplateBytes v2;
  v2.b[0] = 2;
  TemplateBytes nanHeight;
  nanHeight.setFloat(153, std::numeric_limits<float>::quiet_NaN());
  TemplateBytes zeroWidth;
  zeroWidth.setFloat(157, 0.0f);
  TemplateBytes infiniteMargin;
  infiniteMargin.setFloat(161, std::numeric_limits<float>::infinity());
  const Case cases[] = {
      {"version 2", v2.b, QStringLiteral("Template file version not supported.\nTemplate not applied.")},
      {"168 bytes", TemplateBytes().b.left(168), kNotATemplate},
      {"signature only", TemplateBytes().b.left(12), kNotATemplate},
      {"a diagram file", QByteArray("QLARD Diagram File ver. 14"), kNotATemplate},
      {"NaN height", nanHeight.b, kNotATemplate},
      {"zero width", zeroWidth.b, kNotATemplate},
      {"infinite top margin", infiniteMargin.b, kNotATemplate},
  };
  for (const Case& c : cases) {
    // A new recorder for each case, so that texts() holds just this case's message.
    ScriptedPrompts local;
    const QByteArray before = WriteTemplateStream(second());
    ApplyTemplateFromStream(c.stream, second());
    EXPECT_EQ(local.texts(), QStringList{c.message}) << c.name;
    ASSERT_FALSE(local.requests().empty()) << c.name;
    EXPECT_EQ(local.requests().back().helpContext, TemplateHelpContext) << c.name;
    EXPECT_EQ(WriteTemplateStream(second()), before) << c.name;
    EXPECT_TRUE(DiagramSaved()) << c.name;
  }
}

TEST_F(Templates, ShortTemplateKeepsThePlotFonts) {
  const TPlotFonts before = second()->FPlotFonts;
  // 169 bytes end exactly where the first plot font would start: label fonts and layout are
  // applied, plot fonts stay.
  ApplyTemplateFromStream(TemplateBytes().b.left(169), second());
  EXPECT_EQ(second()->FLabelFonts[0].Name.toQString(), QStringLiteral("Arial"));
  EXPECT_EQ(second()->FTimingPlanLayouts[1].Height, 5.0f);
  EXPECT_EQ(std::memcmp(second()->FPlotFonts.data(), before.data(), sizeof before), 0);
}

// Layout is still applied to an empty diagram, yet neither saved flag is cleared.
TEST_F(Templates, DocumentWithoutIntersectionsKeepsItsSavedState) {
  ResetWholeDocument();
  CreateArterialFrame(false, false);
  SetDocumentSavedState(true, true);
  ApplyTemplateFromStream(TemplateBytes().b, nullptr);
  EXPECT_EQ(FirstArterialFrame()->FDiagramParms.Width, 7.5f);
  EXPECT_TRUE(DiagramSaved());
  EXPECT_TRUE(AAPExported());
}

TEST_F(Templates, FileRoundTripAndMissingFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("look.Tpl"));
  FirstArterialFrame()->FDiagramParms.Width = 11.0f;
  WriteTemplateFile(path, FirstArterialFrame());
  EXPECT_EQ(QFileInfo(path).size(), 456);
  ApplyTemplateFromFile(path, second());
  EXPECT_EQ(second()->FDiagramParms.Width, 11.0f);
  // A file that cannot be opened throws, unlike bad contents, which are reported by a prompt.
  EXPECT_THROW(ApplyTemplateFromFile(dir.filePath(QStringLiteral("missing.Tpl")), second()), StreamError);
}
