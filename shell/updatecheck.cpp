/*
 * Fetches a version list, compares its first entry with the program's version and offers the
 * downloads page when that entry is newer. Start moves the shared state from 0 to 1, Finish to 2
 * and, once any message is answered, back to 0; Start does nothing in a state other than 0. A
 * routine check must first pass the option, address and period tests, which CheckNow skips. Each
 * state change goes to the main window's hint and the open dialog.
 */
#include "shell/updatecheck.h"

#include "model/preferences.h"
#include "platform/installslots.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "shell/maincommands.h"
#include "shell/programversion.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

#ifndef WENDREL_UPDATE_SITE
#define WENDREL_UPDATE_SITE ""
#endif

namespace wl {

namespace {

constexpr double BackOffStep = 1.0 / 720.0;  // two minutes in days
const QString OptionsValueName = QStringLiteral("VersionCheckOptions");

UpdateChecker* installedChecker = nullptr;
const InstallSlotRegistration checkerSlot("installUpdateChecker", [] { return installedChecker == nullptr; });

UpdateCheckRunState& runState() { return AppSettings().Part<UpdateCheckRunState>(); }

// A whole text as an integer; false when it is not one (or does not fit).
bool toNumber(QStringView text, qint64& out) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  if (!ok) return false;
  out = value;
  return true;
}

// The wide subtraction cannot overflow, and clamping keeps the sign that callers test: 3000000000
// against 0 gives 2147483647, where plain narrowing would turn negative.
int clampedDifference(qint64 a, qint64 b) {
  const __int128 d = __int128(a) - __int128(b);
  if (d > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (d < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return int(d);
}

}  // namespace

UpdateCheckOptionsRecord& UpdateCheckPrefs() { return runState().Options; }
double& UpdateCheckBackOff() { return runState().BackOff; }
int& UpdateCheckState() { return runState().State; }

void LoadUpdateCheckOptions() {
  UpdateCheckOptionsRecord& options = UpdateCheckPrefs();
  // Once a date is known, memory is at least as current as the store. The read goes into a
  // temporary, so a failed one leaves the options alone.
  if (options.LastCheck != 0.0) return;
  UpdateCheckOptionsRecord read;
  if (SettingsStore::readRecord(OptionsValueName, read, SettingsFallback::CurrentOnly)) options = read;
}

void SaveUpdateCheckOptions() { SettingsStore::writeRecord(OptionsValueName, UpdateCheckPrefs()); }

int CompareVersionStrings(const QString& a, const QString& b, int& fieldsCompared) {
  fieldsCompared = 0;
  if (a == b) return 0;
  QStringView x(a), y(b);
  for (;;) {
    ++fieldsCompared;
    x = x.trimmed();
    y = y.trimmed();
    const qsizetype dx = x.indexOf(QLatin1Char('.'));
    const qsizetype dy = y.indexOf(QLatin1Char('.'));
    qint64 nx = 0, ny = 0;
    if (dx < 0 || dy < 0) {
      if (!toNumber(x, nx) || !toNumber(y, ny)) return 0;
      return clampedDifference(nx, ny);
    }
    if (!toNumber(x.left(dx), nx) || !toNumber(y.left(dy), ny)) return 0;
    x = x.mid(dx + 1);
    y = y.mid(dy + 1);
    if (nx != ny || x.isEmpty() || y.isEmpty()) return clampedDifference(nx, ny);
  }
}

int CompareVersionStrings(const QString& a, const QString& b) {
  int fields = 0;
  return CompareVersionStrings(a, b, fields);
}

// Comment lines go first, since they would shift the groups of four. Versions and Notes grow
// together, so one index serves both. A newline after the last note leaves an empty group, which
// is skipped; an empty body yields one empty version.
VersionList ParseVersionList(const QByteArray& body) {
  QStringList lines = QString::fromUtf8(body).split(QLatin1Char('\n'));
  lines.removeIf([](const QString& line) { return line.startsWith(QLatin1Char(';')); });
  VersionList list;
  for (qsizetype i = 0; i < lines.size(); i += 4) {
    const QString version = lines[i].trimmed();
    if (version.isEmpty() && i > 0) continue;
    list.Versions << version;
    list.Notes << (i + 3 < lines.size() ? lines[i + 3].trimmed() : QString());
  }
  return list;
}

bool IsPlainVersionText(const QString& version) {
  static const QRegularExpression plain(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
  return plain.match(version).hasMatch();
}

// Starts at 1 because entry 0 is offered as the newest version. More than two compared fields
// means the first two are equal: for program 11.1.0 and the list 12.0.1, 11.1.2, 11.1.1 the result
// is 1, the first match and so the newest.
int FindMinorUpdate(const VersionList& list, const QString& programVersion) {
  int minor = -1;
  for (qsizetype i = 1; i < list.Versions.size(); ++i) {
    int fields = 0;
    const int order = CompareVersionStrings(list.Versions[i], programVersion, fields);
    if (order == 0) break;
    if (minor < 0 && order > 0 && fields > 2) minor = int(i);
  }
  return minor;
}

QUrl UpdateSiteAddress() {
  QString text = QStringLiteral(WENDREL_UPDATE_SITE);
  if (const auto stored = SettingsStore::readString(QStringLiteral("UpdateSiteAddress"), SettingsFallback::CurrentOnly))
    text = stored->trimmed();
  const QUrl address(text, QUrl::StrictMode);
  if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty()) return {};
  return address;
}

QString UpdateSiteHostText() {
  const QUrl site = UpdateSiteAddress();
  return site.isEmpty() ? QStringLiteral("the web site") : site.host();
}

namespace {
QUrl belowSite(const QString& file) {
  QUrl site = UpdateSiteAddress();
  if (site.isEmpty()) return {};
  QString path = site.path();
  // Resolving replaces whatever follows the last slash, so without this a base path of /a would
  // give /version.txt instead of /a/version.txt.
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  site.setPath(path);
  site.setQuery(QString());
  site.setFragment(QString());
  return site.resolved(QUrl(file));
}
}  // namespace

QUrl UpdateVersionListAddress() { return belowSite(QStringLiteral("version.txt")); }
QUrl UpdateDownloadsAddress() { return belowSite(QStringLiteral("downloads.htm")); }

const char* const UpdateStatusSuffix = "  See \"Check for Updates\" in the Help menu for further options.";

QString UpdateStatusText(int state, bool succeeded) {
  switch (state) {
    case 1: return QStringLiteral("Connecting to ") + UpdateSiteHostText() + QStringLiteral(" to check for updates....");
    case 2:
      return (succeeded ? QStringLiteral("S") : QStringLiteral("Uns")) +
             QStringLiteral("uccessfully finished checking for updates.");
    default: return QString();
  }
}

QString UpToDateText(const QString& programVersion) {
  return QStringLiteral("Your current version of Meridane QLAR (%1) is up to date.").arg(programVersion);
}

QString UpdateOfferText(const VersionList& list, int minorUpdate, const QString& programVersion) {
  const QString crlf = QStringLiteral("\r\n");
  QString notes;
  if (!list.Notes.value(0).isEmpty()) notes += crlf + list.Notes.value(0);
  if (minorUpdate > 0 && minorUpdate < list.Versions.size()) {
    notes += crlf + crlf + QStringLiteral("There is also a free, minor update available to ") +
             list.Versions[minorUpdate] + QStringLiteral(" in the Archives section.");
    if (!list.Notes.value(minorUpdate).isEmpty()) notes += crlf + list.Notes.value(minorUpdate);
    notes += crlf;
  }
  // The three texts are filled in by one arg call, so a %1 inside a downloaded note stays as it
  // is; chained calls would replace it.
  return QStringLiteral("Your current version of Meridane QLAR is %1.\r\nVersion %2 is now available.\r\n%3\r\n"
                        "Would you like to browse the downloads page of ")
             .arg(programVersion, list.Versions.value(0), notes) +
         UpdateSiteHostText() + QStringLiteral(" to get the update?");
}

// ---------------------------------------------------------------------------

UpdateChecker::UpdateChecker(std::unique_ptr<UpdateListFetcher> fetcher) : fetcher_(std::move(fetcher)) {}

// The pending callback holds a bare this, so the fetch must end first. The state outlives the
// checker; left non-zero, it would block the next checker's Start.
UpdateChecker::~UpdateChecker() {
  if (UpdateCheckState() != 0 && fetcher_) {
    fetcher_->abort();
    UpdateCheckState() = 0;
  }
}

TDateTime UpdateChecker::Now() const {
  return clock_ ? clock_() : QDateTimeToDateTime(QDateTime::currentDateTime());
}

void UpdateChecker::RunRoutineUpdateCheck() {
  LoadUpdateCheckOptions();
  const UpdateCheckOptionsRecord& options = UpdateCheckPrefs();
  if (!options.AutoCheck) return;
  // Without an update site there is no one to ask: a routine check would
  // only report a failure at every start.
  if (UpdateVersionListAddress().isEmpty()) return;
  // The time since the last success must exceed period plus back-off: with 15 days and two failed
  // checks, 15 days and 4 minutes. A LastCheck of 0 makes the check due at once.
  if (double(std::max<int32_t>(1, options.Period)) >= Now() - options.LastCheck - UpdateCheckBackOff()) return;
  UpdateCheckBackOff() += BackOffStep;
  Start(false);
}

void UpdateChecker::CheckNow() {
  UpdateCheckBackOff() += BackOffStep;
  Start(true);
}

void UpdateChecker::Start(bool manual) {
  if (UpdateCheckState() != 0) return;
  UpdateCheckState() = 1;
  succeeded_ = false;
  ShowUpdateStatus();
  const QUrl address = UpdateVersionListAddress();
  // A build without an address asks no one.
  if (address.isEmpty() || !fetcher_) {
    // A default result counts as a failed fetch, so the state still runs through 2 back to 0, all
    // within this call.
    Finish(UpdateFetchResult{}, manual);
    return;
  }
  fetcher_->fetch(address, [this, manual](const UpdateFetchResult& result) { Finish(result, manual); });
}

void UpdateChecker::Finish(const UpdateFetchResult& result, bool manual) {
  const VersionList list = result.Ok ? ParseVersionList(result.Body) : VersionList{};
  const QString program = GetProgramVersionText();
  const QString newest = list.Versions.value(0);
  // An error page or a network's login page served as 200 is no version list.
  succeeded_ = IsPlainVersionText(newest);
  if (succeeded_) {
    // Stored before the status is shown, because the dialog rereads the date on that call. A
    // failed check changes neither date nor back-off.
    UpdateCheckPrefs().LastCheck = Now();
    UpdateCheckBackOff() = 0.0;
    SaveUpdateCheckOptions();
  }
  // Stays 2 while a message is open, so a check requested from its event loop is refused.
  UpdateCheckState() = 2;
  ShowUpdateStatus();
  // A message box runs an event loop: the program may end the checker
  // before it is answered.
  const std::weak_ptr<int> alive = life_;
  if (succeeded_) {
    if (CompareVersionStrings(newest, program) <= 0) {
      if (manual) showMessage(UpToDateText(program));
      // Past this point members may be gone. Returning without resetting the state is right, as
      // the destructor has done so.
      if (alive.expired()) return;
    } else {
      const int minor = FindMinorUpdate(list, program);
      PromptRequest request;
      request.kind = PromptKind::Confirmation;
      request.caption = QStringLiteral("Update Available");
      request.text = UpdateOfferText(list, minor, program);
      request.buttons = PbYesNo;
      const bool yes = ask(request) == PbYes;
      if (alive.expired()) return;
      if (yes) QDesktopServices::openUrl(UpdateDownloadsAddress());
    }
  }
  // Idle has no text, so the finished message stays visible while the dialog enables Check Now
  // again.
  UpdateCheckState() = 0;
  ShowUpdateStatus();
}

QString UpdateChecker::StatusText() const { return UpdateStatusText(UpdateCheckState(), succeeded_); }

void UpdateChecker::ShowUpdateStatus() {
  const QString text = StatusText();
  if (!text.isEmpty() && mainView_) mainView_->showHintText(text + QLatin1String(UpdateStatusSuffix));
  if (dialog_) dialog_->showUpdateCheckState(UpdateCheckState(), text);
}

// Keeps a bare pointer without taking ownership; the owner has to install nullptr before
// destroying the checker, since RunRoutineUpdateCheck dereferences it.
void installUpdateChecker(UpdateChecker* checker) { installedChecker = checker; }
UpdateChecker* InstalledUpdateChecker() { return installedChecker; }

void RunRoutineUpdateCheck() {
  if (installedChecker) installedChecker->RunRoutineUpdateCheck();
}

}  // namespace wl
