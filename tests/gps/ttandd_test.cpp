// The report's accumulators against two-pass statistics, and the report
// settings byte for byte: defaults, older layouts, the settings store and
// the configuration blocks.
#include "gps/triplogaccumulator.h"
#include "gps/ttanddsettings.h"
#include "model/documentfixture.h"
#include "model/preferences.h"
#include "platform/settings.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>

namespace wl {
namespace {

// ---- Accumulators ----------------------------------------------------------------

struct TwoPass {
  std::vector<double> values;
  // Gives 0 for an empty list, so there is no division by a count of 0.
  double mean() const {
    double s = 0;
    for (double v : values) s += v;
    return values.empty() ? 0 : s / values.size();
  }
  // Sample variance with divisor n - 1, taken in a second pass over the stored values around the
  // finished mean. For 10 and 14 the mean is 12, the squares add up to 4 + 4 = 8, and 8 / 1 = 8.
  // Fewer than two values give 0.
  double variance() const {
    if (values.size() < 2) return 0;
    const double m = mean();
    double s = 0;
    for (double v : values) s += (v - m) * (v - m);
    return s / (values.size() - 1);
  }
};

class AccumulatorTest : public test::DocumentTest {
protected:
  // Handed to every accumulator of these tests when it is constructed. The user column test also
  // hangs its column collection on it, before it makes its accumulator.
  TTandDReportState state;
  // Feeds one run's value of quantity q (one without a companion).
  void feed(TTripLogAccumulator& a, int q, double x, int type, int direction, bool entered = true) {
    // Each call stands for a run of its own: clear, register, then add. Leaving out the clearing
    // would let running sums of one run go on into the next.
    a.ClearCurrentRunValues();
    a.RegisterRun(entered, nullptr, 45500.3, true, type, direction);
    a.AddValue(q, nullptr, nullptr, x);
  }
};

TEST_F(AccumulatorTest, MeansDeviationsAndErrorsMatchTwoPasses) {
  // The fixed seed makes the generator repeat the same sequence on each execution, so a failure
  // can be reproduced.
  std::mt19937 random(7);
  // The second offset is the hard case for precision. Squares of values near 1e7 are about 1e14,
  // where neighbouring doubles lie 1/64 apart, while the variance looked for is about 0.0001. A
  // plain sum of squares would lose it.
  for (double offset : {0.0, 1e7}) {
    TTripLogAccumulator a(state, true);
    TwoPass expected[2][3];
    std::normal_distribution<double> spread(0, offset == 0 ? 20 : 0.01);
    for (int i = 0; i < 300; ++i) {
      // About 50 of the 300 values fall to each pair of direction and type. The standard error
      // below divides by the count, so no pair may stay empty.
      const int d = int(random() % 2), t = int(random() % 3);
      const double x = offset + 50 + spread(random);
      feed(a, 6, x, t, d);
      expected[d][t].values.push_back(x);
    }
    for (int d = 0; d < 2; ++d)
      for (int t = 0; t < 3; ++t) {
        // Selects the direction and type that the following RunCount and Statistic calls answer
        // for.
        a.SetCurrent(d, t);
        const TwoPass& e = expected[d][t];
        // The tolerance for the mean grows with the values: 1e-9 near 50, and 1e-9 * 1e7 = 0.01
        // near ten million.
        const double scale = offset == 0 ? 1e-9 : 1e-9 * offset;
        EXPECT_EQ(a.RunCount(), int(e.values.size()));
        EXPECT_NEAR(a.Statistic(6, TSAverage, false), e.mean(), scale);
        EXPECT_NEAR(a.Statistic(6, TSStdDev, false), std::sqrt(e.variance()), offset == 0 ? 1e-9 : 1e-6);
        EXPECT_NEAR(a.Statistic(6, TSStdErr, false), std::sqrt(e.variance() / e.values.size()),
                    offset == 0 ? 1e-9 : 1e-6);
      }
    // Pooled with the other direction: the two-pass statistics of the union.
    TTripLogAccumulator& paired = a;
    // The accumulator holds both directions, so it can be its own partner. The partner is set
    // before any statistic is asked for with true as its last argument, and taken away again after
    // the loop.
    a.SetPairedAccumulator(&paired);
    for (int t = 0; t < 3; ++t) {
      a.SetCurrent(0, t);
      // A copy, so that adding the other direction's values leaves the expected lists as they
      // were.
      TwoPass both = expected[0][t];
      both.values.insert(both.values.end(), expected[1][t].values.begin(), expected[1][t].values.end());
      EXPECT_NEAR(a.Statistic(6, TSAverage, true), both.mean(), offset == 0 ? 1e-9 : 1e-2);
      EXPECT_NEAR(a.Statistic(6, TSStdDev, true), std::sqrt(both.variance()), offset == 0 ? 1e-9 : 1e-6);
      EXPECT_NEAR(a.Statistic(6, TSStdErr, true), std::sqrt(both.variance() / both.values.size()),
                  offset == 0 ? 1e-9 : 1e-6);
    }
    a.SetPairedAccumulator(nullptr);
  }
}

TEST_F(AccumulatorTest, MediansOfOddAndEvenCountsInSinglePrecision) {
  TTripLogAccumulator a(state, true);
  // Fed out of order on purpose. Sorted they are 1.2, 3.1, 9.7, with 3.1 in the middle.
  for (double x : {3.1, 9.7, 1.2}) feed(a, 6, x, 1, 0);
  for (double x : {4.4, 2.2, 8.8, 6.6}) feed(a, 6, x, 2, 0);
  a.SetCurrent(0, 1);
  // The comparison is exact: the expected value is 3.1 rounded to float and widened again, which
  // differs from the double 3.1. A median kept in double precision would fail here.
  EXPECT_EQ(a.Statistic(6, TSMedian, false), double(3.1f));
  a.SetCurrent(0, 2);
  // Sorted: 2.2, 4.4, 6.6, 8.8. An even count takes the mean of the middle two, about 5.5, and
  // that mean is formed in double from the two floats.
  EXPECT_EQ(a.Statistic(6, TSMedian, false), (double(4.4f) + double(6.6f)) / 2);
  // After (type 2) minus Before (type 1), about 5.5 - 3.1 = 2.4, although the selected type is 2.
  EXPECT_EQ(a.Statistic(6, TSMedianDifference, false), (double(4.4f) + double(6.6f)) / 2 - double(3.1f));
  a.SetCurrent(0, 0);
  EXPECT_EQ(a.Statistic(6, TSMedian, false), 0.0) << "no values";
}

TEST_F(AccumulatorTest, BeforeAndAfterDifferences) {
  TTripLogAccumulator a(state, false);
  // Selected once, before any run is fed. The selection holds while further runs of both types are
  // registered.
  a.SetCurrent(0, 1);
  // Before only.
  for (double x : {10.0, 14.0}) feed(a, 6, x, 1, 0);
  // Without After runs the difference is 0 and not 0 - 12.
  EXPECT_EQ(a.Statistic(6, TSDifference, false), 0.0);
  EXPECT_EQ(a.Statistic(6, TSPercentDifference, false), 0.0);
  // Before is 10 and 14: mean 12, variance 8, two runs, so the term is sqrt(8 / 2) = 2.
  EXPECT_NEAR(a.Statistic(6, TSStdErrDifference, false), std::sqrt(8.0 / 2), 1e-12) << "only the Before term";
  // After as well.
  for (double x : {15.0, 21.0, 18.0}) feed(a, 6, x, 2, 0);
  // After has mean 18 and variance (9 + 9 + 0) / 2 = 9. That gives a difference of 6, a deviation
  // of sqrt(17), a standard error of sqrt(4 + 3) and a percentage of 50.
  EXPECT_NEAR(a.Statistic(6, TSDifference, false), 18 - 12, 1e-12);
  EXPECT_NEAR(a.Statistic(6, TSStdDevDifference, false), std::sqrt(8.0 + 9.0), 1e-12);
  EXPECT_NEAR(a.Statistic(6, TSStdErrDifference, false), std::sqrt(8.0 / 2 + 9.0 / 3), 1e-12);
  EXPECT_NEAR(a.Statistic(6, TSPercentDifference, false), 6 * 100.0 / 12, 1e-12);
  // A Before mean of 0: the percentage does not exist.
  TTripLogAccumulator zero(state, false);
  // Both types have a run here, so the special value comes from the divisor 0 and not from a lack
  // of After runs, which would give 0.
  feed(zero, 6, 0, 1, 0);
  feed(zero, 6, 5, 2, 0);
  EXPECT_EQ(zero.Statistic(6, TSPercentDifference, false), TTandDNotDefined);
}

TEST_F(AccumulatorTest, CombinedPercentDifferenceTestsItsOwnDivisor) {
  // Before means 2 (one run) and -1 (two runs): the pooled divisor
  // 1 * 2 + 2 * (-1) is 0 while the sum of the means is not.
  TTripLogAccumulator a(state, false);
  feed(a, 6, 2, 1, 0);
  feed(a, 6, -1, 1, 1);
  feed(a, 6, -1, 1, 1);
  // One After run is needed, because without one the percentage would be 0 whatever the divisor
  // is.
  feed(a, 6, 7, 2, 0);
  a.SetPairedAccumulator(&a);
  a.SetCurrent(0, 1);
  // The sum of the two means is 2 - 1 = 1, so a test of that sum would let the division by 0
  // through.
  EXPECT_EQ(a.Statistic(6, TSPercentDifference, true), TTandDNotDefined);
  a.SetPairedAccumulator(nullptr);
}

TEST_F(AccumulatorTest, LinkConstantsAreSummedOverBothDirections) {
  TTripLogAccumulator a(state, false);
  for (int d = 0; d < 2; ++d) {
    // Both quantities belong to the same run, so the run is registered once per direction and
    // feed, which starts a new run for each value, is not used.
    a.ClearCurrentRunValues();
    a.RegisterRun(true, nullptr, 45500.3, true, 1, d);
    a.AddValue(46, nullptr, nullptr, 3 + d);   // CLN
    a.AddValue(47, nullptr, nullptr, 600 + 100 * d);  // TV
  }
  a.SetCurrent(0, 1);
  // A single run would have an ordinary deviation of 0. For this quantity any statistic asked for
  // here returns the stored 600.
  EXPECT_EQ(a.Statistic(47, TSStdDev, false), 600) << "the value, not a statistic of it";
  a.SetPairedAccumulator(&a);
  // With the partner set the directions are added, giving 7 and not the mean 3.5.
  EXPECT_EQ(a.Statistic(46, TSAverage, true), 3 + 4);
  EXPECT_EQ(a.Statistic(47, TSMedian, true), 600 + 700);
  a.SetPairedAccumulator(nullptr);
}

TEST_F(AccumulatorTest, ARunEnteringLaterShowsItsValuesButCountsNothing) {
  TTripLogAccumulator a(state, true);
  feed(a, 0, 30, 1, 0);
  // The last argument false marks a run that did not enter at the start.
  feed(a, 0, 99, 1, 0, false);
  a.SetCurrent(0, 1);
  EXPECT_EQ(a.RunCount(), 1);
  // Counting the second run would make this 64.5.
  EXPECT_EQ(a.Statistic(0, TSAverage, false), 30);
  EXPECT_EQ(a.Statistic(0, TSRunValue, false), 99);
  // Quantity 1 is not fed directly; it runs along with quantity 0. It is 99 and not 129 because
  // each run is cleared first.
  EXPECT_EQ(a.Statistic(1, TSRunValue, false), 99) << "CTT sums since the run entered";
}

TEST_F(AccumulatorTest, ResultAtTheAveragesOfALinearFormulaHasTheDeviationOfTheResults) {
  TReportExpressionCollection columns;
  auto column = std::make_unique<TReportExpression>();
  column->Symbol = QStringLiteral("Half");
  column->Formula = QStringLiteral("TT / 2 + 1");
  column->SummaryType = 1;
  columns.AddExpression(std::move(column));
  // The order matters: the symbols are listed once the column is in the collection, and the
  // formulas are compiled against that list so that TT can be found.
  QStringList symbols;
  ListTTandDColumns(symbols, true, columns);
  columns.CompileAll(symbols);
  state.UserColumns = &columns;
  TTripLogAccumulator a(state, false);
  TwoPass results;
  // The mean travel time is 40 and the formula gives 40 / 2 + 1 = 21. The single results 16, 22,
  // 19.5 and 26.5 also average 21. This equality holds only for linear formulas.
  for (double tt : {30.0, 42.0, 37.0, 51.0}) {
    a.ClearCurrentRunValues();
    a.RegisterRun(true, nullptr, 45500.3, true, 2, 0);
    a.AddValue(0, nullptr, nullptr, tt);
    // Called after the run's values are in, since the formula reads TT from them.
    a.AddExpressionValues();
    results.values.push_back(tt / 2 + 1);
  }
  a.SetCurrent(0, 2);
  // The built-in quantities are 0 to 47, so the first user column is 48.
  EXPECT_NEAR(a.Statistic(48, TSAverage, false), results.mean(), 1e-12);
  EXPECT_NEAR(a.Statistic(48, TSStdDev, false), std::sqrt(results.variance()), 1e-12);
  EXPECT_EQ(a.Statistic(48, TSRunValue, false), 51.0 / 2 + 1);
  columns.FreeCompiled();
}

TEST_F(AccumulatorTest, CumulativeSpeedIsTheSameInEveryUnit) {
  for (int metric : {0, 1}) {
    UnitPrefs.DistanceUnit = metric ? 3 : 0;
    UnitPrefs.SpeedUnit = metric ? 4 : 2;
    // Factors from feet to metres and from miles per hour to kilometres per hour; 1 where the unit
    // needs no conversion.
    const double df = metric ? 0.3048 : 1, sf = metric ? 1.609344 : 1;
    TTripLogAccumulator a(state, false);
    a.ClearCurrentRunValues();
    a.RegisterRun(true, nullptr, 45500.3, true, 0, 0);
    // Two links of one run, with no clearing between them, so that times and distances add up.
    for (auto [tt, tl] : {std::pair{30.0, 1500.0}, {50.0, 1500.0}}) {
      a.AddValue(0, nullptr, nullptr, tt);
      a.AddValue(2, nullptr, nullptr, tl * df);
      a.AddValue(25, nullptr, nullptr, tl / tt * 3600 / 5280 * sf);
    }
    // Total distance over total time: 3000 / 80 * 0.6818182 is about 25.57, while the plain mean
    // of the two link speeds is about 27.27. The constant is the rounded one: the exact 3600 /
    // 5280 would differ by about 7e-7, far more than the tolerance.
    EXPECT_NEAR(a.Statistic(26, TSRunValue, false) / sf, 3000.0 / 80 * 0.6818182, 1e-9);
  }
}

// ---- Settings ------------------------------------------------------------------

class TTandDSettingsTest : public test::DocumentTest {
protected:
  test::TempSettingsRoot root;
  static QByteArray bytesOf(const TTandDOptionsRecord& r) {
    // Copies the whole record, so later changes to it do not reach the bytes already taken.
    return QByteArray(reinterpret_cast<const char*>(&r), sizeof r);
  }
};

TEST_F(TTandDSettingsTest, DefaultsAndColumns) {
  const TTandDOptionsRecord r;
  EXPECT_EQ(r.StopSpeed, 5.0f);
  EXPECT_EQ(r.StartSpeed, 15.0f);
  EXPECT_EQ(r.Version, 6);
  EXPECT_EQ(r.StatisticRows, 1);
  // Stored records are read by position, so the positions are checked and not just the members.
  // The column selections begin at byte 64, which makes byte 68 the one for Columns[4].
  const auto* b = reinterpret_cast<const uint8_t*>(&r);
  EXPECT_EQ(b[60], 6);
  EXPECT_EQ(b[64], 1);
  EXPECT_EQ(b[65], 0);
  EXPECT_EQ(b[66], 0);
  // Columns 3 to 50 start selected. Of the first three only NCT is on, at byte 64.
  for (int c = 67; c <= 114; ++c) EXPECT_EQ(b[c], 1) << c;
  EXPECT_EQ(b[115], 0);
  EXPECT_EQ(TTandDColumnCaption(0), QStringLiteral("NCT"));
  // Column numbers run three ahead of the accumulator's quantity numbers: TV is column 50 here and
  // quantity 47 there.
  EXPECT_EQ(TTandDColumnCaption(50), QStringLiteral("TV"));
  EXPECT_EQ(TTandDColumnCaption(33), QStringLiteral("Stops"));
  EXPECT_EQ(TTandDColumnDecimals(5, 0), 0);
  EXPECT_EQ(TTandDColumnDecimals(5, 2), 4);
  EXPECT_EQ(TTandDColumnDecimals(43, 0), 1);
  UnitPrefs.DistanceUnit = 3;
  EXPECT_EQ(TTandDColumnDescription(5), QStringLiteral("Travel Distance from previous Node (meters)"));
  QStringList list;
  TReportExpressionCollection none;
  ListTTandDColumns(list, true, none);
  // The 51 columns less NCT, NID and Dir, which is why the list begins with TT.
  EXPECT_EQ(list.size(), 48);
  EXPECT_EQ(list.front(), QStringLiteral("TT"));
}

TEST_F(TTandDSettingsTest, DowngradeThenUpgradeKeepsEverySelection) {
  std::vector<std::array<uint8_t, TTandDColumnCount>> patterns;
  patterns.push_back({});
  std::array<uint8_t, TTandDColumnCount> all{};
  all.fill(1);
  patterns.push_back(all);
  // With one column on at a time, a selection that lands in a neighbouring place shows up. All on
  // or all off could not reveal that.
  for (int c = 0; c < TTandDColumnCount; ++c) {
    std::array<uint8_t, TTandDColumnCount> one{};
    one[size_t(c)] = 1;
    patterns.push_back(one);
  }
  for (const auto& pattern : patterns) {
    TTandDOptionsRecord r;
    std::memcpy(r.Columns, pattern.data(), TTandDColumnCount);
    TTandDOptionsRecord older, back;
    DowngradeTTandDOptions(r, older);
    EXPECT_EQ(older.Version, 3);
    UpgradeTTandDOptions(older, 116, back);
    // Compares the full record, so the version has to come back to 6 and the other options have to
    // survive as well.
    EXPECT_EQ(bytesOf(back), bytesOf(r));
  }
}

TEST_F(TTandDSettingsTest, StoredLayoutsComeUpToDate) {
  // A 96-byte record of the oldest layout: its columns at 67-112 move to
  // 69-114, CTT and TL turn on.
  TTandDOptionsRecord stored;
  auto* b = reinterpret_cast<uint8_t*>(&stored);
  stored.Version = 3;
  stored.ColumnCount = 40;
  // Odd bytes get 1 and even bytes 0. Byte 68 is therefore stored as 0, and the 1 expected there
  // below can only come from the upgrade.
  for (int i = 64; i < 116; ++i) b[i] = uint8_t(i % 2);
  QByteArray value = bytesOf(stored).left(96);
  SettingsStore::writeBinary(QStringLiteral("TravelTimeAndDelayOptions"), value);
  RestoreTTandDSettings();
  const auto* r = reinterpret_cast<const uint8_t*>(&TTandDOptions());
  EXPECT_EQ(r[68], 1);
  EXPECT_EQ(TTandDOptions().StatisticRows, TSRowStandardDeviation);
  EXPECT_EQ(TTandDOptions().DifferenceRows, TDPercent);
  EXPECT_EQ(TTandDOptions().Version, 6);

  // Versions 0 to 2 walk the chain; NID and Dir arrive unselected.
  for (int version = 0; version <= 5; ++version) {
    // Starts each version from defaults, so nothing restored in the round before can satisfy the
    // checks.
    ResetApplicationSettings();
    TTandDOptionsRecord old;
    old.Version = uint8_t(version);
    old.ColumnCount = 51;
    // Cleared so that a 1 in CaptionDates after restoring must have been set by the upgrade, which
    // happens for version 0 only.
    old.CaptionDates = old.CaptionDays = old.CaptionStartTimes = 0;
    // Selects NID and Dir too, so their 0 afterwards shows that the upgrade ignores what the old
    // bytes held.
    std::memset(old.Columns, 1, sizeof old.Columns);
    SettingsStore::writeBinary(QStringLiteral("TravelTimeAndDelayOptions"), bytesOf(old));
    RestoreTTandDSettings();
    const TTandDOptionsRecord& now = TTandDOptions();
    EXPECT_EQ(now.Version, 6) << version;
    if (version <= 2) {
      EXPECT_EQ(now.Columns[1], 0) << version;
      EXPECT_EQ(now.Columns[2], 0) << version;
      EXPECT_EQ(now.CaptionDates, version == 0 ? 1 : 0) << version;
    }
    for (int c = 3; c < TTandDColumnCount; ++c) EXPECT_EQ(now.Columns[c], 1) << version << " column " << c;
  }
  // A stored column count below 32: CLN arrives before TV.
  ResetApplicationSettings();
  TTandDOptionsRecord few;
  few.ColumnCount = 31;
  // Column 49 is TV in this layout. Its 0 has to move up to column 50, and the newly inserted CLN
  // takes column 49 as selected.
  few.Columns[49] = 0;
  SettingsStore::writeBinary(QStringLiteral("TravelTimeAndDelayOptions"), bytesOf(few));
  RestoreTTandDSettings();
  EXPECT_EQ(TTandDOptions().Columns[50], 0);
  EXPECT_EQ(TTandDOptions().Columns[49], 1);
}

TEST_F(TTandDSettingsTest, StoreAndRestoreThroughTheSettingsStore) {
  TTandDSettings& s = TTandDSettingsOfApplication();
  s.Options.StopSpeed = 4;
  s.Options.Columns[7] = 0;
  s.AgencyTitle = QStringLiteral("City of Riverside — Traffic");
  s.KMLSpeedColors[2].Limit = 105;
  s.KMLFlags = 1;
  // Taken before the reset, because s refers to the application's settings and changes along with
  // them.
  const QByteArray options = bytesOf(s.Options);
  StoreTTandDSettings();
  ResetApplicationSettings();
  RestoreTTandDSettings();
  TTandDSettings& back = TTandDSettingsOfApplication();
  TTandDOptionsRecord expected;
  std::memcpy(&expected, options.constData(), sizeof expected);
  // The column count is the one field that may differ from what was set: it comes back as 51.
  expected.ColumnCount = 51;
  EXPECT_EQ(bytesOf(back.Options), bytesOf(expected));
  EXPECT_EQ(back.AgencyTitle, QStringLiteral("City of Riverside — Traffic"));
  ASSERT_EQ(back.KMLSpeedColors.size(), 4u);
  EXPECT_EQ(back.KMLSpeedColors[2].Limit, 105.0f);
  EXPECT_EQ(back.KMLFlags, 1);
  // 64 bytes are four entries read as they are.
  ResetApplicationSettings();
  // Four entries of 16 bytes make the 64 bytes written below.
  std::vector<TKMLSpeedColor> four = TTandDSettings::DefaultKMLSpeedColors();
  four[0].Limit = 20;
  SettingsStore::writeBinary(QStringLiteral("TripLogKMLOptions"),
                             QByteArray(reinterpret_cast<const char*>(four.data()), 64));
  RestoreTTandDSettings();
  EXPECT_EQ(TTandDSettingsOfApplication().KMLSpeedColors[0].Limit, 20.0f);
}

TEST_F(TTandDSettingsTest, ConfigurationBlocksReadBackIntoResetValues) {
  TTandDSettings& s = TTandDSettingsOfApplication();
  s.Options.BelowSpeed1 = 12;
  for (int c = 0; c < TTandDColumnCount; c += 3) s.Options.Columns[c] = uint8_t(!s.Options.Columns[c]);
  s.AgencyTitle = QStringLiteral("County Engineer");
  // A fifth entry, so the block must carry its own number of colours. The empty braces zero the
  // last member, which matters for the comparison by bytes.
  s.KMLSpeedColors.push_back(TKMLSpeedColor{150, 0x123456, {}});
  s.KMLFlags = 1;
  // A copy and not a reference, since the reset below changes the object behind s.
  const TTandDSettings before = s;
  QByteArray stream;
  ByteWriter out(stream);
  WriteTTandDOptionsBlock(out);
  WriteTTandDColumnsBlock(out);
  WriteAgencyTitleBlock(out);
  WriteKMLOptionsBlocks(out);
  ResetApplicationSettings();
  ByteReader in(stream);
  const uint32_t read = ReadTTandDConfigBlocks(in, 0xFFFFFFFFu);
  // The result has one bit per block number read. Four calls wrote five blocks: the last one
  // writes two.
  EXPECT_EQ(read, (1u << 10) | (1u << 11) | (1u << 14) | (1u << 24) | (1u << 25));
  const TTandDSettings& after = TTandDSettingsOfApplication();
  EXPECT_EQ(bytesOf(after.Options), bytesOf(before.Options));
  EXPECT_EQ(after.AgencyTitle, before.AgencyTitle);
  // Stops here on a different size, as the comparison below reads 80 bytes from both lists.
  ASSERT_EQ(after.KMLSpeedColors.size(), before.KMLSpeedColors.size());
  EXPECT_EQ(std::memcmp(after.KMLSpeedColors.data(), before.KMLSpeedColors.data(), 5 * 16), 0);
  EXPECT_EQ(after.KMLFlags, 1);
}

TEST_F(TTandDSettingsTest, ColumnSelectionsWithAMissingCaption) {
  QByteArray text = "NCT=False\r\nNID=True\r\nDir=True\r\nTT=0\r\n";
  QByteArray stream;
  ByteWriter out(stream);
  // The head carries the block number 11 and the length of the text, which has to fit in 16 bits.
  out.write(ConfigBlockHead{ConfigBlockKind, 11, uint16_t(text.size()), 1});
  out.writeByteArray(text);
  // Set explicitly, so the later check does not lean on the default.
  TTandDOptions().Columns[4] = 1;
  // Older installations list fewer columns: the missing ones stay as they are.
  ByteReader in(stream);
  EXPECT_NO_THROW(ReadTTandDConfigBlocks(in, 1u << 11));
  EXPECT_EQ(TTandDOptions().Columns[0], 0);
  EXPECT_EQ(TTandDOptions().Columns[1], 1);
  // The text 0 is accepted as false, just like the word False.
  EXPECT_EQ(TTandDOptions().Columns[3], 0);
  EXPECT_EQ(TTandDOptions().Columns[4], 1) << "CTT is missing: left as it was";

  // A value that is no Boolean text is an error.
  text = "NCT=Yes\r\n";
  stream.clear();
  ByteWriter bad(stream);
  bad.write(ConfigBlockHead{ConfigBlockKind, 11, uint16_t(text.size()), 1});
  bad.writeByteArray(text);
  ByteReader badIn(stream);
  EXPECT_THROW(ReadTTandDConfigBlocks(badIn, 1u << 11), StreamError);
}

}  // namespace
}  // namespace wl
