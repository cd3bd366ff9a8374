#pragma once
// The colour box the dialogs share: a button showing a swatch of the chosen
// colour; a click opens the colour chooser. Colours are $00BBGGRR values, as
// the stored records keep them.
#include <QColor>
#include <QPushButton>
#include <QString>
#include <cstdint>
#include <functional>

namespace wl {

class TColorBox : public QPushButton {
  Q_OBJECT
public:
  explicit TColorBox(QWidget* parent = nullptr, QSize swatchSize = QSize(48, 14));

  uint32_t color() const { return color_; }
  // Shows `color` (the top byte is dropped); says nothing.
  void setColor(uint32_t color);
  // The chooser's title; empty gives the chooser's own.
  void setDialogTitle(const QString& title) { title_ = title; }

  // What a click asks: the chosen colour, or an invalid one when the user
  // cancels. Tests script it; nullptr restores the colour dialog.
  using Chooser = std::function<QColor(const QColor& initial, QWidget* parent, const QString& title)>;
  static void setChooser(Chooser chooser);

signals:
  // The user chose a colour (not sent by setColor).
  void colorChanged(uint32_t color);

private:
  void choose();
  uint32_t color_ = 0;
  QSize swatchSize_;
  QString title_;
};

}  // namespace wl
