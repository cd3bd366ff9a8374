#pragma once
// The entry fields of the editing dialogs show the values of their headless
// halves: scale, decimals, range and text go from the value to the widget,
// the text comes back.
#include "controls/scaledvalue.h"
#include "controls/ui/customcontrols.h"

namespace wl {

// The widget takes the value's scale, decimals and range, then its text
// (setting the scale rescales the range, so the range comes after).
inline void ShowScaledValue(TScaledSimpleField* w, const ScaledValue& v) {
  if (!w) return;
  w->setScaleFactor(v.scaleFactor());
  w->setDecimals(v.decimals());
  w->setRange(v.rangeLow(), v.rangeHigh());
  if (w->text() != v.text()) w->setText(v.text());
}

inline void ReadScaledValue(const TScaledSimpleField* w, ScaledValue& v) {
  if (w) v.setText(w->text());
}

}  // namespace wl
