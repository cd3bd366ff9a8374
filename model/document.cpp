/*
 * Creates, swaps and frees documents and routes the program's global names to one of them. Two
 * pointers are the shared state: the current document, which reads and edits go to, and the shown
 * one, which the windows display; a scope redirects only the first. Swapping in a replacement
 * moves both and passes on the notifier, so change signals keep reaching the same subscribers.
 */
#include "model/document.h"

#include "model/diagramform.h"

#include <algorithm>
#include <atomic>

namespace wl {

namespace {

// The document the names reach into and the one on screen. The first,
// empty one is made on first use; whoever replaces a document owns the one
// it gets back.
Document* currentDocument = nullptr;
Document* shownDocument = nullptr;

void ensureDocument() {
  if (!shownDocument) shownDocument = currentDocument = new Document;
}

}  // namespace

Document::Document() : notifier_(std::make_unique<DocumentNotifier>()) {
  ResetNetworkParameters(NetworkParms);
  NetworkTimingPlans.resize(1);
  ResetTimingPlanRecord(NetworkTimingPlans[0]);
}

Document::~Document() {
  FreeArterials();
  // Parts go in reverse order of their making: a later part may refer to an
  // earlier one.
  while (!parts_.empty()) parts_.pop_back();
}

void Document::FreeArterials() {
  std::vector<TDiagramForm*> ring;
  // The ring is collected before anything is deleted, since following FNextDiagram needs a live
  // arterial; the search also ends a walk that closes on an arterial other than the head.
  for (TDiagramForm* w = FirstArterialFrame; w && std::find(ring.begin(), ring.end(), w) == ring.end();
       w = w->FNextDiagram)
    ring.push_back(w);
  FirstArterialFrame = CurrentDiagramWindow = nullptr;
  for (TDiagramForm* w : ring) delete w;
}

size_t Document::NewPartKey() {
  // The counter is shared by all documents, so a part type has the same index in each of them.
  static std::atomic<size_t> next{0};
  return next++;
}

bool Document::IsShown() const {
  ensureDocument();
  return this == shownDocument;
}

Document& CurrentDocument() {
  ensureDocument();
  return *currentDocument;
}

Document& ShownDocument() {
  ensureDocument();
  return *shownDocument;
}

bool CurrentDocumentIsShown() {
  ensureDocument();
  return currentDocument == shownDocument;
}

CurrentDocumentScope::CurrentDocumentScope(Document& document) {
  ensureDocument();
  previous_ = currentDocument;
  // The document must outlive the scope, and nested scopes must end in reverse order, as each
  // restores the pointer it found.
  currentDocument = &document;
}

CurrentDocumentScope::~CurrentDocumentScope() { currentDocument = previous_; }

std::unique_ptr<Document> ReplaceCurrentDocument(std::unique_ptr<Document> fresh) {
  ensureDocument();
  if (!fresh) fresh = std::make_unique<Document>();
  Document* old = shownDocument;
  old->notifier_->documentReplacing();
  // Swapped between the two signals, so views hear documentReplacing while the old document is
  // still shown, and documentReplaced from the same notifier once it belongs to the new one.
  std::swap(old->notifier_, fresh->notifier_);
  Document* incoming = fresh.release();
  shownDocument = currentDocument = incoming;
  incoming->notifier_->documentReplaced();
  return std::unique_ptr<Document>(old);
}

void MarkDocumentChanged(DocumentChanges what, bool aap, TDiagramForm* arterial, IntersectionLink* node) {
  Document& d = CurrentDocument();
  const bool wasSaved = d.DiagramSaved, wasExported = d.AAPExported;
  d.DiagramSaved = false;
  if (aap) d.AAPExported = false;
  // After a save the first edit carries DCSavedState; a second one does not, as the flag is
  // already false.
  if (wasSaved != d.DiagramSaved || wasExported != d.AAPExported) what |= DCSavedState;
  d.Notifier().changed(what, arterial, node);
}

void SetDocumentSavedState(bool saved, bool aapExported) {
  Document& d = CurrentDocument();
  if (d.DiagramSaved == saved && d.AAPExported == aapExported) return;
  d.DiagramSaved = saved;
  d.AAPExported = aapExported;
  d.Notifier().changed(DCSavedState, nullptr, nullptr);
}

void NotifyDocumentChange(DocumentChanges what, TDiagramForm* arterial, IntersectionLink* node) {
  CurrentDocument().Notifier().changed(what, arterial, node);
}

// The names the program uses for the parts of the current document.
NetworkParmRecord& NetworkParms() { return CurrentDocument().NetworkParms; }
TNetworkTimingPlanRecordArray& NetworkTimingPlans() { return CurrentDocument().NetworkTimingPlans; }
// Returned by value, so callers change these two flags through MarkDocumentChanged or
// SetDocumentSavedState, which also signal the change.
bool DiagramSaved() { return CurrentDocument().DiagramSaved; }
bool AAPExported() { return CurrentDocument().AAPExported; }
bool& AAPExportNotNeeded() { return CurrentDocument().AAPExportNotNeeded; }
bool& UncoordinatedWarned() { return CurrentDocument().UncoordinatedWarned; }
QString& DiagramFileName() { return CurrentDocument().DiagramFileName; }
uint16_t& MaximumCapacity() { return CurrentDocument().MaximumCapacity; }
bool LinksNeedResolving() { return CurrentDocument().LinksNeedResolving; }
void MarkLinksChanged() { CurrentDocument().LinksNeedResolving = true; }
TDiagramForm*& FirstArterialFrame() { return CurrentDocument().FirstArterialFrame; }
TDiagramForm*& CurrentDiagramWindow() { return CurrentDocument().CurrentDiagramWindow; }

}  // namespace wl
