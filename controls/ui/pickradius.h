#pragma once
// How far from a node, handle or column a click may land and still hit it:
// the width of a window's sizing frame in the style, 4 pixels when the
// style draws none. The diagram windows and the network view share it.
class QStyle;

namespace wl {

int PickRadius(const QStyle* style);

}  // namespace wl
