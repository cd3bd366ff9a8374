#pragma once
// Texts are written for right-hand traffic; under the left-hand rule the words
// for left and right turns (and the abbreviations built on them) are
// exchanged wherever they are shown.
#include <QString>

namespace wl {

// True when the Layout preferences choose left-hand traffic.
bool LeftHandTraffic();

// Returns Text unchanged under right-hand traffic. Otherwise exchanges
// "Left-Turn" and "Right-Turn" (only one direction per call), with
// SwapPlainWords also "Left" and "Right", then "L T R", "RTOR" and "RT&OR".
QString AdaptTextForDrivingSide(const QString& text, bool swapPlainWords);

}  // namespace wl
