#pragma once
// A rectangle of device pixels as the diagram drawing counts it.
#include <cstdint>

namespace wl {

// Right and bottom are one past the last pixel of a filled area.
struct FrameRectangle {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool isEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const FrameRectangle&) const = default;
};

}  // namespace wl
