#pragma once
// A push button and a check box whose captions may span several lines (a
// carriage return or a line feed breaks the line) and stand at one of nine
// places. The check box can size itself to its caption.
#include <QCheckBox>
#include <QPushButton>
#include <QString>

namespace wl {

enum TrfTextAlign {
  talLeftTop,
  talLeft,
  talLeftBottom,
  talCenterTop,
  talCenter,
  talCenterBottom,
  talRightTop,
  talRight,
  talRightBottom
};

// The horizontal and vertical alignment of a caption.
Qt::Alignment TextAlignFlags(TrfTextAlign align);

// The caption as it is drawn: "\r\n", "\r" and "\n" each break a line.
QString MultiLineCaption(const QString& caption);

class TrfBitBtn : public QPushButton {
  Q_OBJECT
public:
  explicit TrfBitBtn(const QString& caption = QString(), QWidget* parent = nullptr);
  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool on);
  TrfTextAlign TextAlign() const { return textAlign_; }
  void SetTextAlign(TrfTextAlign align);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool multiLine_ = true;
  TrfTextAlign textAlign_ = talCenter;
};

// The caption normally stands right of the box; CaptionLeft puts it on the
// left, as right-to-left layouts do.
class TrfCheckBox : public QCheckBox {
  Q_OBJECT
public:
  explicit TrfCheckBox(const QString& caption = QString(), QWidget* parent = nullptr);
  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool on);
  TrfTextAlign TextAlign() const { return textAlign_; }
  void SetTextAlign(TrfTextAlign align);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  bool CaptionLeft() const { return layoutDirection() == Qt::RightToLeft; }
  void SetCaptionLeft(bool on);
  // The caption: set through here, so that AutoSize follows it.
  void setText(const QString& caption);
  // Width := the caption's text width + 0.2083333 inch (20 pixels at 96
  // pixels per inch) for the box; a caption left of the box keeps the right
  // edge where it was.
  void AdjustSize();
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

private:
  int captionWidth() const;
  bool multiLine_ = true;
  TrfTextAlign textAlign_ = talLeft;
  bool autoSize_ = true;
};

}  // namespace wl
