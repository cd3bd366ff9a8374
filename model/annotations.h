#pragma once
// Rich-text notes placed on a diagram or on the network view: position,
// size in twips, background, visibility, the timing plans they show in and
// their text as RTF bytes, with the chunk form of the diagram streams and
// the record form of older files. Drawing and editing live in the diagram
// layer; here is only what the files, the undo list and the copier need.
#include "model/applicableplans.h"
#include "model/documentsections.h"

#include <QByteArray>
#include <QPointF>
#include <cstdint>
#include <memory>
#include <vector>

namespace wl {

// TColor of white (0x00BBGGRR).
constexpr uint32_t AnnotationWhite = 0x00FFFFFFu;
constexpr int TwipsPerInch = 1440;
// Subkinds of an annotation's chunks.
constexpr uint8_t AnnotationRecordSubkind = 4;
constexpr uint8_t AnnotationPlansSubkind = 5;
constexpr uint8_t AnnotationTextSubkind = 6;

#pragma pack(push, 1)
// The annotation record of subkind 4.
struct AnnotationRecord {
  float PosX = 0;
  float PosY = 0;
  int32_t WidthTwips = TwipsPerInch;
  int32_t HeightTwips = TwipsPerInch / 2;
  uint8_t Visible = 1;
  uint8_t Transparent = 0;
  uint8_t PlanMode = 0;  // 0 every plan, 1 the plans of the set
  uint8_t Reserved = 0;
  uint32_t BackColor = AnnotationWhite;
};
static_assert(sizeof(AnnotationRecord) == 24);

// The record of diagram files of versions 11 to 13, followed there by a
// 32-bit RTF length and the RTF.
struct LegacyAnnotationRecord {
  float PosX = 0;
  float PosY = 0;
  int32_t WidthTwips = 0;
  int32_t HeightTwips = 0;
  uint8_t Visible = 0;
  uint8_t Transparent = 0;
  uint8_t Zero[18] = {};
};
static_assert(sizeof(LegacyAnnotationRecord) == 36);
#pragma pack(pop)

class TBasicAnnotation : public TStreamedAnnotation {
public:
  TBasicAnnotation(float x, float y);
  ~TBasicAnnotation() override = default;

  // FPosX, FPosY, FWidthTwips, FHeightTwips, FVisible, FTransparent,
  // FPlanMode and FBackColor as stored.
  AnnotationRecord Record;
  virtual TApplicableTimingPlans& Plans() = 0;
  const TApplicableTimingPlans& Plans() const { return const_cast<TBasicAnnotation*>(this)->Plans(); }

  const QByteArray& RichText() const { return richText_; }
  // Counts every change of the text, so that a drawing parses it once.
  uint64_t RichTextRevision() const { return revision_; }
  void SetRichText(const QByteArray& rtf);

  // Shown in plan P: every plan in mode 0; in mode 1 the plans of the set,
  // or every plan while the set is empty; no plan in any other mode.
  bool IsShownInPlan(int plan) const;

  // TStreamedAnnotation: the chunks {kind, 4}, {kind, 5} when the plan set
  // holds plans, {kind, 6}.
  void SaveToStream(ByteWriter& out, uint8_t kind) const override;
  void LoadFromStream(ByteReader& in, int fileVersion) override;
  bool RichTextEmpty() const override { return richText_.isEmpty(); }
  // The form of older files.
  void SaveLegacy(ByteWriter& out) const;
  void LoadLegacy(ByteReader& in, int fileVersion);

private:
  QByteArray richText_;
  uint64_t revision_ = 0;
};

// An annotation of a diagram: FPosX is feet from the first intersection's
// column less the side label (see FrameDistance), FPosY seconds above the
// plot's bottom.
class TDiagramAnnotation : public TDiagramAnnotationItem, public TBasicAnnotation {
public:
  TDiagramAnnotation(TDiagramForm* diagram, float x = 0, float y = 0) : TBasicAnnotation(x, y), FDiagram(diagram) {}
  // At a distance (ft) from the frame's left edge and a time (s), in a
  // drawing whose first intersection lies at firstDistance (the page shown).
  static float PosXAtFrameDistance(const TDiagramForm& diagram, double firstDistance, double distance);
  // Feet of the left edge from the frame's left edge in such a drawing.
  double FrameDistance(const TDiagramForm& diagram, double firstDistance) const;
  TApplicableTimingPlans& Plans() override { return ApplicablePlans; }

  TDiagramForm* FDiagram;
};

// An annotation of the network view: a layout position relative to the
// network's centroid. New ones are transparent.
class TNetworkAnnotation : public TBasicAnnotation {
public:
  TNetworkAnnotation(float x = 0, float y = 0) : TBasicAnnotation(x, y) {}
  // At a layout position.
  static std::unique_ptr<TNetworkAnnotation> CreateAt(double x, double y);
  TApplicableTimingPlans& Plans() override { return plans_; }

private:
  TApplicableTimingPlans plans_;
};

// The average layout position of every intersection of every arterial, a
// group linked with Everything counted once; (0, 0) without intersections.
QPointF NetworkCentroid();

// The document's network annotations; the document owns them.
class TNetworkAnnotationList : public TAnnotationSections {
public:
  int Count() const override { return int(items_.size()); }
  void WriteSections(int index, ByteWriter& out, uint8_t kind) const override;
  void ReadAppend(ByteReader& in, int fileVersion) override;
  bool IsEmpty(int index) const override;
  void RemoveAt(int index) override;

  TNetworkAnnotation* At(int index) const;
  void Append(std::unique_ptr<TNetworkAnnotation> annotation) { items_.push_back(std::move(annotation)); }
  void Insert(int index, std::unique_ptr<TNetworkAnnotation> annotation);
  // Removes annotation i from the list and hands it over; nullptr outside.
  std::unique_ptr<TNetworkAnnotation> Take(int index);

private:
  std::vector<std::unique_ptr<TNetworkAnnotation>> items_;
};

TNetworkAnnotationList& NetworkAnnotations();

// The diagram's annotation i as the annotations subsystem made it; nullptr
// outside the list.
TDiagramAnnotation* DiagramAnnotationAt(const TDiagramForm& diagram, int index);
int IndexOfDiagramAnnotation(const TDiagramForm& diagram, const TDiagramAnnotation* annotation);

// Splitting an arterial `beyond` feet along it: its annotations whose x lies
// beyond that point move to the new arterial `to`, visited from the last to
// the first and each appended, with `shift` added to x (minus the split's
// distance); the split's undo moves every one back (beyond minus infinity,
// plus the distance). The document's annotation mover.
void MoveDiagramAnnotationsBeyond(TDiagramForm* from, TDiagramForm* to, double beyond, double shift);

}  // namespace wl
