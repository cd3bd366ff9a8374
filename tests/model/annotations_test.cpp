// Annotations as the diagram streams carry them: the chunk run and the
// record of older files, visibility by plan, the network centroid and the
// renumbering of plan sets when timing plans go and come back.
#include "model/annotations.h"
#include "model/document.h"
#include "model/linkrings.h"
#include "model/timingplans.h"
#include "model/documentfixture.h"

#include <gtest/gtest.h>
#include <limits>
#include <cstring>

using namespace wl;

namespace {

// Each test starts from a freshly reset document whose plan list is then grown to three, so the
// plan indices 0, 1 and 2 used below exist. The stream tests build chunk runs by hand or with Save
// and feed them to a ByteReader, whose position afterwards shows how far a load went.
class AnnotationStreamTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::ResetDocumentAndSettings();
    // Three plans, so that plan sets up to index 2 are kept.
    NetworkTimingPlans().resize(3, NetworkTimingPlans()[0]);
  }
};

// Gives the chunk run of one annotation as a fresh byte array, so that tests can compare sizes and
// contents or join several runs into one stream.
QByteArray Save(const TBasicAnnotation& a, uint8_t kind) {
  QByteArray b;
  ByteWriter w(b);
  a.SaveToStream(w, kind);
  return b;
}

// Appends a chunk head of 1 + 1 + 2 + 4 = 8 bytes. The data is left to the caller and nothing
// checks that it follows, which lets tests announce more than they append.
void Head(QByteArray& b, uint8_t kind, uint8_t subkind, uint16_t count, uint32_t size) {
  ByteWriter w(b);
  w.writeBytes(&kind, 1);
  w.writeBytes(&subkind, 1);
  w.writeBytes(&count, 2);
  w.writeBytes(&size, 4);
}

}  // namespace

TEST_F(AnnotationStreamTest, WritingThenReadingReproducesRecordPlansAndText) {
  TNetworkAnnotation a(12.5f, -3.25f);
  a.Record.WidthTwips = 2000;
  a.Record.HeightTwips = 333;
  a.Record.Visible = 0;
  a.Record.Transparent = 1;
  a.Record.PlanMode = 1;
  a.Record.Reserved = 7;
  a.Record.BackColor = 0x00C0FFEE;
  a.Plans().Include(0);
  a.Plans().Include(2);
  a.SetRichText("{\\rtf1 hello}");
  const QByteArray bytes = Save(a, 4);
  // Record chunk, plan chunk of two, text chunk.
  EXPECT_EQ(bytes.size(), 8 + 24 + 8 + 8 + 8 + 13);

  TNetworkAnnotation b;
  ByteReader r(bytes);
  b.LoadFromStream(r, 14);
  EXPECT_TRUE(r.atEnd());
  // The comparison covers the whole record, so Reserved, set to 7 above, must survive the trip
  // like the other fields.
  EXPECT_EQ(std::memcmp(&a.Record, &b.Record, sizeof a.Record), 0);
  EXPECT_EQ(b.Plans(), a.Plans());
  EXPECT_EQ(b.RichText(), a.RichText());
  // Saving the loaded copy must give the same bytes again, so a load may not drop or normalise
  // anything the save writes.
  EXPECT_EQ(Save(b, 4), bytes);
}

TEST_F(AnnotationStreamTest, ReadingStopsBeforeTheNextSectionAndTheNextAnnotation) {
  TNetworkAnnotation a(1, 2);
  a.SetRichText("first");
  QByteArray bytes = Save(a, 4);
  const qsizetype firstEnd = bytes.size();
  bytes += Save(a, 4);  // a second annotation: its record chunk ends the first
  // This head announces no data, so its 8 bytes are all that may be left after both loads.
  Head(bytes, 4, 0, 1, 0);  // another diagram section

  ByteReader r(bytes);
  TNetworkAnnotation b, c;
  b.LoadFromStream(r, 14);
  // The second record chunk is what ends the first annotation, and its head must stay unread, or
  // the second load would start in the middle of a chunk.
  EXPECT_EQ(r.pos(), firstEnd);
  c.LoadFromStream(r, 14);
  EXPECT_EQ(r.remaining(), 8);  // the caller reads the section's head
  EXPECT_EQ(c.RichText(), QByteArray("first"));
}

TEST_F(AnnotationStreamTest, MissingChunksAndShortRecordsAreTolerated) {
  // Only the text chunk; the record keeps its defaults.
  QByteArray bytes;
  // There is no record chunk here, so the position 5, 6 from the constructor and the default width
  // of 1440 have to stay.
  Head(bytes, 1, 6, 1, 3);
  bytes += "abc";
  TNetworkAnnotation a(5, 6);
  ByteReader r(bytes);
  a.LoadFromStream(r, 14);
  EXPECT_EQ(a.RichText(), QByteArray("abc"));
  EXPECT_EQ(a.Record.PosX, 5.0f);
  EXPECT_EQ(a.Record.WidthTwips, 1440);

  // A record of 8 bytes gives the position only.
  QByteArray shortRecord;
  // Eight bytes hold just the two floats of the position. The fields after them keep their
  // defaults, as the height of 720 shows.
  Head(shortRecord, 4, 4, 1, 8);
  const float xy[2] = {7.0f, 8.0f};
  shortRecord.append(reinterpret_cast<const char*>(xy), 8);
  TNetworkAnnotation s;
  ByteReader r2(shortRecord);
  s.LoadFromStream(r2, 14);
  EXPECT_EQ(s.Record.PosX, 7.0f);
  EXPECT_EQ(s.Record.PosY, 8.0f);
  EXPECT_EQ(s.Record.HeightTwips, 720);
}

TEST_F(AnnotationStreamTest, ChunksLongerThanTheDataEndTheReadWithAnError) {
  QByteArray bytes;
  // Only 4 bytes follow. Taken as a signed 32-bit number this size would be -16 and would pass a
  // plain "larger than what remains" check.
  Head(bytes, 4, 6, 1, 0xFFFFFFF0u);
  bytes += "tiny";
  TNetworkAnnotation a;
  ByteReader r(bytes);
  EXPECT_THROW(a.LoadFromStream(r, 14), StreamError);
  QByteArray plans;
  // 60000 times 60000 is 3,600,000,000, which is beyond a signed 32-bit integer, and no data
  // follows the head at all.
  Head(plans, 4, 5, 60000, 60000);
  TNetworkAnnotation b;
  ByteReader r2(plans);
  EXPECT_THROW(b.LoadFromStream(r2, 14), StreamError);
}

TEST_F(AnnotationStreamTest, LegacyRecordsForceOpaqueWhiteUpToVersionTwelve) {
  TNetworkAnnotation a(3, 4);
  a.Record.Transparent = 1;
  a.Record.BackColor = 0x123456;
  a.Record.PlanMode = 1;
  a.SetRichText("legacy");
  QByteArray bytes;
  ByteWriter w(bytes);
  a.SaveLegacy(w);
  // The older layout is a record of 36 bytes, a text length of 4 bytes and the 6 bytes of
  // "legacy", 46 in all.
  EXPECT_EQ(bytes.size(), 36 + 4 + 6);
  struct Case {
    int version;
    uint8_t transparent;
  };
  // Versions 11 and 12 come back opaque though 1 was saved, while 13 keeps the flag. The white
  // background and plan mode 0 are expected for all three, whatever the saved annotation held.
  for (const Case c : {Case{12, 0}, Case{13, 1}, Case{11, 0}}) {
    TNetworkAnnotation b;
    ByteReader r(bytes);
    b.LoadLegacy(r, c.version);
    EXPECT_EQ(b.Record.Transparent, c.transparent) << c.version;
    EXPECT_EQ(b.Record.BackColor, AnnotationWhite);
    EXPECT_EQ(b.Record.PlanMode, 0);
    EXPECT_EQ(b.Record.PosY, 4.0f);
    EXPECT_EQ(b.RichText(), QByteArray("legacy"));
  }
  // A text length beyond the data.
  QByteArray cut = bytes.left(36 + 4 + 2);
  TNetworkAnnotation d;
  ByteReader r(cut);
  // The length still says 6 but two text bytes are left, so the load must throw instead of
  // returning a shortened text.
  EXPECT_THROW(d.LoadLegacy(r, 13), StreamError);
}

TEST_F(AnnotationStreamTest, VisibilityByPlan) {
  TNetworkAnnotation a;
  EXPECT_TRUE(a.IsShownInPlan(2));
  a.Record.PlanMode = 1;  // no plan chosen: every plan
  EXPECT_TRUE(a.IsShownInPlan(0));
  EXPECT_TRUE(a.IsShownInPlan(2));
  a.Plans().Include(1);
  EXPECT_FALSE(a.IsShownInPlan(0));
  EXPECT_TRUE(a.IsShownInPlan(1));
  // Mode 2 hides the annotation even in plan 1, which its set still contains.
  a.Record.PlanMode = 2;
  EXPECT_FALSE(a.IsShownInPlan(1));
}

TEST_F(AnnotationStreamTest, NewNetworkAnnotationsAreTransparentAndRelativeToTheCentroid) {
  TDiagramForm* w = test::makeArtery(3);
  int i = 0;
  for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next, ++i) {
    n->Parameters().Record.LayoutX = float(100 * i);
    n->Parameters().Record.LayoutY = 30.0f;
  }
  // A second arterial whose first intersection is linked (Everything) to the
  // first arterial's last: that group counts once.
  TDiagramForm* v = test::makeArtery(2);
  v->FFirstIntersection->Parameters().Record.LayoutX = 200;
  v->FFirstIntersection->Parameters().Record.LayoutY = 30;
  v->FLastIntersection->Parameters().Record.LayoutX = 200;
  v->FLastIntersection->Parameters().Record.LayoutY = 130;
  // The two linked intersections both lie at 200, 30, so the expected centroid is the same
  // whichever of them stands for the group.
  test::linkSlots(w->FLastIntersection, v->FFirstIntersection, LKEverything);
  const QPointF c = NetworkCentroid();
  // Five intersections count as four points: x is 500 / 4 = 125 and y is 220 / 4 = 55. Counting
  // the linked pair twice would give 140 and 50.
  EXPECT_DOUBLE_EQ(c.x(), (0 + 100 + 200 + 200) / 4.0);
  EXPECT_DOUBLE_EQ(c.y(), (30 + 30 + 30 + 130) / 4.0);
  auto a = TNetworkAnnotation::CreateAt(500, 80);
  EXPECT_TRUE(a->Record.Transparent);
  // Positions are stored as offsets from the centroid: 500 - 125 = 375 across and 80 - 55 = 25
  // down the y axis.
  EXPECT_FLOAT_EQ(a->Record.PosX, float(500 - c.x()));
  EXPECT_FLOAT_EQ(a->Record.PosY, float(80 - c.y()));
  EXPECT_EQ(a->Record.WidthTwips, 1440);
  EXPECT_EQ(a->Record.HeightTwips, 720);
}

TEST_F(AnnotationStreamTest, CentroidWithoutIntersectionsIsTheOrigin) {
  // With no intersections there is nothing to divide by, so the mean needs a defined result of its
  // own.
  EXPECT_EQ(NetworkCentroid(), QPointF(0, 0));
}

TEST_F(AnnotationStreamTest, DeletingATimingPlanRenumbersNetworkAndDiagramAnnotations) {
  TDiagramForm* w = test::makeArtery(2);
  auto net = std::make_unique<TNetworkAnnotation>();
  net->Plans().Include(0);
  net->Plans().Include(2);
  NetworkAnnotations().Append(std::move(net));
  auto d = std::make_unique<TDiagramAnnotation>(w);
  d->Plans().Include(1);
  d->Plans().Include(2);
  w->FAnnotations.push_back(std::move(d));
  RemoveTimingPlan(1, false);
  // Plan 1 was not in the network set {0, 2}, so only the renumbering of 2 to 1 shows. The diagram
  // set {1, 2} loses its 1, and its 2 becomes the new 1.
  EXPECT_EQ(NetworkAnnotations().At(0)->Plans().Plans(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(DiagramAnnotationAt(*w, 0)->Plans().Plans(), (std::vector<int32_t>{1}));
}

TEST_F(AnnotationStreamTest, ASplitMovesTheAnnotationsBeyondItAndItsUndoPutsThemBack) {
  TDiagramForm* w = test::makeArtery(4);
  TDiagramForm* v = test::makeArtery(2);
  // The two positions beyond 800 are not neighbours in the list, so the move has to take entries
  // out from between others that stay.
  for (float x : {100.0f, 900.0f, 400.0f, 1500.0f}) {
    auto a = std::make_unique<TDiagramAnnotation>(w, x, 10.0f);
    a->SetRichText(QByteArray::number(int(x)));
    w->FAnnotations.push_back(std::move(a));
  }
  // Annotations beyond 800 go to the other diagram and are shifted by -800: 1500 becomes 700 and
  // 900 becomes 100.
  MoveDiagramAnnotationsBeyond(w, v, 800.0, -800.0);
  ASSERT_EQ(w->FAnnotations.size(), 2u);
  ASSERT_EQ(v->FAnnotations.size(), 2u);
  // Visited from the last: 1500 first, then 900.
  EXPECT_EQ(DiagramAnnotationAt(*v, 0)->Record.PosX, 700.0f);
  EXPECT_EQ(DiagramAnnotationAt(*v, 1)->Record.PosX, 100.0f);
  // The back pointer must follow the annotation to its new diagram, since it would otherwise still
  // name the one it left.
  EXPECT_EQ(DiagramAnnotationAt(*v, 1)->FDiagram, v);
  EXPECT_EQ(DiagramAnnotationAt(*w, 1)->Record.PosX, 400.0f);
  // A limit of minus infinity takes everything, and the shift of 800 undoes the first one.
  MoveDiagramAnnotationsBeyond(v, w, -std::numeric_limits<double>::infinity(), 800.0);
  EXPECT_TRUE(v->FAnnotations.empty());
  ASSERT_EQ(w->FAnnotations.size(), 4u);
  // Going from the last entry again reverses the pair a second time, so 900 comes before 1500.
  // Both are appended behind 100 and 400, which never left.
  EXPECT_EQ(DiagramAnnotationAt(*w, 2)->Record.PosX, 900.0f);
  EXPECT_EQ(DiagramAnnotationAt(*w, 3)->RichText(), QByteArray("1500"));
  EXPECT_EQ(DiagramAnnotationAt(*w, 3)->FDiagram, w);
}
