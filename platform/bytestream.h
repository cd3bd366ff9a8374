#pragma once
// Bounds-checked reading and plain writing of little-endian fixed records.
// Everything read from a file, the clipboard or a device goes through
// ByteReader, which refuses to read past the bytes that remain.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace wl {

static_assert(std::endian::native == std::endian::little,
              "stored records are little-endian and read in place");

// A read that ran past the end or met an impossible value.
class StreamError : public std::runtime_error {
public:
  explicit StreamError(const QString& message, qint64 position = -1)
      : std::runtime_error(message.toStdString()), message_(message), position_(position) {}
  const QString& message() const { return message_; }
  qint64 position() const { return position_; }

private:
  QString message_;
  qint64 position_;
};

class ByteReader {
public:
  ByteReader() = default;
  ByteReader(const char* data, qint64 size) : data_(data), size_(size < 0 ? 0 : size) {}
  // The array must outlive the reader.
  explicit ByteReader(const QByteArray& bytes) : ByteReader(bytes.constData(), bytes.size()) {}

  qint64 pos() const { return pos_; }
  qint64 size() const { return size_; }
  qint64 remaining() const { return size_ - pos_; }
  bool atEnd() const { return pos_ >= size_; }
  const char* current() const { return data_ + pos_; }

  // Throws unless n bytes remain.
  void require(qint64 n, const char* what = nullptr) const {
    if (n < 0 || n > remaining()) [[unlikely]]
      throwShort(n, what);
  }
  // True when count items of itemSize bytes (itemSize 0 counts as 1) fit in what remains.
  bool fits(qint64 count, qint64 itemSize) const {
    if (count < 0 || itemSize < 0) return false;
    const qint64 unit = std::max<qint64>(itemSize, 1);
    return count <= remaining() / unit;
  }

  void seek(qint64 position) {
    if (position < 0 || position > size_)
      throw StreamError(QStringLiteral("Position %1 lies outside the data.").arg(position), pos_);
    pos_ = position;
  }
  void skip(qint64 n) {
    require(n);
    pos_ += n;
  }
  void readBytes(void* out, qint64 n) {
    require(n);
    if (n) std::memcpy(out, data_ + pos_, size_t(n));
    pos_ += n;
  }
  QByteArray readByteArray(qint64 n) {
    require(n);
    QByteArray b(data_ + pos_, n);
    pos_ += n;
    return b;
  }
  // Looks at bytes without moving; false when fewer remain.
  bool peek(void* out, qint64 n) const {
    if (n < 0 || n > remaining()) return false;
    std::memcpy(out, data_ + pos_, size_t(n));
    return true;
  }

  template <typename T>
  T read() {
    static_assert(std::is_trivially_copyable_v<T>);
    T v;
    readBytes(&v, sizeof(T));
    return v;
  }

  // Reads a record stored with storedSize bytes: the known part (at most
  // sizeof(T)) goes over `record`, which holds its defaults; the rest is skipped.
  template <typename T>
  void readRecord(T& record, qint64 storedSize) {
    static_assert(std::is_trivially_copyable_v<T>);
    require(storedSize);
    const qint64 n = std::min<qint64>(storedSize, qint64(sizeof(T)));
    std::memcpy(reinterpret_cast<char*>(&record), data_ + pos_, size_t(n));
    pos_ += storedSize;
  }

private:
  // Kept out of line: the message costs every read a large frame when inlined.
  [[noreturn, gnu::cold, gnu::noinline]] void throwShort(qint64 n, const char* what) const {
    throw StreamError(QStringLiteral("Unexpected end of data%1 at byte %2 (%3 bytes needed, %4 left).")
                          .arg(what ? QStringLiteral(" reading ") + QLatin1String(what) : QString())
                          .arg(pos_)
                          .arg(n)
                          .arg(remaining()),
                      pos_);
  }

  const char* data_ = nullptr;
  qint64 size_ = 0;
  qint64 pos_ = 0;
};

class ByteWriter {
public:
  explicit ByteWriter(QByteArray& out) : out_(out) {}
  qint64 pos() const { return out_.size(); }
  void writeBytes(const void* data, qint64 n) {
    if (n <= 0) return;
    grow(n);
    out_.append(static_cast<const char*>(data), n);
  }
  void writeByteArray(const QByteArray& b) {
    grow(b.size());
    out_.append(b);
  }
  template <typename T>
  void write(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    writeBytes(&v, sizeof(T));
  }
  // Overwrites bytes already written (for sizes and counts known afterwards).
  template <typename T>
  void patch(qint64 position, const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (position < 0 || position + qint64(sizeof(T)) > out_.size())
      throw StreamError(QStringLiteral("Internal error: patch outside the written data."), position);
    std::memcpy(out_.data() + position, &v, sizeof(T));
  }
  QByteArray& buffer() { return out_; }
  // Room for n more bytes at once, for a caller that knows what follows.
  void reserve(qint64 n) {
    if (n > 0 && out_.capacity() - out_.size() < n) out_.reserve(out_.size() + n);
  }

private:
  // Appending to a QByteArray may reallocate to the exact new size; many
  // small writes would copy the whole buffer each time.
  void grow(qint64 n) {
    if (out_.capacity() - out_.size() < n) out_.reserve(std::max<qint64>(out_.size() + n, 2 * out_.capacity()));
  }
  QByteArray& out_;
};

}  // namespace wl
