/*
 * Turns a combined UTDF file into lines, reads and writes its network section, and passes the
 * lines to the four tables. On reading, one list of lines serves everything: the network section
 * and each table search it for their own records. On writing, each part appends to the same list,
 * so the order of the calls is the order of the sections in the file.
 */
#include "utdf/utdfcombined.h"

#include "platform/cp1252.h"

#include <QFile>

namespace wl {

void StripTrailingCommas(QStringList& lines) {
  for (QString& line : lines) {
    // Commas within the line stay, as they mark empty columns: "a,,b,," becomes "a,,b".
    qsizetype n = line.size();
    while (n > 0 && line[n - 1] == u',') --n;
    line.truncate(n);
  }
}

bool LoadUtdfCombinedLines(const QString& fileName, QStringList& lines) {
  // Cleared before the file is opened, so a failed read leaves an empty list and not the former
  // lines.
  lines.clear();
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return false;
  // Lines end at CR LF, CR or LF, as TextLines splits them; each is decoded
  // from the bytes once, its trailing commas left out before it is.
  const QByteArray bytes = f.readAll();
  const char* d = bytes.constData();
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n) {
    const qsizetype start = i;
    while (i < n && d[i] != '\n' && d[i] != '\r') ++i;
    qsizetype end = i;
    while (end > start && d[end - 1] == ',') --end;
    // The characters start uninitialised, so the loop must fill all end - start of them. The
    // length is exact because each Windows-1252 byte becomes one UTF-16 unit.
    QString line(end - start, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(line.data());
    for (qsizetype k = start; k < end; ++k) {
      const auto b = static_cast<unsigned char>(d[k]);
      out[k - start] = b < 0x80 ? char16_t(b) : cp1252ToUnicode(b);
    }
    lines.append(std::move(line));
    if (i < n) {
      // CR LF counts as one line end. An end at the last byte adds no empty line after it: "a\r\n"
      // gives one line, "a\n\nb" gives three.
      if (d[i] == '\r' && i + 1 < n && d[i + 1] == '\n') ++i;
      ++i;
    }
  }
  return true;
}

namespace {

// Key (before the first comma, trimmed) and value (after it, trimmed).
void splitRecord(QStringView line, QStringView& key, QStringView& value) {
  const qsizetype comma = line.indexOf(u',');
  key = (comma < 0 ? line : line.left(comma)).trimmed();
  value = comma < 0 ? QStringView() : line.mid(comma + 1).trimmed();
}

}  // namespace

void ReadUtdfNetworkSection(TUtdfExchange& exchange, const QStringList& lines, float defaultYellow,
                            float defaultAllRed) {
  // The defaults go in first, so a record that is missing or does not parse leaves a defined
  // value.
  exchange.UtdfMetric = false;
  exchange.UtdfYellowTime = defaultYellow;
  exchange.UtdfAllRedTime = defaultAllRed;
  qsizetype start = 0;
  while (start < lines.size() && QStringView(lines[start]).trimmed().compare(QLatin1String("[Network]"), Qt::CaseInsensitive) != 0)
    ++start;
  // The scan runs on to the last line, past the section's end. The flags let the first record of
  // each name count, even if its value did not parse, so a later one cannot override it.
  bool metricSeen = false, yellowSeen = false, allRedSeen = false;
  QStringView key, value;
  for (qsizetype i = start; i < lines.size(); ++i) {
    splitRecord(lines[i], key, value);
    if (!metricSeen && key.compare(QLatin1String("METRIC"), Qt::CaseInsensitive) == 0) {
      metricSeen = true;
      bool ok = false;
      const int v = value.toInt(&ok);
      // Only 1 means metric; another number clears the flag.
      if (ok) exchange.UtdfMetric = v == 1;
    } else if (!yellowSeen && key.compare(QLatin1String("YELLOWTIME"), Qt::CaseInsensitive) == 0) {
      yellowSeen = true;
      double v = 0;
      if (ParsePointNumber(value, v)) exchange.UtdfYellowTime = float(v);
    } else if (!allRedSeen && key.compare(QLatin1String("ALLREDTIME"), Qt::CaseInsensitive) == 0) {
      allRedSeen = true;
      double v = 0;
      if (ParsePointNumber(value, v)) exchange.UtdfAllRedTime = float(v);
    }
  }
}

void WriteUtdfNetworkSection(const TUtdfExchange& exchange, QStringList& lines) {
  lines << QStringLiteral("[Network]") << QStringLiteral("Network Settings") << QStringLiteral("RecordName,Data")
        << QStringLiteral("Metric,%1").arg(exchange.UtdfMetric ? 1 : 0)
        << QStringLiteral("YellowTime,%1").arg(FormatUtdfNumber(exchange.UtdfYellowTime, 1))
        << QStringLiteral("AllRedTime,%1").arg(FormatUtdfNumber(exchange.UtdfAllRedTime, 1));
}

void ReadCombinedUtdfTables(const QStringList& lines, TUtdfTimingsTable& timings, TUtdfPhasingsTable& phasings,
                            TUtdfLanesTable& lanes, TUtdfLayoutTable& layout) {
  timings.ReadFromCombinedLines(lines);
  phasings.ReadFromCombinedLines(lines);
  lanes.ReadFromCombinedLines(lines);
  layout.ReadFromCombinedLines(lines);
}

void BuildCombinedUtdfLines(QStringList& lines, TUtdfTimingsTable& timings, TUtdfPhasingsTable& phasings,
                            TUtdfLanesTable& lanes, TUtdfLayoutTable& layout) {
  // The network section comes from the layout table's exchange, so the four tables are expected to
  // share one.
  WriteUtdfNetworkSection(layout.Exchange, lines);
  layout.AppendCombinedSections(lines);
  lanes.AppendCombinedSections(lines);
  timings.AppendCombinedSections(lines);
  phasings.AppendCombinedSections(lines);
}

}  // namespace wl
