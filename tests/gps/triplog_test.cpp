// Trip-log records, points, derived values and texts.
#include "gps/triplog.h"
#include "model/geodesy.h"
#include "model/network.h"
#include "model/preferences.h"
#include "triplogtestsupport.h"

#include <cfloat>
#include <cstddef>
#include <gtest/gtest.h>

using namespace wl;
using namespace wl::test;

// The offsets pin the layout: a field inserted or widened moves those behind it, and records in
// existing files would be read wrongly. There is no slack in places; OwnCycleStart at 119, for
// instance, has one byte before the next field at 120.
TEST(TripLogRecords, FieldsSitWhereTheFilesExpectThem) {
  EXPECT_EQ(offsetof(TTripLogHeader, StartTime), 64u);
  EXPECT_EQ(offsetof(TTripLogHeader, Applicability), 104u);
  EXPECT_EQ(offsetof(TTripLogHeader, Color), 108u);
  EXPECT_EQ(offsetof(TTripLogHeader, Period), 116u);
  EXPECT_EQ(offsetof(TTripLogHeader, OwnCycleStart), 119u);
  EXPECT_EQ(offsetof(TTripLogHeader, OwnCycleStartTime), 120u);
  EXPECT_EQ(offsetof(TTripLogHeader, Signature), 128u);
  EXPECT_EQ(offsetof(TTripLogHeader, LineWidth), 152u);
  EXPECT_EQ(offsetof(TTripLogOldRecord, Applies), 104u);
  EXPECT_EQ(offsetof(TTripLogOldRecord, Origin), 107u);
  EXPECT_EQ(offsetof(TTripLogOldRecord, TimeShift), 112u);
  TTripLog log;
  EXPECT_FLOAT_EQ(log.Header.LineWidth, 0.015f);
  EXPECT_EQ(log.SignatureState, DSUnsigned);
}

// A disabled point is marked by a negative time, so no extra field is needed. Zero has no negative
// that compares as smaller, so it becomes -FLT_MIN and turns back into exactly 0.
TEST(TripLogPoints, DisablingIsItsOwnInverse) {
  EXPECT_EQ(ToggledTripTime(0.0f), -FLT_MIN);
  EXPECT_EQ(ToggledTripTime(ToggledTripTime(0.0f)), 0.0f);
  const float t = 0.0123f;
  // Changing a sign loses no bits, so the time returns exactly however often it is toggled.
  EXPECT_EQ(ToggledTripTime(ToggledTripTime(t)), t);
  auto log = sampleTripLog(5);
  EXPECT_EQ(log->EnabledPointCount(), 5);
  SetTripPointEnabled(*log, 0, false);
  SetTripPointEnabled(*log, 2, false);
  SetTripPointEnabled(*log, 2, false);  // already disabled: unchanged
  EXPECT_EQ(log->EnabledPointCount(), 3);
  // The search starts after the index given: -1 includes the first point, and the number of
  // points, here 5, means that none is left.
  EXPECT_EQ(NextEnabledTripPoint(*log, -1), 1);
  EXPECT_EQ(NextEnabledTripPoint(*log, 1), 3);
  EXPECT_EQ(NextEnabledTripPoint(*log, 4), 5);
  SetTripPointEnabled(*log, 0, true);
  EXPECT_EQ(log->Points[0].Time, 0.0f);
  EXPECT_TRUE(IsTripPointEnabled(*log, 0));
  EXPECT_FALSE(IsTripPointEnabled(*log, 2));
  // An index beyond the points counts as not enabled.
  EXPECT_FALSE(IsTripPointEnabled(*log, 99));
}

// Times must increase by their size without the sign, since a disabled point has a negative one.
// Of the five readings the third repeats a second and the fourth goes back, so the points at 0, 1
// and 2 s remain.
TEST(TripLogPoints, RecalculateDropsNonIncreasingTimesAndFillsSpeedsAndHeadings) {
  TTripLog log;
  log.Header.RefLatitude = 0.5;
  const float second = float(1 / 86400.0);
  // 10 m north per second; a repeated and a decreasing time in between.
  const double r = ECEFLength(GeodeticToECEF(0.5, 0, 0));
  // Positions are offsets in radians, so 10 m is 10 divided by the earth's radius at the reference
  // latitude.
  const float step = float(10.0 / r);
  log.Points = {{0, 0, 0, 0, 0, 0}, {second, 0, step, 0, 0, 0}, {second, 0, 5 * step, 0, 0, 0},
                {0.5f * second, 0, 0, 0, 0, 0}, {ToggledTripTime(2 * second), 0, 2 * step, 0, 0, 0}};
  log.Recalculate(false, false);
  ASSERT_EQ(log.Points.size(), 3u);
  // The first and the last point get values too, although each has a neighbour on one side only.
  // Had the dropped reading at 5 steps counted, a speed would be far from 10.
  for (const auto& p : log.Points) {
    EXPECT_NEAR(p.Speed, 10.0, 1e-3);
    EXPECT_NEAR(p.Heading, 0.0, 1e-6);
  }
  EXPECT_NEAR(log.LocalRadius, r, 1e-6);
  EXPECT_NEAR(log.CosRefLatitude, std::cos(0.5), 1e-15);

  // Recorded speeds, no headings: both recomputed, but the last speed kept.
  TTripLog east;
  east.Points = {{0, 0, 0, 0, 3, 0}, {second, step, 0, 0, 3, 0}, {2 * second, 2 * step, 0, 0, 3, 0}};
  east.Recalculate(false, false);
  // The step was made with the radius at latitude 0.5, but this log lies on the equator, where the
  // ellipsoid is wider; the same angle is slightly more than 10 m there.
  EXPECT_NEAR(east.Points[0].Speed, 10.0 * ECEFLength(GeodeticToECEF(0, 0, 0)) / r, 1e-3);
  EXPECT_FLOAT_EQ(east.Points[2].Speed, 3.0f);
  EXPECT_NEAR(east.Points[2].Heading, M_PI / 2, 1e-6);
}

TEST(TripLogPoints, MovingTimeCountsStepsBetweenMovingEnabledPoints) {
  auto log = sampleTripLog(10);  // one second apart, all moving
  // Ten points have nine steps between them.
  EXPECT_NEAR(log->MovingTime(0, 9), 9.0, 1e-3);
  EXPECT_NEAR(log->MovingTime(2, 5), 3.0, 1e-3);
  // Indices outside the log are cut to its ends.
  EXPECT_NEAR(log->MovingTime(-5, 99), 9.0, 1e-3);
  log->Points[4].Speed = 0.1f;  // stopped: the steps on both sides do not count
  // The steps 3 to 4 and 4 to 5 are lost, 9 - 2 = 7.
  EXPECT_NEAR(log->MovingTime(0, 9), 7.0, 1e-3);
  SetTripPointEnabled(*log, 4, false);  // skipped: the step 3 to 5 counts
  EXPECT_NEAR(log->MovingTime(0, 9), 9.0, 1e-3);
  SetTripPointEnabled(*log, 0, false);
  // Counting now begins at point 1, and a range that is empty or reversed gives exactly 0.
  EXPECT_NEAR(log->MovingTime(0, 9), 8.0, 1e-3);
  EXPECT_EQ(log->MovingTime(5, 5), 0.0);
  EXPECT_EQ(log->MovingTime(7, 3), 0.0);
}

TEST(TripLogPoints, AddPointDropsRepeatsAndKeepsAStandingVehicleInPlace) {
  auto log = sampleTripLog(0);
  // Fills LocalRadius even though the log has no points yet; the length of a metre below is
  // derived from it.
  log->Recalculate(false, false);
  const float s = float(1 / 86400.0);
  const float metre = float(1.0 / log->LocalRadius);
  log->AddPoint({0, 0, 0, 0, 5, 0});
  log->AddPoint({0, 0, 0, 0, 5, 0});
  EXPECT_EQ(log->Points.size(), 1u);
  // A reading replaces the last one when both are slow and close together. The first slow reading
  // follows a moving one and is therefore kept, so the start of the standstill is not lost.
  log->AddPoint({s, 0, 0.5f * metre, 0, 0.1f, 0});
  log->AddPoint({2 * s, 0, 0.7f * metre, 0, 0.1f, 0});
  EXPECT_EQ(log->Points.size(), 2u) << "the second reading is appended, the third overwrites";
  log->AddPoint({3 * s, 0, 0.9f * metre, 0, 0.1f, 0});
  log->AddPoint({4 * s, 0, 1.0f * metre, 0, 0.1f, 0});
  EXPECT_EQ(log->Points.size(), 2u);
  // Overwriting takes over the later time, so the last point shows how long the vehicle has stood.
  EXPECT_EQ(log->Points.back().Time, 4 * s);
  log->AddPoint({5 * s, 0, 1.1f * metre, 0, 0.3f, 0});
  EXPECT_EQ(log->Points.size(), 3u) << "moving again";
  log->AddPoint({6 * s, 0, 3.0f * metre, 0, 0.1f, 0});
  EXPECT_EQ(log->Points.size(), 4u) << "slow but 1.9 m on";
  // Adding points also marks the diagram as changed.
  EXPECT_FALSE(DiagramSaved());
}

TEST(TripLogTexts, DurationNamesAndNotes) {
  auto log = sampleTripLog(0);
  EXPECT_EQ(log->DurationText(), QStringLiteral("0"));
  // Times are fractions of a day; 25 hours must not fold into one day and one hour.
  log->Points.push_back({float(25.0 / 24), 0, 0, 0, 0, 0});
  EXPECT_EQ(log->DurationText(), QStringLiteral("25:00:00"));
  // 3662 s. A float of days can fall a fraction of a millisecond short of it, so cutting off
  // instead of rounding could show 1:01:01.
  log->Points.back().Time = float((3600 + 62) / 86400.0);
  EXPECT_EQ(log->DurationText(), QStringLiteral("1:01:02"));

  EXPECT_EQ(log->DisplayName(), QStringLiteral("Main Street eastbound"));
  log->Header.Origin = TOKMLUnverifiable;
  EXPECT_EQ(log->DisplayName(), QStringLiteral("(imported) Main Street eastbound"));
  EXPECT_FALSE(log->IsTrustworthy());
  // Bit 12 turns off the mark for imported logs. The preferences are shared, so the bit is cleared
  // again after the check.
  DesktopPrefs.WarningsOff |= 1u << 12;
  EXPECT_EQ(log->DisplayName(), QStringLiteral("Main Street eastbound"));
  DesktopPrefs.WarningsOff &= ~(1u << 12);
  log->Header.Origin = TOKMLVerified;
  // A verified origin is not enough: an invalid signature alone takes the trust away.
  log->SignatureState = DSInvalid;
  EXPECT_FALSE(log->IsTrustworthy());

  EXPECT_EQ(log->NoteAsHtml(), QString());
  log->Note = QStringLiteral("Rain & <fog>\r\nSecond line\nThird");
  // \r\n makes one break, not two, and the note's own markup characters are escaped, so they show
  // as text.
  EXPECT_EQ(log->NoteAsHtml(), QStringLiteral("<br />Rain &amp; &lt;fog&gt;<br />Second line<br />Third"));

  QString title, hint;
  log->Note.clear();
  log->Header.Origin = TORecorded;
  log->SignatureState = DSValid;
  log->Header.TripType = TTBefore;
  log->Points.back().Speed = 4.4704f;  // 10 mph
  UnitPrefs.SpeedUnit = 2;
  log->PointHint(0, title, hint);
  EXPECT_EQ(title, QStringLiteral("Trip Log \"Main Street eastbound\""));
  // The start time in the middle is left unchecked, so the hint is compared in pieces. Its lines
  // are separated by \r, and points are numbered from 1.
  EXPECT_TRUE(hint.startsWith(QStringLiteral("\"Before\" type\rAM-period, Started "))) << hint.toStdString();
  EXPECT_TRUE(hint.contains(QStringLiteral("\rPoint #1, at 3662 seconds ("))) << hint.toStdString();
  EXPECT_TRUE(hint.endsWith(QStringLiteral("), 10.0 mph"))) << hint.toStdString();
  log->PointHint(1, title, hint);
  // An index past the last point clears the hint instead of leaving the text of the call before.
  EXPECT_TRUE(hint.isEmpty());

  // Periods 13 to 20 are lettered A to H; 21 has no name and gives an empty text.
  EXPECT_EQ(TripLogPeriodText(13), QStringLiteral("Period A"));
  EXPECT_EQ(TripLogPeriodText(20), QStringLiteral("Period H"));
  EXPECT_EQ(TripLogPeriodText(21), QString());
  EXPECT_EQ(TripLogTypeText(3), QStringLiteral("Atypical"));
  EXPECT_EQ(TripLogOriginText(99), QString());
}

TEST(TripLogPlans, ApplicabilityAndTheCycleStart) {
  TTripLog log;
  log.ClearHeader();
  EXPECT_EQ(log.Header.Applicability, 1);
  // A cleared header takes its cycle start from the current plan.
  EXPECT_EQ(log.Header.CycleStartTime, CurrentPlan().SignalCycleStartTime);
  EXPECT_FLOAT_EQ(log.Header.LineWidth, 0.015f);
  // The value 1 covers plan 5 as well, not just the first plan.
  EXPECT_TRUE(log.AppliesToTimingPlan(5));
  log.SetAppliesToTimingPlan(0, false);
  EXPECT_EQ(log.Header.Applicability, 0);
  log.Header.Applicability = 2;
  log.SetAppliesToTimingPlan(3, true);
  EXPECT_TRUE(log.AppliesToTimingPlan(3));
  EXPECT_FALSE(log.AppliesToTimingPlan(0));
  log.Header.CycleStartTime = 100;
  log.Header.OwnCycleStartTime = 200;
  // The log's own start is ignored until OwnCycleStart is set, even though it already holds a
  // value.
  EXPECT_EQ(log.CycleStartTime(), 100);
  log.Header.OwnCycleStart = 1;
  EXPECT_EQ(log.CycleStartTime(), 200);

  log.Header.Flags = 0;
  log.Header.TripType = TTAfter;
  EXPECT_EQ(log.DisplayColor(), DiagramColors[DCTripAfter]);
  // A type outside the known ones must fall back to a colour instead of being used as an index.
  log.Header.TripType = 200;  // damaged file
  EXPECT_EQ(log.DisplayColor(), DiagramColors[DCTripNeither]);
  log.Header.Flags = TLFOwnColor;
  log.Header.Color = 0x123456;
  // The type is still 200 here, so the log's own colour goes before the type.
  EXPECT_EQ(log.DisplayColor(), 0x123456u);
}
