/*
 * Checks how texts, forms and menus are re-worded for left-hand traffic. The rule is read from the
 * shared layout preferences, so the tests switch it through a guard object whose lifetime marks
 * the stretch of code that runs under the left-hand rule; outside it the words must stay as
 * written.
 */
#include "model/drivingside.h"
#include "model/preferences.h"
#include "model/ui/drivingside_ui.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace wl;

namespace {

// Sets the rule for one scope and puts back 0, right-hand traffic, even when a failed assertion
// leaves the scope early. It does not restore an earlier nonzero value, so guards should not be
// nested.
struct DriveRule {
  explicit DriveRule(uint8_t rule) { LayoutPrefs.DriveRule = rule; }
  ~DriveRule() { LayoutPrefs.DriveRule = 0; }
};

}  // namespace

// The flag plain also lets bare words be exchanged: "Left lanes" changes with it and stays without
// it. Replacement is not a full swap: once "Left-Turn" has been found, an existing "Right-Turn" in
// the same text stays, so "Left-Turn and Right-Turn" ends up with two right turns.
TEST(DrivingSide, TextsAreExchangedOnlyUnderTheLeftHandRule) {
  struct Case {
    const char* text;
    bool plain;
    const char* right;
    const char* left;
  } cases[] = {
      {"Protected Left-Turn Phase", false, "Protected Left-Turn Phase", "Protected Right-Turn Phase"},
      {"Right-Turn on red (RTOR)", false, "Right-Turn on red (RTOR)", "Left-Turn on red (LTOR)"},
      {"Left-Turn and Right-Turn", false, "Left-Turn and Right-Turn", "Right-Turn and Right-Turn"},
      {"left-turn Left-Turn", false, "left-turn Left-Turn", "Right-Turn Right-Turn"},
      {"Left lanes", false, "Left lanes", "Left lanes"},
      {"Left lanes", true, "Left lanes", "Right lanes"},
      {"Right lanes", true, "Right lanes", "Left lanes"},
      {"L T R lanes", false, "L T R lanes", "R T L lanes"},
      {"RT&OR", false, "RT&OR", "LT&OR"},
      {"LTOR", false, "LTOR", "LTOR"},  // only this direction
      {"Northbound Through", true, "Northbound Through", "Northbound Through"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AdaptTextForDrivingSide(QString::fromLatin1(c.text), c.plain), QString::fromLatin1(c.right)) << c.text;
    // Destroyed at the end of each pass, so the next case starts under the right-hand rule again.
    DriveRule left(1);
    EXPECT_EQ(AdaptTextForDrivingSide(QString::fromLatin1(c.text), c.plain), QString::fromLatin1(c.left)) << c.text;
  }
}

TEST(DrivingSide, FormsAndMenusAreReWorded) {
  QDialog form;
  form.setWindowTitle(QStringLiteral("Left-Turn Settings"));
  auto* label = new QLabel(QStringLiteral("Allow RTOR"), &form);
  label->setToolTip(QStringLiteral("Right-Turn on red"));
  auto* combo = new QComboBox(&form);
  combo->addItems({QStringLiteral("Through"), QStringLiteral("Left-Turn"), QStringLiteral("Right-Turn")});
  // Selects the last entry, to show below that re-wording the items keeps the selection.
  combo->setCurrentIndex(2);
  auto* layout = new QVBoxLayout(&form);
  layout->addWidget(label);
  layout->addWidget(combo);

  AdaptFormForDrivingSide(&form);  // right-hand traffic: nothing changes
  EXPECT_EQ(label->text(), QStringLiteral("Allow RTOR"));
  {
    DriveRule left(1);
    AdaptFormForDrivingSide(&form);
  }
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Right-Turn Settings"));
  EXPECT_EQ(label->text(), QStringLiteral("Allow LTOR"));
  EXPECT_EQ(label->toolTip(), QStringLiteral("Left-Turn on red"));
  EXPECT_EQ(combo->itemText(1), QStringLiteral("Right-Turn"));
  EXPECT_EQ(combo->itemText(2), QStringLiteral("Left-Turn"));
  EXPECT_EQ(combo->currentIndex(), 2);

  QMenu menu;
  QMenu* sub = menu.addMenu(QStringLiteral("Queue"));
  QAction* item = sub->addAction(QStringLiteral("Right-Turn Lane Group"));
  // Switched on after the menu is built, so the item starts with its right-hand wording. Only the
  // top menu is passed, and the item sits in a submenu, so the adaptation has to descend.
  DriveRule left(1);
  AdaptMenuForDrivingSide(&menu);
  EXPECT_EQ(item->text(), QStringLiteral("Left-Turn Lane Group"));
}
