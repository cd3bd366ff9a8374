#pragma once
// The open document: one object that holds everything a diagram file holds
// and what each subsystem keeps per document. The names the rest of the
// program uses (NetworkParms, NetworkTimingPlans, FirstArterialFrame,
// DiagramSaved, ...) reach into the current one.
//
// A second document can be made, read into and dropped beside the current
// one: while it is made current for a read (CurrentDocumentScope), the
// windows keep showing the document that was swapped in last, and every hook
// of the windows above stays silent, so that nothing on screen opens, closes
// or repaints from the half-read document.
#include "model/network.h"

#include <QObject>
#include <cstdint>
#include <memory>
#include <vector>

namespace wl {

class TDiagramForm;
struct IntersectionLink;

// What changed in a document; views subscribe and redraw.
enum DocumentChange : uint32_t {
  DCNetwork = 1u << 0,       // the network record
  DCPlans = 1u << 1,         // the timing plans (count, names, cycles)
  DCArterials = 1u << 2,     // the ring of arterials or an arterial's list
  DCArterial = 1u << 3,      // an arterial's records
  DCIntersection = 1u << 4,  // one intersection
  DCSelection = 1u << 5,
  DCSavedState = 1u << 6,    // DiagramSaved or AAPExported
  DCTripLogs = 1u << 7,
  DCEverything = 0xFFFFFFFFu,
};
using DocumentChanges = uint32_t;

// The change notifier of one document. It moves with the document's place
// on screen: swapping a document in hands it this notifier, so subscribers
// stay connected and a document read beside it notifies nobody.
class DocumentNotifier : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

signals:
  // Something in the document changed; `arterial` and `node` name the
  // arterial and intersection when one was concerned, else nullptr.
  void changed(wl::DocumentChanges what, wl::TDiagramForm* arterial, wl::IntersectionLink* node);
  // An arterial of the document is about to be freed.
  void arterialFreed(wl::TDiagramForm* arterial);
  // The whole document is about to be replaced: views let go of every
  // arterial and intersection they hold.
  void documentReplacing();
  // Another document is now current; views show its arterials.
  void documentReplaced();
};

// What a subsystem keeps per document; the document owns it.
class DocumentPart {
public:
  virtual ~DocumentPart() = default;
};

class Document {
public:
  // A new, empty document: default network, one default timing plan, no
  // arterial, nothing changed.
  Document();
  // Frees every arterial and part. Nobody is told: a document being dropped
  // is no longer shown.
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  NetworkParmRecord NetworkParms;
  TNetworkTimingPlanRecordArray NetworkTimingPlans;  // never empty
  // Head of the circular ring of arterials; nullptr when there is none.
  TDiagramForm* FirstArterialFrame = nullptr;
  // The arterial whose window was last activated; nullptr when none.
  TDiagramForm* CurrentDiagramWindow = nullptr;
  bool DiagramSaved = true;         // no unsaved changes
  bool AAPExported = true;          // the AAP transfer file is up to date
  bool AAPExportNotNeeded = true;   // set by new, clear and load
  bool UncoordinatedWarned = false; // the "effectively uncoordinated" warning was shown
  QString DiagramFileName;
  uint16_t MaximumCapacity = 0;     // largest per-direction capacity over all intersections
  bool LinksNeedResolving = true;   // the link pointers must be rebuilt from the stored slots

  DocumentNotifier& Notifier() { return *notifier_; }

  // The part of subsystem T, made on first use.
  template <class T>
  T& Part() {
    const size_t key = PartKey<T>();
    if (parts_.size() <= key) parts_.resize(key + 1);
    if (!parts_[key]) parts_[key] = std::make_unique<T>();
    return static_cast<T&>(*parts_[key]);
  }
  // The part of subsystem T when it was made; nullptr otherwise.
  template <class T>
  T* FindPart() {
    const size_t key = PartKey<T>();
    return key < parts_.size() ? static_cast<T*>(parts_[key].get()) : nullptr;
  }

  // True when this document is the one the windows show.
  bool IsShown() const;

private:
  friend std::unique_ptr<Document> ReplaceCurrentDocument(std::unique_ptr<Document> fresh);
  static size_t NewPartKey();
  template <class T>
  static size_t PartKey() {
    static const size_t key = NewPartKey();
    return key;
  }
  void FreeArterials();

  std::unique_ptr<DocumentNotifier> notifier_;
  std::vector<std::unique_ptr<DocumentPart>> parts_;
};

// The document the program's names reach into.
Document& CurrentDocument();
// The document the windows show; the current one except during a read into
// a document of its own.
Document& ShownDocument();
// True while the current document is the shown one: the hooks of the
// windows above are called only then.
bool CurrentDocumentIsShown();

// Makes `document` current for the lifetime of the scope (a read into a
// fresh document); the shown document stays.
class CurrentDocumentScope {
public:
  explicit CurrentDocumentScope(Document& document);
  ~CurrentDocumentScope();
  CurrentDocumentScope(const CurrentDocumentScope&) = delete;
  CurrentDocumentScope& operator=(const CurrentDocumentScope&) = delete;

private:
  Document* previous_;
};

// Swaps `fresh` in as the current and shown document and hands back the one
// it replaces (to drop, or to keep for an undo). The notifier with its
// subscribers moves to `fresh`; it says documentReplacing before and
// documentReplaced after.
std::unique_ptr<Document> ReplaceCurrentDocument(std::unique_ptr<Document> fresh);

// The one place where the document's flags change.
// After an edit: not saved; `aap` also marks the AAP transfer file stale.
void MarkDocumentChanged(DocumentChanges what, bool aap = false, TDiagramForm* arterial = nullptr,
                         IntersectionLink* node = nullptr);
// Sets both flags as the undo list or a file operation decides.
void SetDocumentSavedState(bool saved, bool aapExported);
// Tells the views about a change that does not touch the saved state
// (selection, a view-only setting).
void NotifyDocumentChange(DocumentChanges what, TDiagramForm* arterial = nullptr, IntersectionLink* node = nullptr);

}  // namespace wl
