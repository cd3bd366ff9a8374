// The version list over the network: HTTPS only, the platform's certificate
// checks, redirects within the same origin, a transfer time-out and a bound
// on the answer's size.
#include "shell/updatecheck.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>

namespace wl {

namespace {

// Downloads the version list over HTTPS, one request at a time, and hands the outcome to a
// callback. fetch drops a request still running, starts a new one and remembers its reply and
// callback. The reply's progress and finished signals both lead to finish, which judges the answer
// and clears that state. abort clears the same state without calling the callback, and the
// destructor goes through it.
class NetworkUpdateListFetcher final : public UpdateListFetcher {
public:
  NetworkUpdateListFetcher(int transferTimeoutMs, const QList<QSslCertificate>& alsoTrusted)
      : timeoutMs_(transferTimeoutMs), tls_(QSslConfiguration::defaultConfiguration()) {
    if (!alsoTrusted.isEmpty()) tls_.addCaCertificates(alsoTrusted);
  }
  ~NetworkUpdateListFetcher() override { abort(); }

  void fetch(const QUrl& address, Done done) override {
    abort();
    if (address.scheme() != QLatin1String("https")) {
      // Never over plain HTTP; answered later, like any other failure.
      QMetaObject::invokeMethod(&manager_, [done] { done(UpdateFetchResult{}); }, Qt::QueuedConnection);
      return;
    }
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(timeoutMs_);
    request.setSslConfiguration(tls_);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = manager_.get(request);
    reply_ = reply;
    done_ = std::move(done);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply](qint64 received, qint64 total) {
      // The total is -1 while the length is unknown, so the bytes received are checked as well;
      // either one over the limit ends the transfer early.
      if (received > MaxVersionListBytes || total > MaxVersionListBytes) finish(reply, false);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] { finish(reply, true); });
  }

  void abort() override {
    if (QNetworkReply* reply = reply_) {
      reply_ = nullptr;
      done_ = nullptr;
      reply->disconnect();
      reply->abort();
      reply->deleteLater();
    }
  }

private:
  void finish(QNetworkReply* reply, bool complete) {
    if (reply != reply_) return;
    UpdateFetchResult result;
    if (complete && reply->error() == QNetworkReply::NoError &&
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 &&
        reply->url().scheme() == QLatin1String("https")) {
      // One byte beyond the limit is asked for so that an answer that is too long shows as such;
      // one of exactly MaxVersionListBytes still passes.
      result.Body = reply->read(MaxVersionListBytes + 1);
      result.Ok = result.Body.size() <= MaxVersionListBytes;
      if (!result.Ok) result.Body.clear();
    }
    // The callback moves to a local and the members are cleared before the call, so it can start
    // another fetch without that request's state being overwritten here.
    Done done = std::move(done_);
    reply_ = nullptr;
    done_ = nullptr;
    // Disconnected first because abort emits finished itself.
    reply->disconnect();
    if (!complete) reply->abort();
    reply->deleteLater();
    if (done) done(result);
  }

  QNetworkAccessManager manager_;
  QPointer<QNetworkReply> reply_;
  Done done_;
  int timeoutMs_;
  QSslConfiguration tls_;
};

}  // namespace

std::unique_ptr<UpdateListFetcher> MakeNetworkUpdateListFetcher(int transferTimeoutMs,
                                                                const QList<QSslCertificate>& alsoTrusted) {
  return std::make_unique<NetworkUpdateListFetcher>(transferTimeoutMs, alsoTrusted);
}

}  // namespace wl
