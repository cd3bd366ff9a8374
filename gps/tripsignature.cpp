/*
 * Computes HMAC-SHA256 signatures over byte streams and lists of text lines, using a random key
 * kept in a file under the settings folder. Constructing a hasher fetches that key from a per-path
 * cache, which reads the file and creates it first if it is absent. Data then goes through update
 * and the result comes out of finish. A failed OpenSSL step clears ok_ and later calls do no more
 * work, so callers need to check only the result of finish.
 */
#include "gps/tripsignature.h"

#include "platform/cp1252.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <cerrno>
#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wl {

namespace {

constexpr int KeySize = 32;

QString keyFilePath() {
  return QDir(SettingsStore::configRoot())
      .filePath(QString::fromLatin1(SettingsStore::Organisation) + QLatin1Char('/') + SignatureKeyFileName());
}

bool readKey(const QString& path, QByteArray& key) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  // Asks for one byte more than a key holds, so a longer file yields 33 bytes and is refused just
  // as a short one is.
  key = f.read(KeySize + 1);
  return key.size() == KeySize;
}

// Creates the key file with a fresh random key unless it exists; another
// process that creates it at the same moment wins and both use its key.
bool createKey(const QString& path) {
  unsigned char bytes[KeySize];
  if (RAND_bytes(bytes, KeySize) != 1) return false;
  QDir().mkpath(QFileInfo(path).path());
  const QByteArray temp = QFile::encodeName(path + QStringLiteral(".%1.tmp").arg(getpid()));
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes, KeySize) == KeySize && ::fsync(fd) == 0;
  ::close(fd);
  // link fails with EEXIST where rename would replace the file, so an existing key survives. The
  // final name appears only once all 32 bytes are written and synced.
  bool ok = written && (::link(temp.constData(), QFile::encodeName(path).constData()) == 0 || errno == EEXIST);
  ::unlink(temp.constData());
  return ok;
}

// The key of the current configuration folder, read once per folder.
bool signingKey(QByteArray& key) {
  static QMutex mutex;
  static QHash<QString, QByteArray> keys;
  // Held during file creation too, because threads of one process would share the same temporary
  // name.
  QMutexLocker lock(&mutex);
  const QString path = keyFilePath();
  if (auto it = keys.constFind(path); it != keys.constEnd()) {
    key = *it;
    return true;
  }
  if (!QFile::exists(path) && !createKey(path)) {
    qWarning("Cannot create the trip-log signing key %s", qPrintable(path));
    return false;
  }
  // Read back even after createKey, since the file may hold another process's key.
  if (!readKey(path, key)) {
    qWarning("Cannot read the trip-log signing key %s", qPrintable(path));
    return false;
  }
  // Only successes are cached, so a failure is tried again on the next call.
  keys.insert(path, key);
  return true;
}

}  // namespace

QString SignatureKeyFileName() { return QStringLiteral("TripLogSigning.key"); }

struct TSignatureHasher::State {
  EVP_MAC* mac = nullptr;
  EVP_MAC_CTX* ctx = nullptr;
  ~State() {
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
  }
};

TSignatureHasher::TSignatureHasher() : state_(std::make_unique<State>()) {
  QByteArray key;
  if (!signingKey(key)) return;
  state_->mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (!state_->mac) return;
  state_->ctx = EVP_MAC_CTX_new(state_->mac);
  if (!state_->ctx) return;
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
  ok_ = EVP_MAC_init(state_->ctx, reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()),
                     params) == 1;
}

TSignatureHasher::~TSignatureHasher() = default;

void TSignatureHasher::update(const void* data, size_t size) {
  if (ok_ && size) ok_ = EVP_MAC_update(state_->ctx, static_cast<const unsigned char*>(data), size) == 1;
}

bool TSignatureHasher::finish(TTripSignature& signature) {
  signature.fill(0);
  if (!ok_) return false;
  unsigned char out[EVP_MAX_MD_SIZE];
  size_t length = 0;
  // A signature shorter than the 32-byte HMAC takes its leading bytes.
  ok_ = EVP_MAC_final(state_->ctx, out, &length, sizeof out) == 1 && length >= signature.size();
  if (!ok_) return false;
  std::copy(out, out + signature.size(), signature.begin());
  return true;
}

bool ComputeStreamSignature(const QByteArray& stream, TTripSignature& signature) {
  TSignatureHasher hasher;
  hasher.update(stream.constData(), size_t(stream.size()));
  return hasher.finish(signature);
}

QString ComputeTextSignature(const QStringList& lines) {
  QByteArray text;
  // The line ends are signed too, so "ab", "c" and "a", "bc" give different signatures.
  for (const QString& line : lines) text += toCp1252(line) + "\r\n";
  TTripSignature signature;
  if (!ComputeStreamSignature(text, signature)) return {};
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(signature.data()), int(signature.size())).toHex().toUpper());
}

}  // namespace wl
