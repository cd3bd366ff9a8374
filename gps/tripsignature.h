#pragma once
// Keyed digests that let the program recognise trip logs and text tables
// changed outside it. The key is a secret of this installation, created at
// first use from a cryptographic random source and kept in a file of its
// own, readable only by the user; it never enters settings, configuration
// files, logs or exports. Logs signed by another installation verify as
// invalid.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>

namespace wl {

using TTripSignature = std::array<uint8_t, 24>;

// Name of the key file inside the program's configuration folder.
QString SignatureKeyFileName();

// Incremental keyed digest (HMAC-SHA-256, cut to 24 bytes).
class TSignatureHasher {
public:
  TSignatureHasher();
  ~TSignatureHasher();
  TSignatureHasher(const TSignatureHasher&) = delete;
  TSignatureHasher& operator=(const TSignatureHasher&) = delete;
  // False when the key could not be read or created; nothing is then signed.
  bool ok() const { return ok_; }
  void update(const void* data, size_t size);
  // The digest; false when not ok.
  bool finish(TTripSignature& signature);

private:
  struct State;
  std::unique_ptr<State> state_;
  bool ok_ = false;
};

// Signature of a whole stream; false (signature zeroed) without a key.
bool ComputeStreamSignature(const QByteArray& stream, TTripSignature& signature);

// Signature of a text table: every line followed by CR LF, the digest written
// as hexadecimal digits. Empty without a key.
QString ComputeTextSignature(const QStringList& lines);

}  // namespace wl
