#pragma once
// Merging the timing plans of another diagram file: the file is read whole
// into a document of its own, beside the open one, and only a read that
// succeeded reaches the open document. Its plans are appended, and every
// intersection of the open document that shares an intersection ID with one
// of the file gets the file's timings for the new plans, turned to its own
// orientation.
#include <QString>
#include <memory>

namespace wl {

class Document;

class TTimingPlanLoadingParser {
public:
  TTimingPlanLoadingParser();
  ~TTimingPlanLoadingParser();
  TTimingPlanLoadingParser(const TTimingPlanLoadingParser&) = delete;
  TTimingPlanLoadingParser& operator=(const TTimingPlanLoadingParser&) = delete;

  // Reads the diagram file of that version. A failure throws (the reader's
  // StreamError or DgmFormatError) and leaves the open document alone.
  void Load(const QString& fileName, int version);
  // Appends the plans read and gives the matching intersections their
  // timings; lists skipped diagrams and intersections in a notice. Records
  // one undo step before it changes anything. False when there was nothing
  // to merge (nothing read, or no diagram in the open document).
  bool MergeLoadedTimingPlans();

  // The file as read; nullptr before Load.
  Document* Loaded() const { return loaded_.get(); }

private:
  std::unique_ptr<Document> loaded_;
};

// Load and merge, for the File menu's front end.
void MergeTimingPlansOfFile(const QString& fileName, int version);

}  // namespace wl
