/*
 * Holds annotations and converts them to and from two stream forms. The chunk form puts a size in
 * each head, so its reader can step over bytes it does not use; the legacy form has no heads and
 * must be read in exactly the order written. Positions are stored relative to an origin, the first
 * column less the side label on a diagram and the centroid on the network, so callers convert
 * through the helpers here. Both loaders set the text through SetRichText, which advances the
 * revision.
 */
#include "model/annotations.h"

#include "model/document.h"
#include "model/lists.h"
#include "model/scales.h"
#include "model/sectionhead.h"

#include <cstring>

namespace wl {

namespace {

// Diagram files of this version or older stored no transparency that counts.
constexpr int LastVersionWithoutTransparency = 12;

}  // namespace

TBasicAnnotation::TBasicAnnotation(float x, float y) {
  Record.PosX = x;
  Record.PosY = y;
}

void TBasicAnnotation::SetRichText(const QByteArray& rtf) {
  richText_ = rtf;
  ++revision_;
}

bool TBasicAnnotation::IsShownInPlan(int plan) const {
  if (Record.PlanMode == 0) return true;
  if (Record.PlanMode != 1) return false;
  return Plans().empty() || Plans().Contains(plan);
}

// The subkinds must rise, because LoadFromStream stops at one that does not. An empty plan set
// writes no chunk, and the reader then leaves its own set as it was.
void TBasicAnnotation::SaveToStream(ByteWriter& out, uint8_t kind) const {
  WriteSectionHead(out, kind, AnnotationRecordSubkind, 1, sizeof(AnnotationRecord));
  out.writeBytes(&Record, sizeof Record);
  WriteApplicableTimingPlans(Plans(), out, kind, AnnotationPlansSubkind);
  WriteSectionHead(out, kind, AnnotationTextSubkind, 1, uint32_t(richText_.size()));
  out.writeByteArray(richText_);
}

void TBasicAnnotation::LoadFromStream(ByteReader& in, int) {
  // Chunks of kind 1 or 4 with rising subkinds 4, 5, 6; a new subkind 4
  // starts the next annotation, anything else belongs to the caller.
  int previous = 3;
  DgmSectionHeader h{};
  while (PeekSectionHead(in, h)) {
    // After subkinds 4 and 6, another 4 is not above 6, so the loop ends with the reader still in
    // front of that head.
    if ((h.Kind != 1 && h.Kind != 4) || h.Subkind <= previous || h.Subkind > AnnotationTextSubkind) break;
    const qint64 start = in.pos();
    in.skip(sizeof h);
    const qint64 body = SectionBodySize(h);
    if (body > in.remaining())
      throw StreamError(QStringLiteral("An annotation chunk at byte %1 is longer than the data.").arg(start), start);
    if (h.Subkind == AnnotationRecordSubkind) {
      // At most 24 bytes of the body go into this copy. Record is set only after the read returns,
      // so an exception there leaves it unchanged.
      AnnotationRecord r = Record;
      ByteReader part(in.current(), body);
      part.readRecord(r, std::min<qint64>(body, sizeof r));
      Record = r;
    } else if (h.Subkind == AnnotationPlansSubkind) {
      ByteReader part(in.current(), body);
      // ReadSection clears the set only after its own checks, so clearing here makes a rejected
      // section leave an empty set rather than the old one.
      Plans().Clear();
      Plans().ReadSection(part, h.Count, int32_t(std::min<uint32_t>(h.Size, INT32_MAX)),
                          int(CurrentDocument().NetworkTimingPlans.size()));
    } else {
      SetRichText(QByteArray(in.current(), body));
    }
    // The branches read through a separate reader or copy the bytes, so this seek is what moves
    // past the body, including any part of it that was not used.
    in.seek(start + qint64(sizeof h) + body);
    previous = h.Subkind;
  }
}

void TBasicAnnotation::SaveLegacy(ByteWriter& out) const {
  // The plan mode, plan set and background colour have no field in this form and are lost;
  // LoadLegacy fills in mode 0 and white.
  LegacyAnnotationRecord r;
  r.PosX = Record.PosX;
  r.PosY = Record.PosY;
  r.WidthTwips = Record.WidthTwips;
  r.HeightTwips = Record.HeightTwips;
  r.Visible = Record.Visible;
  r.Transparent = Record.Transparent;
  out.writeBytes(&r, sizeof r);
  const uint32_t length = uint32_t(richText_.size());
  out.writeBytes(&length, sizeof length);
  out.writeByteArray(richText_);
}

void TBasicAnnotation::LoadLegacy(ByteReader& in, int fileVersion) {
  const auto r = in.read<LegacyAnnotationRecord>();
  Record.PosX = r.PosX;
  Record.PosY = r.PosY;
  Record.WidthTwips = r.WidthTwips;
  Record.HeightTwips = r.HeightTwips;
  Record.Visible = r.Visible;
  // A file of version 12 gives 0 whatever its byte holds, one of version 13 keeps the byte.
  Record.Transparent = fileVersion <= LastVersionWithoutTransparency ? 0 : r.Transparent;
  // The plan set itself is not cleared, but mode 0 shows the annotation in every plan regardless
  // of it.
  Record.PlanMode = 0;
  Record.Reserved = 0;
  Record.BackColor = AnnotationWhite;
  const auto length = in.read<uint32_t>();
  // Checked before the text is read, so a damaged length cannot ask for more bytes than the data
  // has.
  if (length > uint64_t(in.remaining()))
    throw StreamError(QStringLiteral("An annotation's text at byte %1 is longer than the data.").arg(in.pos()),
                      in.pos());
  SetRichText(in.readByteArray(qint64(length)));
}

namespace {
// With a side label of 1.5 inches, a scale of 200 and a first distance of 1000, this gives 700. An
// annotation at frame distance 900 is then stored as 200, and FrameDistance adds the 700 back.
double FirstColumnFeet(const TDiagramForm& diagram, double first) {
  return first - SideLabelWidthInches(diagram) * double(diagram.FDiagramParms.HorizontalScale);
}
}  // namespace

float TDiagramAnnotation::PosXAtFrameDistance(const TDiagramForm& diagram, double firstDistance, double distance) {
  return float(distance - FirstColumnFeet(diagram, firstDistance));
}

double TDiagramAnnotation::FrameDistance(const TDiagramForm& diagram, double firstDistance) const {
  return double(Record.PosX) + FirstColumnFeet(diagram, firstDistance);
}

std::unique_ptr<TNetworkAnnotation> TNetworkAnnotation::CreateAt(double x, double y) {
  // The offset uses the centroid of this moment: with a centroid of (500, 300), the position (620,
  // 340) is stored as (120, 40).
  const QPointF c = NetworkCentroid();
  auto a = std::make_unique<TNetworkAnnotation>(float(x - c.x()), float(y - c.y()));
  a->Record.Transparent = 1;
  return a;
}

QPointF NetworkCentroid() {
  // Must come first, since the walk below follows the LinkedNode pointers.
  ResolveIntersectionLinks();
  IntersectionSet counted;
  double sx = 0, sy = 0;
  int n = 0;
  // The first member met gives the position for its whole ring. The walk ends at a null link or at
  // a node already counted, so a closed ring cannot loop forever.
  ForEachIntersection([&](TDiagramForm*, IntersectionLink* node) {
    if (counted.count(node)) return;
    // The whole Everything ring counts as this one member.
    for (IntersectionLink* m = node; m && counted.insert(m).second; m = m->LinkedNode[LKEverything]) {}
    const IntersectionRecord& r = node->Parameters().Record;
    sx += r.LayoutX;
    sy += r.LayoutY;
    ++n;
  });
  return n ? QPointF(sx / n, sy / n) : QPointF(0, 0);
}

void TNetworkAnnotationList::WriteSections(int index, ByteWriter& out, uint8_t kind) const {
  if (TNetworkAnnotation* a = At(index)) a->SaveToStream(out, kind);
}

void TNetworkAnnotationList::ReadAppend(ByteReader& in, int fileVersion) {
  auto a = std::make_unique<TNetworkAnnotation>();
  // Loaded before it is appended, so an exception from damaged data leaves the list as it was.
  a->LoadFromStream(in, fileVersion);
  items_.push_back(std::move(a));
}

bool TNetworkAnnotationList::IsEmpty(int index) const {
  TNetworkAnnotation* a = At(index);
  return !a || a->RichTextEmpty();
}

void TNetworkAnnotationList::RemoveAt(int index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

TNetworkAnnotation* TNetworkAnnotationList::At(int index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

void TNetworkAnnotationList::Insert(int index, std::unique_ptr<TNetworkAnnotation> annotation) {
  // An index outside the list goes to the nearer end, so the annotation is not lost.
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, std::move(annotation));
}

std::unique_ptr<TNetworkAnnotation> TNetworkAnnotationList::Take(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  std::unique_ptr<TNetworkAnnotation> a = std::move(items_[size_t(index)]);
  items_.erase(items_.begin() + index);
  return a;
}

namespace {
struct NetworkAnnotationsPart : DocumentPart, TNetworkAnnotationList {};
}  // namespace

TNetworkAnnotationList& NetworkAnnotations() { return CurrentDocument().Part<NetworkAnnotationsPart>(); }

TDiagramAnnotation* DiagramAnnotationAt(const TDiagramForm& diagram, int index) {
  if (index < 0 || index >= int(diagram.FAnnotations.size())) return nullptr;
  return dynamic_cast<TDiagramAnnotation*>(diagram.FAnnotations[size_t(index)].get());
}

int IndexOfDiagramAnnotation(const TDiagramForm& diagram, const TDiagramAnnotation* annotation) {
  // The annotation class has two bases that can lie at different addresses in one object, so the
  // pointers are compared as the item base.
  for (size_t i = 0; i < diagram.FAnnotations.size(); ++i)
    if (diagram.FAnnotations[i].get() == static_cast<const TDiagramAnnotationItem*>(annotation)) return int(i);
  return -1;
}

void MoveDiagramAnnotationsBeyond(TDiagramForm* from, TDiagramForm* to, double beyond, double shift) {
  if (!from || !to || from == to) return;
  auto& list = from->FAnnotations;
  // From the last to the first, each appended: a split and its undo reverse
  // the order twice, so the annotations come back in the order they had.
  for (size_t i = list.size(); i-- > 0;) {
    auto* a = dynamic_cast<TDiagramAnnotation*>(list[i].get());
    // An annotation exactly at the point stays, and so does one whose x is not a number. With
    // beyond 500 and shift -500, an x of 620 moves and becomes 120.
    if (!a || !(double(a->Record.PosX) > beyond)) continue;
    a->Record.PosX = float(double(a->Record.PosX) + shift);
    a->FDiagram = to;
    to->FAnnotations.push_back(std::move(list[i]));
    // The move left a null entry that must go. Erasing shifts only the entries after it, which
    // were already visited, so the countdown skips none.
    list.erase(list.begin() + ptrdiff_t(i));
  }
}

}  // namespace wl
