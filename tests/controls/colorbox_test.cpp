// The shared colour box: the swatch shows the colour, a click asks the
// chooser, and only the user's choice is announced.
#include "controls/ui/colorbox.h"
#include "platform/colorref.h"

#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace wl {
namespace {

struct ScriptedChooser {
  explicit ScriptedChooser(QColor answer) {
    TColorBox::setChooser([this, answer](const QColor& initial, QWidget*, const QString& title) {
      asked << initial;
      titles << title;
      return answer;
    });
  }
  ~ScriptedChooser() { TColorBox::setChooser(nullptr); }
  QList<QColor> asked;
  QStringList titles;
};

QRgb swatchPixel(const TColorBox& box) {
  const QImage swatch = box.icon().pixmap(box.iconSize()).toImage();
  return swatch.pixel(swatch.width() / 2, swatch.height() / 2);
}

TEST(ColorBox, ShowsItsColourAndAnnouncesOnlyTheUsersChoice) {
  TColorBox box;
  QSignalSpy changed(&box, &TColorBox::colorChanged);
  box.setColor(0xFF60D8D8u);  // the top byte is no part of a colour
  EXPECT_EQ(box.color(), 0x60D8D8u);
  EXPECT_EQ(swatchPixel(box), qRgb(216, 216, 96));
  EXPECT_EQ(changed.count(), 0);

  {
    ScriptedChooser chooser(QColor(10, 20, 30));
    box.setDialogTitle(QStringLiteral("Trip Log Color"));
    box.click();
    ASSERT_EQ(chooser.asked.size(), 1);
    EXPECT_EQ(chooser.asked[0], QColor(216, 216, 96));
    EXPECT_EQ(chooser.titles[0], QStringLiteral("Trip Log Color"));
  }
  EXPECT_EQ(box.color(), RefOfColor(QColor(10, 20, 30)));
  EXPECT_EQ(swatchPixel(box), qRgb(10, 20, 30));
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].value<uint32_t>(), 10u | (20u << 8) | (30u << 16));

  // Cancelled: nothing changes.
  ScriptedChooser cancel{QColor()};
  box.click();
  EXPECT_EQ(box.color(), 10u | (20u << 8) | (30u << 16));
  EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace wl
