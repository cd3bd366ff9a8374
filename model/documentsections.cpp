#include "model/documentsections.h"

#include "model/annotations.h"
#include "model/document.h"
#include "model/sectionhead.h"
#include "platform/installslots.h"

#include <cstring>

namespace wl {

namespace {

// One whole section (head and body) from the reader.
QByteArray TakeSection(ByteReader& in) {
  DgmSectionHeader h{};
  PeekSectionHead(in, h);
  return in.readByteArray(qint64(sizeof h) + SectionBodySize(h));
}

}  // namespace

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

void TKeptTripLogSections::WriteOldRecords(ByteWriter& out) { out.write(uint32_t(0)); }

void TKeptTripLogSections::ReadSections(ByteReader& in, int fileVersion, int) {
  if (fileVersion < 14) {
    const qint64 at = in.pos();
    if (in.read<uint32_t>() != 0)
      throw StreamError(QStringLiteral("The trip logs at byte %1 cannot be read here.").arg(at), at);
    return;
  }
  DgmSectionHeader h{};
  while (PeekSectionHead(in, h) && h.Kind == 2) {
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

TTripLogSections& keptTripLogs(Document& document) { return document.Part<KeptTripLogsPart>(); }

TripLogSectionsProvider installedTripLogs = &keptTripLogs;
DiagramAnnotationFactory installedFactory = nullptr;
DiagramAnnotationMover installedMover = nullptr;
}  // namespace

TTripLogSections& DocumentTripLogs(Document& document) { return installedTripLogs(document); }
TTripLogSections& DocumentTripLogs() { return installedTripLogs(CurrentDocument()); }
void InstallDocumentTripLogs(TripLogSectionsProvider provider) {
  installedTripLogs = provider ? provider : &keptTripLogs;
}
bool DocumentTripLogsInstalled() { return installedTripLogs != &keptTripLogs; }
TAnnotationSections& DocumentNetworkAnnotations() { return NetworkAnnotations(); }
void InstallDiagramAnnotationFactory(DiagramAnnotationFactory factory) { installedFactory = factory; }
const InstallSlotRegistration tripLogsSlot("InstallDocumentTripLogs", [] { return installedTripLogs == &keptTripLogs; });
const InstallSlotRegistration annotationFactorySlot("InstallDiagramAnnotationFactory",
                                                    [] { return installedFactory == nullptr; });
std::unique_ptr<TDiagramAnnotationItem> NewDiagramAnnotation(TDiagramForm* owner) {
  if (installedFactory) return installedFactory(owner);
  return std::make_unique<TDiagramAnnotation>(owner);
}
void InstallDiagramAnnotationMover(DiagramAnnotationMover mover) { installedMover = mover; }
const InstallSlotRegistration annotationMoverSlot("InstallDiagramAnnotationMover",
                                                  [] { return installedMover == nullptr; });
void MoveDiagramAnnotations(TDiagramForm* from, TDiagramForm* to, double beyond, double shift) {
  if (installedMover && from && to) installedMover(from, to, beyond, shift);
}

}  // namespace wl
