/*
 * Checks the layer between the program and its surroundings: single-byte text, packed records in
 * byte streams, rounding into integer types, stored settings, prompts, replaceable services and
 * the clipboard. A common thread is input that does not fit, such as short or long records,
 * numbers out of range and questions without a scripted answer, each with a defined result.
 * Prompts and the help viewer are reached through global slots, so tests that replace them do it
 * with scoped objects that put the former state back.
 */
#include "platform/bytestream.h"
#include "platform/clipboard.h"
#include "platform/cp1252.h"
#include "platform/installslots.h"
#include "platform/numeric.h"
#include "platform/prompt.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/shortstring.h"
#include "support/testsupport.h"

#include <QSettings>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdexcept>

#include <limits>

using namespace wl;

TEST(Cp1252, EveryByteRoundTripsAndTheHighRangeMapsToItsCharacters) {
  QByteArray all;
  // The 256 values include the five that code page 1252 leaves undefined, and those have to
  // survive the round trip too.
  for (int b = 0; b < 256; ++b) all.append(char(b));
  const QString text = fromCp1252(all);
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(toCp1252(text), all);
  EXPECT_EQ(text.at(0x80), QChar(0x20AC));  // euro
  EXPECT_EQ(text.at(0xB0), QChar(0x00B0));  // degree sign
  EXPECT_EQ(text.at(0x96), QChar(0x2013));  // en dash
  EXPECT_EQ(toCp1252(QString::fromUtf8("\xE2\x86\x92")), QByteArray("?"));  // arrow has no byte
}

TEST(ShortString, CutsAtCapacityAndClampsAStoredLength) {
  ShortString<5> s;
  s.assign(QStringLiteral("Main Street"));
  // Eleven characters are cut to the capacity of 5, and the space at the cut is kept.
  EXPECT_EQ(s.Length, 5);
  EXPECT_EQ(s.toQString(), QStringLiteral("Main "));
  s.Length = 200;  // as read from a damaged file
  // The stored length can be any byte value, so size() limits it to the capacity and keeps readers
  // within the array.
  EXPECT_EQ(s.size(), 5);
  s.assign(QString::fromUtf8("97\xC2\xB0"));
  // The degree sign takes two bytes in UTF-8 but one in the stored string, so the length is 3.
  EXPECT_EQ(QByteArray(s.Chars, s.Length), QByteArray("97\xB0"));
}

#pragma pack(push, 1)
// Packed to 2 + 4 + 1 = 7 bytes, where usual alignment would give 12. The byte counts in the tests
// below rely on this. The defaults are not zero, so a field that kept its default can be told from
// one that was cleared.
struct SampleRecord {
  int16_t a = 7;
  float b = 2.5f;
  uint8_t c = 9;
};
#pragma pack(pop)
static_assert(sizeof(SampleRecord) == 7);

// The buffer holds 7 + 4 + 2 = 13 bytes: a record with 4 extra bytes, then one with its first
// field alone.
TEST(ByteReader, ReadsRecordsOfOtherSizesOverDefaultsAndRefusesToOverrun) {
  QByteArray bytes;
  ByteWriter w(bytes);
  SampleRecord full{1, 3.0f, 4};
  w.write(full);
  w.write<uint32_t>(0xDEADBEEF);  // a newer writer's extra field
  w.write<int16_t>(-3);           // an older writer's short record (a only)

  ByteReader r(bytes);
  SampleRecord longer;
  // Seven of the 11 bytes fill the record and the other 4 are passed over, so that the next read
  // starts at the short record.
  r.readRecord(longer, 11);
  EXPECT_EQ(longer.a, 1);
  EXPECT_EQ(longer.b, 3.0f);
  EXPECT_EQ(longer.c, 4);
  SampleRecord shorter;
  // Only the first 2 bytes of the record are overwritten, and the fields after them keep what they
  // held before the call.
  r.readRecord(shorter, 2);
  EXPECT_EQ(shorter.a, -3);
  EXPECT_EQ(shorter.b, 2.5f);  // default kept
  EXPECT_TRUE(r.atEnd());
  EXPECT_THROW(r.read<uint8_t>(), StreamError);

  ByteReader r2(bytes);
  // 3 items of 4 bytes need 12 of the 13 bytes.
  EXPECT_TRUE(r2.fits(3, 4));
  // The product is 10^12, too large for 32 bits, and must not wrap round to a size that seems to
  // fit.
  EXPECT_FALSE(r2.fits(1000000, 1000000));
  EXPECT_FALSE(r2.fits(-1, 4));
  EXPECT_TRUE(r2.fits(13, 0));   // zero-size items count one byte each
  EXPECT_FALSE(r2.fits(14, 0));
  // The size is checked against the 13 bytes before anything is consumed, which the position check
  // after it relies on.
  EXPECT_THROW(r2.readRecord(longer, 100), StreamError);
  EXPECT_EQ(r2.pos(), 0);  // a refused read leaves the cursor where it was
  // A negative distance is refused, so skip cannot move the cursor backwards.
  EXPECT_THROW(r2.skip(-1), StreamError);
}

TEST(Numbers, RoundIsHalfToEvenAndPowersOfTenAreExact) {
  struct Case {
    // Ties go to the even neighbour, so 1.5 and 2.5 both round to 2, while truncation drops the
    // fraction towards zero.
    double x;
    int64_t round, trunc;
  } cases[] = {{0.5, 0, 0}, {1.5, 2, 1}, {2.5, 2, 2}, {-0.5, 0, 0}, {-1.5, -2, -1}, {-2.7, -3, -2}, {3.49, 3, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(Round(c.x), c.round) << c.x;
    EXPECT_EQ(Trunc(c.x), c.trunc) << c.x;
  }
  // 10^22 is the largest power of ten that a double holds exactly. The negative powers are inexact
  // and are compared with the nearest double, which parsing gives.
  for (int e = -22; e <= 22; ++e) EXPECT_EQ(Pow10(e), std::stod("1e" + std::to_string(e))) << e;
  EXPECT_EQ(RoundTo(1.0, 1), 1.0);
  EXPECT_DOUBLE_EQ(RoundTo(0.125, 2), 0.12);
  EXPECT_EQ(RoundTo(1250, -2), 1200);
  // The third argument is the result for a zero divisor.
  EXPECT_EQ(SafeDiv(1, 0, -1), -1);
  EXPECT_EQ(SafeDiv(6, 3), 2);
}

// Values from damaged files and absurd inputs: NaN gives 0, everything beyond
// the target type's range its nearest end, and just inside the range stays.
TEST(Numbers, RoundAndTruncSaturateIntoTheTargetType) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr int32_t max32 = INT32_MAX, min32 = INT32_MIN;
  constexpr int64_t max64 = INT64_MAX, min64 = INT64_MIN;
  // INT64_MAX has no exact double; the nearest one is 2^63, already out of range. A bound check
  // that compares with the converted maximum using "greater than" would let 2^63 through, hence
  // the cases on both sides of it. The lower end, -2^63, is exact and belongs to the range.
  struct Case {
    double x;
    int32_t round32, trunc32;
    int64_t round64, trunc64;
  } cases[] = {
      {nan, 0, 0, 0, 0},
      {-nan, 0, 0, 0, 0},
      {inf, max32, max32, max64, max64},
      {-inf, min32, min32, min64, min64},
      {2147483647.4, max32, max32, 2147483647, 2147483647},
      {2147483647.5, max32, max32, 2147483648, 2147483647},  // to even: 2^31
      {2147483648.0, max32, max32, 2147483648, 2147483648},
      {-2147483648.5, min32, min32, -2147483648, -2147483648},  // to even, inside
      {-2147483648.9, min32, min32, -2147483649, -2147483648},
      {-2147483649.0, min32, min32, -2147483649, -2147483649},
      {9223372036854774784.0, max32, max32, 9223372036854774784, 9223372036854774784},  // 2^63 - 1024
      {9223372036854775808.0, max32, max32, max64, max64},                              // 2^63
      {-9223372036854775808.0, min32, min32, min64, min64},                             // -2^63, inside
      {-9223372036854777856.0, min32, min32, min64, min64},                             // next below
      {1e300, max32, max32, max64, max64},
      {-1e300, min32, min32, min64, min64},
      {0.5, 0, 0, 0, 0},
      {1.5, 2, 1, 2, 1},
      {2.5, 2, 2, 2, 2},
      {3.5, 4, 3, 4, 3},
      {-0.5, 0, 0, 0, 0},
      {-1.5, -2, -1, -2, -1},
      {-2.5, -2, -2, -2, -2},
      {1048576.5, 1048576, 1048576, 1048576, 1048576},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Round<int32_t>(c.x), c.round32) << c.x;
    EXPECT_EQ(Trunc<int32_t>(c.x), c.trunc32) << c.x;
    EXPECT_EQ(Round<int64_t>(c.x), c.round64) << c.x;
    EXPECT_EQ(Trunc<int64_t>(c.x), c.trunc64) << c.x;
    EXPECT_EQ(Round(c.x), c.round64) << c.x;  // int64_t unless asked otherwise
  }
}

TEST(Numbers, RoundAndTruncSaturateIntoNarrowAndUnsignedTypes) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // Rounding comes first and the limit after it: 255.5 becomes 256, which fits 16 bits but is cut
  // to 255 for a byte. Likewise 32767.5 becomes 32768, which only the unsigned 16-bit type can
  // hold.
  struct Case {
    double x;
    int16_t round16;
    uint16_t roundU16;
    uint8_t roundU8, truncU8;
  } cases[] = {
      {nan, 0, 0, 0, 0},
      {inf, 32767, 65535, 255, 255},
      {-inf, -32768, 0, 0, 0},
      {-0.5, 0, 0, 0, 0},  // to even: 0
      {-0.6, -1, 0, 0, 0},  // -1 for the unsigned types, truncated 0 fits
      {-1.0, -1, 0, 0, 0},
      {254.5, 254, 254, 254, 254},
      {255.4, 255, 255, 255, 255},
      {255.5, 256, 256, 255, 255},
      {256.0, 256, 256, 255, 255},
      {32766.5, 32766, 32766, 255, 255},
      {32767.5, 32767, 32768, 255, 255},
      {-32768.5, -32768, 0, 0, 0},
      {-32769.0, -32768, 0, 0, 0},
      {65535.5, 32767, 65535, 255, 255},
      {65536.0, 32767, 65535, 255, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Round<int16_t>(c.x), c.round16) << c.x;
    EXPECT_EQ(Round<uint16_t>(c.x), c.roundU16) << c.x;
    EXPECT_EQ(Round<uint8_t>(c.x), c.roundU8) << c.x;
    EXPECT_EQ(Trunc<uint8_t>(c.x), c.truncU8) << c.x;
  }
  // Single and extended inputs use the same bounds.
  EXPECT_EQ(Round<int32_t>(3.0e9f), INT32_MAX);
  EXPECT_EQ(Round<int32_t>(2.5f), 2);
  // 10^19 is above 2^63, about 9.22 x 10^18, so the result is the upper end.
  EXPECT_EQ(Trunc<int64_t>(1.0e19L), INT64_MAX);
  EXPECT_EQ(Round<int64_t>(-9223372036854775808.5L), INT64_MIN);
  EXPECT_EQ(Round<int64_t>(std::numeric_limits<long double>::quiet_NaN()), 0);
}

TEST(Numbers, PixelsRoundHalfToEvenAndKeepRoomForSums) {
  EXPECT_EQ(RoundPixel(2.5), 2);
  EXPECT_EQ(RoundPixel(-3.5), -4);
  EXPECT_EQ(RoundPixel(std::numeric_limits<double>::quiet_NaN()), 0);
  // Pixels stop at 10^9 on either side. Two of them add up to at most 2 x 10^9, still below the
  // 32-bit limit of 2147483647.
  EXPECT_EQ(RoundPixel(1e300), 1000000000);
  EXPECT_EQ(RoundPixel(-std::numeric_limits<double>::infinity()), -1000000000);
}

TEST(Settings, BinaryValuesRoundTripByteForByteAndFallBackOnlyWhenAsked) {
  test::TempSettingsRoot root;
  QByteArray bytes;
  // The bytes include zero and line breaks, which would expose a value stored as plain text.
  for (int b = 0; b < 256; ++b) bytes.append(char(b));
  SettingsStore::writeBinary(QStringLiteral("Colors"), bytes);
  EXPECT_EQ(SettingsStore::readBinary(QStringLiteral("Colors")).value(), bytes);

  // A value only the previous version holds.
  {
    // The block ends the life of this object before the store reads, because QSettings writes
    // pending changes to its file at the latest when it is destroyed.
    QSettings older(SettingsStore::fileName(QStringLiteral("Version 7.0")), QSettings::IniFormat);
    older.setValue(QStringLiteral("Layout"), QByteArray("old"));
    older.setValue(QStringLiteral("Desktop/MainForm"), QStringLiteral("L=1,T=2,W=3,H=4,State=0"));
  }
  // Without the second argument a value of the previous version counts as absent.
  EXPECT_FALSE(SettingsStore::readBinary(QStringLiteral("Layout")).has_value());
  EXPECT_EQ(SettingsStore::readBinary(QStringLiteral("Layout"), SettingsFallback::AllowPrevious).value(),
            QByteArray("old"));
  EXPECT_FALSE(SettingsStore::readString(QStringLiteral("MainForm"), SettingsFallback::CurrentOnly,
                                         QStringLiteral("Desktop")));
  EXPECT_EQ(SettingsStore::readString(QStringLiteral("MainForm"), SettingsFallback::AllowPrevious,
                                      QStringLiteral("Desktop"))
                .value(),
            QStringLiteral("L=1,T=2,W=3,H=4,State=0"));
  EXPECT_EQ(SettingsStore::previousVersionName(QStringLiteral("Version 8.0")), QStringLiteral("Version 7.0"));
  // There is no major version below 0, so the name comes back empty.
  EXPECT_EQ(SettingsStore::previousVersionName(QStringLiteral("Version 0.5")), QString());

  SampleRecord rec;
  // The two bytes are the number 5, low byte first, and cover only the first field. As with
  // ByteReader, the rest of the record keeps its defaults.
  SettingsStore::writeBinary(QStringLiteral("Short"), QByteArray("\x05\x00", 2));
  ASSERT_TRUE(SettingsStore::readRecord(QStringLiteral("Short"), rec));
  EXPECT_EQ(rec.a, 5);
  EXPECT_EQ(rec.b, 2.5f);
}

TEST(Prompts, ScriptedAnswersAreRecordedAndUnscriptedOnesTakeTheSafeDefault) {
  test::ScriptedPrompts prompts;
  // One answer for three questions: the first uses it up, the second falls back to Cancel, and the
  // third takes the default passed with the call. Each text is recorded, answered by script or
  // not.
  prompts.answer(PbYesToAll);
  EXPECT_EQ(messageDlg(QStringLiteral("Overwrite?"), PromptKind::Confirmation, PbYes | PbNo | PbYesToAll | PbCancel),
            PbYesToAll);
  EXPECT_EQ(messageDlg(QStringLiteral("Save changes?"), PromptKind::Confirmation, PbYesNoCancel), PbCancel);
  EXPECT_EQ(messageDlg(QStringLiteral("Go on?"), PromptKind::Confirmation, PbYesNo, 0, PbYes), PbYes);
  EXPECT_EQ(prompts.texts(), (QStringList{"Overwrite?", "Save changes?", "Go on?"}));
}

TEST(Prompts, ScopedPromptersNestAndTheOuterOneComesBack) {
  test::ScriptedPrompts outer;
  {
    // While it lives, the inner prompter receives the messages alone. The outer list at the end
    // therefore holds just the one sent after the block.
    test::ScriptedPrompts inner;
    showMessage(QStringLiteral("inner"));
    EXPECT_EQ(inner.texts(), QStringList{QStringLiteral("inner")});
  }
  showMessage(QStringLiteral("outer"));
  EXPECT_EQ(outer.texts(), QStringList{QStringLiteral("outer")});
}

TEST(Prompts, TheMessageOfTheExceptionBeingHandled) {
  // The message is fetched inside the catch block, because an exception counts as being handled
  // only there. The thrown 42 has no text of its own and gets the general sentence.
  const auto messageOf = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return CurrentExceptionMessage();
    }
  };
  EXPECT_EQ(messageOf(std::runtime_error("Straße gesperrt")), QStringLiteral("Straße gesperrt"));
  EXPECT_EQ(messageOf(42), QStringLiteral("The command was stopped by an unexpected error."));
}

// The slots register themselves; a scoped install fills one and gives it its
// default back, also when an assertion fails while it is installed.
class CountingHelp : public HelpViewer {
public:
  // Both kinds of call raise the same counter, so the test can compare one total.
  void showContext(int) override { ++shown; }
  void showTopic(const QString&) override { ++shown; }
  int shown = 0;
};
// Global because the statement given to EXPECT_FATAL_FAILURE runs in a static function and cannot
// use the locals of a test.
CountingHelp countingHelp;

void failWhileInstalled() {
  // A failing ASSERT returns from the function, which destroys this object and so restores the
  // slot.
  const ScopedInstall installed(installHelpViewer, &countingHelp);
  helpViewer().showContext(1);
  ASSERT_TRUE(false) << "a failure inside the scope";
}

TEST(InstallSlots, ScopedInstallFillsTheSlotAndGivesItsDefaultBackEvenAfterAFailure) {
  const QString help = QStringLiteral("installHelpViewer");
  EXPECT_TRUE(InstallSlotNames().contains(help));
  EXPECT_TRUE(InstallSlotNames().contains(QStringLiteral("installPrompter")));
  // The slot has to be at its default from the start, or the later checks for its return would
  // prove nothing.
  ASSERT_TRUE(InstallSlotsAtDefault().contains(help));
  {
    const ScopedInstall installed(installHelpViewer, &countingHelp);
    EXPECT_FALSE(InstallSlotsAtDefault().contains(help));
    helpViewer().showTopic(QStringLiteral("index.html"));
  }
  EXPECT_TRUE(InstallSlotsAtDefault().contains(help));
  EXPECT_FATAL_FAILURE(failWhileInstalled(), "a failure inside the scope");
  EXPECT_TRUE(InstallSlotsAtDefault().contains(help));
  helpViewer().showContext(2);  // the silent default
  // One call came from the block above and one from failWhileInstalled. The last call went to the
  // default viewer and is not counted.
  EXPECT_EQ(countingHelp.shown, 2);
}

TEST(Clipboard, FormatNamesBecomeMimeTypes) {
  // The name is put in lower case with hyphens for its spaces, behind a fixed prefix.
  EXPECT_EQ(clipboardMimeType(QStringLiteral("QLARD Intersection")), QStringLiteral("application/x-qlard-intersection"));
  EXPECT_EQ(clipboardMimeType(QStringLiteral("QLARD GPS Position")), QStringLiteral("application/x-qlard-gps-position"));
  clipboard().setData(QStringLiteral("QLARD Diagram"), QByteArray("abc"));
  EXPECT_TRUE(clipboard().hasFormat(QStringLiteral("QLARD Diagram")));
  EXPECT_FALSE(clipboard().hasFormat(QStringLiteral("QLARD Intersection")));
  EXPECT_EQ(clipboard().data(QStringLiteral("QLARD Diagram")), QByteArray("abc"));
}
