// Diagram files of versions 11 to 13: what survives writing and reading
// back, the files of the fixture generator, merging an older file beside a
// document, and damaged files.
#include "files/diagramfiles.h"
#include "files/olderdgm.h"
#include "model/annotations.h"
#include "model/diagramwindow.h"
#include "model/document.h"
#include "model/offsets.h"
#include "model/selectcycle.h"
#include "model/tables.h"
#include "richdocument.h"
#include "support/testsupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstring>

namespace wl::test {
namespace {

QByteArray Fixture(const char* name) {
  // Written by make_older_dgm_fixtures from the layout tables alone.
  QFile f(dataPath(QStringLiteral("olderdgm/") + QLatin1String(name)));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll();
}

class OlderDgmFiles : public ::testing::Test {
protected:
  void SetUp() override {
    ResetWholeDocument();
    InstallOlderDgmFormats();
  }
  void TearDown() override {
    installOlderDgmFormats(nullptr, nullptr);
    ResetWholeDocument();
  }

  static QByteArray Save() { return StoreDiagramStream(nullptr); }
  // A replacing read into the emptied document, as File > Open leaves it.
  static void OpenFresh(const QByteArray& bytes, int version) {
    ResetWholeDocument();
    TDiagramLoadingParser parser;
    LoadDiagramBytes(bytes, version, parser);
    CurrentDiagramWindow() = StrictArterialFrameAt(NetworkParms().ActiveDiagram);
  }
  static int Merge(const QByteArray& bytes, int version) {
    return MergeIntoOpenDocument([&](TDiagramLoadingParser& p) { LoadDiagramBytes(bytes, version, p); },
                                 QStringLiteral("Merge Diagram File"));
  }
};

// ---------------------------------------------------------------- round trips

TEST_F(OlderDgmFiles, WhatSurvivesEachVersionAndWhatIsLostByDesign) {
  for (const int version : {13, 12, 11}) {
    SCOPED_TRACE(version);
    BuildRichDocument(3, 3, 3, false);
    TDiagramForm* first = FirstArterialFrame();
    AddKeptDiagramAnnotation(first, "{\\rtf1 diagram note}");
    const int plan = CurrentPlanIndex();
    ASSERT_EQ(plan, 1);
    const float cycle = NetworkTimingPlans()[size_t(plan)].CycleLength;
    IntersectionTimingRecord& t = IntersectionAt(first, 1)->Parameters().Timings[size_t(plan)];
    t.Approaches[0].LeftTurnPhasing = LTPSplitLead;
    t.Approaches[2].LeftTurnPhasing = LTPSplitLag;
    // The second intersection's offset refers to the cross street.
    IntersectionLink* cross = IntersectionAt(first, 2);
    cross->Parameters().Record.OffsetReferencesCrossStreet = 1;
    const double greenStart =
        GreenStartOffsetPercent(first->FArterial.Parms, cross->Parameters().Record,
                                cross->Parameters().Timings[size_t(plan)], false, 0, cycle);
    const float crossOffset = cross->Parameters().Timings[size_t(plan)].Offset;
    const float thirdOffset = IntersectionAt(first, 3)->Parameters().Timings[size_t(plan)].Offset;
    const size_t measurements = IntersectionAt(first, 1)->Parameters().Measurements.size();
    ASSERT_GT(measurements, 0u);

    const QByteArray written = WriteDgmStreamV11(nullptr, version);
    EXPECT_TRUE(written.startsWith(QByteArray("\x01\x0aQLARDgm01") + char('0' + version - 10)));
    OpenFresh(written, version);

    ASSERT_EQ(NetworkTimingPlans().size(), 1u);
    EXPECT_EQ(NetworkTimingPlans()[0].Name.toQString(), QStringLiteral("Timing Plan 1"));
    EXPECT_FLOAT_EQ(NetworkTimingPlans()[0].CycleLength, cycle);
    ASSERT_EQ(CountArterialFrames(), 3);
    TDiagramForm* w = FirstArterialFrame();
    EXPECT_EQ(w->Caption.size(), 60);
    EXPECT_TRUE(QStringLiteral("Arterial 1: a name that runs well beyond").startsWith(w->Caption.left(20)));
    EXPECT_EQ(w->FArterialNotes, QStringLiteral("Notes of arterial 1"));
    const IntersectionTimingRecord& read = IntersectionAt(w, 1)->Parameters().Timings[0];
    const IntersectionRecord& crossRead = IntersectionAt(w, 2)->Parameters().Record;
    const float crossRead0 = IntersectionAt(w, 2)->Parameters().Timings[0].Offset;
    EXPECT_FLOAT_EQ(IntersectionAt(w, 3)->Parameters().Timings[0].Offset, thirdOffset);
    if (version == 11) {
      EXPECT_EQ(read.Approaches[0].LeftTurnPhasing, LTPLead);
      EXPECT_EQ(read.Approaches[2].LeftTurnPhasing, LTPLag);
      EXPECT_EQ(crossRead.OffsetReferencePoint, 2);
      EXPECT_EQ(crossRead.OffsetReferencesCrossStreet, 0);
      EXPECT_NEAR(crossRead0, greenStart, 1e-4);
      EXPECT_TRUE(IntersectionAt(w, 1)->Parameters().Measurements.empty());
      EXPECT_TRUE(w->FAnnotations.empty());
      EXPECT_EQ(w->FArterial.Parms.SignalsPerSection, 10);
    } else {
      EXPECT_EQ(read.Approaches[0].LeftTurnPhasing, LTPSplitLead);
      EXPECT_EQ(read.Approaches[2].LeftTurnPhasing, LTPSplitLag);
      EXPECT_EQ(crossRead.OffsetReferencesCrossStreet, 1);
      EXPECT_FLOAT_EQ(crossRead0, crossOffset);
      EXPECT_EQ(IntersectionAt(w, 1)->Parameters().Measurements.size(), measurements);
      ASSERT_EQ(w->FAnnotations.size(), 1u);
      auto* note = dynamic_cast<TBasicAnnotation*>(w->FAnnotations[0].get());
      ASSERT_NE(note, nullptr);
      EXPECT_EQ(note->RichText(), QByteArray("{\\rtf1 diagram note}"));
    }
    // The intersection with its own forward code keeps it only in version 13.
    EXPECT_EQ(IntersectionAt(w, 2)->Parameters().Record.Orientation, version == 13 ? 5 : 0);
    // Diagram types beyond platoon progression are version 13's.
    EXPECT_EQ(ArterialFrameAt(3)->FDiagramParms.DiagramType, version == 13 ? 2 : 0);
    EXPECT_EQ(IntersectionAt(w, 2)->Parameters().Record.LinkSlots[LKEverything], (LinkSlot{2, 1}));

    // What was read is written again as it was read.
    const QByteArray again = WriteDgmStreamV11(nullptr, version);
    OpenFresh(again, version);
    const QByteArray third = WriteDgmStreamV11(nullptr, version);
    EXPECT_TRUE(again == third) << qPrintable(FirstDifference(again, third));
  }
}

TEST_F(OlderDgmFiles, EveryAdjustedCycleChoiceSurvivesAndAStrayByteReadsAsFullWithOneWarning) {
  for (const int version : {13, 12, 11}) {
    SCOPED_TRACE(version);
    BuildRichDocument(1, 7, 1, false);
    int choice = 0;
    for (IntersectionLink* n = FirstArterialFrame()->FFirstIntersection; n; n = n->Next)
      n->Parameters().Timings[0].AdjustedCycle = uint8_t(choice++);
    const QByteArray written = WriteDgmStreamV11(nullptr, version);
    {
      ScriptedPrompts prompts;
      OpenFresh(written, version);
      EXPECT_TRUE(prompts.texts().isEmpty());
    }
    choice = 0;
    for (IntersectionLink* n = FirstArterialFrame()->FFirstIntersection; n; n = n->Next)
      EXPECT_EQ(n->Parameters().Timings[0].AdjustedCycle, choice++);

    // The first intersection's choice byte: after the header, the network
    // (and plan and trip-log count) blocks, placement, diagram block,
    // annotation count, settings and the intersection count.
    const int start = version == 11 ? 12 + 12 + 20 + 196 + 144 + 2 : 12 + 28 + 36 + 4 + 20 + 212 + 2 + 160 + 2;
    ASSERT_EQ(uint8_t(written[start + 123]), 0);
    QByteArray stray = written;
    stray[start + 123] = char(200);
    ScriptedPrompts prompts;
    OpenFresh(stray, version);
    EXPECT_EQ(FirstArterialFrame()->FFirstIntersection->Parameters().Timings[0].AdjustedCycle, 0);
    ASSERT_EQ(prompts.texts().size(), 1);
    EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("adjusted cycle length not recognized")));
  }
}

TEST_F(OlderDgmFiles, AVersionTwelveFileReadsBackWithTheDefaultsTheVersionLacks) {
  BuildRichDocument(1, 3, 1, false);
  FirstArterialFrame()->FArterial.Parms.SignalsPerSection = 4;
  OpenFresh(WriteDgmStreamV11(nullptr, 12), 12);
  EXPECT_EQ(FirstArterialFrame()->FArterial.Parms.SignalsPerSection, 10);
  for (IntersectionLink* n = FirstArterialFrame()->FFirstIntersection; n; n = n->Next)
    EXPECT_EQ(n->Parameters().Record.Orientation, 0);
}

// ---------------------------------------------------------------- generated fixtures

TEST_F(OlderDgmFiles, TheGeneratedVersionTwelveFileReadsAsItsTablesSay) {
  const QByteArray bytes = Fixture("v12-three-diagrams.Dgm");
  ASSERT_FALSE(bytes.isEmpty());
  ScriptedPrompts prompts;
  OpenFresh(bytes, 12);
  EXPECT_TRUE(prompts.texts().isEmpty()) << qPrintable(prompts.texts().join(u'\n'));
  EXPECT_FLOAT_EQ(NetworkTimingPlans()[0].CycleLength, 90.0f);
  EXPECT_FLOAT_EQ(NetworkTimingPlans()[0].CycleRangeLow, 60.0f);
  EXPECT_FLOAT_EQ(NetworkTimingPlans()[0].CycleRangeHigh, 120.0f);
  EXPECT_EQ(NetworkTimingPlans()[0].SearchCycleRange, 1);
  EXPECT_EQ(NetworkParms().ActiveDiagram, 2);
  ASSERT_EQ(CountArterialFrames(), 3);
  for (int d = 1; d <= 3; ++d) {
    SCOPED_TRACE(d);
    TDiagramForm* w = ArterialFrameAt(d);
    EXPECT_EQ(w->Caption, QStringLiteral("Main Street %1").arg(d));
    EXPECT_EQ(w->FArterial.Parms.Orientation, d % 2 ? 4 : 5);
    EXPECT_FLOAT_EQ(w->FDiagramParms.HorizontalScale, 300.0f + 100.0f * float(d));
    EXPECT_FLOAT_EQ(w->FTimingPlanLayouts[0].VerticalScale, 100.0f);
    EXPECT_EQ(w->FLabelFonts[3].Name.toQString(), QStringLiteral("Courier New"));
    EXPECT_EQ(w->FLabelFonts[3].Size, 7);
    int i = 0;
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      ++i;
      const TIntersectionParameters& x = n->Parameters();
      EXPECT_EQ(x.Record.Name.toQString(), QStringLiteral("Cross %1-%2").arg(d).arg(i));
      EXPECT_EQ(x.Record.IDNumber, 100 * d + i);
      EXPECT_FLOAT_EQ(x.Record.Distance, 500.0f + 100.0f * float(i));
      EXPECT_FLOAT_EQ(x.Timings[0].Offset, float(10 * i + d));
      EXPECT_EQ(x.Record.Approaches[1].LaneGroups[0].Lanes, 2);
      EXPECT_EQ(x.Record.Approaches[1].LaneGroups[0].IdealSaturationFlow, 1900);
      EXPECT_EQ(x.Timings[0].Approaches[1].Volumes[2].Volume, 302);
      EXPECT_FLOAT_EQ(x.Timings[0].Approaches[3].Splits[0].Split, 45.0f);
      EXPECT_FLOAT_EQ(x.Timings[0].Approaches[0].DesignSpeed, 30.0f);
      EXPECT_FLOAT_EQ(x.Timings[0].Approaches[2].DesignSpeed, 32.0f);
      // Posted speeds from the design speeds: 31.5 and 33.5 to the nearest 5.
      EXPECT_FLOAT_EQ(x.Timings[0].Approaches[0].PostedSpeed, 30.0f);
      EXPECT_FLOAT_EQ(x.Timings[0].Approaches[2].PostedSpeed, 35.0f);
      EXPECT_EQ(x.Measurements.size(), i == 1 ? 1u : 0u);
    }
    EXPECT_EQ(i, 1 + d);
  }
  ASSERT_EQ(FirstArterialFrame()->FAnnotations.size(), 1u);
  auto* note = dynamic_cast<TBasicAnnotation*>(FirstArterialFrame()->FAnnotations[0].get());
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->RichText(), QByteArray("{\\rtf1 old note}"));
  EXPECT_EQ(IntersectionAt(FirstArterialFrame(), 1)->Parameters().Measurements[0].Name.toQString(),
            QStringLiteral("fix"));
}

TEST_F(OlderDgmFiles, AFileCutInsideAnIntersectionIsNotOpened) {
  const QString path = dataPath(QStringLiteral("olderdgm/v13-truncated-in-intersection.Dgm"));
  try {
    ReadIntoNewDocument([&] {
      TDiagramLoadingParser parser;
      LoadDiagramFile(path, 13, parser);
    });
    FAIL() << "a truncated file was read";
  } catch (const StreamError& e) {
    EXPECT_TRUE(e.message().contains(path)) << qPrintable(e.message());
    // The second intersection cannot be whole: the count is refused before
    // anything is read.
    EXPECT_TRUE(e.message().contains(QStringLiteral("claims 2 intersections"))) << qPrintable(e.message());
    EXPECT_TRUE(e.message().contains(QStringLiteral("diagram 1"))) << qPrintable(e.message());
  }
}

// ---------------------------------------------------------------- merging

TEST_F(OlderDgmFiles, MergingIntoALaterPlanGivesTheAddedArterialTheFileInEveryPlan) {
  // The file: one arterial whose offsets are 10, 20, 30.
  BuildRichDocument(1, 3, 1, false);
  int i = 0;
  for (IntersectionLink* n = FirstArterialFrame()->FFirstIntersection; n; n = n->Next)
    n->Parameters().Timings[0].Offset = float(10 * ++i);
  NetworkTimingPlans()[0].CycleLength = 120.0f;
  const QByteArray file = WriteDgmStreamV11(nullptr, 12);

  BuildRichDocument(2, 3, 3, false);
  NetworkParms().CurrentTimingPlan = 2;
  ASSERT_FLOAT_EQ(NetworkTimingPlans()[2].CycleLength, 120.0f);
  const QByteArray existing = StoreDiagramStream(FirstArterialFrame());
  const QByteArray existingSecond = StoreDiagramStream(ArterialFrameAt(2));
  ScriptedPrompts prompts;
  const int plans = Merge(file, 12);
  EXPECT_TRUE(prompts.texts().isEmpty()) << qPrintable(prompts.texts().join(u'\n'));
  EXPECT_EQ(plans, 3);
  ASSERT_EQ(CountArterialFrames(), 3);
  TDiagramForm* added = ArterialFrameAt(3);
  i = 0;
  for (IntersectionLink* n = added->FFirstIntersection; n; n = n->Next) {
    ++i;
    for (int p = 0; p < 3; ++p) EXPECT_FLOAT_EQ(n->Parameters().Timings[size_t(p)].Offset, float(10 * i)) << p;
  }
  EXPECT_EQ(StoreDiagramStream(FirstArterialFrame()), existing);
  EXPECT_EQ(StoreDiagramStream(ArterialFrameAt(2)), existingSecond);
}

TEST_F(OlderDgmFiles, AMergeWhoseCycleDiffersAsksTheCycleQuestionOnce) {
  BuildRichDocument(1, 3, 1, false);
  NetworkTimingPlans()[0].CycleLength = 90.0f;
  const QByteArray file = WriteDgmStreamV11(nullptr, 13);
  BuildRichDocument(1, 3, 2, false);
  NetworkParms().CurrentTimingPlan = 1;
  int asked = 0;
  static int* counter = nullptr;
  counter = &asked;
  installSelectCycle([](const QString&, double file, double document) {
    ++*counter;
    EXPECT_DOUBLE_EQ(file, 90.0);
    EXPECT_DOUBLE_EQ(document, 100.0);
    return false;
  });
  ScriptedPrompts prompts;
  prompts.answer(PbNo);  // no speed rescaling
  Merge(file, 13);
  installSelectCycle(nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_FLOAT_EQ(NetworkTimingPlans()[1].CycleLength, 90.0f);
  EXPECT_FLOAT_EQ(NetworkTimingPlans()[0].CycleLength, 80.0f);
}

// ---------------------------------------------------------------- hostile input

// Offsets inside each block of a version-13 file of one diagram with one
// annotation, two intersections and one measurement.
struct Cut {
  const char* where;
  int at;
};

TEST_F(OlderDgmFiles, DamagedFilesEndWithAMessageAndLeaveTheDocumentAsItWas) {
  BuildRichDocument(1, 2, 1, false);
  AddKeptDiagramAnnotation(FirstArterialFrame(), "{\\rtf1 note}");
  const QByteArray valid = WriteDgmStreamV11(nullptr, 13);
  // Header 12, network 28, plan 36, trip-log count 4, placement 20, diagram
  // 212, annotation count 2, annotation 36 + 4 + 12, settings 160, count 2,
  // intersection 1408 + measurement count 2 + 56, intersection 1408 + 2.
  const int annotation = 12 + 28 + 36 + 4 + 20 + 212;
  const int settings = annotation + 2 + 52;
  const int intersection = settings + 160 + 2;
  ASSERT_EQ(valid.size(), intersection + 1408 + 2 + 56 + 1408 + 2);

  std::vector<std::pair<QString, QByteArray>> bad;
  for (const Cut& c : {Cut{"header", 5}, Cut{"network block", 20}, Cut{"plan block", 50},
                       Cut{"trip-log count", 78}, Cut{"placement", 90}, Cut{"diagram block", 200},
                       Cut{"annotation count", annotation + 1}, Cut{"annotation record", annotation + 10},
                       Cut{"annotation text", annotation + 2 + 45}, Cut{"settings", settings + 70},
                       Cut{"intersection count", intersection - 1}, Cut{"intersection block", intersection + 700},
                       Cut{"measurement count", intersection + 1409}, Cut{"measurement", intersection + 1430},
                       Cut{"last intersection", int(valid.size()) - 100}})
    bad.emplace_back(QStringLiteral("cut in the %1").arg(QLatin1String(c.where)), valid.left(c.at));
  auto patched = [&](int at, const void* value, int width, const char* what) {
    QByteArray b = valid;
    std::memcpy(b.data() + at, value, size_t(width));
    bad.emplace_back(QLatin1String(what), b);
  };
  const uint16_t many = 0xFFFF;
  const uint32_t huge = 0xFFFFFFF0u;
  const float zero = 0.0f, negative = -90.0f, nan = std::numeric_limits<float>::quiet_NaN();
  patched(76, &huge, 4, "trip-log count");
  patched(annotation, &many, 2, "annotation count");
  patched(annotation + 2 + 36, &huge, 4, "annotation text length");
  patched(intersection - 2, &many, 2, "intersection count");
  patched(intersection + 1408, &many, 2, "measurement count");
  patched(16, &zero, 4, "cycle 0");
  patched(16, &negative, 4, "negative cycle");
  patched(16, &nan, 4, "cycle NaN");

  BuildRichDocument(2, 2, 2, false);
  const QByteArray document = Save();
  for (const auto& entry : bad) {
    const QString& what = entry.first;
    const QByteArray& bytes = entry.second;
    SCOPED_TRACE(qPrintable(what));
    ScriptedPrompts prompts;
    EXPECT_THROW(Merge(bytes, 13), StreamError);
    ASSERT_EQ(Save(), document);
    EXPECT_THROW(ReadIntoNewDocument([&] {
                   TDiagramLoadingParser parser;
                   LoadDiagramBytes(bytes, 13, parser);
                 }),
                 StreamError);
    EXPECT_EQ(Save(), document);
    EXPECT_TRUE(prompts.texts().isEmpty());
  }
  // A file cut where a diagram ends is a file with fewer diagrams.
  ScriptedPrompts prompts;
  EXPECT_NO_THROW(Merge(valid.left(12 + 28 + 36 + 4), 13));
}

// ---------------------------------------------------------------- version 10

TEST_F(OlderDgmFiles, VersionTenKeepsWhatItsRecordsHoldAndLosesTheRest) {
  BuildRichDocument(2, 3, 2, false);
  TDiagramForm* first = FirstArterialFrame();
  // Every zoom index in turn on the first arterial: 2 and 5 do not survive.
  const int plan = CurrentPlanIndex();
  first->FLabelFonts[3] = MakeLabelFont("Courier New", 12);
  first->FArterial.Parms.OneWay = 1;
  int choice = 0;
  for (IntersectionLink* n = first->FFirstIntersection; n; n = n->Next)
    n->Parameters().Timings[size_t(plan)].AdjustedCycle = uint8_t(choice++ % 7);
  LinkForFixture(IntersectionAt(first, 1), IntersectionAt(ArterialFrameAt(2), 1), LKAllTimings);
  const LinkSlot allTimings = IntersectionAt(first, 1)->Parameters().Record.LinkSlots[LKAllTimings];
  const LinkSlot everything = IntersectionAt(first, 2)->Parameters().Record.LinkSlots[LKEverything];
  int intersections = 0;
  ForEachArterialFrame([&](TDiagramForm* w) {
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) ++intersections;
  });

  const QByteArray written = WriteDgmStreamV10(nullptr);
  EXPECT_EQ(written.size(), 288 * (2 + intersections));
  EXPECT_TRUE(written.mid(1, 11) == QByteArray("\x0aQLARDgm010"));
  OpenFresh(written, 10);
  ASSERT_EQ(CountArterialFrames(), 2);
  TDiagramForm* w = FirstArterialFrame();
  EXPECT_EQ(w->FLabelFonts[3].Name.toQString(), QStringLiteral("Arial"));
  EXPECT_EQ(w->FLabelFonts[3].Size, 8);
  EXPECT_EQ(w->FLabelFonts[1].Size, 12);
  EXPECT_EQ(w->FArterial.Parms.OneWay, 1);
  EXPECT_EQ(w->FArterialNotes, QString());
  EXPECT_EQ(w->Caption.size(), 60);
  choice = 0;
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
    EXPECT_EQ(n->Parameters().Timings[0].AdjustedCycle, choice++ % 7);
  const IntersectionRecord& r1 = IntersectionAt(w, 1)->Parameters().Record;
  EXPECT_FALSE(allTimings == (LinkSlot{1, 1}));
  EXPECT_EQ(r1.LinkSlots[LKAllTimings], (LinkSlot{1, 1}));  // slot 1 is lost
  EXPECT_EQ(IntersectionAt(w, 2)->Parameters().Record.LinkSlots[LKEverything], everything);
  // What was read is written again as it was read. (The first reading
  // recomputed the turn bands of intersections linked across an artery.)
  const QByteArray again = WriteDgmStreamV10(nullptr);
  OpenFresh(again, 10);
  const QByteArray third = WriteDgmStreamV10(nullptr);
  EXPECT_TRUE(again == third) << qPrintable(FirstDifference(again, third));
}

TEST_F(OlderDgmFiles, AnAutomaticScaleTheOlderVersionsDidNotKnowReadsAsTheirWriterStoresIt) {
  // Versions 10 to 12 knew up to four cycles of automatic vertical scale. A
  // file holding more (damage) reads as their writer stores it, so that the
  // scale fitted on reading is the one a second reading fits and the second
  // write gives the bytes of the first.
  for (const int version : {10, 11, 12}) {
    SCOPED_TRACE(version);
    BuildRichDocument(1, 2, 1, false);
    TDiagramForm* w = FirstArterialFrame();
    const size_t plan = size_t(CurrentPlanIndex());
    w->FTimingPlanLayouts[plan].AutoVScale = 3;
    QByteArray file = WriteOlderDgmStream(nullptr, version);
    w->FTimingPlanLayouts[plan].AutoVScale = 1;
    const QByteArray other = WriteOlderDgmStream(nullptr, version);
    qsizetype field = -1;
    for (qsizetype i = 0; i < file.size() && field < 0; ++i)
      if (uchar(file[i]) == 3 && uchar(other[i]) == 1) field = i;
    ASSERT_GE(field, 0);
    file[field] = char(0x80);

    OpenFresh(file, version);
    EXPECT_EQ(FirstArterialFrame()->FTimingPlanLayouts[plan].AutoVScale, 3);
    const QByteArray first = WriteOlderDgmStream(nullptr, version);
    OpenFresh(first, version);
    const QByteArray second = WriteOlderDgmStream(nullptr, version);
    EXPECT_TRUE(first == second) << qPrintable(FirstDifference(first, second));
  }
}

TEST_F(OlderDgmFiles, VersionTenKeepsATwoWayArterialTwoWayWhateverItsEndSpeeds) {
  // Version 10 tells a one-way direction by a speed of 0 at the arterial's
  // end: an open direction whose end intersection has no positive design
  // speed still reads back open.
  for (const int oneWay : {0, 1, 2}) {
    for (const float speed : {0.0f, -5.0f, 30.0f}) {
      SCOPED_TRACE(testing::Message() << "one-way " << oneWay << ", speed " << speed);
      BuildRichDocument(1, 3, 1, false);
      TDiagramForm* w = FirstArterialFrame();
      w->FArterial.Parms.OneWay = uint8_t(oneWay);
      const size_t plan = size_t(CurrentPlanIndex());
      w->FFirstIntersection->Parameters().Timings[plan].Approaches[0].DesignSpeed = speed;
      w->FLastIntersection->Parameters().Timings[plan].Approaches[1].DesignSpeed = speed;
      OpenFresh(WriteDgmStreamV10(nullptr), 10);
      EXPECT_EQ(FirstArterialFrame()->FArterial.Parms.OneWay, oneWay);
      const QByteArray first = WriteDgmStreamV10(nullptr);
      OpenFresh(first, 10);
      const QByteArray second = WriteDgmStreamV10(nullptr);
      EXPECT_TRUE(first == second) << qPrintable(FirstDifference(first, second));
    }
  }
}

TEST_F(OlderDgmFiles, VersionTenKeepsTheFlowsOfAllFourBands) {
  // The header holds four bytes of flows shown, and the reader takes all
  // four: the writer wrote the first two only.
  BuildRichDocument(1, 3, 1, false);
  TDiagramForm* w = FirstArterialFrame();
  for (int k = 0; k < 4; ++k) w->FArterial.Directions[k].ShowFlow = uint8_t(k % 3);
  OpenFresh(WriteDgmStreamV10(nullptr), 10);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(FirstArterialFrame()->FArterial.Directions[k].ShowFlow, k % 3) << k;
}

TEST_F(OlderDgmFiles, AVersionTenPedestrianPhasingItDidNotKnowReadsAsItsWriterStoresIt) {
  BuildRichDocument(1, 3, 1, false);
  QByteArray file = WriteDgmStreamV10(nullptr);
  // The first intersection's record follows the header; its pedestrian
  // phasings are bytes 88 to 91.
  constexpr int record = 288, pedestrian = 88;
  for (int a = 0; a < ApproachCount; ++a) file[record + pedestrian + a] = char(a == 0 ? 0x80 : 3 + a);
  OpenFresh(file, 10);
  const size_t plan = size_t(CurrentPlanIndex());
  for (int a = 0; a < ApproachCount; ++a)
    EXPECT_EQ(FirstArterialFrame()->FFirstIntersection->Parameters().Timings[plan].Approaches[a].PedestrianPhasing, 1)
        << a;
  const QByteArray first = WriteDgmStreamV10(nullptr);
  OpenFresh(first, 10);
  const QByteArray second = WriteDgmStreamV10(nullptr);
  EXPECT_TRUE(first == second) << qPrintable(FirstDifference(first, second));
}

TEST_F(OlderDgmFiles, VersionTenRenumbersTheZoomIndexes) {
  for (int index = 0; index <= 8; ++index) {
    SCOPED_TRACE(index);
    BuildRichDocument(1, 2, 1, false);
    FirstArterialFrame()->FDiagramParms.ZoomIndex = uint8_t(index);
    ApplyZoomSetting(*FirstArterialFrame(), false);
    OpenFresh(WriteDgmStreamV10(nullptr), 10);
    const int expected = index == 2 ? 1 : index == 5 ? 4 : index;
    EXPECT_EQ(FirstArterialFrame()->FDiagramParms.ZoomIndex, expected);
  }
}

TEST_F(OlderDgmFiles, LeadLagLeftTurnsAreWrittenAsLeadWithAWarning) {
  BuildRichDocument(1, 2, 1, false);
  IntersectionAt(FirstArterialFrame(), 2)->Parameters().Timings[0].Approaches[1].LeftTurnPhasing = LTPLeadLag;
  ScriptedPrompts prompts;
  const QByteArray written = WriteDgmStreamV10(nullptr);
  ASSERT_EQ(prompts.texts().size(), 1);
  EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("has a lead+lag set of left-turns in the Southbound direction")))
      << qPrintable(prompts.texts()[0]);
  EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("\"QLARD 3.0\" diagram files")));
  OpenFresh(written, 10);
  EXPECT_EQ(IntersectionAt(FirstArterialFrame(), 2)->Parameters().Timings[0].Approaches[1].LeftTurnPhasing, LTPLead);
}

TEST_F(OlderDgmFiles, LinksBeyondTheByteFieldsAreNotWrittenAsLinksToOtherIntersections) {
  BuildRichDocument(2, 2, 1, false);
  TDiagramForm* w = FirstArterialFrame();
  for (int i = 3; i <= 300; ++i) InsertIntersection(w, i, false);
  // Intersection 300 shares its offset with intersection 2 of the second arterial.
  LinkForFixture(IntersectionAt(w, 300), IntersectionAt(ArterialFrameAt(2), 2), LKEverything);
  OpenFresh(WriteDgmStreamV10(nullptr), 10);
  TDiagramForm* read = FirstArterialFrame();
  // Slot (1, 300) of the other arterial's member would read as (1, 44).
  const LinkSlot partner = IntersectionAt(ArterialFrameAt(2), 2)->Parameters().Record.LinkSlots[LKEverything];
  EXPECT_NE(partner, (LinkSlot{1, 300 % 256}));
  EXPECT_EQ(IntersectionAt(read, 44)->Parameters().Record.LinkSlots[LKEverything], (LinkSlot{1, 44}));
  EXPECT_EQ(IntersectionAt(read, 300)->Parameters().Record.LinkSlots[LKEverything], (LinkSlot{2, 2}));
}

TEST_F(OlderDgmFiles, TheGeneratedVersionTenFileConvertsTheEndOfPhaseOffsetOnceWithANotice) {
  ScriptedPrompts prompts;
  OpenFresh(Fixture("v10-reference-point-4.Dgm"), 10);
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_TRUE(prompts.texts()[0].startsWith(QStringLiteral("The interpretation of offset reference points")));
  EXPECT_EQ(prompts.requests()[0].helpContext, 176);
  ASSERT_EQ(CountArterialFrames(), 1);
  TDiagramForm* w = FirstArterialFrame();
  EXPECT_EQ(w->Caption, QStringLiteral("Elm Street"));
  EXPECT_EQ(w->FArterial.Parms.Orientation, 6);
  EXPECT_EQ(w->FArterial.Parms.OneWay, 2);
  EXPECT_EQ(w->FDiagramParms.ZoomIndex, 3);
  EXPECT_FLOAT_EQ(NetworkTimingPlans()[0].CycleLength, 80.0f);
  int i = 0;
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
    ++i;
    const TIntersectionParameters& x = n->Parameters();
    EXPECT_EQ(x.Record.Name.toQString(), QStringLiteral("Oak %1").arg(i));
    for (int a = 0; a < ApproachCount; ++a)
      for (int m = 0; m < MovementCount; ++m) {
        const PhaseMovementRecord& mv = x.Record.Approaches[a].Movements[m];
        EXPECT_FLOAT_EQ(mv.StartUpLostTime, 2.5f);
        EXPECT_FLOAT_EQ(mv.ClearanceLostTime, 1.5f);
        const bool present = x.Timings[0].Approaches[a].Splits[m].Split > 0.0f;
        EXPECT_FLOAT_EQ(mv.Yellow, present ? (m == 3 ? DefaultPrefs.Yellow : DefaultPrefs.Yellow) : 0.0f);
        EXPECT_FLOAT_EQ(mv.AllRed, present ? DefaultPrefs.AllRed : 0.0f);
        EXPECT_EQ(mv.PhaseNumber, DefaultPhaseNumbers[a][m]);
      }
    EXPECT_EQ(x.Record.Approaches[0].LaneGroups[2].SharedWithThrough, 1);
    EXPECT_EQ(x.Timings[0].Approaches[1].Splits[0].Held, 1);
    EXPECT_EQ(x.Record.LinkSlots[LKAllTimings], (LinkSlot{1, uint16_t(i)}));
  }
  // The ends carry the header's band data and start their bands.
  const BandEntry& forward = w->FFirstIntersection->Parameters().Timings[0].Directions[0].Bands[0];
  const BandEntry& reverse = w->FLastIntersection->Parameters().Timings[0].Directions[1].Bands[0];
  EXPECT_FLOAT_EQ(forward.Offset, 12.0f);
  EXPECT_FLOAT_EQ(forward.Width, 25.0f);
  EXPECT_EQ(forward.Action, BAStart);
  EXPECT_FLOAT_EQ(reverse.Offset, 20.0f);
  EXPECT_FLOAT_EQ(reverse.Width, 22.0f);
  // The second intersection's offset moved from the end of the phase to
  // the begin of the yellow.
  TIntersectionParameters& second = IntersectionAt(w, 2)->Parameters();
  EXPECT_EQ(second.Record.OffsetReferencePoint, 4);
  double expected = 20.0 + GreenStartOffsetPercent(w->FArterial.Parms, second.Record, second.Timings[0], false, 0, 80.0) -
                    GreenStartOffsetPercent(w->FArterial.Parms, second.Record, second.Timings[0], true, 0, 80.0);
  WrapPercent(expected);
  EXPECT_NEAR(second.Timings[0].Offset, expected, 1e-4);
  EXPECT_NE(second.Timings[0].Offset, 20.0f);
  EXPECT_FLOAT_EQ(IntersectionAt(w, 3)->Parameters().Timings[0].Offset, 30.0f);
}

// ---------------------------------------------------------------- older records

// Hand-assembled records of the older layouts.
struct OldRecord {
  QByteArray b;
  explicit OldRecord(int size) : b(size, '\0') {}
  template <typename T>
  OldRecord& set(int at, T v) {
    std::memcpy(b.data() + at, &v, sizeof v);
    return *this;
  }
  OldRecord& u8(int at, int v) { return set<uint8_t>(at, uint8_t(v)); }
  OldRecord& text(int at, const char* s) {
    b[at] = char(std::strlen(s));
    std::memcpy(b.data() + at + 1, s, std::strlen(s));
    return *this;
  }
  OldRecord& signature(int version) {
    b[0] = 1;
    const QByteArray sig = QByteArray("\x0aQLARDgm0") + QByteArray::number(version).rightJustified(2, '0');
    std::memcpy(b.data() + 1, sig.constData(), 11);
    return *this;
  }
};

// Versions 0 to 4: a header with its cycle, scales and the two scale
// flags; an intersection with through splits.
OldRecord HeaderV4(int version, int flags) {
  OldRecord h(236);
  h.signature(version).text(12, "Ash Lane").u8(73, 0);
  h.set<float>(77, 100.0f).set<float>(81, 300.0f).set<float>(85, 80.0f);
  h.u8(157, flags).u8(158, flags);
  return h;
}
OldRecord IntersectionV4(int i) {
  OldRecord x(236);
  x.text(1, "Cross").set<float>(64, i == 1 ? 0.0f : 500.0f);
  for (int j = 0; j < 4; ++j) x.set<float>(76 + 8 * j, 45.0f);
  return x;
}

TEST_F(OlderDgmFiles, HeadersOfVersionsZeroAndOneGetAutomaticScalesAndVersionFourKeepsItsFlags) {
  for (const int version : {0, 1, 4}) {
    SCOPED_TRACE(version);
    const QByteArray file = HeaderV4(version, 0).b + IntersectionV4(1).b + IntersectionV4(2).b;
    ScriptedPrompts prompts;
    OpenFresh(file, version);
    TDiagramForm* w = FirstArterialFrame();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Caption, QStringLiteral("Ash Lane"));
    EXPECT_FLOAT_EQ(NetworkTimingPlans()[0].CycleLength, 80.0f);
    EXPECT_EQ(w->FTimingPlanLayouts[0].AutoVScale, version <= 1 ? 1 : 0);
    EXPECT_EQ(w->FDiagramParms.HScaleUnlocked, version <= 1 ? 1 : 0);
    EXPECT_EQ(CountIntersections(w), 2);
  }
}

TEST_F(OlderDgmFiles, VersionSevenRecordsMoveTheirReferencePointsTypesAndOffsetRings) {
  // Version-5 layout: type at 12, name at 50, reference point at 112, cycle at 114.
  OldRecord h(257);
  h.signature(7).u8(12, 1).text(50, "Cedar").u8(112, 4).set<float>(114, 90.0f);
  std::vector<OldRecord> xs;
  for (int i = 1; i <= 3; ++i) {
    OldRecord x(257);
    x.text(1, "Spruce").set<float>(64, i == 1 ? 0.0f : 400.0f).u8(62, i == 1 ? 4 : 0).u8(72, i == 1 ? 0 : 1);
    xs.push_back(x);
  }
  QByteArray file = h.b;
  for (const OldRecord& x : xs) file += x.b;
  ScriptedPrompts prompts;
  OpenFresh(file, 7);
  TDiagramForm* w = FirstArterialFrame();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->FDiagramParms.DiagramType, DTPlatoonProgression);
  EXPECT_EQ(w->FArterial.Parms.OffsetReferencePoint, 5);
  EXPECT_EQ(IntersectionAt(w, 1)->Parameters().Record.OffsetReferencePoint, 5);
  // Intersections 2 and 3 shared the offset of the one before: one ring 1 → 3 → 2 → 1.
  EXPECT_EQ(IntersectionAt(w, 1)->Parameters().Record.LinkSlots[2], (LinkSlot{1, 3}));
  EXPECT_EQ(IntersectionAt(w, 3)->Parameters().Record.LinkSlots[2], (LinkSlot{1, 2}));
  EXPECT_EQ(IntersectionAt(w, 2)->Parameters().Record.LinkSlots[2], (LinkSlot{1, 1}));
  EXPECT_EQ(IntersectionAt(w, 2)->Parameters().Record.LinkSlots[0], (LinkSlot{1, 2}));
  // The converted end-of-phase offset is announced.
  EXPECT_EQ(prompts.requests().size(), 1);
}

TEST_F(OlderDgmFiles, VersionNineLanesComeFromTheCapacities) {
  ScriptedPrompts prompts;
  OpenFresh(Fixture("v9-capacity-lanes.Dgm"), 9);
  TDiagramForm* w = FirstArterialFrame();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Caption, QStringLiteral("Birch Road"));
  ASSERT_EQ(CountIntersections(w), 3);
  const uint16_t expected[3][3] = {{2, 0, 0}, {3, 0, 0}, {2, 1, 0}};
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const TIntersectionParameters& x = IntersectionAt(w, i)->Parameters();
    for (int g = 0; g < 3; ++g) {
      EXPECT_EQ(x.Record.Approaches[0].LaneGroups[g].Lanes, expected[i - 1][g]) << g;
      EXPECT_EQ(x.Record.Approaches[0].LaneGroups[g].IdealSaturationFlow, 1800);
    }
    EXPECT_EQ(x.Record.Approaches[0].LaneGroups[1].SharedWithThrough, 0);
    EXPECT_FLOAT_EQ(x.Record.LayoutX, UnsetCoordinate);
    EXPECT_FLOAT_EQ(x.Record.LayoutY, UnsetCoordinate);
    for (const ApproachTimingRecord& a : x.Timings[0].Approaches)
      for (const SplitEntry& e : a.Splits) EXPECT_EQ(e.Held, 0);
    // The header had old byte 19 = 0: the turn bands stop.
    EXPECT_EQ(x.Timings[0].Directions[0].Bands[1].Action, BAStop);
    // Splits of 45 % on both streets do not add up: the side street takes its share.
    EXPECT_NE(x.Timings[0].Approaches[2].Splits[0].Split, 45.0f);
  }
}

TEST_F(OlderDgmFiles, ALaneDerivationThatWouldGoNegativeStopsAtZero) {
  OldRecord h(260);
  h.signature(9).set<float>(12, 80.0f).u8(19, 1).text(57, "Fir");
  OldRecord x(260);
  // Right-turn capacity beyond the through groups' and a split of 0.
  x.text(1, "Elm").set<uint16_t>(192, 100).set<uint16_t>(216, 16000);
  ScriptedPrompts prompts;
  OpenFresh(h.b + x.b, 9);
  const LaneGroupRecord* g = FirstArterialFrame()->FFirstIntersection->Parameters().Record.Approaches[0].LaneGroups;
  EXPECT_EQ(g[0].Lanes, 0);
  EXPECT_EQ(g[2].Lanes, 10);
}

TEST_F(OlderDgmFiles, AVersionEightOffsetRingThatLoopsWithoutClosingEnds) {
  OldRecord h(260);
  h.signature(8).set<float>(12, 80.0f).u8(19, 1).text(57, "Loop");
  // Slot 2 (version-10 bytes 82, 83 at version-9 74, 75): 1 → 2, 2 → 3, 3 → 2.
  const int next[3] = {2, 3, 2};
  QByteArray file = h.b;
  for (int i = 1; i <= 3; ++i) {
    OldRecord x(260);
    x.text(1, "Node").u8(72, 1).u8(73, i).u8(74, 1).u8(75, next[i - 1]);
    file += x.b;
  }
  ScriptedPrompts prompts;
  OpenFresh(file, 8);
  TDiagramForm* w = FirstArterialFrame();
  EXPECT_EQ(IntersectionAt(w, 1)->Parameters().Record.LinkSlots[2], (LinkSlot{1, 1}));
  EXPECT_EQ(IntersectionAt(w, 2)->Parameters().Record.LinkSlots[2], (LinkSlot{1, 3}));
  EXPECT_EQ(IntersectionAt(w, 3)->Parameters().Record.LinkSlots[2], (LinkSlot{1, 2}));
}

TEST_F(OlderDgmFiles, ScalesOfFilesBeforeVersionFiveAreFittedWhenTheyMatchTheOldScreen) {
  ScopedInstall metrics(installScreenMetrics, +[] { return ScreenMetrics{96.0, 96.0, 1920, 1080}; });
  const double legacy = ComputeLegacyVScale(80.0);
  EXPECT_NEAR(legacy, 96.0 * 80.0 * 2.001 / (1080 - 21), 1e-9);
  for (const bool matches : {true, false}) {
    SCOPED_TRACE(matches);
    OldRecord h = HeaderV4(4, 0);
    h.set<float>(77, float(matches ? legacy : 3.0 * legacy));
    ScriptedPrompts prompts;
    OpenFresh(h.b + IntersectionV4(1).b + IntersectionV4(2).b, 4);
    TDiagramForm* w = FirstArterialFrame();
    DiagramTimingPlanRecord fitted = w->FTimingPlanLayouts[0];
    FitVerticalScale(*w, fitted, 80.0);
    const float scale = w->FTimingPlanLayouts[0].VerticalScale;
    if (matches)
      EXPECT_FLOAT_EQ(scale, fitted.VerticalScale);
    else
      EXPECT_FLOAT_EQ(scale, float(3.0 * legacy));
  }
  ScopedInstall none(installScreenMetrics, ScreenMetricsFn(nullptr));
  EXPECT_EQ(ComputeLegacyVScale(80.0), 0.0);
  EXPECT_EQ(ComputeLegacyHScale(*FirstArterialFrame()), 0.0);
}

TEST_F(OlderDgmFiles, LostTimesFollowLinksAcrossTheArtery) {
  BuildRichDocument(2, 2, 2, false);
  TDiagramForm* north = ArterialFrameAt(1);
  TDiagramForm* east = ArterialFrameAt(2);
  north->FArterial.Parms.Orientation = ORNorth;
  east->FArterial.Parms.Orientation = ORWest;
  // BuildRichDocument linked north's 2 with east's 1 (Everything).
  IntersectionLink* b = IntersectionAt(north, 2);
  IntersectionLink* e = IntersectionAt(east, 1);
  for (int j = 0; j < 2; ++j)
    for (PhaseMovementRecord& m : b->Parameters().Record.Approaches[j].Movements) {
      m.StartUpLostTime = 4.0f + float(j);
      m.ClearanceLostTime = 1.0f + float(j);
    }
  const BandEntry through = e->Parameters().Timings[1].Directions[0].Bands[0];
  SynchronizeLegacyLostTimes(FirstArterialFrame());
  for (int j = 0; j < 2; ++j) {
    const int v = MapApproach(j, ORWest, ORNorth);
    ASSERT_GE(v, 2);
    for (const PhaseMovementRecord& m : e->Parameters().Record.Approaches[v].Movements) {
      EXPECT_FLOAT_EQ(m.StartUpLostTime, 4.0f + float(j));
      EXPECT_FLOAT_EQ(m.ClearanceLostTime, 1.0f + float(j));
    }
  }
  const BandEntry after = e->Parameters().Timings[1].Directions[0].Bands[0];
  EXPECT_EQ(std::memcmp(&after, &through, sizeof through), 0);

  // An arterial without compass directions has no approaches across the
  // other: the lost times of its own arterial approaches stay its own.
  east->FArterial.Parms.Orientation = ORRight;
  for (ApproachRecord& a : e->Parameters().Record.Approaches)
    for (PhaseMovementRecord& m : a.Movements) m.StartUpLostTime = m.ClearanceLostTime = 2.0f;
  SynchronizeLegacyLostTimes(FirstArterialFrame());
  for (const ApproachRecord& a : e->Parameters().Record.Approaches)
    for (const PhaseMovementRecord& m : a.Movements) {
      EXPECT_FLOAT_EQ(m.StartUpLostTime, 2.0f);
      EXPECT_FLOAT_EQ(m.ClearanceLostTime, 2.0f);
    }
}

TEST_F(OlderDgmFiles, DamagedVersionTenFilesAreRefused) {
  const QString path = dataPath(QStringLiteral("olderdgm/v10-truncated-in-record.Dgm"));
  BuildRichDocument(2, 2, 2, false);
  const QByteArray document = Save();
  try {
    MergeIntoOpenDocument([&](TDiagramLoadingParser& p) { LoadDiagramFile(path, 10, p); }, QString());
    FAIL() << "a truncated file was merged";
  } catch (const StreamError& e) {
    EXPECT_TRUE(e.message().contains(path)) << qPrintable(e.message());
    EXPECT_TRUE(e.message().contains(QStringLiteral("intersection 2"))) << qPrintable(e.message());
  }
  EXPECT_EQ(Save(), document);
  // An intersection record before any header, and a file of no whole record.
  const QByteArray valid = Fixture("v10-reference-point-4.Dgm");
  for (const QByteArray& bad : {valid.mid(288), valid.left(100), valid + QByteArray(10, '\0')}) {
    ScriptedPrompts prompts;
    EXPECT_THROW(Merge(bad, 10), StreamError);
    EXPECT_EQ(Save(), document);
    EXPECT_TRUE(prompts.texts().isEmpty());
  }
}

// ---------------------------------------------------------------- backups

TEST(OlderDgmMinimumLength, FollowsTheBlocksOfEachVersion) {
  EXPECT_EQ(LegacyDgmMinimumLength(10), 864);
  EXPECT_EQ(LegacyDgmMinimumLength(11), 12 + 12 + 20 + 196 + 144 + 2 * 1388);
  EXPECT_EQ(LegacyDgmMinimumLength(12), 12 + 28 + 36 + 20 + 212 + 160 + 2 * 1408);
  EXPECT_EQ(LegacyDgmMinimumLength(13), 3284);
}

}  // namespace
}  // namespace wl::test
