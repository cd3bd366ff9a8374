#pragma once
// All open trip logs of the program, and their streams and files: the chunk
// form of diagram files (version 14), trip files, the clipboard and undo
// snapshots, and the older fixed-record form of diagram files 11 to 13.
#include "gps/triplog.h"
#include "gps/triplogreport.h"

#include <QString>
#include <memory>
#include <vector>

namespace wl {

// A read that ended at damaged data; the complete logs read before it were
// kept.
class TripLogReadError : public StreamError {
public:
  TripLogReadError(const StreamError& cause, int keptLogs)
      : StreamError(cause.message(), cause.position()), keptLogs_(keptLogs) {}
  int keptLogs() const { return keptLogs_; }

private:
  int keptLogs_;
};

class TTripLogCollection {
public:
  TTripLogCollection();
  ~TTripLogCollection();
  TTripLogCollection(const TTripLogCollection&) = delete;
  TTripLogCollection& operator=(const TTripLogCollection&) = delete;

  int Count() const { return int(logs_.size()); }
  // nullptr when the index is out of range.
  TTripLog* TripLogAt(int index) const;
  // Appends a log; the collection owns it.
  TTripLog* Add(std::unique_ptr<TTripLog> log);
  void DeleteAllTripLogs();
  // Moves every log of `other` to the end of this collection.
  void TakeAll(TTripLogCollection& other);

  // Chunked: every log with points or a start time in chunk form. Otherwise
  // the number of logs written, then each log's older fixed record; byte 104
  // of that record says whether the log applies to the current timing plan.
  void WriteToStream(ByteWriter& writer, bool chunked);
  // Appends the logs of a stream. Versions above 13 read consecutive chunk
  // runs up to the first head of another kind (the reader is left at that
  // head); versions 12 and 13 a count and that many older records, whose
  // logs apply to `plan`. Throws TripLogReadError at damaged data, after
  // appending the complete logs read before it.
  void ReadFromStream(ByteReader& reader, int fileVersion, int plan);

  // Reads a trip file and appends its logs; reports a file that is not a
  // trip file or is damaged. False when nothing was added.
  bool LoadTripFile(const QString& fileName);
  // Writes the logs in chunk form, replacing the file only once it is
  // complete. False with `error` set when it cannot be written.
  static bool SaveTripFile(const QString& fileName, const std::vector<TTripLog*>& logs, QString* error = nullptr);

  // ---- Measurements --------------------------------------------------------
  // Every log's link distances at the node and its traversals in both
  // directions; whether any log measured a link distance, and per direction
  // whether any got a traversal or a start-up lost time.
  bool MeasureAtIntersection(const TDiagramForm& diagram, IntersectionLink* node, bool hasStartUpLostTimes[2],
                             bool hasDistances[2]);
  // The rows of the trip-selection dialogs, from the last measurement.
  void FillDistanceList(TTripListRows& rows);
  void FillTravelTimeList(TTripListRows& rows, int dir);
  void FillSpeedList(TTripListRows& rows, int dir);
  void FillStartUpLostTimeList(TTripListRows& rows, int dir);
  // The logs along the diagram's artery, atypical runs left out.
  void FillDiagramTripList(TTripListRows& rows, const TDiagramForm& diagram);
  // Drops every crossing list built for the diagram (its window closes).
  void ForgetDiagramAnalysis(const TDiagramForm* diagram);

private:
  std::vector<std::unique_ptr<TTripLog>> logs_;
};

class Document;
// The trip logs of a document, and of the current one; the document owns
// every open trip log.
TTripLogCollection& TripLogs(Document& document);
TTripLogCollection& TripLogs();

// The file version of trip files, the clipboard and undo snapshots.
constexpr int TripLogChunkFileVersion = 14;

}  // namespace wl
