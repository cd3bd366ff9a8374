#pragma once
// Length-prefixed string of at most N Windows-1252 characters, stored as a
// length byte followed by N character bytes (N + 1 bytes in all).
#include "platform/cp1252.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace wl {

#pragma pack(push, 1)
template <int N>
struct ShortString {
  static_assert(N > 0 && N <= 255);
  uint8_t Length = 0;
  char Chars[N] = {};

  static constexpr int Capacity = N;

  // A stored length beyond the capacity is cut to the capacity.
  int size() const { return std::min<int>(Length, N); }
  bool empty() const { return size() == 0; }
  std::string_view view() const { return std::string_view(Chars, size_t(size())); }
  QString toQString() const { return fromCp1252(view()); }

  // A constant expression: default records are built before any code runs.
  constexpr void assignBytes(std::string_view bytes) {
    const size_t n = std::min<size_t>(bytes.size(), size_t(N));
    std::fill_n(Chars, N, '\0');
    std::copy_n(bytes.data(), n, Chars);
    Length = uint8_t(n);
  }
  void assign(const QString& text) {
    const QByteArray b = toCp1252(text);
    assignBytes(std::string_view(b.constData(), size_t(b.size())));
  }
  static ShortString fromQString(const QString& text) {
    ShortString s;
    s.assign(text);
    return s;
  }
  bool operator==(const ShortString& o) const { return view() == o.view(); }
};
#pragma pack(pop)

static_assert(sizeof(ShortString<63>) == 64);
static_assert(sizeof(ShortString<15>) == 16);

}  // namespace wl
