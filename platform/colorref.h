#pragma once
// Colours as the stored records keep them: $00BBGGRR. For painting and
// window code (QtGui); the records themselves hold only the number.
#include <QColor>
#include <cstdint>

namespace wl {

inline QColor ColorOfRef(uint32_t ref) {
  return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

inline uint32_t RefOfColor(const QColor& color) {
  const QColor c = color.toRgb();
  return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

}  // namespace wl
