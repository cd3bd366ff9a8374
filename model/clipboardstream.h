#pragma once
// A memory stream that goes to and from the clipboard under one registered
// format, and to and from a binary settings value. On the clipboard the
// stream is one block: a signed 32-bit little-endian total length (the
// stream's size plus 4) followed by the stream's bytes, so that two running
// programs exchange the same blocks.
#include <QByteArray>
#include <QString>

namespace wl {

// Registered format names.
inline const QString kDiagramClipboardFormat = QStringLiteral("QLARD Diagram");
inline const QString kTemplateClipboardFormat = QStringLiteral("QLARD Template");
inline const QString kIntersectionClipboardFormat = QStringLiteral("QLARD Intersection");

enum class ClipboardLoad {
  Absent,   // no block of the format: the stream is as it was
  Loaded,   // the block's bytes were appended, position 0
  Damaged,  // the block's length does not fit what the clipboard holds: nothing read
};

class TClipboardStream {
public:
  TClipboardStream() = default;
  explicit TClipboardStream(QByteArray bytes) : bytes_(std::move(bytes)) {}

  QByteArray& Bytes() { return bytes_; }
  const QByteArray& Bytes() const { return bytes_; }
  qint64 Size() const { return bytes_.size(); }
  qint64 Position() const { return position_; }
  void Seek(qint64 position) { position_ = position; }

  // The block of the stream, as SaveToClipboard puts it (empty for an
  // empty stream); for callers that put it in a set with other formats.
  QByteArray ClipboardBlock() const;
  // Replaces the clipboard with the block; nothing for an empty stream or
  // an empty format name. Qt's clipboard is never held by another program,
  // so one attempt is all there is.
  void SaveToClipboard(const QString& format) const;
  // Appends the block's bytes. The block's own length is trusted only when
  // 4 <= L <= the bytes the clipboard holds for the format.
  ClipboardLoad LoadFromClipboard(const QString& format);
  // Reads a block that came from the clipboard (see LoadFromClipboard).
  ClipboardLoad LoadFromBlock(const QByteArray& block);

  // The whole stream as one binary settings value; nothing when empty.
  void SaveToRegistry(const QString& valueName, const QString& section = {}) const;
  // Appends the stored value's bytes and seeks to 0; nothing when the value
  // is missing or empty.
  void LoadFromRegistry(const QString& valueName, const QString& section = {});

private:
  QByteArray bytes_;
  qint64 position_ = 0;
};

// The message shown when LoadFromClipboard answers Damaged.
QString DamagedClipboardMessage();

}  // namespace wl
