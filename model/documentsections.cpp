#include "model/documentsections.h"

#include "model/document.h"
#include "platform/installslots.h"

#include <cstring>

namespace wl {

namespace {

#pragma pack(push, 1)
struct Head {
  uint8_t Kind;
  uint8_t Subkind;
  uint16_t Count;
  uint32_t Size;
};
#pragma pack(pop)
static_assert(sizeof(Head) == 8);

bool PeekHead(const ByteReader& in, Head& h) { return in.peek(&h, sizeof h); }

// One whole section (head and body) from the reader.
QByteArray TakeSection(ByteReader& in) {
  Head h{};
  PeekHead(in, h);
  return in.readByteArray(qint64(sizeof h) + qint64(h.Count) * qint64(h.Size));
}

}  // namespace

void TKeptAnnotationRun::SaveToStream(ByteWriter& out, uint8_t kind) const {
  QByteArray run = run_;
  qsizetype at = 0;
  while (at + qsizetype(sizeof(Head)) <= run.size()) {
    Head h;
    std::memcpy(&h, run.constData() + at, sizeof h);
    run[at] = char(kind);
    at += qsizetype(sizeof h) + qsizetype(h.Count) * qsizetype(h.Size);
  }
  out.writeByteArray(run);
}

void TKeptAnnotationRun::LoadFromStream(ByteReader& in, int) {
  // Heads of kind 1 or 4 whose subkinds 4, 5, 6 increase; a new subkind 4
  // starts the next annotation.
  run_.clear();
  int previous = 3;
  Head h{};
  while (PeekHead(in, h) && (h.Kind == 1 || h.Kind == 4) && h.Subkind > previous && h.Subkind <= 6) {
    run_.append(TakeSection(in));
    previous = h.Subkind;
  }
}

bool TKeptAnnotationRun::RichTextEmpty() const {
  qsizetype at = 0;
  while (at + qsizetype(sizeof(Head)) <= run_.size()) {
    Head h;
    std::memcpy(&h, run_.constData() + at, sizeof h);
    const qsizetype body = qsizetype(h.Count) * qsizetype(h.Size);
    if (h.Subkind == 6 && body > 0) return false;
    at += qsizetype(sizeof h) + body;
  }
  return true;
}

void TKeptAnnotationSections::WriteSections(int index, ByteWriter& out, uint8_t kind) const {
  if (index >= 0 && index < Count()) runs_[size_t(index)].SaveToStream(out, kind);
}

void TKeptAnnotationSections::ReadAppend(ByteReader& in, int fileVersion) {
  runs_.emplace_back();
  runs_.back().LoadFromStream(in, fileVersion);
}

bool TKeptAnnotationSections::IsEmpty(int index) const {
  return index < 0 || index >= Count() || runs_[size_t(index)].RichTextEmpty();
}

void TKeptAnnotationSections::RemoveAt(int index) {
  if (index >= 0 && index < Count()) runs_.erase(runs_.begin() + index);
}

void TDiagramAnnotationSections::WriteSections(int index, ByteWriter& out, uint8_t kind) const {
  if (index < 0 || index >= Count()) return;
  if (auto* a = dynamic_cast<const TStreamedAnnotation*>(diagram_.FAnnotations[size_t(index)].get()))
    a->SaveToStream(out, kind);
}

void TDiagramAnnotationSections::ReadAppend(ByteReader& in, int fileVersion) {
  std::unique_ptr<TDiagramAnnotationItem> item = NewDiagramAnnotation(&diagram_);
  if (auto* a = dynamic_cast<TStreamedAnnotation*>(item.get())) a->LoadFromStream(in, fileVersion);
  diagram_.FAnnotations.push_back(std::move(item));
}

bool TDiagramAnnotationSections::IsEmpty(int index) const {
  if (index < 0 || index >= Count()) return true;
  auto* a = dynamic_cast<const TStreamedAnnotation*>(diagram_.FAnnotations[size_t(index)].get());
  return !a || a->RichTextEmpty();
}

void TDiagramAnnotationSections::RemoveAt(int index) {
  if (index >= 0 && index < Count()) diagram_.FAnnotations.erase(diagram_.FAnnotations.begin() + index);
}

void TKeptTripLogSections::WriteSections(ByteWriter& out) {
  for (const QByteArray& log : logs_) out.writeByteArray(log);
}

void TKeptTripLogSections::ReadSections(ByteReader& in, int, int) {
  Head h{};
  while (PeekHead(in, h) && h.Kind == 2) {
    // A header section (subkind 0) starts the next log.
    if (h.Subkind == 0 || pending_.isEmpty()) pending_.append(QByteArray());
    pending_.last().append(TakeSection(in));
  }
}

void TKeptTripLogSections::CommitRead(bool replace) {
  if (replace) logs_.clear();
  logs_.append(pending_);
  pending_.clear();
}

void TKeptTripLogSections::DiscardRead() { pending_.clear(); }

void TKeptTripLogSections::DeleteAllTripLogs() {
  logs_.clear();
  pending_.clear();
}

namespace {
// What a document keeps of its trip logs and network annotations until their
// subsystems install their own.
struct KeptTripLogsPart : DocumentPart, TKeptTripLogSections {};
struct KeptNetworkAnnotationsPart : DocumentPart, TKeptAnnotationSections {};

TTripLogSections& keptTripLogs(Document& document) { return document.Part<KeptTripLogsPart>(); }
TAnnotationSections& keptNetworkAnnotations(Document& document) { return document.Part<KeptNetworkAnnotationsPart>(); }

TripLogSectionsProvider installedTripLogs = &keptTripLogs;
NetworkAnnotationsProvider installedNetworkAnnotations = &keptNetworkAnnotations;
DiagramAnnotationFactory installedFactory = nullptr;
}  // namespace

TTripLogSections& DocumentTripLogs(Document& document) { return installedTripLogs(document); }
TTripLogSections& DocumentTripLogs() { return installedTripLogs(CurrentDocument()); }
void InstallDocumentTripLogs(TripLogSectionsProvider provider) {
  installedTripLogs = provider ? provider : &keptTripLogs;
}
bool DocumentTripLogsInstalled() { return installedTripLogs != &keptTripLogs; }
TAnnotationSections& DocumentNetworkAnnotations() { return installedNetworkAnnotations(CurrentDocument()); }
void InstallDocumentNetworkAnnotations(NetworkAnnotationsProvider provider) {
  installedNetworkAnnotations = provider ? provider : &keptNetworkAnnotations;
}
bool DocumentNetworkAnnotationsInstalled() { return installedNetworkAnnotations != &keptNetworkAnnotations; }
void InstallDiagramAnnotationFactory(DiagramAnnotationFactory factory) { installedFactory = factory; }
const InstallSlotRegistration tripLogsSlot("InstallDocumentTripLogs", [] { return installedTripLogs == &keptTripLogs; });
const InstallSlotRegistration networkAnnotationsSlot("InstallDocumentNetworkAnnotations",
                                                      [] { return installedNetworkAnnotations == &keptNetworkAnnotations; });
const InstallSlotRegistration annotationFactorySlot("InstallDiagramAnnotationFactory",
                                                    [] { return installedFactory == nullptr; });
std::unique_ptr<TDiagramAnnotationItem> NewDiagramAnnotation(TDiagramForm* owner) {
  if (installedFactory) return installedFactory(owner);
  return std::make_unique<TKeptDiagramAnnotation>();
}

}  // namespace wl
