// The network fetcher against servers on the loopback interface only: what
// it refuses before any connection, and answers that must end as failures.
#include "shell/updatecheck.h"

#include <QElapsedTimer>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <optional>

namespace wl {
namespace {

// Runs the fetch and the event loop until the answer comes (or 20 s pass).
std::optional<UpdateFetchResult> fetchOnce(UpdateListFetcher& fetcher, const QUrl& address) {
  std::optional<UpdateFetchResult> result;
  QEventLoop loop;
  fetcher.fetch(address, [&](const UpdateFetchResult& r) {
    result = r;
    loop.quit();
  });
  // The timer's context is the loop, so the shot is dropped when fetchOnce returns early and
  // cannot touch a dead loop.
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  // The answer may come inside fetch() itself. quit() on a loop that is not running yet does
  // nothing, so exec() would then sit out the full 20 s.
  if (!result) loop.exec();
  return result;
}

// A plain TCP server that counts its connections and answers each with
// `reply` (nothing when empty).
class LoopbackServer {
public:
  explicit LoopbackServer(QByteArray reply) : reply_(std::move(reply)) {
    // No port is given, so the system picks a free one. address() has to ask server_ for it.
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      // One signal can stand for several waiting connections, so the queue is emptied each time.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Counted on accept, before any byte is read: a count of 0 means that the client never
        // connected at all.
        ++connections;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          socket->readAll();
          // The reply goes out for whatever bytes came in. An https client sends its TLS greeting
          // first and so gets plain HTTP text in the middle of its handshake.
          if (!reply_.isEmpty()) socket->write(reply_);
        });
      }
    });
  }
  QUrl address(const char* scheme) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/version.txt").arg(QLatin1String(scheme)).arg(server_.serverPort()));
  }
  int connections = 0;

private:
  QTcpServer server_;
  QByteArray reply_;
};

const QByteArray PlainAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\n8.0.0.99\n";

// A self-signed certificate for 127.0.0.1 made here, with its key.
struct TestCertificate {
  QSslCertificate certificate;
  QSslKey key;
};

// Lets `write` fill a memory BIO and returns what it wrote. The data pointer belongs to the BIO,
// so the bytes are copied into the QByteArray before BIO_free.
QByteArray pemOf(const std::function<int(BIO*)>& write) {
  BIO* bio = BIO_new(BIO_s_mem());
  write(bio);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  QByteArray pem(data, int(size));
  BIO_free(bio);
  return pem;
}

TestCertificate makeLoopbackCertificate() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509* x = X509_new();
  // The version field counts from zero: 2 means X.509 version 3, the one that may carry the
  // extensions added below.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  // Valid from an hour ago until a day ahead, so the certificate is already in force when the test
  // connects.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600 * 24);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, as a self-signed certificate needs. The extension
  // context below likewise gets x in both roles.
  X509_set_issuer_name(x, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  // The client connects to an IP address, which is matched against an IP entry among the
  // alternative names. CA:TRUE lets the certificate act as its own trust root when it is handed to
  // the fetcher.
  for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                   std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    // X509_add_ext stores a copy, so the extension made here must still be freed.
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers all the fields set above. A change after it
  // would make the certificate invalid.
  X509_sign(x, key, EVP_sha256());
  TestCertificate made;
  made.certificate = QSslCertificate(pemOf([x](BIO* b) { return PEM_write_bio_X509(b, x); }));
  // The key is written without a cipher or passphrase, so QSslKey can read it back with the
  // algorithm alone. QSsl::Ec has to match the key type generated above.
  made.key = QSslKey(pemOf([key](BIO* b) { return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); }),
                     QSsl::Ec);
  X509_free(x);
  EVP_PKEY_free(key);
  return made;
}

// An HTTPS server on 127.0.0.1: answers by the request's first path part.
class LoopbackHttpsServer {
public:
  LoopbackHttpsServer(const TestCertificate& cert, std::function<QByteArray(const QByteArray& path)> answer)
      : answer_(std::move(answer)) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(cert.certificate);
    tls.setPrivateKey(cert.key);
    // The server asks the client for no certificate. Only the client's check of the server is
    // under test.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(tls);
    server_.listen(QHostAddress::LocalHost);
    // QSslServer queues a socket only after its TLS handshake is done, so a client that rejects
    // the certificate never gets as far as `requests`.
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // A request may arrive in pieces, so they are gathered until the blank line that ends
          // the headers. All connections share this buffer, so requests must come one at a time,
          // as fetchOnce sends them.
          buffer_ += socket->readAll();
          const qsizetype end = buffer_.indexOf("\r\n\r\n");
          if (end < 0) return;
          // "GET /ok/version.txt HTTP/1.1" split at the spaces gives "/ok/version.txt" as part 1.
          // value() gives an empty path where there is no such part.
          const QByteArray path = buffer_.left(buffer_.indexOf('\n')).split(' ').value(1);
          buffer_.clear();
          requests << path;
          const QByteArray reply = answer_(path);
          // An empty reply leaves the connection open and silent, so that only the client's own
          // time limit can end the fetch.
          if (!reply.isEmpty()) {
            socket->write(reply);
            // The socket closes only after the pending reply is written, which fits the
            // "Connection: close" of httpAnswer.
            socket->disconnectFromHost();
          }
        });
      }
    });
  }
  quint16 port() const { return server_.serverPort(); }
  QUrl address(const QString& path) const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path));
  }
  QList<QByteArray> requests;

private:
  QSslServer server_;
  QByteArray buffer_;
  std::function<QByteArray(const QByteArray&)> answer_;
};

// Each line in `headers` must bring its own "\r\n", because the blank line that ends the header
// block follows it directly.
QByteArray httpAnswer(const char* status, const QByteArray& body, const QByteArray& headers = {}) {
  return QByteArray("HTTP/1.1 ") + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

TEST(UpdateFetcher, AnswersOfALocalHttpsServer) {
  const TestCertificate cert = makeLoopbackCertificate();
  ASSERT_FALSE(cert.certificate.isNull());
  ASSERT_FALSE(cert.key.isNull());
  // Uses the same trusted certificate and would answer 200, so a failed redirect row cannot be
  // blamed on TLS or on a bad answer.
  LoopbackHttpsServer elsewhere(cert, [](const QByteArray&) { return httpAnswer("200 OK", "9.0.0.0\n"); });
  const QByteArray list = "; list\n8.1.0.0\n\n\nNew.\n";
  LoopbackHttpsServer server(cert, [&](const QByteArray& path) -> QByteArray {
    if (path.startsWith("/ok/")) return httpAnswer("200 OK", list);
    if (path.startsWith("/missing/")) return httpAnswer("404 Not Found", "<html>gone</html>");
    // One byte over the limit must fail, while the /exact/ answer of just the limit must pass.
    if (path.startsWith("/big/")) return httpAnswer("200 OK", QByteArray(MaxVersionListBytes + 1, 'x'));
    if (path.startsWith("/exact/")) return httpAnswer("200 OK", QByteArray(MaxVersionListBytes, '8'));
    if (path.startsWith("/redirect/"))
      return httpAnswer("302 Found", {}, "Location: " + elsewhere.address(QStringLiteral("/ok/version.txt")).toEncoded() + "\r\n");
    if (path.startsWith("/same/"))
      return httpAnswer("302 Found", {}, "Location: /ok/version.txt\r\n");
    return {};  // says nothing
  });
  struct Row {
    const char* path;
    bool ok;
    qsizetype size;
  };
  const Row rows[] = {
      {"/ok/version.txt", true, list.size()},
      {"/missing/version.txt", false, 0},
      {"/big/version.txt", false, 0},
      {"/exact/version.txt", true, MaxVersionListBytes},
      {"/redirect/version.txt", false, 0},  // another port is another origin
      {"/same/version.txt", true, list.size()},
      {"/silent/version.txt", false, 0},
  };
  // One fetcher serves all the rows, so a failed fetch must not spoil the next one. Its time limit
  // has to stay well under the 20 s of fetchOnce, or the silent row would bring no result.
  auto fetcher = MakeNetworkUpdateListFetcher(1500, {cert.certificate});
  for (const Row& row : rows) {
    const auto result = fetchOnce(*fetcher, server.address(QString::fromLatin1(row.path)));
    ASSERT_TRUE(result) << row.path;
    EXPECT_EQ(result->Ok, row.ok) << row.path;
    // A failed fetch must hand over no body: neither the 404 page nor part of the oversized list.
    EXPECT_EQ(result->Body.size(), row.size) << row.path;
  }
  // A failed result alone would not show whether the redirect was followed. This does.
  EXPECT_TRUE(elsewhere.requests.isEmpty());

  // Not trusted: no request reaches the server's handler.
  server.requests.clear();
  // The same server and path as the first row, which succeeded. Only the extra certificate is left
  // out, so the refusal comes from trust.
  auto untrusting = MakeNetworkUpdateListFetcher(1500);
  const auto refused = fetchOnce(*untrusting, server.address(QStringLiteral("/ok/version.txt")));
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->Ok);
  EXPECT_TRUE(server.requests.isEmpty());
}

TEST(UpdateFetcher, NeverAsksOverPlainHttp) {
  LoopbackServer server(PlainAnswer);
  auto fetcher = MakeNetworkUpdateListFetcher(2000);
  const auto result = fetchOnce(*fetcher, server.address("http"));
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->Ok);
  // The server would have given a good answer, so the failure must come from the scheme, before
  // any connection.
  EXPECT_EQ(server.connections, 0);
}

TEST(UpdateFetcher, AServerWithoutTlsFails) {
  LoopbackServer server(PlainAnswer);
  auto fetcher = MakeNetworkUpdateListFetcher(2000);
  const auto result = fetchOnce(*fetcher, server.address("https"));
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->Ok);
  EXPECT_TRUE(result->Body.isEmpty());
}

TEST(UpdateFetcher, AServerThatSaysNothingTimesOut) {
  // With an empty reply the TCP connection opens but the TLS handshake never gets an answer.
  LoopbackServer server({});
  auto fetcher = MakeNetworkUpdateListFetcher(300);
  QElapsedTimer clock;
  clock.start();
  const auto result = fetchOnce(*fetcher, server.address("https"));
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->Ok);
  EXPECT_EQ(server.connections, 1);
  // The bound lies below the 20 s of fetchOnce, so the fetcher's own limit ended the wait, and far
  // enough above 300 ms for a slow machine.
  EXPECT_LT(clock.elapsed(), 15000);
}

TEST(UpdateFetcher, AbortingCallsNothingBack) {
  LoopbackServer server({});
  auto fetcher = MakeNetworkUpdateListFetcher(300);
  bool called = false;
  fetcher->fetch(server.address("https"), [&](const UpdateFetchResult&) { called = true; });
  fetcher->abort();
  QEventLoop loop;
  // Waits well past the fetcher's 300 ms limit, so a callback from a timer that outlived abort()
  // would show.
  QTimer::singleShot(800, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_FALSE(called);
  // Going away while a fetch runs is safe too.
  fetcher->fetch(server.address("https"), [&](const UpdateFetchResult&) { called = true; });
  // Destroys the fetcher with its request under way. The second wait then gives a late callback
  // time to arrive.
  fetcher.reset();
  QTimer::singleShot(800, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace wl
