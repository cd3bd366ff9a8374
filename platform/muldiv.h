#pragma once
// Windows' MulDiv, which the stored zoom and font sizes were computed with.
#include <cstdint>
#include <limits>

namespace wl {

// a x b / c rounded half away from zero; -1 when c is 0 or the result does
// not fit.
inline int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t p = int64_t(a) * b;
  const int64_t d = c < 0 ? -int64_t(c) : int64_t(c);
  const int64_t q = ((p < 0 ? -p : p) + d / 2) / d;
  const int64_t r = (p < 0) != (c < 0) ? -q : q;
  if (r > std::numeric_limits<int>::max() || r < std::numeric_limits<int>::min()) return -1;
  return int(r);
}

}  // namespace wl
