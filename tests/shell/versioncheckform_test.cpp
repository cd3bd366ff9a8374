// "Check for Available Updates" on the offscreen platform, with a fake
// fetcher in place of the network.
#include "shell/ui/versioncheckform.h"

#include "shell/ui/compositionroot.h"
#include "shell/ui/mainmdi.h"

#include "controls/ui/customcontrols.h"
#include "model/preferences.h"
#include "platform/settings.h"
#include "platform/ui/desktop.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace wl {

// Records the addresses the desktop is asked to open.
class DownloadPageRecorder : public QObject {
  Q_OBJECT
public:
  // Fills up over the life of one fixture, so later checks in a test compare against the total so
  // far.
  QList<QUrl> urls;
public slots:
  // QDesktopServices finds this slot by the string "open", so a rename here has to be matched in
  // the setUrlHandler call.
  void open(const QUrl& url) { urls << url; }
};

namespace {

// Answers no request by itself: it keeps the callback until the test calls respond, so a test can
// look at the form while the request is still outstanding.
class FakeFetcher : public UpdateListFetcher {
public:
  void fetch(const QUrl& address, Done done) override {
    addresses << address;
    pending = std::move(done);
  }
  // Dropping the callback makes a respond that comes after an abort do nothing.
  void abort() override { pending = nullptr; }
  void respond(bool ok, const QByteArray& body) {
    // The callback is moved out and the member cleared before the call, so a fetch started from
    // inside the callback can store a new one without it being wiped afterwards, and a second
    // respond finds nothing to call.
    Done done = std::move(pending);
    pending = nullptr;
    if (done) done(UpdateFetchResult{ok, body});
  }
  QList<QUrl> addresses;
  Done pending;
};

class VersionCheckFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The reset comes first so that the address written below is what the checker and the forms
    // find.
    ResetApplicationSettings();
    QCoreApplication::setApplicationVersion(QStringLiteral("8.0.0.75"));
    SettingsStore::writeString(QStringLiteral("UpdateSiteAddress"), QStringLiteral("https://updates.example.test/"));
    auto owned = std::make_unique<FakeFetcher>();
    // The pointer is taken before the move because the checker then owns the fetcher. It is valid
    // until checker.reset() in TearDown.
    fetcher = owned.get();
    checker = std::make_unique<UpdateChecker>(std::move(owned));
    // A fixed time keeps the checks independent of the day they run on.
    checker->setClock([] { return 46000.5; });
    // The handler is registered for the whole process and points into this fixture, so TearDown
    // has to unset it before the recorder is destroyed.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
  }
  void TearDown() override {
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    checker.reset();
    QCoreApplication::setApplicationVersion(QString());
    ResetApplicationSettings();
  }
  // Reads the record straight from the settings store rather than from the options held in memory.
  // Period starts at -1, outside the form's range of 1 to 300, so a read that left it alone could
  // not pass for a stored value.
  static UpdateCheckOptionsRecord stored() {
    UpdateCheckOptionsRecord options;
    options.Period = -1;
    SettingsStore::readRecord(QStringLiteral("VersionCheckOptions"), options);
    return options;
  }

  test::TempSettingsRoot root;
  test::ScriptedPrompts prompts;
  DownloadPageRecorder recorder;
  FakeFetcher* fetcher = nullptr;
  std::unique_ptr<UpdateChecker> checker;
};

TEST_F(VersionCheckFormTest, ShowsNeverOrTheLastDateAndTheStoredOptions) {
  {
    TVersionCheckForm form(nullptr, *checker);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Check for Available Updates"));
    EXPECT_EQ(form.LastCheckedLabel->text(), QStringLiteral("Last checked: Never."));
    // The label shows the host alone: the scheme and the trailing slash of the stored address are
    // gone.
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Check updates.example.test web site for updates to Meridane QLAR"));
    // The test settings have the automatic check off.
    EXPECT_FALSE(form.AutoCheckBox->isChecked());
    EXPECT_EQ(form.VersionCheckFreq->value(), 15);
    EXPECT_EQ(form.VersionCheckFreq->minimum(), 1);
    EXPECT_EQ(form.VersionCheckFreq->maximum(), 300);
    EXPECT_TRUE(form.CheckNowButton->isEnabled());
    EXPECT_EQ(TVersionCheckForm::Open(), &form);
    EXPECT_EQ(checker->dialog(), &form);
  }
  // Destroying the form must clear both ways of finding it, or later callers would get a dangling
  // pointer.
  EXPECT_EQ(TVersionCheckForm::Open(), nullptr);
  EXPECT_EQ(checker->dialog(), nullptr);

  UpdateCheckOptionsRecord options;
  // AutoCheck is left at the record's default, which is on; the last check of this test relies on
  // that.
  options.LastCheck = QDateTimeToDateTime(QDateTime(QDate(2026, 3, 5), QTime(14, 30, 0)));
  SettingsStore::writeRecord(QStringLiteral("VersionCheckOptions"), options);
  ResetApplicationSettings();
  TVersionCheckForm form(nullptr, *checker);
  const QLocale locale;
  // The expected text is built with the default locale, so the test holds wherever it runs:
  // weekday name, short date, then long time.
  EXPECT_EQ(form.LastCheckedLabel->text(),
            QStringLiteral("Last checked: ") + locale.toString(QDate(2026, 3, 5), QStringLiteral("dddd")) + u' ' +
                locale.toString(QDate(2026, 3, 5), QLocale::ShortFormat) + u' ' +
                locale.toString(QTime(14, 30, 0), QLocale::LongFormat));
  EXPECT_TRUE(form.AutoCheckBox->isChecked());
}

TEST_F(VersionCheckFormTest, CheckNowShowsTheStatusAndOffersTheDownloadsPage) {
  TVersionCheckForm form(nullptr, *checker);
  form.CheckNowButton->click();
  ASSERT_EQ(fetcher->addresses.size(), 1);
  // The file name is appended to the stored site address.
  EXPECT_EQ(fetcher->addresses[0], QUrl(QStringLiteral("https://updates.example.test/version.txt")));
  // The request is still unanswered here, so the button has to refuse a second check.
  EXPECT_FALSE(form.CheckNowButton->isEnabled());
  EXPECT_EQ(form.StatusPanel->text(), QStringLiteral("Connecting to updates.example.test to check for updates...."));

  // The answer is queued before respond, because the callback asks the question before respond
  // returns.
  prompts.answer(PbYes);
  // The first line of the body is the version; the text after the blank lines turns up in the
  // question as the notes.
  fetcher->respond(true, "8.1.0.0\n\n\nNew plans.\n");
  EXPECT_TRUE(form.CheckNowButton->isEnabled());
  EXPECT_EQ(form.StatusPanel->text(), QStringLiteral("Successfully finished checking for updates."));
  EXPECT_NE(form.LastCheckedLabel->text(), QStringLiteral("Last checked: Never."));
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests()[0].text,
            QStringLiteral("Your current version of Meridane QLAR is 8.0.0.75.\r\nVersion 8.1.0.0 is now available.\r\n"
                           "\r\nNew plans.\r\nWould you like to browse the downloads page of updates.example.test to get "
                           "the update?"));
  EXPECT_EQ(recorder.urls, QList<QUrl>{QUrl(QStringLiteral("https://updates.example.test/downloads.htm"))});

  // A garbled answer on request: a clear status, no box, nothing opened.
  prompts.clear();
  form.CheckNowButton->click();
  // The first line is no version, so the check fails although the fetch itself succeeded.
  fetcher->respond(true, "<html>login</html>\n");
  EXPECT_EQ(form.StatusPanel->text(), QStringLiteral("Unsuccessfully finished checking for updates."));
  EXPECT_TRUE(prompts.requests().isEmpty());
  // Still the one address from the first check.
  EXPECT_EQ(recorder.urls.size(), 1);
}

TEST_F(VersionCheckFormTest, OnlyOKStoresTheOptions) {
  {
    TVersionCheckForm form(nullptr, *checker);
    form.AutoCheckBox->setChecked(true);
    form.VersionCheckFreq->setValue(30);
    form.reject();
  }
  // These are the values from before the dialog, so the 30 days and the ticked box were discarded.
  EXPECT_EQ(stored().AutoCheck, 0);
  EXPECT_EQ(stored().Period, 15);
  {
    TVersionCheckForm form(nullptr, *checker);
    form.AutoCheckBox->setChecked(true);
    form.VersionCheckFreq->setValue(30);
    form.OKBtn->click();
  }
  EXPECT_EQ(stored().AutoCheck, 1);
  EXPECT_EQ(stored().Period, 30);
  // OK updates the options in memory as well as the stored record.
  EXPECT_EQ(UpdateCheckPrefs().Period, 30);
}

// The program's root installs the checker: the routine check starts with the
// main window, and the window may go while the check still waits.
TEST(UpdateCheckInTheProgram, TheWindowGoesWhileACheckRuns) {
  test::TempSettingsRoot settings;
  ResetApplicationSettings();
  QTcpServer silent;  // accepts and says nothing
  // Without a port argument the system picks a free one, which serverPort gives below.
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  int connections = 0;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    while (silent.nextPendingConnection()) ++connections;
  });
  // The address asks for https, but the server never answers the TLS handshake, so the check stays
  // pending for as long as the test needs.
  SettingsStore::writeString(QStringLiteral("UpdateSiteAddress"),
                             QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort()));
  // A default record has the automatic check on, and it must be stored before the root is built,
  // since that is when the routine check starts.
  UpdateCheckOptionsRecord automatic;
  SettingsStore::writeRecord(QStringLiteral("VersionCheckOptions"), automatic);
  QTemporaryDir dir;
  {
    test::ScriptedPrompts prompts;
    WendrelRoot root(dir.path(), dir.path());
    EXPECT_TRUE(InstalledUpdateChecker());
    EXPECT_EQ(UpdateCheckState(), 1);
    EXPECT_TRUE(root.Window().StatusText(0).startsWith(QStringLiteral("Connecting to 127.0.0.1")))
        << root.Window().StatusText(0).toStdString();
    QAction* help = root.Window().HelpCheckForUpdates;
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isEnabled());
    // Runs events until the server sees the connection, in at most 50 rounds of up to 20 ms, about
    // one second. The window then goes while the check is under way.
    for (int i = 0; i < 50 && connections == 0; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // Leaving the block destroyed the root, which must take the checker with it and return the state
  // to 0.
  EXPECT_EQ(InstalledUpdateChecker(), nullptr);
  EXPECT_EQ(UpdateCheckState(), 0);
  // Nothing of the abandoned check runs later.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ResetApplicationSettings();
}

TEST(MessageBoxPrompterText, MarkupIsShownAsText) {
  MessageBoxPrompter boxes;
  QString shown;
  // Starts as a different format, so PlainText at the end can only have come from the box.
  Qt::TextFormat format = Qt::RichText;
  // ask blocks until the box is answered, so the timer is set beforehand and fires in the event
  // loop that ask runs.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        shown = box->text();
        format = box->textFormat();
        // The click closes the box; without it ask would not return.
        if (!box->buttons().isEmpty()) box->buttons().first()->click();
      }
  });
  PromptRequest request;
  request.text = QStringLiteral("<b>note</b>");
  boxes.ask(request);
  EXPECT_EQ(shown, QStringLiteral("<b>note</b>"));
  EXPECT_EQ(format, Qt::PlainText);
}

}  // namespace
}  // namespace wl

#include "versioncheckform_test.moc"
