#pragma once
// The copier's transfer: chosen intersection parameters copied from one
// diagram file (the source) into another (the target). Each file is read
// whole into a document of its own; intersections match by ID across all
// arterials of both, approaches turn between arterials that run in
// different directions, and the target is rewritten only after both files
// were read and checked, after its backup, and never half written.
#include "copier/checklist.h"
#include "files/diagramfiles.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace wl {

class Document;

// The hourglass while a file is read; the window installs the cursor.
class CopierBusyIndicator {
public:
  virtual ~CopierBusyIndicator() = default;
  virtual void begin() = 0;
  virtual void end() = 0;
};
// nullptr restores the silent default.
void installCopierBusyIndicator(CopierBusyIndicator* indicator);

// The write step of a save: the whole stream into the file, replacing it
// only when complete. False with the system's reason when it failed. Tests
// put a failing one in its place.
using TransferFileWriter = bool (*)(const QString& fileName, const QByteArray& bytes, QString& error);
void installTransferFileWriter(TransferFileWriter writer);

// A whole diagram file in a document of its own, read in replace mode and
// quietly, written back whole with the placements and the active diagram as
// the file held them.
class TTransferDgmLoadingParser {
public:
  TTransferDgmLoadingParser();
  ~TTransferDgmLoadingParser();
  TTransferDgmLoadingParser(const TTransferDgmLoadingParser&) = delete;
  TTransferDgmLoadingParser& operator=(const TTransferDgmLoadingParser&) = delete;

  // Reads the bytes of a file of that version; throws the reader's
  // StreamError or DgmFormatError.
  void Read(const QByteArray& bytes, int version);
  QByteArray Write();

  Document* Loaded() const { return loaded_.get(); }
  int DiagramCount() const { return int(diagrams_.size()); }
  TDiagramForm* Diagram(int d) const { return diagrams_[size_t(d)]; }
  int IntersectionCount(int d) const { return int(intersections_[size_t(d)].size()); }
  IntersectionLink* Intersection(int d, int i) const { return intersections_[size_t(d)][size_t(i)]; }
  // The first intersection of the diagram with the ID, -1 when none.
  int FindIntersectionByID(int d, int32_t id) const;
  // Whether any diagram holds an intersection of that ID.
  bool HoldsID(int32_t id) const;

  // The first problem in diagram and list order shows its error and gives
  // false: a diagram without a compass forward direction, an intersection
  // without ID, and (with timing groups chosen) a used movement without a
  // phase number.
  bool CheckTransferable(const QString& fileName, bool timingGroupsChosen) const;
  bool IsMovementUsed(int d, int i, int movement, int approach) const;

private:
  void index();

  std::unique_ptr<Document> loaded_;
  qint64 readSize_ = 0;  // of the file read: about what its write needs
  std::vector<TDiagramForm*> diagrams_;
  std::vector<std::vector<IntersectionLink*>> intersections_;
  std::vector<std::unordered_map<int32_t, int>> byID_;
};

// What one copy counted, for the final report.
struct TransferCounts {
  int Parameters = 0;
  int Intersections = 0;
  int Diagrams = 0;
};

class TDgmFile {
public:
  explicit TDgmFile(const QString& fileName);

  // Reads and checks the file; shows the refusal and gives false.
  bool Load(bool timingGroupsChosen);
  int FindIntersectionByID(int d, int32_t id) const { return Parser.FindIntersectionByID(d, id); }
  // The backup, the rewrite and the report of the copy's counts; false when
  // nothing was written.
  bool Save(const TransferCounts& counts);

  QString FileName;
  int Version = 0;
  TTransferDgmLoadingParser Parser;
};

// The copy in memory; false when it was refused (with its message).
// Unmatched intersections are listed in a warning and do not stop it.
bool CopySelectedParameters(TDgmFile& source, TDgmFile& target, const TParameterCheckList& groups,
                            TransferCounts& counts);

// Unmatched intersections as (diagram, intersection) pairs: sorted by ID,
// one entry per ID, then in file order, under "%d unmatched \"%s\"
// intersections:"; nothing for an empty list.
struct UnmatchedIntersection {
  int Diagram;
  int Intersection;
};
QStringList ListUnmatchedIntersections(const TTransferDgmLoadingParser& file,
                                       std::vector<UnmatchedIntersection> list, const QString& word);

// Copy: both files read and checked, the copy, the save. Every failure has
// shown its message; false when the target was not written.
bool TransferParameters(const QString& fromFile, const QString& toFile, const TParameterCheckList& groups);

}  // namespace wl
