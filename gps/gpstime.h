#pragma once
// Date-times as stored in trip logs and used by the receivers: days since
// 30 December 1899 with the time of day as the fraction, UTC unless a name
// says local.
#include <QDateTime>
#include <QString>

namespace wl {

using TDateTime = double;

// 1 January 1996: fix times before it count as "none" in the gap test.
constexpr TDateTime DateTime1996 = 35065.0;
constexpr double SecondsPerDay = 86400.0;

// False (and `out` untouched) unless the fields form a real date and time.
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& out);

QDateTime DateTimeToQDateTime(TDateTime value, Qt::TimeSpec spec = Qt::UTC);
// The wall-clock fields of `value` (its own time spec is ignored).
TDateTime QDateTimeToDateTime(const QDateTime& value);

// The PC's clock.
TDateTime NowUTC();

// Local wall-clock time to UTC; 0 when the system has no time-zone information.
TDateTime LocalTimeToUTC(TDateTime local);
// False (Local untouched) when the conversion is impossible; callers then use the UTC value.
bool UTCToLocalTime(TDateTime utc, TDateTime& local);

// The date the program was built (UTC midnight).
TDateTime ProgramBuildDate();

}  // namespace wl
