#pragma once
// All open trip logs of the program, and their streams and files: the chunk
// form of diagram files (version 14), trip files, the clipboard and undo
// snapshots, and the older fixed-record form of diagram files 11 to 13.
#include "gps/triplog.h"
#include "gps/triplogreport.h"

#include <QString>
#include <array>
#include <memory>
#include <vector>

namespace wl {

class TGPSReceiver;

// What the collection asks of the main window: saving the document (the
// automatic save while recording) and starting a new one. Installed by the
// program; nothing happens until then.
class TripLogCollectionHost {
public:
  virtual ~TripLogCollectionHost() = default;
  virtual bool saveDocument() { return false; }
  virtual void fileNew() {}
  virtual bool mainWindowExists() { return false; }
};
void installTripLogCollectionHost(TripLogCollectionHost* host);
TripLogCollectionHost& tripLogCollectionHost();

// The clipboard format of trip logs in chunk form.
inline const char* const TripLogClipboardFormat = "QLARD Trip Log";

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
  // Points tables close, recording and playback stop and the list empties;
  // then every log is freed (DeleteAllTripLogs) or handed to the caller in
  // list order (TakeAllTripLogs), without telling anyone they left.
  void DeleteAllTripLogs();
  std::vector<std::unique_ptr<TTripLog>> TakeAllTripLogs();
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

  // ---- The list -------------------------------------------------------------
  // -1 when the log is not in the collection.
  int IndexOfTripLog(const TTripLog* log) const;
  // Puts a log at the index (clamped to the list); the collection owns it.
  TTripLog* InsertTripLog(int index, std::unique_ptr<TTripLog> log);
  // Stops recording and appends an empty log for an importer or a download
  // to fill; without a diagram window, offers a new document.
  TTripLog* AddNewTripLog();
  // Takes a log out of the list: with an undo step (and not freed) the step
  // takes it over; freed when asked; otherwise handed back to the caller.
  std::unique_ptr<TTripLog> RemoveTripLog(TTripLog* log, bool freeIt, bool withUndo);
  // Removes the logs with an undo step each; copied to the clipboard as KML
  // first when asked (cut).
  void RemoveTripLogs(const std::vector<TTripLog*>& logs, bool copyFirst);
  // Rebuilds the GPS View's trip list.
  void FillTripListView();

  // ---- Recording, playback and the picked point ----------------------------
  // Live recording is on; Recording receives the fixes. The log recorded
  // is remembered rather than taken as the last one, so that a log pasted,
  // imported or given back by Undo behind it receives nothing; when the
  // recorded log leaves the list, recording stops.
  bool Logging = false;
  TTripLog* Recording = nullptr;
  int PointsSinceSave = 0;
  // The log played back, the point reached (-1 before the first), the frames
  // between the previous point and it and how many are still to be shown,
  // the Earth-centred positions of those two points, the frame step (days).
  TTripLog* PlaybackLog = nullptr;
  int PlaybackIndex = -1;
  int FramesInStep = 0;
  int FramesRemaining = 0;
  std::array<double, 3> PreviousPosition{};
  std::array<double, 3> NextPosition{};
  double FrameStep = 1.0;
  bool StoppingPlayback = false;
  // The trip-log point picked on a diagram.
  int SelectedLog = -1;
  int SelectedPoint = -1;
  bool PointSelected = false;

  // The log being recorded.
  bool IsRecording(const TTripLog* log) const { return Logging && log && log == Recording; }
  // A split of the recorded log records on into its second part, and the
  // undo of that split back into the first.
  void HandOverRecording(const TTripLog* from, TTripLog* to) {
    if (Recording == from) Recording = to;
  }
  bool IsPlayingBack() const { return PlaybackLog || StoppingPlayback; }
  // The last point of a log that is shown: the playback position while it is
  // played back, else its last point.
  int LastShownTripPoint(const TTripLog& log) const;
  TTripLog* SelectedTripLog() const { return TripLogAt(SelectedLog); }

  // Live recording on or off; off drops a log that never got a fix.
  void SetLogging(bool on);
  // A fix of the receiver whose position or track-point signal fired; the
  // last log receives it while recording or downloading.
  void RecordReceiverPoint(TGPSReceiver& receiver);

  void ClearSelectedPoint();
  void SelectedPointHint(QString& title, QString& text) const;
  // Act on the picked point after their question; whether the user agreed.
  bool DisableSelectedPoint();
  bool SplitAtSelectedPoint();

  // Playback of one log at its own pace: each frame one frame step of trip
  // time, positions interpolated between readings.
  void BeginPlayback(TTripLog* log);
  void PlayTripLog(TTripLog* log);
  // Moves on by frames (back when negative); the real time (s) of one frame,
  // 0 when nothing plays or playback ended.
  double AdvancePlayback(int frames);
  int PlaybackStepMilliseconds() const;
  // The played-back vehicle's state; false (all zero) when nothing plays.
  bool GetPlaybackState(std::array<double, 6>& state) const;

  // The logs as KML (mode 2) or GPX (mode 3) text and in chunk form under
  // "QLARD Trip Log", on the clipboard together.
  void CopyToClipboard(const std::vector<TTripLog*>& logs, int mode);
  // The chunk form from the clipboard with one undo step; plain text goes to
  // the track import.
  void PasteFromClipboard();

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
