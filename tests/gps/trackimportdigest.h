// Everything a track import leaves, as bytes to compare: the count of logs
// added, each log's record and note, its points to the bit, and the
// messages asked. The tests and the fuzz target compare the two readers
// of track files through it.
#pragma once

#include "gps/trackimport.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "platform/prompt.h"

#include <QBuffer>
#include <QByteArray>

namespace wl::test {

template <class T>
QByteArray BitsOf(const T& v) {
  return QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
}

inline QByteArray TrackImportDigest(const QByteArray& bytes, TrackXmlReading reading, ScriptedPrompter& prompts) {
  TripLogs().DeleteAllTripLogs();
  prompts.clear();
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  const int added = ImportTrackDevice(buffer, reading);
  QByteArray out = QByteArray::number(added) + '\n';
  for (int i = 0; i < TripLogs().Count(); ++i) {
    const TTripLog& log = *TripLogs().TripLogAt(i);
    out += BitsOf(log.Header) + log.Note.toUtf8() + '\n';
    out += QByteArray(reinterpret_cast<const char*>(log.Points.data()),
                      qsizetype(log.Points.size() * sizeof(TTripLogPoint)));
  }
  for (const auto& request : prompts.requests()) out += request.text.toUtf8() + '\n';
  return out;
}

}  // namespace wl::test
