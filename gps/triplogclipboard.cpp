// Trip logs on the clipboard: KML or GPX text for other programs and the
// chunk form under "QLARD Trip Log" for this one, offered together.
#include "gps/triplogcollection.h"
#include "gps/triplogexchange.h"
#include "gps/ttanddsettings.h"
#include "model/clipboardstream.h"
#include "model/document.h"
#include "model/network.h"
#include "model/undohooks.h"
#include "platform/clipboard.h"
#include "platform/prompt.h"

#include <QFileInfo>

namespace wl {

void TTripLogCollection::CopyToClipboard(const std::vector<TTripLog*>& logs, int mode) {
  if (logs.empty()) return;
  // Null entries are skipped in both loops below, so the text and the chunk form are built from
  // the same logs.
  RestoreTTandDSettings();
  QStringList parts;
  for (TTripLog* log : logs)
    if (log) WriteTextTable(*log, parts, mode);
  QString text;
  // The KML document is named after the diagram with just its last suffix dropped, so a diagram
  // "Main.St.x" gives "Main.St.kml". Any other mode produces GPX.
  if (mode == TMKml)
    text = KmlDocument(QFileInfo(DiagramFileName()).completeBaseName() + QStringLiteral(".kml"), parts);
  else
    text = GpxDocument(parts);
  TClipboardStream stream;
  ByteWriter out(stream.Bytes());
  for (TTripLog* log : logs)
    if (log) log->WriteChunks(out);
  QList<ClipboardEntry> entries;
  const QByteArray block = stream.ClipboardBlock();
  if (!block.isEmpty()) entries.append(ClipboardEntry{QString::fromLatin1(TripLogClipboardFormat), block});
  clipboard().setEntries(entries, text);
}

void TTripLogCollection::PasteFromClipboard() {
  TClipboardStream stream;
  const ClipboardLoad loaded = stream.LoadFromClipboard(QString::fromLatin1(TripLogClipboardFormat));
  // Damaged data ends the paste before the undo step is recorded, and the plain text is not tried
  // instead.
  if (loaded == ClipboardLoad::Damaged) {
    showError(DamagedClipboardMessage());
    return;
  }
  if (loaded == ClipboardLoad::Loaded && stream.Size() > 0) {
    // The step has to come before the read, which may throw after it has already appended some
    // logs.
    undoRecorder().PasteTripLog();
    ByteReader in(stream.Bytes());
    try {
      ReadFromStream(in, TripLogChunkFileVersion, CurrentPlanIndex());
    } catch (const TripLogReadError& e) {
      QString text = QStringLiteral("The trip logs on the clipboard are damaged:\r%1").arg(e.message());
      if (e.keptLogs() > 0)
        text += QStringLiteral("\rThe %1 trip log(s) read before the damage were added.").arg(e.keptLogs());
      // No return here: logs kept from before the damage still have to reach the list view and
      // mark the document as changed.
      showError(text);
    }
    FillTripListView();
    MarkDocumentChanged(DCTripLogs);
    return;
  }
  // Reached when the chunk form is absent or empty; without an installed import hook the text is
  // ignored.
  const QString text = clipboard().text();
  if (!text.isEmpty())
    if (auto& hook = TripLogViewHooks().ImportTrackText) hook(text);
}

}  // namespace wl
