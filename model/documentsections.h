#pragma once
// The document's trip logs and annotations as the diagram streams see them.
// The trip logs' subsystem sits above the model and installs the real ones;
// until it does, their sections are kept byte for byte, so that a document
// that holds them is written again unchanged.
#include "model/diagramform.h"
#include "platform/bytestream.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <memory>

namespace wl {

// The trip logs of a document.
class TTripLogSections {
public:
  virtual ~TTripLogSections() = default;
  virtual int Count() const = 0;
  // Every trip log as its run of kind-2 sections.
  virtual void WriteSections(ByteWriter& out) = 0;
  // The form of diagram files of versions 12 and 13: a 32-bit count, then
  // each trip log's fixed record with the current plan's data.
  virtual void WriteOldRecords(ByteWriter& out) = 0;
  // Reads the consecutive kind-2 sections at the reader's position and
  // leaves the reader at the first head of another kind (or at the end).
  // The logs read are held back until CommitRead or DiscardRead, so that a
  // read that fails later leaves the collection as it was.
  virtual void ReadSections(ByteReader& in, int fileVersion, int currentPlan) = 0;
  // replace: the logs held back take the place of the present ones;
  // otherwise they are appended.
  virtual void CommitRead(bool replace) = 0;
  virtual void DiscardRead() = 0;
  virtual void DeleteAllTripLogs() = 0;
};

// An annotation that writes and reads its own run of sections (subkinds 4,
// 5 when it has a plan set, and 6, of kind 1 for the network, 4 for a
// diagram).
class TStreamedAnnotation {
public:
  virtual ~TStreamedAnnotation() = default;
  virtual void SaveToStream(ByteWriter& out, uint8_t kind) const = 0;
  // Reads the run at the reader's position and leaves the reader at the
  // first head that does not belong to it.
  virtual void LoadFromStream(ByteReader& in, int fileVersion) = 0;
  virtual bool RichTextEmpty() const = 0;
};

// One list of annotations: the network's, or one diagram's.
class TAnnotationSections {
public:
  virtual ~TAnnotationSections() = default;
  virtual int Count() const = 0;
  virtual void WriteSections(int index, ByteWriter& out, uint8_t kind) const = 0;
  // Appends a new annotation and reads its run.
  virtual void ReadAppend(ByteReader& in, int fileVersion) = 0;
  virtual bool IsEmpty(int index) const = 0;
  // Frees and removes annotation i.
  virtual void RemoveAt(int index) = 0;
  void Clear() {
    for (int i = Count() - 1; i >= 0; --i) RemoveAt(i);
  }
  // Removes the annotations from index `count` on.
  void Truncate(int count) {
    for (int i = Count() - 1; i >= count && i >= 0; --i) RemoveAt(i);
  }
};

// The annotation list of one diagram (its FAnnotations).
class TDiagramAnnotationSections : public TAnnotationSections {
public:
  explicit TDiagramAnnotationSections(TDiagramForm& diagram) : diagram_(diagram) {}
  const TDiagramForm* Owner() const { return &diagram_; }
  int Count() const override { return int(diagram_.FAnnotations.size()); }
  void WriteSections(int index, ByteWriter& out, uint8_t kind) const override;
  void ReadAppend(ByteReader& in, int fileVersion) override;
  bool IsEmpty(int index) const override;
  void RemoveAt(int index) override;

private:
  TDiagramForm& diagram_;
};

// Trip-log sections kept byte for byte.
class TKeptTripLogSections : public TTripLogSections {
public:
  int Count() const override { return int(logs_.size()); }
  void WriteSections(ByteWriter& out) override;
  // Kept sections cannot be turned into the old form: none are written.
  void WriteOldRecords(ByteWriter& out) override;
  // Older files (version 13 and below) can be read only when they hold no
  // trip logs.
  void ReadSections(ByteReader& in, int fileVersion, int currentPlan) override;
  void CommitRead(bool replace) override;
  void DiscardRead() override;
  void DeleteAllTripLogs() override;

private:
  QList<QByteArray> logs_;  // one run of sections per log
  QList<QByteArray> pending_;
};

class Document;

// A document's trip logs, as the subsystem that owns them keeps them in each
// document. Installing nullptr restores the kept-bytes stand-in.
using TripLogSectionsProvider = TTripLogSections& (*)(Document& document);
TTripLogSections& DocumentTripLogs(Document& document);
// Of the current document.
TTripLogSections& DocumentTripLogs();
void InstallDocumentTripLogs(TripLogSectionsProvider provider);
bool DocumentTripLogsInstalled();
// The current document's network annotations (model/annotations.h).
TAnnotationSections& DocumentNetworkAnnotations();

// Makes a new, empty annotation of a diagram (a TDiagramAnnotation). The
// diagram drawing installs one that keeps its text parsed; nullptr restores
// the plain one.
using DiagramAnnotationFactory = std::unique_ptr<TDiagramAnnotationItem> (*)(TDiagramForm* owner);
void InstallDiagramAnnotationFactory(DiagramAnnotationFactory factory);
std::unique_ptr<TDiagramAnnotationItem> NewDiagramAnnotation(TDiagramForm* owner);

// Moves the annotations of `from` whose distance position lies beyond
// `beyond` (ft) to the end of `to`'s list, visited from the last to the
// first, each shifted by `shift` (ft) and owned by `to`: a split arterial's
// annotations past the split, and back when the split is undone. Installed
// by the annotations subsystem, which knows their positions; until then the
// kept annotations stay with their diagram.
using DiagramAnnotationMover = void (*)(TDiagramForm* from, TDiagramForm* to, double beyond, double shift);
void InstallDiagramAnnotationMover(DiagramAnnotationMover mover);
void MoveDiagramAnnotations(TDiagramForm* from, TDiagramForm* to, double beyond, double shift);

}  // namespace wl
