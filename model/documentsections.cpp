/*
 * Gives the diagram streams one way to write and read annotations and trip logs. Annotation calls
 * work directly on a diagram's own list, while trip logs are held as raw section bytes that move
 * from a pending list to the kept list on commit. Three replaceable function pointers decide who
 * supplies trip logs, who makes annotations and who moves them between diagrams.
 */
#include "model/documentsections.h"

#include "model/annotations.h"
#include "model/document.h"
#include "model/sectionhead.h"
#include "platform/installslots.h"

#include <cstring>

namespace wl {

void TDiagramAnnotationSections::WriteSections(int index, ByteWriter& out, uint8_t kind) const {
  if (index < 0 || index >= Count()) return;
  if (auto* a = dynamic_cast<const TStreamedAnnotation*>(diagram_.FAnnotations[size_t(index)].get()))
    a->SaveToStream(out, kind);
}

void TDiagramAnnotationSections::ReadAppend(ByteReader& in, int fileVersion) {
  std::unique_ptr<TDiagramAnnotationItem> item = NewDiagramAnnotation(&diagram_);
  // A throw from the load leaves the list as it was, because the item joins it only afterwards and
  // is freed by its unique_ptr.
  if (auto* a = dynamic_cast<TStreamedAnnotation*>(item.get())) a->LoadFromStream(in, fileVersion);
  diagram_.FAnnotations.push_back(std::move(item));
}

// An index out of range and an annotation that cannot be streamed both count as empty.
bool TDiagramAnnotationSections::IsEmpty(int index) const {
  if (index < 0 || index >= Count()) return true;
  auto* a = dynamic_cast<const TStreamedAnnotation*>(diagram_.FAnnotations[size_t(index)].get());
  return !a || a->RichTextEmpty();
}

void TDiagramAnnotationSections::RemoveAt(int index) {
  if (index >= 0 && index < Count()) diagram_.FAnnotations.erase(diagram_.FAnnotations.begin() + index);
}

void TKeptTripLogSections::WriteSections(ByteWriter& out) {
  qint64 total = 0;
  for (const QByteArray& log : logs_) total += log.size();
  out.reserve(total);
  for (const QByteArray& log : logs_) out.writeByteArray(log);
}

void TKeptTripLogSections::WriteOldRecords(ByteWriter& out) { out.write(uint32_t(0)); }

void TKeptTripLogSections::ReadSections(ByteReader& in, int fileVersion, int) {
  if (fileVersion < 14) {
    // The position is taken before the count is consumed, so that the error names the byte where
    // the count begins.
    const qint64 at = in.pos();
    if (in.read<uint32_t>() != 0)
      throw StreamError(QStringLiteral("The trip logs at byte %1 cannot be read here.").arg(at), at);
    return;
  }
  // Each log's run of sections is taken as one slice of the input: the
  // sections of a large file are many and small.
  DgmSectionHeader h{};
  // The slice being gathered runs from start to the reader's position. With subkinds 0, 1, 0 the
  // first header finds nothing to keep, the second closes a slice of two sections and the final
  // keep closes the last one, giving two logs. Sections ahead of the first header continue the
  // last pending log, if there is one.
  const char* start = in.current();
  bool startsLog = false;
  auto keep = [&] {
    const qint64 n = in.current() - start;
    if (n == 0) return;
    if (startsLog || pending_.isEmpty())
      pending_.append(QByteArray(start, n));
    else
      pending_.last().append(start, n);
  };
  while (PeekSectionHead(in, h) && h.Kind == 2) {
    // A header section (subkind 0) starts the next log.
    if (h.Subkind == 0) {
      keep();
      start = in.current();
      startsLog = true;
    }
    // The peek leaves the head unread, so the skip covers both head and body.
    in.skip(qint64(sizeof h) + SectionBodySize(h));
  }
  keep();
}

void TKeptTripLogSections::CommitRead(bool replace) {
  if (replace) logs_.clear();
  logs_.append(pending_);
  // Emptied so that a later commit does not add the same logs twice.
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

// Not null at any time: the installer swaps nullptr for this default, so the calls through it need
// no check.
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
// The predicate tells whether the slot still holds its default.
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
