#pragma once
// Remembered window placements: one text value per window, named by the
// window's placement name, in the settings section "Desktop". The text is
// "L=%d,T=%d,W=%d,H=%d,State=%d" as older installations hold it.
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace wl {

inline constexpr const char* PlacementSection = "Desktop";

struct FormPlacement {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int State = 0;  // 0 normal, 1 minimized, 2 maximized
};

// What the rules need to know of the window and its screen.
struct PlacementContext {
  bool Resizable = true;
  bool MdiChild = false;
  int MinWidth = 0;           // the window's minimum constraints, 0 none
  int MinHeight = 0;
  QSize Screen;               // the primary screen
  QRect WorkArea;             // the screen without the task bar
  QSize ParentClient;         // an MDI child's main-window client area
};

QString FormatPlacement(const FormPlacement& placement);
// Consumes the next "name=number" item: deletes up to and including the
// next "=", then reads an optional sign and the digits that follow. False
// (number unchanged) when there is no "=" or no number.
bool ReadPlacementNumber(QString& text, int& number);
// The placement a window takes from a stored text (empty: none) and its
// current placement. Default sizes of 0 or less mean none.
FormPlacement RestoredPlacement(const QString& stored, const FormPlacement& current, const PlacementContext& context,
                                int defaultWidth, int defaultHeight);

// The stored text of a placement name; empty when none.
QString ReadPlacementText(const QString& name);
void WritePlacementText(const QString& name, const FormPlacement& placement);

}  // namespace wl
