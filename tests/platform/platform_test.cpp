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

using namespace wl;

TEST(Cp1252, EveryByteRoundTripsAndTheHighRangeMapsToItsCharacters) {
  QByteArray all;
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
  EXPECT_EQ(s.Length, 5);
  EXPECT_EQ(s.toQString(), QStringLiteral("Main "));
  s.Length = 200;  // as read from a damaged file
  EXPECT_EQ(s.size(), 5);
  s.assign(QString::fromUtf8("97\xC2\xB0"));
  EXPECT_EQ(QByteArray(s.Chars, s.Length), QByteArray("97\xB0"));
}

#pragma pack(push, 1)
struct SampleRecord {
  int16_t a = 7;
  float b = 2.5f;
  uint8_t c = 9;
};
#pragma pack(pop)
static_assert(sizeof(SampleRecord) == 7);

TEST(ByteReader, ReadsRecordsOfOtherSizesOverDefaultsAndRefusesToOverrun) {
  QByteArray bytes;
  ByteWriter w(bytes);
  SampleRecord full{1, 3.0f, 4};
  w.write(full);
  w.write<uint32_t>(0xDEADBEEF);  // a newer writer's extra field
  w.write<int16_t>(-3);           // an older writer's short record (a only)

  ByteReader r(bytes);
  SampleRecord longer;
  r.readRecord(longer, 11);
  EXPECT_EQ(longer.a, 1);
  EXPECT_EQ(longer.b, 3.0f);
  EXPECT_EQ(longer.c, 4);
  SampleRecord shorter;
  r.readRecord(shorter, 2);
  EXPECT_EQ(shorter.a, -3);
  EXPECT_EQ(shorter.b, 2.5f);  // default kept
  EXPECT_TRUE(r.atEnd());
  EXPECT_THROW(r.read<uint8_t>(), StreamError);

  ByteReader r2(bytes);
  EXPECT_TRUE(r2.fits(3, 4));
  EXPECT_FALSE(r2.fits(1000000, 1000000));
  EXPECT_FALSE(r2.fits(-1, 4));
  EXPECT_TRUE(r2.fits(13, 0));   // zero-size items count one byte each
  EXPECT_FALSE(r2.fits(14, 0));
  EXPECT_THROW(r2.readRecord(longer, 100), StreamError);
  EXPECT_EQ(r2.pos(), 0);  // a refused read leaves the cursor where it was
  EXPECT_THROW(r2.skip(-1), StreamError);
}

TEST(Numbers, RoundIsHalfToEvenAndPowersOfTenAreExact) {
  struct Case {
    double x;
    int64_t round, trunc;
  } cases[] = {{0.5, 0, 0}, {1.5, 2, 1}, {2.5, 2, 2}, {-0.5, 0, 0}, {-1.5, -2, -1}, {-2.7, -3, -2}, {3.49, 3, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(Round(c.x), c.round) << c.x;
    EXPECT_EQ(Trunc(c.x), c.trunc) << c.x;
  }
  for (int e = -22; e <= 22; ++e) EXPECT_EQ(Pow10(e), std::stod("1e" + std::to_string(e))) << e;
  EXPECT_EQ(RoundTo(1.0, 1), 1.0);
  EXPECT_DOUBLE_EQ(RoundTo(0.125, 2), 0.12);
  EXPECT_EQ(RoundTo(1250, -2), 1200);
  EXPECT_EQ(SafeDiv(1, 0, -1), -1);
  EXPECT_EQ(SafeDiv(6, 3), 2);
}

TEST(Settings, BinaryValuesRoundTripByteForByteAndFallBackOnlyWhenAsked) {
  test::TempSettingsRoot root;
  QByteArray bytes;
  for (int b = 0; b < 256; ++b) bytes.append(char(b));
  SettingsStore::writeBinary(QStringLiteral("Colors"), bytes);
  EXPECT_EQ(SettingsStore::readBinary(QStringLiteral("Colors")).value(), bytes);

  // A value only the previous version holds.
  {
    QSettings older(SettingsStore::fileName(QStringLiteral("Version 7.0")), QSettings::IniFormat);
    older.setValue(QStringLiteral("Layout"), QByteArray("old"));
    older.setValue(QStringLiteral("Desktop/MainForm"), QStringLiteral("L=1,T=2,W=3,H=4,State=0"));
  }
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
  EXPECT_EQ(SettingsStore::previousVersionName(QStringLiteral("Version 0.5")), QString());

  SampleRecord rec;
  SettingsStore::writeBinary(QStringLiteral("Short"), QByteArray("\x05\x00", 2));
  ASSERT_TRUE(SettingsStore::readRecord(QStringLiteral("Short"), rec));
  EXPECT_EQ(rec.a, 5);
  EXPECT_EQ(rec.b, 2.5f);
}

TEST(Prompts, ScriptedAnswersAreRecordedAndUnscriptedOnesTakeTheSafeDefault) {
  test::ScriptedPrompts prompts;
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
    test::ScriptedPrompts inner;
    showMessage(QStringLiteral("inner"));
    EXPECT_EQ(inner.texts(), QStringList{QStringLiteral("inner")});
  }
  showMessage(QStringLiteral("outer"));
  EXPECT_EQ(outer.texts(), QStringList{QStringLiteral("outer")});
}

TEST(Prompts, TheMessageOfTheExceptionBeingHandled) {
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
  void showContext(int) override { ++shown; }
  void showTopic(const QString&) override { ++shown; }
  int shown = 0;
};
CountingHelp countingHelp;

void failWhileInstalled() {
  const ScopedInstall installed(installHelpViewer, &countingHelp);
  helpViewer().showContext(1);
  ASSERT_TRUE(false) << "a failure inside the scope";
}

TEST(InstallSlots, ScopedInstallFillsTheSlotAndGivesItsDefaultBackEvenAfterAFailure) {
  const QString help = QStringLiteral("installHelpViewer");
  EXPECT_TRUE(InstallSlotNames().contains(help));
  EXPECT_TRUE(InstallSlotNames().contains(QStringLiteral("installPrompter")));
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
  EXPECT_EQ(countingHelp.shown, 2);
}

TEST(Clipboard, FormatNamesBecomeMimeTypes) {
  EXPECT_EQ(clipboardMimeType(QStringLiteral("QLARD Intersection")), QStringLiteral("application/x-qlard-intersection"));
  EXPECT_EQ(clipboardMimeType(QStringLiteral("QLARD GPS Position")), QStringLiteral("application/x-qlard-gps-position"));
  clipboard().setData(QStringLiteral("QLARD Diagram"), QByteArray("abc"));
  EXPECT_TRUE(clipboard().hasFormat(QStringLiteral("QLARD Diagram")));
  EXPECT_FALSE(clipboard().hasFormat(QStringLiteral("QLARD Intersection")));
  EXPECT_EQ(clipboard().data(QStringLiteral("QLARD Diagram")), QByteArray("abc"));
}
