/*
 * Converts between day-count doubles and Qt's date-times. Both directions share one epoch and one
 * milliseconds-per-day constant, and the local-time routines go through a QDateTime so that Qt
 * applies the time-zone rules. Input that cannot be converted comes out as an invalid QDateTime, 0
 * or false, depending on the routine.
 */
#include "gps/gpstime.h"

#include "platform/numeric.h"

#include <QDate>
#include <QLocale>
#include <QTimeZone>
#include <cmath>

namespace wl {

namespace {

const QDate& epoch() {
  static const QDate d(1899, 12, 30);
  return d;
}

constexpr qint64 MsPerDay = 86400000;

}  // namespace

// Noon on 1 January 1996 is 35065 whole days plus 43200000 / 86400000, so 35065.5.
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& out) {
  const QDate date(year, month, day);
  if (!date.isValid() || !QTime::isValid(hour, minute, second, msec)) return false;
  const qint64 days = epoch().daysTo(date);
  out = double(days) + double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / double(MsPerDay);
  return true;
}

QDateTime DateTimeToQDateTime(TDateTime value, Qt::TimeSpec spec) {
  // The bound keeps the product with MsPerDay well inside qint64; NaN and infinity also give an
  // invalid result, which the callers below test for.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return {};
  // Rounding to whole milliseconds before the split keeps a fraction just short of noon from
  // becoming 11:59:59.999.
  const qint64 ms = Round<qint64>(value * double(MsPerDay));
  qint64 days = ms / MsPerDay;
  qint64 rest = ms % MsPerDay;
  if (rest < 0) {  // negative values count the time of day forward from the whole day
    rest = -rest;
  }
  return QDateTime(epoch().addDays(days), QTime::fromMSecsSinceStartOfDay(int(rest)), spec);
}

TDateTime QDateTimeToDateTime(const QDateTime& value) {
  const QDate d = value.date();
  const QTime t = value.time();
  if (!d.isValid()) return 0.0;
  return double(epoch().daysTo(d)) + double(t.msecsSinceStartOfDay()) / double(MsPerDay);
}

TDateTime NowUTC() { return QDateTimeToDateTime(QDateTime::currentDateTimeUtc()); }

TDateTime LocalTimeToUTC(TDateTime local) {
  const QDateTime wall = DateTimeToQDateTime(local, Qt::LocalTime);
  if (!wall.isValid()) return 0.0;
  return QDateTimeToDateTime(wall.toUTC());
}

bool UTCToLocalTime(TDateTime utc, TDateTime& local) {
  const QDateTime u = DateTimeToQDateTime(utc, Qt::UTC);
  if (!u.isValid()) return false;
  const QDateTime l = u.toLocalTime();
  if (!l.isValid()) return false;
  local = QDateTimeToDateTime(l);
  return true;
}

TDateTime ProgramBuildDate() {
  // __DATE__ is "Mmm dd yyyy" in the C locale.
  static const TDateTime built = [] {
    // __DATE__ pads a one-digit day with a second space; simplified() removes it so that the
    // single "d" of the format matches.
    const QDate d = QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
    TDateTime v = 0.0;
    if (d.isValid()) TryEncodeDateTime(d.year(), d.month(), d.day(), 0, 0, 0, 0, v);
    return v;
  }();
  return built;
}

}  // namespace wl
