#pragma once
// Windows' MulDiv, which sizes from zoom percentages and point sizes follow.
#include <cstdint>
#include <limits>

namespace wl {

// a x b / c rounded half away from zero; -1 when c is 0 or the quotient does
// not fit an int, as there.
inline int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t p = int64_t(a) * b;
  int64_t q = p / c;
  const int64_t r = p % c;
  if (2 * (r < 0 ? -r : r) >= (c < 0 ? -int64_t(c) : int64_t(c))) q += ((p < 0) != (c < 0)) ? -1 : 1;
  if (q > std::numeric_limits<int>::max() || q < std::numeric_limits<int>::min()) return -1;
  return int(q);
}

}  // namespace wl
