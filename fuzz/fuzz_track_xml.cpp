// The track scanner against QXmlStreamReader: a GPX or KML file imported
// through each of the two readers.
// Promises:
// - whatever the scanner reads gives what QXmlStreamReader gives: the same
//   count, log records, notes, points to the bit, and messages;
// - whatever the scanner refuses changes nothing (the import then goes to
//   QXmlStreamReader alone).
#include "fuzzsupport.h"
#include "gps/trackimport.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"

#include <QBuffer>

using namespace wl;

namespace {

template <class T>
QByteArray bits(const T& v) {
  return QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
}

// Everything the import leaves: the count, the logs, the messages.
QByteArray importWith(const QByteArray& bytes, TrackXmlReading reading) {
  TripLogs().DeleteAllTripLogs();
  fuzz::Prompts().clear();
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  const int added = ImportTrackDevice(buffer, reading);
  QByteArray out = QByteArray::number(added) + '\n';
  for (int i = 0; i < TripLogs().Count(); ++i) {
    const TTripLog& log = *TripLogs().TripLogAt(i);
    out += bits(log.Header) + log.Note.toUtf8() + '\n';
    out += QByteArray(reinterpret_cast<const char*>(log.Points.data()),
                      qsizetype(log.Points.size() * sizeof(TTripLogPoint)));
  }
  for (const auto& request : fuzz::Prompts().requests()) out += request.text.toUtf8() + '\n';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Initialize();
  const QByteArray bytes = fuzz::Bytes(data, size);
  const QByteArray scanner = importWith(bytes, TrackXmlReading::ScannerOnly);
  const QByteArray qt = importWith(bytes, TrackXmlReading::QtOnly);
  // A refusal reads "-1" alone: no log added, no message.
  if (scanner != "-1\n")
    FUZZ_PROMISE(scanner == qt, QString::fromLatin1(scanner.left(200).toHex()) + QStringLiteral(" / ") +
                                    QString::fromLatin1(qt.left(200).toHex()));
  TripLogs().DeleteAllTripLogs();
  return 0;
}
