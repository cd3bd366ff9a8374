/*
 * Tests the scaled entry fields, the check-box group, the sortable list and the shell folder
 * lookup. The number logic is tested first without a window: text goes in, the factor is divided
 * out, and the unscaled value or an error comes back. The same behaviour is then tested through
 * the widget, and a dialog with tab pages shows how ValidateEntryFields picks the field to refuse
 * and brings it into view. The remaining tests drive real Qt widgets by calling their setters and
 * click methods directly.
 */
#include "controls/scaledvalue.h"
#include "controls/ui/customcontrols.h"

#include "support/testsupport.h"

#include <QDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <numbers>

using namespace wl;

// The text holds the product, pi x 57.2957795130823 = 180, and the unscaled getter gives pi back
// to within 1e-12. Setting the factor after the value must therefore rewrite the text and leave
// the value alone.
TEST(ScaledValue, FactorKeepsUnscaledValueAndShowsScaled) {
  ScaledValue v(SimpleFieldType::sftDouble);
  v.setUnscaledFloat(std::numbers::pi);
  v.setScaleFactor(57.2957795130823);
  EXPECT_NEAR(v.text().toDouble(), 180.0, 1e-9);
  EXPECT_NEAR(v.getUnscaledFloat(), std::numbers::pi, 1e-12);
  // A factor of 0 or the current one changes nothing.
  const QString before = v.text();
  // Reading the unscaled value divides by the factor, so a zero must leave the old factor in
  // place.
  v.setScaleFactor(0);
  v.setScaleFactor(57.2957795130823);
  EXPECT_EQ(v.text(), before);
  EXPECT_DOUBLE_EQ(v.scaleFactor(), 57.2957795130823);
}

// Limits are kept in shown units, and an unscaled integer is read by dividing the shown number and
// rounding it.
TEST(ScaledValue, IntegerRangeClampsAndRoundsHalfToEven) {
  ScaledValue v(SimpleFieldType::sftLongInt);
  v.setRange(-1000, 1000);
  v.setUnscaledInteger(7);
  v.setScaleFactor(1e9);
  // 1000 x 1e9 is far beyond 32 bits, so the limit stops at 2147483647. The lower limit stops at
  // the negative of the same number, one above the smallest 32-bit integer.
  EXPECT_EQ(v.rangeHigh(), 2147483647.0L);
  EXPECT_EQ(v.rangeLow(), -2147483647.0L);
  ScaledValue h(SimpleFieldType::sftInteger);
  // Two halves are needed to pin the rule: 5 / 2 = 2.5 goes down to 2 and 7 / 2 = 3.5 goes up to
  // 4. Rounding halves up would give 3 and 4.
  h.setScaleFactor(2);
  h.setText("5");  // 2.5 unscaled
  EXPECT_EQ(h.getUnscaledInteger(), 2);
  h.setText("7");  // 3.5
  EXPECT_EQ(h.getUnscaledInteger(), 4);
}

TEST(ScaledValue, InvalidTextReadsZeroAndWrongKindThrows) {
  struct Case { SimpleFieldType type; const char* text; bool valid; };
  // The limits come from the type: 256 is one too many for a byte, a word takes no sign, -128 is
  // the lowest short integer, and 9000000000 fits only because Comp is wider than 32 bits. A comma
  // is no decimal point, and a string field is not valid as a number whatever it holds.
  const Case cases[] = {
      {SimpleFieldType::sftDouble, "12.5", true},   {SimpleFieldType::sftDouble, "12,5", false},
      {SimpleFieldType::sftDouble, "", false},      {SimpleFieldType::sftByte, "256", false},
      {SimpleFieldType::sftWord, "-1", false},      {SimpleFieldType::sftShortInt, "-128", true},
      {SimpleFieldType::sftComp, "9000000000", true}, {SimpleFieldType::sftString, "x", false},
  };
  for (const auto& c : cases) {
    ScaledValue v(c.type);
    v.setText(c.text);
    EXPECT_EQ(v.isValid(), c.valid) << c.text;
  }
  ScaledValue d(SimpleFieldType::sftDouble);
  d.setText("abc");
  // Bad text reads as 0 without an exception, so a caller has to ask isValid to tell it from a
  // real 0.
  EXPECT_EQ(d.getUnscaledFloat(), 0.0);
  // The accessors are strict about the kind: a double field refuses the integer getter and the
  // extended setter, although the value itself would convert.
  EXPECT_THROW(d.getUnscaledInteger(), EInvalidDataType);
  EXPECT_THROW(d.setUnscaledExtended(1), EInvalidDataType);
  ScaledValue s(SimpleFieldType::sftString);
  EXPECT_THROW(s.getUnscaledFloat(), EInvalidDataType);
  // A string field refuses the number accessors but still stores a factor.
  s.setScaleFactor(3);
  EXPECT_EQ(s.scaleFactor(), 3.0);
}

// The upper limit itself is allowed: 100 passes and 100.5 does not.
TEST(ScaledValue, RangeLimitsAreValidated) {
  ScaledValue v(SimpleFieldType::sftDouble);
  v.setRange(0, 100);
  v.setText("100");
  EXPECT_TRUE(v.isValid());
  v.setText("100.5");
  EXPECT_FALSE(v.isValid());
  v.setScaleFactor(2);  // limits follow the shown units
  EXPECT_EQ(v.rangeHigh(), 200.0L);
}

TEST(ScaledValue, RefusalMessageNamesTheFieldAndWhatItTakes) {
  struct Case {
    SimpleFieldType type;
    int decimals;
    long double low, high;
    const char* message;
  };
  // Limits print with the field's decimals, but 0.0001 keeps its own digits because two decimals
  // would show it as 0.00. A range of 0 to 0 counts as none: the word field then names its type's
  // 0 to 65535, and the single field names no limits.
  const Case cases[] = {
      {SimpleFieldType::sftDouble, 2, 0.1L, 1000, "Height (inch) must be a number from 0.10 to 1000.00."},
      {SimpleFieldType::sftDouble, 2, 0.0001L, 5, "Height (inch) must be a number from 0.0001 to 5.00."},
      {SimpleFieldType::sftInteger, 0, 2, 65535, "Height (inch) must be a whole number from 2 to 65535."},
      {SimpleFieldType::sftWord, 0, 0, 0, "Height (inch) must be a whole number from 0 to 65535."},
      {SimpleFieldType::sftSingle, -1, 0, 0, "Height (inch) must be a number."},
  };
  for (const Case& c : cases) {
    ScaledValue v(c.type, c.decimals);
    v.setRange(c.low, c.high);
    EXPECT_EQ(InvalidEntryMessage(QStringLiteral("Height (inch)"), v), QLatin1String(c.message));
  }
}

TEST(ScaledSimpleField, RefusingNamesTheFieldByItsLabelAndFocusesItsPage) {
  test::ScriptedPrompts prompts;
  QDialog dialog;
  auto* top = new QVBoxLayout(&dialog);
  auto* notebook = new QTabWidget;
  top->addWidget(notebook);
  auto* first = new QWidget;
  auto* second = new QWidget;
  notebook->addTab(first, QStringLiteral("&First"));
  notebook->addTab(second, QStringLiteral("&Second"));
  auto* form = new QFormLayout(second);
  auto* height = new TScaledSimpleField(SimpleFieldType::sftDouble);
  height->setDecimals(2);
  height->setRange(0.1L, 1000);
  auto* label = new QLabel(QStringLiteral("&Height (inch):"));
  // The buddy ties the label to the field, and the message takes its name from there, without the
  // ampersand and the colon. A label widget passed to addRow gets no buddy by itself.
  label->setBuddy(height);
  form->addRow(label, height);
  auto* hidden = new TScaledSimpleField(SimpleFieldType::sftDouble);
  form->addRow(QStringLiteral("Hidden"), hidden);
  hidden->setText(QStringLiteral("abc"));
  hidden->hide();
  dialog.show();
  // Puts the height field on a page that is not showing. That must not count as hidden: the field
  // is still judged below, while the one hidden by its own call is passed over.
  notebook->setCurrentIndex(0);

  height->setText(QStringLiteral("1.5"));
  EXPECT_TRUE(ValidateEntryFields(&dialog)) << "a hidden field is not judged";
  EXPECT_TRUE(prompts.requests().isEmpty());

  height->setText(QStringLiteral("abc"));
  EXPECT_FALSE(ValidateEntryFields(&dialog));
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_EQ(prompts.requests().front().text, QStringLiteral("Height (inch) must be a number from 0.10 to 1000.00."));
  EXPECT_EQ(notebook->currentIndex(), 1);
  // QDialog's focusWidget gives the child that would have the focus, so this holds even if the
  // test window is not the active one.
  EXPECT_EQ(dialog.focusWidget(), height);
  EXPECT_EQ(height->selectedText(), QStringLiteral("abc"));
  // A field the form passes over is not judged either.
  EXPECT_TRUE(ValidateEntryFields(&dialog, [height](const TScaledSimpleField* f) { return f == height; }));
}

TEST(ScaledSimpleField, WidgetShowsScaledText) {
  TScaledSimpleField f(SimpleFieldType::sftDouble);
  f.SetUnscaledFloat(1.5);
  f.setScaleFactor(2);
  EXPECT_EQ(f.text(), "3");
  f.setText("10");
  EXPECT_DOUBLE_EQ(f.GetUnscaledFloat(), 5.0);
}

// A child is enabled only if each box around it allows it, so one change of the outer box has to
// reach the inner box and its edit.
TEST(CheckGroupBox, EnablingFollowsCheckAndNesting) {
  TCheckGroupBox outer;
  auto* edit = new QLineEdit(&outer);
  auto* inner = new TCheckGroupBox(&outer);
  auto* innerEdit = new QLineEdit(inner);
  inner->setChecked(false);
  outer.setChecked(true);
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_FALSE(innerEdit->isEnabled());  // nested unchecked box keeps its children off
  EXPECT_TRUE(inner->checkBox()->isEnabled());
  outer.setChecked(false);
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_FALSE(inner->checkBox()->isEnabled());  // follows the outer box
  EXPECT_TRUE(outer.checkBox()->isEnabled());
  outer.setCheckedEnables(false);  // children enabled while unchecked
  EXPECT_TRUE(edit->isEnabled());
  // The outer box now lets its children through, but the inner one is unchecked and keeps its own
  // edit off.
  EXPECT_FALSE(innerEdit->isEnabled());
  outer.setCaption("Speeds");
  EXPECT_EQ(outer.caption(), "Speeds");
  EXPECT_TRUE(outer.title().trimmed().isEmpty());
}

TEST(ListViewEx, HeaderClicksCycleOrderAndSortWithoutCase) {
  TListViewEx lv;
  lv.setColumnCount(2);
  for (auto [a, b] : {std::pair{"b", "2"}, {"A", "3"}, {"c", "1"}})
    lv.addTopLevelItem(new QTreeWidgetItem(QStringList{a, b}));
  auto order = [&] {
    QString s;
    for (int i = 0; i < lv.topLevelItemCount(); ++i) s += lv.topLevelItem(i)->text(0);
    return s;
  };
  int before = 0;
  QObject::connect(&lv, &TListViewEx::beforeSort, [&] { ++before; });
  lv.columnClick(0);
  EXPECT_EQ(lv.sortOrder(), TSortOption::soAscending);
  EXPECT_EQ(order(), "Abc");
  lv.columnClick(0);
  EXPECT_EQ(lv.sortOrder(), TSortOption::soDescending);
  EXPECT_EQ(order(), "cbA");
  lv.columnClick(0);
  EXPECT_EQ(lv.sortOrder(), TSortOption::soAscending);
  lv.columnClick(0);
  // Column 1 ascending is 1, 2, 3, which puts the rows at c, b, A. Those letters equal the
  // descending order of column 0, so the sort order is checked too.
  lv.columnClick(1);  // another column while descending: ascending
  EXPECT_EQ(lv.sortOrder(), TSortOption::soAscending);
  EXPECT_EQ(order(), "cbA");
  const int sorts = before;
  EXPECT_GE(sorts, 5);
  lv.setSortColumn(5);  // outside the columns: no sort, no arrow
  EXPECT_EQ(before, sorts);
  EXPECT_FALSE(lv.header()->isSortIndicatorShown());
  // With no order chosen, even a valid column must not start a sort.
  lv.setSortOrder(TSortOption::soNone);
  lv.setSortColumn(0);
  EXPECT_EQ(before, sorts);
}

TEST(ShellFolder, UnknownFolderGivesEmpty) {
  EXPECT_TRUE(GetShellFolderPath(9999).isEmpty());
}
