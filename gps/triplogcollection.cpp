/*
 * Owns the open trip logs in one list and moves them to and from streams and files. Callers work
 * with raw pointers, which stay valid as the list grows because just the owning pointers move. A
 * log read from a stream is added once it is complete, so damaged data costs that log and those
 * after it, not the earlier ones. Trip files use the same stream code behind a check of their
 * first chunk header.
 */
#include "gps/triplogcollection.h"

#include "model/network.h"
#include "platform/prompt.h"

#include <QFile>
#include <QSaveFile>
#include <utility>

namespace wl {


TTripLogCollection::TTripLogCollection() = default;
TTripLogCollection::~TTripLogCollection() = default;

// Gives -1 for an empty log that is not being played, so callers must expect an index before the
// first point.
int TTripLogCollection::LastShownTripPoint(const TTripLog& log) const {
  return PlaybackLog == &log ? PlaybackIndex : int(log.Points.size()) - 1;
}

TTripLog* TTripLogCollection::TripLogAt(int index) const {
  return index >= 0 && size_t(index) < logs_.size() ? logs_[size_t(index)].get() : nullptr;
}

TTripLog* TTripLogCollection::Add(std::unique_ptr<TTripLog> log) {
  logs_.push_back(std::move(log));
  return logs_.back().get();
}

std::vector<std::unique_ptr<TTripLog>> TTripLogCollection::TakeAllTripLogs() {
  if (auto& hook = TripLogViewHooks().ClosePointsTables)
    for (auto& log : logs_) hook(log.get());
  // Remembered because Logging has to be off already when the actions are refreshed.
  const bool wasLogging = Logging;
  Logging = false;
  Recording = nullptr;
  PointsSinceSave = 0;
  // Playback holds a raw pointer to its log, so it ends while the list still owns that log.
  if (PlaybackLog) PlayTripLog(nullptr);
  if (wasLogging)
    if (auto& hook = TripLogViewHooks().RefreshActions) hook();
  if (auto& hook = TripLogViewHooks().ClearTripList) hook();
  ClearSelectedPoint();
  return std::exchange(logs_, {});
}

void TTripLogCollection::DeleteAllTripLogs() {
  std::vector<std::unique_ptr<TTripLog>> taken = TakeAllTripLogs();
  // Freed last to first; each tells its windows that it is gone.
  while (!taken.empty()) taken.pop_back();
}

void TTripLogCollection::TakeAll(TTripLogCollection& other) {
  for (auto& log : other.logs_) logs_.push_back(std::move(log));
  other.logs_.clear();
}

void TTripLogCollection::WriteToStream(ByteWriter& writer, bool chunked) {
  if (chunked) {
    for (auto& log : logs_) log->WriteChunks(writer);
    return;
  }
  // WriteOldRecord may decline a log, so the count is known only at the end. A zero holds its
  // place and is patched: with 5 logs of which 3 are written, it becomes 3.
  const qint64 countPos = writer.pos();
  writer.write(uint32_t(0));
  uint32_t written = 0;
  const int plan = CurrentPlanIndex();
  for (auto& log : logs_) written += log->WriteOldRecord(writer, plan) ? 1 : 0;
  writer.patch(countPos, written);
}

void TTripLogCollection::ReadFromStream(ByteReader& reader, int fileVersion, int plan) {
  int kept = 0;
  try {
    if (fileVersion > 13) {
      while (!reader.atEnd()) {
        // Peeking consumes nothing, so a head of another kind is still unread when the loop ends.
        uint8_t kind = 0;
        if (!reader.peek(&kind, 1) || kind != TripChunkKind) break;
        auto log = std::make_unique<TTripLog>();
        log->ReadChunks(reader, fileVersion);
        Add(std::move(log));
        ++kept;
      }
    } else {
      const qint64 countPos = reader.pos();
      const uint32_t count = reader.read<uint32_t>();
      // Each log takes at least its record and its point count.
      if (!reader.fits(count, qint64(sizeof(TTripLogOldRecord) + sizeof(uint32_t))))
        throw StreamError(QStringLiteral("The trip-log section at byte %1 claims %2 trip logs, but only %3 bytes remain.")
                              .arg(countPos)
                              .arg(count)
                              .arg(reader.remaining()),
                          countPos);
      for (uint32_t i = 0; i < count; ++i) {
        auto log = std::make_unique<TTripLog>();
        log->ReadOldRecord(reader, fileVersion, plan);
        Add(std::move(log));
        ++kept;
      }
    }
  } catch (const TripLogReadError&) {
    // TripLogReadError is itself a StreamError; without this earlier handler the next one would
    // wrap it again and replace its count of kept logs.
    throw;
  } catch (const StreamError& e) {
    throw TripLogReadError(e, kept);
  }
}

bool TTripLogCollection::LoadTripFile(const QString& fileName) {
  QFile file(fileName);
  QByteArray data;
  if (file.open(QIODevice::ReadOnly)) data = file.readAll();
  TTripChunkHeader first;
  ByteReader probe(data);
  // A file that did not open leaves the data empty, and one shorter than a header fails the peek;
  // both get the same message as a wrong header.
  if (!file.isOpen() || !probe.peek(&first, sizeof first) || first.Kind != TripChunkKind || first.Id != TCHeader ||
      first.A != 1) {
    messageDlg(QStringLiteral("The file\r\t\"%1\"\ris not a valid QLARD Trip Log file.").arg(fileName),
               PromptKind::Error, PbOk | PbHelp, 200);
    return false;
  }
  ByteReader reader(data);
  const int before = Count();
  try {
    ReadFromStream(reader, TripLogChunkFileVersion, 0);
  } catch (const TripLogReadError& e) {
    QString text = QStringLiteral("The file\r\t\"%1\"\ris damaged:\r%2").arg(fileName, e.message());
    if (e.keptLogs() > 0)
      text += QStringLiteral("\rThe %1 trip log(s) read before the damage were added.").arg(e.keptLogs());
    messageDlg(text, PromptKind::Error, PbOk);
  }
  // Comparing counts makes a damaged file succeed when at least one log was read before the
  // damage.
  return Count() > before;
}

bool TTripLogCollection::SaveTripFile(const QString& fileName, const std::vector<TTripLog*>& logs, QString* error) {
  QByteArray bytes;
  ByteWriter writer(bytes);
  for (TTripLog* log : logs)
    if (log) log->WriteChunks(writer);
  // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
  // leaves the old file as it was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace wl
