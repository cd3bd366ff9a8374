/*
 * Converts a stream to and from a length-framed clipboard block and an unframed settings value.
 * The frame is added when the block is built and checked before any byte is appended, so a damaged
 * block leaves the stream as it was. Both loads append behind the bytes already held and move the
 * position to 0, the start of the whole stream.
 */
#include "model/clipboardstream.h"

#include "platform/clipboard.h"
#include "platform/settings.h"

#include <QtEndian>
#include <limits>

namespace wl {

QByteArray TClipboardStream::ClipboardBlock() const {
  // The total counts its own 4 bytes and must still fit an int32_t; a 10-byte stream gives 14.
  if (bytes_.isEmpty() || bytes_.size() > std::numeric_limits<int32_t>::max() - 4) return {};
  const int32_t total = int32_t(bytes_.size() + 4);
  QByteArray block(4, Qt::Uninitialized);
  qToLittleEndian<int32_t>(total, block.data());
  block.append(bytes_);
  return block;
}

void TClipboardStream::SaveToClipboard(const QString& format) const {
  if (format.isEmpty()) return;
  const QByteArray block = ClipboardBlock();
  if (block.isEmpty()) return;
  clipboard().setData(format, block);
}

ClipboardLoad TClipboardStream::LoadFromBlock(const QByteArray& block) {
  if (block.size() < 4) return ClipboardLoad::Damaged;
  const int32_t total = qFromLittleEndian<int32_t>(block.constData());
  // Surplus bytes after the block are accepted: a total of 14 in a 16-byte block appends 10 bytes
  // and ignores 2.
  if (total < 4 || total > block.size()) return ClipboardLoad::Damaged;
  bytes_.append(block.constData() + 4, total - 4);
  position_ = 0;
  return ClipboardLoad::Loaded;
}

ClipboardLoad TClipboardStream::LoadFromClipboard(const QString& format) {
  if (format.isEmpty() || !clipboard().hasFormat(format)) return ClipboardLoad::Absent;
  return LoadFromBlock(clipboard().data(format));
}

void TClipboardStream::SaveToRegistry(const QString& valueName, const QString& section) const {
  if (bytes_.isEmpty()) return;
  SettingsStore::writeBinary(valueName, bytes_, section);
}

void TClipboardStream::LoadFromRegistry(const QString& valueName, const QString& section) {
  const auto stored = SettingsStore::readBinary(valueName, SettingsFallback::CurrentOnly, section);
  if (!stored || stored->isEmpty()) return;
  bytes_.append(*stored);
  position_ = 0;
}

QString DamagedClipboardMessage() {
  return QStringLiteral("The clipboard data is damaged.\nNothing was pasted.");
}

}  // namespace wl
