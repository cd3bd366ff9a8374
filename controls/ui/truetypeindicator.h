#pragma once
// The TrueType sign of the fonts pages: a grey and a black T, crossed out in
// red for a family that is not smoothly scalable.
#include <QWidget>

namespace wl {

class TTrueTypeIndicator : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  void setScalable(bool scalable);
  bool scalable() const { return scalable_; }
  QSize sizeHint() const override { return {22, 22}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool scalable_ = true;
};

}  // namespace wl
