#pragma once
// The update check: the program fetches a short version list from its maker's
// web site (HTTPS only), compares the newest listed version with its own and
// offers the downloads page when a newer one exists. It runs by itself at
// start-up and after files are opened, saved or merged, at most once per
// chosen period, and on request from the "Check for Available Updates" dialog.
//
// Everything here runs on the user-interface thread: the fetch is
// asynchronous, and the one checker owns the state that says whether a check
// runs. The list comes from outside and is untrusted: its size is bounded by
// the fetcher and its first version must be plain dot-separated numbers.
#include "gps/gpstime.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>

namespace wl {

class MainWindowView;

#pragma pack(push, 1)
struct UpdateCheckOptionsRecord {
  uint8_t AutoCheck = 1;      // automatic check on (1) or off (0)
  uint8_t Reserved[3] = {0, 0, 0};
  int32_t Period = 15;        // days; 0 acts as 1
  double LastCheck = 0.0;     // local time of the last successful check; 0 = never
};
#pragma pack(pop)
static_assert(sizeof(UpdateCheckOptionsRecord) == 16);

// Application state of the update check (in the application settings).
struct UpdateCheckRunState {
  UpdateCheckOptionsRecord Options;
  // Days added to the period by every started check until one succeeds.
  double BackOff = 0.0;
  // 0 idle, 1 connecting, 2 finished.
  int State = 0;
};
UpdateCheckOptionsRecord& UpdateCheckPrefs();
double& UpdateCheckBackOff();
int& UpdateCheckState();

// "VersionCheckOptions" of the current settings key, read while no check
// date is known yet; saving creates the value.
void LoadUpdateCheckOptions();
void SaveUpdateCheckOptions();

// Positive when a is newer than b, 0 when equal or not comparable, negative
// when older; `fieldsCompared` counts the dot-separated fields looked at.
int CompareVersionStrings(const QString& a, const QString& b, int& fieldsCompared);
int CompareVersionStrings(const QString& a, const QString& b);

// The version list: groups of four lines (version, two unused lines, note)
// after the comment lines (";" first) are dropped; newest first. A later group
// without a version is left out; the first one stays, so that its empty
// version fails the check.
struct VersionList {
  QStringList Versions;
  QStringList Notes;
};
VersionList ParseVersionList(const QByteArray& body);
// One to four dot-separated unsigned numbers of at most nine digits each.
bool IsPlainVersionText(const QString& version);
// The index of the minor update to offer beside the newest version, -1 for none.
int FindMinorUpdate(const VersionList& list, const QString& programVersion);

// The maker's web site: the settings value "UpdateSiteAddress" when present,
// else the build's address; empty unless it is an https:// address with a host.
QUrl UpdateSiteAddress();
// The site's host name, or "the web site" while there is none.
QString UpdateSiteHostText();
QUrl UpdateVersionListAddress();
QUrl UpdateDownloadsAddress();

// Texts of the check.
QString UpdateStatusText(int state, bool succeeded);
extern const char* const UpdateStatusSuffix;
QString UpToDateText(const QString& programVersion);
QString UpdateOfferText(const VersionList& list, int minorUpdate, const QString& programVersion);

// The answer of one fetch: ok only for status 200 with a body within the
// limit; anything else (no connection, time-out, refused certificate, other
// status, a redirect to another origin, too long an answer) is a failure.
struct UpdateFetchResult {
  bool Ok = false;
  QByteArray Body;
};
constexpr qint64 MaxVersionListBytes = 64 * 1024;

// Fetches one address at a time; `done` is called once, later, unless the
// fetch was aborted first.
class UpdateListFetcher {
public:
  using Done = std::function<void(const UpdateFetchResult&)>;
  virtual ~UpdateListFetcher() = default;
  virtual void fetch(const QUrl& address, Done done) = 0;
  virtual void abort() = 0;
};

// The fetcher over the network (QNetworkAccessManager, HTTPS, platform
// certificate checks, same-origin redirects, a transfer time-out).
// `alsoTrusted` adds authorities to the platform's (a local test server's).
std::unique_ptr<UpdateListFetcher> MakeNetworkUpdateListFetcher(int transferTimeoutMs = 15000,
                                                                const QList<QSslCertificate>& alsoTrusted = {});

// What the open "Check for Available Updates" dialog shows of a check.
class UpdateCheckDialogView {
public:
  virtual ~UpdateCheckDialogView() = default;
  // state as UpdateCheckState; statusText without the suffix, may be empty.
  virtual void showUpdateCheckState(int state, const QString& statusText) = 0;
};

class UpdateChecker {
public:
  explicit UpdateChecker(std::unique_ptr<UpdateListFetcher> fetcher);
  ~UpdateChecker();
  UpdateChecker(const UpdateChecker&) = delete;
  UpdateChecker& operator=(const UpdateChecker&) = delete;

  // Local time in days; tests set their own.
  void setClock(std::function<TDateTime()> clock) { clock_ = std::move(clock); }
  TDateTime Now() const;
  void setMainView(MainWindowView* view) { mainView_ = view; }
  // The open dialog registers itself and clears the reference when it goes.
  void setDialog(UpdateCheckDialogView* dialog) { dialog_ = dialog; }
  UpdateCheckDialogView* dialog() const { return dialog_; }

  // Starts a check when the automatic check is on and its period is over.
  void RunRoutineUpdateCheck();
  // The dialog's Check Now.
  void CheckNow();
  // Ends at once when another check runs.
  void Start(bool manual);
  // The status text of the current state (empty while idle).
  QString StatusText() const;

private:
  void Finish(const UpdateFetchResult& result, bool manual);
  void ShowUpdateStatus();

  std::unique_ptr<UpdateListFetcher> fetcher_;
  std::function<TDateTime()> clock_;
  MainWindowView* mainView_ = nullptr;
  UpdateCheckDialogView* dialog_ = nullptr;
  bool succeeded_ = false;
  // Expires with the checker.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// The program's one checker (installed by the composition root; none while
// nothing is installed, and then the routine check does nothing).
void installUpdateChecker(UpdateChecker* checker);
UpdateChecker* InstalledUpdateChecker();
// At start-up and after files are opened, saved or merged.
void RunRoutineUpdateCheck();

}  // namespace wl
