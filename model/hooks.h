#pragma once
// The few places where the model reaches beyond itself: the band-offset
// routine a new intersection calls, the link queries, and the windows above
// that it tells about document changes. Each is one small installable piece;
// a harmless default stands in until the real one exists, and tests install
// recording fakes.
#include <QString>
#include <cstdint>

namespace wl {

struct ArterialParmRecord;
struct IntersectionRecord;
struct IntersectionTimingRecord;
class TDiagramForm;
struct IntersectionLink;

// The default band offsets of one direction of a timing record, recomputed
// from its offset, splits and cycle. The band routines fill this in; until
// then a new intersection keeps the offsets its constructor gave it.
using RecomputeBandOffsetsFn = void (*)(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                        IntersectionTimingRecord& timing, int direction, double cycle);
// nullptr restores the built-in routine.
void installRecomputeBandOffsets(RecomputeBandOffsetsFn fn);
void callRecomputeBandOffsets(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                              IntersectionTimingRecord& timing, int direction, double cycle);
// Whether the built-in routine is the one installed (its result depends only
// on its arguments and the preferences).
bool builtInRecomputeBandOffsetsInstalled();

// Link queries that the linking routines answer; tests may install others.
// nullptr restores the linking routines' own answer.
using FindCrossingIntersectionFn = bool (*)(TDiagramForm* window, IntersectionLink* node, TDiagramForm*& otherWindow,
                                            IntersectionLink*& other);
void installFindCrossingIntersection(FindCrossingIntersectionFn fn);
bool callFindCrossingIntersection(TDiagramForm* window, IntersectionLink* node, TDiagramForm*& otherWindow,
                                  IntersectionLink*& other);

// What the model tells the main window and the undo list after document
// changes; the views hear of changes through the document's notifier. Every
// call does nothing until the shell installs its implementation.
class DocumentEvents {
public:
  virtual ~DocumentEvents() = default;
  virtual void clearUndoList() {}
  virtual void updateActionStates() {}
  virtual void enableGeoCoordinateCommands(bool /*enabled*/) {}
  // The network annotations and the trip logs are freed with the document.
  virtual void freeNetworkAnnotations() {}
  virtual void freeTripLogs() {}
  // An arterial is being freed: its window goes with it.
  virtual void arterialFreed(TDiagramForm* /*window*/) {}
  // A line for the status bar (what an import could not keep, for example).
  virtual void showStatusText(const QString& /*text*/) {}
};
// nullptr restores the silent one.
void installDocumentEvents(DocumentEvents* events);
DocumentEvents& documentEvents();

}  // namespace wl
