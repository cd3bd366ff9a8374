// The intersection editor's Lanes and Volumes pages without their widgets:
// lane counts and flows, the queue choices, the ranges, the volume file and
// the lanes picture.
#include "../model/documentfixture.h"
#include "editing/intersectioneditor.h"
#include "editing/lanegroupparameters.h"
#include "editing/movementparameters.h"
#include "editing/countvolumes.h"
#include "editing/volumefile.h"
#include "model/capacity.h"
#include "model/preferences.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>
#include <cstring>
#include <unistd.h>
#include <functional>

using namespace wl;
using namespace wl::test;

namespace {

// The windows the editor's buttons open, scripted.
struct ScriptedDialogs : EditorDialogs {
  // Declines by default, so a test that opens a parameter window without scripting it sees Cancel
  // and no edit.
  std::function<int(MovementParameters&)> movement = [](MovementParameters&) { return Cancel; };
  std::function<int(LaneGroupParameters&)> laneGroup = [](LaneGroupParameters&) { return Cancel; };
  QString readName, saveName;
  // Counts requests to read and to save together, so a zero shows that neither file window was
  // asked for.
  int choices = 0;
  int ShowMovementParameters(MovementParameters& d) override { return movement(d); }
  int ShowLaneGroupParameters(LaneGroupParameters& d) override { return laneGroup(d); }
  // An empty scripted name plays the user who cancels: the name is still assigned, but the result
  // is false.
  bool ChooseVolumeFileToRead(QString& name) override {
    ++choices;
    name = readName;
    return !name.isEmpty();
  }
  bool ChooseVolumeFileToSave(QString& name) override {
    ++choices;
    name = saveName;
    return !name.isEmpty();
  }
};

// Hands out the document's own record of the current plan, so writing through it changes stored
// data behind any open editor. The pointer is not checked; the plan must exist.
IntersectionTimingRecord& timingOf(IntersectionLink* n) { return *n->Parameters().Timing(CurrentPlanIndex()); }

class EditorLanesTest : public DocumentTest {
protected:
  // The base fixture comes first because the artery is built on it. The tests work on the second
  // of three intersections. The north orientation makes approach 0 northbound, which the expected
  // volume files depend on; a test needing another orientation sets it before open().
  void SetUp() override {
    DocumentTest::SetUp();
    window = makeArtery(3);
    window->ArterialParms().Orientation = ORNorth;
    node = window->FFirstIntersection->Next;
    ASSERT_TRUE(dir.isValid());
  }
  // Each call replaces the previous editor, so references from an earlier open() dangle
  // afterwards. Document values a test wants to see in the fields must be written before the call.
  IntersectionEditor& open() {
    editor = std::make_unique<IntersectionEditor>();
    editor->LoadIntersection(node, window);
    return *editor;
  }
  // Stands for typing only: the text changes and the editor is told. Leaving the field is a
  // separate step, so tests of recalculation call the matching Exit handler themselves.
  static void type(IntersectionEditor& e, ScaledValue& field, const QString& text) {
    field.setText(text);
    e.EditChange();
  }
  QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
  // A file that cannot be opened gives the same empty array as an empty file; use QFile::exists to
  // tell them apart.
  static QByteArray read(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The assertion returns from this helper only, not from the calling test. The QFile destructor
  // closes the file, so the bytes are on disk when the call returns.
  static void write(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Distinct volumes: approach a, group g carries 100 a + 10 g + 1.
  void numberVolumes() {
    // With through, left and right as groups 0, 1 and 2, approach 1 gets 101, 111 and 121. No two
    // cells are equal, so a swapped approach or turn shows up, and the largest, 321, stays well
    // inside the accepted range.
    for (int a = 0; a < ApproachCount; ++a)
      for (int g = 0; g < LaneGroupCount; ++g) timingOf(node).Approaches[a].Volumes[g].Volume = uint16_t(100 * a + 10 * g + 1);
  }
  // Reads the editor's fields, not the document, so open() must have run. Comparing two of these
  // arrays shows whether a load changed the display.
  std::array<std::array<int, 3>, 4> shownVolumes() const {
    std::array<std::array<int, 3>, 4> v{};
    for (int a = 0; a < ApproachCount; ++a)
      for (int g = 0; g < LaneGroupCount; ++g) v[size_t(a)][size_t(g)] = int(editor->FieldValue(editor->fields().Volume[a][g]));
    return v;
  }

  TDiagramForm* window = nullptr;
  IntersectionLink* node = nullptr;
  std::unique_ptr<IntersectionEditor> editor;
  ScriptedDialogs dialogs;
  QTemporaryDir dir;
};

}  // namespace

TEST_F(EditorLanesTest, ThroughLanesOfAnArterialApproachGiveTheDownstreamSaturationFlow) {
  ApproachRecord& r = node->Parameters().Record.Approaches[0];
  r.LaneGroups[LGThrough].IdealSaturationFlow = 1900;
  // Deliberately not a multiple of 1900, so the 3800 expected below (2 lanes x 1900) can only come
  // from the recalculation on leaving the lanes field.
  r.DownstreamSaturationFlow = 1234;
  IntersectionEditor& e = open();
  type(e, e.fields().Lanes[0][LGThrough], QStringLiteral("2"));
  e.LanesExit(0, LGThrough);
  EXPECT_EQ(e.fields().DownstreamSaturation[0].text(), QStringLiteral("3800"));
  // The ideal flow of the reverse direction's through lanes, likewise.
  type(e, e.fields().Lanes[1][LGThrough], QStringLiteral("2"));
  e.LanesExit(1, LGThrough);
  type(e, e.fields().IdealSatFlow[1][LGThrough], QStringLiteral("1750"));
  // Leaving the ideal flow field must recalculate as well: 2 lanes x 1750 = 3500.
  e.ThroughCapacityExit(1, LGThrough);
  EXPECT_EQ(e.fields().DownstreamSaturation[1].text(), QStringLiteral("3500"));
  // A cross-street approach has none; its lanes leave the arterial's alone.
  type(e, e.fields().Lanes[2][LGThrough], QStringLiteral("3"));
  e.LanesExit(2, LGThrough);
  EXPECT_EQ(e.fields().DownstreamSaturation[0].text(), QStringLiteral("3800"));
  EXPECT_EQ(e.fields().DownstreamSaturation[1].text(), QStringLiteral("3500"));
  // Turn lanes do not count.
  type(e, e.fields().Lanes[0][LGLeft], QStringLiteral("2"));
  e.LanesExit(0, LGLeft);
  EXPECT_EQ(e.fields().DownstreamSaturation[0].text(), QStringLiteral("3800"));
}

TEST_F(EditorLanesTest, AVolumeEditMovesTheSharedLaneAndTheEffectiveFlows) {
  ApproachRecord& r = node->Parameters().Record.Approaches[0];
  r.LaneGroups[LGThrough].Lanes = 1;
  r.LaneGroups[LGRight].Lanes = 1;
  r.LaneGroups[LGRight].SharedWithThrough = 1;
  r.LaneGroups[LGLeft].Lanes = 1;
  for (MovementVolumeRecord& v : timingOf(node).Approaches[0].Volumes) v.VolumeMultiplier = 1;
  timingOf(node).Approaches[0].Volumes[LGThrough].Volume = 600;
  timingOf(node).Approaches[0].Volumes[LGRight].Volume = 100;
  IntersectionEditor& e = open();
  // The field is set first because the click handler is what reacts to it; the effective flows
  // compared at the end are shown through this option.
  e.fields().ShowSatFlow = 1;
  e.ShowSatFlowClick();
  // Computes the flows independently from what the controls hold at the moment of the call, so it
  // can be taken before and after the edit without anything being stored in the document.
  const auto flows = [&] {
    const EditorWorkingCopy c = e.ControlsAsRecords();
    return ComputeSaturationFlows(window->ArterialParms(), c.Intersection, c.Timing, 80, 0, false, false);
  };
  const SaturationFlows before = flows();
  EXPECT_EQ(before.Groups.Lanes[LGRight], 0);  // the through traffic takes the shared lane
  // Heavy right turns take a through lane instead.
  type(e, e.fields().Volume[0][LGRight], QStringLiteral("1300"));
  e.VolumeExit(0, LGRight);
  const SaturationFlows after = flows();
  // The right turn's own lane plus the one through lane. With 1300 right turns against 600 through
  // vehicles, the shared lane has changed sides.
  EXPECT_EQ(after.Groups.Lanes[LGRight], 2);
  for (int g = 0; g < LaneGroupCount; ++g)
    EXPECT_EQ(e.view().EffectiveSatFlow[0][g], QString::number(after.Flows[g])) << g;
  // Makes sure the edit really moved the flow; otherwise the comparison with the view could pass
  // on figures that never changed.
  EXPECT_NE(after.Flows[LGRight], before.Flows[LGRight]);
}

TEST_F(EditorLanesTest, QueueChoicesCarryTheGroupOfTheRowBesideThem) {
  const struct {
    int approach;
    bool leftHand;
    // The stored value for items 0 to 3. Reversing the direction or driving on the left each
    // exchanges the outer turns, items 0 and 2, and doing both restores the order. Item 3 keeps
    // the value 3 throughout.
    int values[4];
  } table[] = {{0, false, {1, 0, 2, 3}}, {0, true, {2, 0, 1, 3}}, {1, false, {2, 0, 1, 3}}, {1, true, {1, 0, 2, 3}}};
  for (const auto& row : table)
    for (int item = 0; item < 4; ++item) {
      EXPECT_EQ(QueueChoiceValue(row.approach, item, row.leftHand), row.values[item]) << row.approach << item;
      EXPECT_EQ(QueueChoiceItem(row.approach, row.values[item], row.leftHand), item);
    }
  // Every stored value comes back as it was, one no item stands for too.
  for (bool leftHand : {false, true}) {
    LayoutPrefs.DriveRule = leftHand;
    // 7 has no item in the list, so it checks that an unknown stored value is carried through the
    // controls instead of being replaced by a listed one.
    for (int value : {0, 1, 2, 3, 7}) {
      for (int a = 0; a < 2; ++a) node->Parameters().Record.Approaches[a].QueueLaneGroup = uint8_t(value);
      IntersectionEditor& e = open();
      for (int a = 0; a < 2; ++a)
        EXPECT_EQ(e.ControlsAsRecords().Intersection.Approaches[a].QueueLaneGroup, value) << leftHand << a;
    }
  }
  // LayoutPrefs is shared by all tests, so the drive rule goes back to right-hand, which the final
  // check needs too.
  LayoutPrefs.DriveRule = 0;
  node->Parameters().Record.Approaches[1].QueueLaneGroup = 0;
  IntersectionEditor& e = open();
  e.fields().QueueChoice[1] = 0;  // beside the right-turn row of the reverse direction
  EXPECT_EQ(e.ControlsAsRecords().Intersection.Approaches[1].QueueLaneGroup, LGRight);
}

TEST_F(EditorLanesTest, TypedValuesBeyondTheRangesAreRefusedStoredOnesStay) {
  // Above the 30000 that may be typed. Limits apply to edited fields, so this stored value must
  // not stop the editor from closing.
  timingOf(node).Approaches[0].Volumes[LGLeft].Volume = 40000;
  const struct {
    int page;
    // A function rather than a reference, because every open() creates new fields and a kept
    // reference would point into a destroyed editor.
    std::function<ScaledValue&(EditorFields&)> field;
    const char* refused;
    const char* taken;
  } cases[] = {
      {EPLanes, [](EditorFields& f) -> ScaledValue& { return f.Lanes[2][LGThrough]; }, "21", "20"},
      {EPVolumes, [](EditorFields& f) -> ScaledValue& { return f.Volume[3][LGThrough]; }, "30001", "30000"},
      {EPVolumes, [](EditorFields& f) -> ScaledValue& { return f.IdealSatFlow[3][LGLeft]; }, "30001", "30000"},
      {EPVolumes, [](EditorFields& f) -> ScaledValue& { return f.DownstreamSaturation[0]; }, "50001", "50000"},
  };
  for (const auto& c : cases) {
    IntersectionEditor& e = open();
    type(e, c.field(e.fields()), QLatin1String(c.refused));
    EXPECT_FALSE(e.FormCloseQuery(true)) << c.refused;
    // The refused text stays in the field for the user to correct, and the same editor then closes
    // once the limit itself is typed.
    EXPECT_EQ(c.field(e.fields()).text(), QLatin1String(c.refused));
    type(e, c.field(e.fields()), QLatin1String(c.taken));
    EXPECT_TRUE(e.FormCloseQuery(true)) << c.taken;
  }
  // The stored 40000 was never touched and survives byte for byte.
  EXPECT_EQ(timingOf(node).Approaches[0].Volumes[LGLeft].Volume, 40000);
  // Taken before an editor is opened and closed without typing; equal bytes show that merely
  // visiting the intersection rewrites nothing.
  const QByteArray before = documentBytes();
  IntersectionEditor& e = open();
  EXPECT_TRUE(e.FormCloseQuery(true));
  EXPECT_EQ(documentBytes(), before);
}

TEST_F(EditorLanesTest, AVolumeFileOfANorthboundIntersectionPutsTheSouthboundApproachOnNorth) {
  numberVolumes();
  IntersectionEditor& e = open();
  dialogs.saveName = path("counts.Vol");
  e.SaveVolumesBtnClick(dialogs);
  // Northbound forward: 0 north, 1 south, 2 west, 3 east bound.
  EXPECT_EQ(read(dialogs.saveName), QByteArray("Approach  Left Through Right\r\n"
                                               "North      111     101   121\r\n"
                                               "East       211     201   221\r\n"
                                               "South       11       1    21\r\n"
                                               "West       311     301   321\r\n"));
  // Left-hand drive swaps the turns both ways.
  LayoutPrefs.DriveRule = 1;
  IntersectionEditor& lh = open();
  dialogs.saveName = path("left.Vol");
  lh.SaveVolumesBtnClick(dialogs);
  // The North line holds the southbound approach 1, whose left group is 111 and right group 121;
  // the outer columns are now exchanged.
  EXPECT_TRUE(read(dialogs.saveName).contains("North      121     101   111\r\n"));
  // Clears the document so that the numbers checked after loading can only come from the file. The
  // new editor must be opened after this, or it would still show the old volumes.
  for (int a = 0; a < ApproachCount; ++a)
    for (int g = 0; g < LaneGroupCount; ++g) timingOf(node).Approaches[a].Volumes[g].Volume = 0;
  IntersectionEditor& back = open();
  dialogs.readName = dialogs.saveName;
  back.LoadVolumesBtnClick(dialogs);
  EXPECT_EQ(back.FieldValue(back.fields().Volume[1][LGLeft]), 111);
  EXPECT_EQ(back.FieldValue(back.fields().Volume[1][LGRight]), 121);
  LayoutPrefs.DriveRule = 0;
}

TEST_F(EditorLanesTest, AVolumeFileReadsBackWhateverTheLabelsSay) {
  numberVolumes();
  IntersectionEditor& e = open();
  const auto written = shownVolumes();
  dialogs.saveName = path("round.Vol");
  e.SaveVolumesBtnClick(dialogs);
  // Overwrites every field with the same number, so a cell that the load missed would differ from
  // the snapshot.
  for (int a = 0; a < ApproachCount; ++a)
    for (int g = 0; g < LaneGroupCount; ++g) type(e, e.fields().Volume[a][g], QStringLiteral("5"));
  dialogs.readName = dialogs.saveName;
  e.LoadVolumesBtnClick(dialogs);
  EXPECT_EQ(shownVolumes(), written);

  // Labelled in another order, comments and blank lines between: still
  // North, East, South, West.
  write(path("labels.Vol"), "Approach  Left Through Right\r\n* counted 7-9 am\r\nWest 1 2 3\r\n\r\n"
                            "South 4 5 6\r\nEast 7 8 9\r\nNorth 10 11 12.4\r\n");
  dialogs.readName = path("labels.Vol");
  e.LoadVolumesBtnClick(dialogs);
  // The first data line is the one labelled West, yet its 1 2 3 lands on the North leg: position
  // decides, not the label.
  EXPECT_EQ(e.FieldValue(e.fields().Volume[1][LGLeft]), 1);   // "North" leg: southbound approach
  EXPECT_EQ(e.FieldValue(e.fields().Volume[0][LGRight]), 9);  // "South" leg: northbound approach
  // The fourth data line goes to the West leg, the eastbound approach 3, and its 12.4 becomes 12.
  EXPECT_EQ(e.FieldValue(e.fields().Volume[3][LGRight]), 12);
  // Nothing reaches the document before Apply.
  EXPECT_EQ(timingOf(node).Approaches[1].Volumes[LGLeft].Volume, 111);
}

TEST_F(EditorLanesTest, ABadVolumeFileLeavesTheVolumesAsTheyWere) {
  numberVolumes();
  const struct {
    const char* name;
    const char* text;
    const char* message;
  } cases[] = {
      {"word.Vol", "Approach\r\nNorth 1 x 3\r\nEast 1 2 3\r\nSouth 1 2 3\r\nWest 1 2 3\r\n",
       "Invalid character \"x 3\".\r\nCannot convert to number."},
      {"big.Vol", "Approach\r\nNorth 1 2 3\r\nEast 1 30001 3\r\nSouth 1 2 3\r\nWest 1 2 3\r\n",
       "The volume 30001 of the East approach lies outside 0 to 30000."},
      {"negative.Vol", "Approach\r\nNorth 1 2 -1\r\nEast 1 2 3\r\nSouth 1 2 3\r\nWest 1 2 3\r\n",
       "The volume -1 of the North approach lies outside 0 to 30000."},
      {"short.Vol", "Approach\r\nNorth 1 2 3\r\nEast 1 2 3\r\n",
       "The volumes file ends before the South approach.\r\nIt must hold a header line and the lines North, East, "
       "South and West."},
      {"empty.Vol", "", "The volumes file ends before the North approach.\r\nIt must hold a header line and the "
                        "lines North, East, South and West."},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so the count of one request below belongs to this file alone.
    ScriptedPrompts prompts;
    IntersectionEditor& e = open();
    // In most cases valid lines precede the bad one, such as North 1 2 3 before East's 30001.
    // Comparing all volumes shows that no part of a rejected file is applied.
    const auto before = shownVolumes();
    const EditorWorkingCopy records = e.ControlsAsRecords();
    write(path(c.name), QByteArray(c.text));
    dialogs.readName = path(c.name);
    e.LoadVolumesBtnClick(dialogs);
    EXPECT_EQ(shownVolumes(), before) << c.name;
    const EditorWorkingCopy after = e.ControlsAsRecords();
    // Compares raw bytes, padding included, so it relies on ControlsAsRecords filling both copies
    // identically.
    EXPECT_EQ(std::memcmp(&records, &after, sizeof records), 0) << c.name;
    // Must be an ASSERT: the lines after it index the first request, which would be out of bounds
    // if no prompt appeared.
    ASSERT_EQ(prompts.requests().size(), 1) << c.name;
    EXPECT_EQ(prompts.requests()[0].text, QLatin1String(c.message));
    EXPECT_EQ(prompts.requests()[0].helpContext, 129);
    EXPECT_EQ(prompts.requests()[0].kind, PromptKind::Error);
  }
}

TEST_F(EditorLanesTest, WithoutACompassOrientationNoFileIsChosen) {
  // Not a compass direction, so the legs of a volume file cannot be matched to approaches.
  window->ArterialParms().Orientation = ORRight;
  ScriptedPrompts prompts;
  IntersectionEditor& e = open();
  dialogs.readName = dialogs.saveName = path("x.Vol");
  e.LoadVolumesBtnClick(dialogs);
  e.SaveVolumesBtnClick(dialogs);
  // Both names are scripted and would be accepted, so zero shows that the orientation is checked
  // before a file is asked for.
  EXPECT_EQ(dialogs.choices, 0);
  ASSERT_EQ(prompts.requests().size(), 2);
  EXPECT_EQ(prompts.requests()[0].text,
            QStringLiteral("You must specify the arterial orientation (North, South, etc.) before you can read or "
                           "save volumes files."));
  EXPECT_EQ(prompts.requests()[0].helpContext, 122);
  EXPECT_FALSE(QFile::exists(dialogs.saveName));
}

TEST_F(EditorLanesTest, ATurningMovementCountFileGoesToTheCountReader) {
  numberVolumes();
  // Two 15-minute intervals of 30 and 40 northbound through vehicles.
  write(path("tmc.Vol"),
        "Turning Movement Count\r\nDuration: 15\r\n"
        " Time  NBT\r\n 0700   30\r\n 0715   40\r\n");
  dialogs.readName = path("tmc.Vol");
  struct AllIntervals : TurningMovementCountChooser {
    // Ticks every interval by its time of day and accepts, so both rows enter the hourly volume.
    bool Choose(const UtdfCountsList& counts, const QStringList&, std::vector<int32_t>& checked) override {
      for (const auto& row : counts.Rows) checked.push_back(row.TimeOfDay);
      return true;
    }
  } chooser;
  installTurningMovementCountChooser(&chooser);
  ScriptedPrompts prompts;
  IntersectionEditor& e = open();
  e.LoadVolumesBtnClick(dialogs);
  // The installed pointer refers to a local object, so it must be withdrawn before the test ends.
  installTurningMovementCountChooser(nullptr);
  EXPECT_EQ(prompts.requests().size(), 0);
  // (30 + 40) x 60 / 30 on the northbound approach of this northbound arterial.
  EXPECT_EQ(e.FieldValue(e.fields().Volume[0][LGThrough]), 140);
}

TEST_F(EditorLanesTest, AFailedSaveReportsAndLeavesAnExistingFileAsItWas) {
  numberVolumes();
  IntersectionEditor& e = open();
  // The parent folder does not exist, so the file cannot be created.
  dialogs.saveName = path("missing/new.Vol");
  EXPECT_THROW(e.SaveVolumesBtnClick(dialogs), std::exception);
  EXPECT_FALSE(QFile::exists(dialogs.saveName));

  // Permission bits do not hold root back. The skip ends the test here, after the missing-folder
  // half has already run.
  if (geteuid() == 0) GTEST_SKIP() << "a folder cannot be made read-only for root";
  QDir(dir.path()).mkdir(QStringLiteral("locked"));
  const QString target = path("locked/old.Vol");
  write(target, "old contents\r\n");
  // Without write permission on the folder no new file can be created in it, although old.Vol
  // itself stays writable. The expected exception therefore depends on the save needing the folder
  // and not overwriting the file in place.
  QFile::setPermissions(path("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  dialogs.saveName = target;
  EXPECT_THROW(e.SaveVolumesBtnClick(dialogs), std::exception);
  // Write permission has to return, or the temporary directory could not delete the file inside
  // when it cleans up.
  QFile::setPermissions(path("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(read(target), QByteArray("old contents\r\n"));
}

TEST_F(EditorLanesTest, TheLanesPictureSharesALaneBetweenTwoArrows) {
  IntersectionRecord r{};
  ApproachRecord& a = r.Approaches[0];
  a.LaneGroups[LGRight].Lanes = 1;
  a.LaneGroups[LGRight].SharedWithThrough = 1;
  a.LaneGroups[LGThrough].Lanes = 2;
  const std::array<bool, 4> served{true, true, true, true};
  const QSize box(200, 160);
  // Sorting by position and then glyph makes the comparison independent of drawing order; in a
  // shared lane, through (0) comes before right (2).
  auto glyphsOf = [](const std::vector<LaneGlyph>& all, int k) {
    std::vector<std::pair<int, int>> out;  // (position, glyph)
    for (const LaneGlyph& g : all)
      if (g.Approach == k) out.emplace_back(g.Position, g.Glyph);
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto rh = LanesPictureGlyphs(r, served, false, box);
  // One right and two through lanes make three positions but four arrows, since the through lane
  // next to the right-turn lane carries both.
  EXPECT_EQ(glyphsOf(rh, 0), (std::vector<std::pair<int, int>>{{0, LGRight}, {1, LGThrough}, {1, LGRight}, {2, LGThrough}}));
  // Approach 0 runs up the left edge from the bottom, centred.
  std::vector<QRect> cells;
  for (const LaneGlyph& g : rh) cells.push_back(g.Cell);
  EXPECT_EQ(cells[0].left(), 0);
  EXPECT_GT(cells[0].top(), cells.back().top());
  // QRect::bottom() is the last row inside the rectangle, hence the + 1. Three lanes span exactly
  // three cell heights, so the shared lane's two arrows take one cell.
  EXPECT_EQ(cells[0].bottom() + 1 - cells.back().top(), 3 * cells[0].height());
  EXPECT_EQ((cells[0].bottom() + 1 + cells.back().top()) / 2, box.height() / 2);
  // Left-hand drive: left, through, right from the edge, the turns taking
  // each other's arrows.
  std::swap(a.LaneGroups[LGRight], a.LaneGroups[LGLeft]);
  const auto lh = LanesPictureGlyphs(r, served, true, box);
  EXPECT_EQ(glyphsOf(lh, 0), (std::vector<std::pair<int, int>>{{0, LGRight}, {1, LGThrough}, {1, LGRight}, {2, LGThrough}}));
  // No traffic, or no lanes: not drawn.
  r.Approaches[2].LaneGroups[LGThrough].Lanes = 2;
  EXPECT_EQ(glyphsOf(LanesPictureGlyphs(r, served, false, box), 2).size(), 2u);
  // Approach 2 still has its two lanes here; only its served flag is off.
  EXPECT_TRUE(glyphsOf(LanesPictureGlyphs(r, {true, true, false, true}, false, box), 2).empty());
  // The opposite case: approach 3 is served but has no lanes.
  EXPECT_TRUE(glyphsOf(LanesPictureGlyphs(r, served, false, box), 3).empty());
}
