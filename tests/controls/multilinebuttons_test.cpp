/*
 * Tests the caption handling of the multi-line button and check box. Captions may hold carriage
 * returns, which become line breaks for drawing and measuring. Alignment is checked as a mapping
 * to Qt flags and again by comparing rendered pixels. The check box tests cover how the width
 * follows text and font, and which edge stays put when it changes.
 */
#include "controls/ui/multilinebuttons.h"

#include <QFontMetrics>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

using namespace wl;

TEST(TrfTextAlign, EachAlignmentPlacesTheCaptionHorizontallyAndVertically) {
  struct Case {
    TrfTextAlign align;
    Qt::Alignment want;
  };
  const Case cases[] = {
      {talLeftTop, Qt::AlignLeft | Qt::AlignTop},          {talLeft, Qt::AlignLeft | Qt::AlignVCenter},
      {talLeftBottom, Qt::AlignLeft | Qt::AlignBottom},    {talCenterTop, Qt::AlignHCenter | Qt::AlignTop},
      {talCenter, Qt::AlignHCenter | Qt::AlignVCenter},    {talCenterBottom, Qt::AlignHCenter | Qt::AlignBottom},
      {talRightTop, Qt::AlignRight | Qt::AlignTop},        {talRight, Qt::AlignRight | Qt::AlignVCenter},
      {talRightBottom, Qt::AlignRight | Qt::AlignBottom},
  };
  for (const Case& c : cases) EXPECT_EQ(TextAlignFlags(c.align), c.want) << int(c.align);
}

TEST(TrfBitBtn, CarriageReturnsBreakTheCaptionAndTheButtonIsTallerForIt) {
  EXPECT_EQ(MultiLineCaption(QStringLiteral("Compression &Options\r(if available)")),
            QStringLiteral("Compression &Options\n(if available)"));
  // CR LF must become one break, not two, and a lone line feed passes unchanged.
  EXPECT_EQ(MultiLineCaption(QStringLiteral("a\r\nb\nc")), QStringLiteral("a\nb\nc"));
  TrfBitBtn two(QStringLiteral("Compression &Options\r(if available)"));
  EXPECT_TRUE(two.MultiLine());
  EXPECT_EQ(two.TextAlign(), talCenter);
  TrfBitBtn one(QStringLiteral("Compression &Options"));
  EXPECT_GT(two.sizeHint().height(), one.sizeHint().height());
  two.SetMultiLine(false);
  EXPECT_EQ(two.sizeHint().height(), one.sizeHint().height()) << "a single line shows the breaks as blanks";
  // The mnemonic still works with the caption drawn by the button itself.
  EXPECT_EQ(two.shortcut(), QKeySequence(QKeySequence::mnemonic(two.text())));
}

TEST(TrfBitBtn, TheCaptionIsDrawnWhereItsAlignmentSays) {
  // The caption's ink lies in the left third for talLeft, in the right third
  // for talRight.
  auto inkColumns = [](TrfTextAlign align) {
    // The same button is rendered with an empty caption and then with the letter, so the pixels
    // that differ belong to the caption and not to the frame or background.
    QWidget host;
    TrfBitBtn button(QStringLiteral("W"), &host);
    button.SetTextAlign(align);
    button.setGeometry(0, 0, 300, 40);
    host.resize(300, 40);
    QImage blank(button.size(), QImage::Format_ARGB32), drawn(button.size(), QImage::Format_ARGB32);
    button.setText(QString());
    button.render(&blank);
    button.setText(QStringLiteral("W"));
    button.render(&drawn);
    // Starting with left beyond right lets the first differing pixel set both. If nothing was
    // drawn, right stays at -1, which the ASSERT_GE below catches.
    int left = 300, right = -1;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x)
        if (drawn.pixel(x, y) != blank.pixel(x, y)) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    return std::pair(left, right);
  };
  const auto [leftL, leftR] = inkColumns(talLeft);
  const auto [rightL, rightR] = inkColumns(talRight);
  const auto [centreL, centreR] = inkColumns(talCenter);
  ASSERT_GE(leftR, 0);
  // The button is 300 pixels wide, so its thirds end at 100 and 200.
  EXPECT_LT(leftR, 100);
  EXPECT_GT(rightL, 200);
  EXPECT_GT(centreL, 100);
  EXPECT_LT(centreR, 200);
}

TEST(TrfCheckBox, AutoSizeIsTheCaptionWidthAndTwentyPixelsAtNinetySixDots) {
  QWidget form;
  TrfCheckBox box(QStringLiteral("On-the-&fly Compression"), &form);
  // The 20 pixels beside the caption hold at 96 dots per inch only, so another resolution skips
  // the test instead of failing it.
  if (box.logicalDpiX() != 96) GTEST_SKIP() << "the platform has " << box.logicalDpiX() << " dpi";
  const QFontMetrics metrics(box.font());
  // Measured without the ampersand, which marks the mnemonic and takes no room.
  const int caption = metrics.horizontalAdvance(QStringLiteral("On-the-fly Compression"));
  EXPECT_TRUE(box.AutoSize());
  EXPECT_TRUE(box.MultiLine());
  EXPECT_EQ(box.TextAlign(), talLeft);
  EXPECT_EQ(box.width(), caption + 20);
  // Text and font changes size it again; a multi-line caption by its
  // widest line.
  box.setText(QStringLiteral("&Show Playback Status Window"));
  EXPECT_EQ(box.width(),
            metrics.horizontalAdvance(QStringLiteral("Show Playback Status Window")) + 20);
  box.setText(QStringLiteral("Short\rA much longer second line"));
  EXPECT_EQ(box.width(), metrics.horizontalAdvance(QStringLiteral("A much longer second line")) + 20);
  QFont big = box.font();
  big.setPointSize(big.pointSize() * 2);
  box.setFont(big);
  EXPECT_EQ(box.width(), QFontMetrics(big).horizontalAdvance(QStringLiteral("A much longer second line")) + 20);
  // Without AutoSize the width stays as set.
  box.SetAutoSize(false);
  // AutoSize has to be off before this, or the next text change would set the width again.
  box.resize(40, box.height());
  box.setText(QStringLiteral("A caption far wider than forty pixels"));
  EXPECT_EQ(box.width(), 40);
}

TEST(TrfCheckBox, ACaptionLeftOfTheBoxKeepsTheRightEdge) {
  QWidget form;
  TrfCheckBox box(QStringLiteral("Ma&ximize Window"), &form);
  // The side is chosen before the geometry, so the text changes below start from a box that
  // already holds its right edge.
  box.SetCaptionLeft(true);
  box.setGeometry(100, 10, 300, 20);
  box.setText(QStringLiteral("&Include Window Border"));
  // QRect's right is x + width - 1, here 100 + 300 - 1 = 399. The width shrinks to the shorter
  // caption, so the left edge is the one that moves.
  EXPECT_EQ(box.geometry().right(), 399);
  EXPECT_LT(box.width(), 300);
  box.setText(QStringLiteral("A"));
  EXPECT_EQ(box.geometry().right(), 399);
  // On the right of the box the left edge stays.
  box.SetCaptionLeft(false);
  // With the caption on the other side, the same kind of change lets the box grow to the right.
  const int left = box.x();
  box.setText(QStringLiteral("A much longer caption than before"));
  EXPECT_EQ(box.x(), left);
  EXPECT_GT(box.geometry().right(), 399);
}
