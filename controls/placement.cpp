/*
 * Turns a window's placement into one line of text and back, and decides where a window opens.
 * FormatPlacement writes five items and RestoredPlacement reads them with ReadPlacementNumber by
 * order, not by letter, so both must keep the same sequence. With a stored text the window takes
 * its values; without one a resizable window takes a default or minimum size and a fixed one is
 * centred. The last two functions move the text to and from the settings store.
 */
#include "controls/placement.h"

#include "platform/settings.h"

#include <algorithm>

namespace wl {

QString FormatPlacement(const FormPlacement& p) {
  return QStringLiteral("L=%1,T=%2,W=%3,H=%4,State=%5").arg(p.Left).arg(p.Top).arg(p.Width).arg(p.Height).arg(p.State);
}

bool ReadPlacementNumber(QString& text, int& number) {
  const qsizetype eq = text.indexOf(QLatin1Char('='));
  if (eq < 0) return false;
  text.remove(0, eq + 1);
  qsizetype i = 0;
  if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) ++i;
  while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) ++i;
  bool ok = false;
  const int value = text.left(i).toInt(&ok, 10);
  // The text is already cut past its "=", so after a failure the next call goes on with the
  // following item.
  if (!ok) return false;
  number = value;
  return true;
}

FormPlacement RestoredPlacement(const QString& stored, const FormPlacement& current, const PlacementContext& context,
                                int defaultWidth, int defaultHeight) {
  FormPlacement p = current;
  if (!stored.isEmpty()) {
    QString text = stored;
    // Starts from the current values, so an item that is absent or unreadable keeps what the
    // window has.
    FormPlacement read = current;
    ReadPlacementNumber(text, read.Left);
    ReadPlacementNumber(text, read.Top);
    ReadPlacementNumber(text, read.Width);
    ReadPlacementNumber(text, read.Height);
    ReadPlacementNumber(text, read.State);
    // Only resizable windows take a stored state.
    if (context.Resizable) p.State = read.State;
    const int screenWidth = context.Screen.width();
    const int screenHeight = context.Screen.height();
    // On a screen 1920 wide a stored Left of 2500 becomes 1440.
    if (read.Left >= screenWidth) read.Left = screenWidth * 3 / 4;
    if (read.Left < 0) read.Left = 0;
    if (read.Top >= screenHeight) read.Top = screenHeight * 3 / 4;
    if (read.Top < 0) read.Top = 0;
    // While the resulting state is maximized the stored bounds are dropped.
    if (p.State != 2) {
      p.Left = read.Left;
      p.Top = read.Top;
      if (context.Resizable) {
        p.Width = read.Width;
        p.Height = read.Height;
      }
    }
    return p;
  }
  if (context.Resizable) {
    if (defaultHeight > 0)
      p.Height = defaultHeight;
    else if (context.MinHeight != 0)
      p.Height = context.MinHeight;
    if (defaultWidth > 0)
      p.Width = defaultWidth;
    else if (context.MinWidth != 0)
      p.Width = context.MinWidth;
    return p;
  }
  if (context.MdiChild) {
    p.Left = std::max(0, (context.ParentClient.width() - p.Width) / 2);
    p.Top = std::max(0, (context.ParentClient.height() - p.Height) / 2);
  } else {
    p.Left = context.WorkArea.left() + std::max(0, (context.WorkArea.width() - p.Width) / 2);
    p.Top = context.WorkArea.top() + std::max(0, (context.WorkArea.height() - p.Height) / 2);
  }
  return p;
}

QString ReadPlacementText(const QString& name) {
  return SettingsStore::readString(name, SettingsFallback::CurrentOnly, QLatin1String(PlacementSection))
      .value_or(QString());
}

void WritePlacementText(const QString& name, const FormPlacement& placement) {
  SettingsStore::writeString(name, FormatPlacement(placement), QLatin1String(PlacementSection));
}

}  // namespace wl
