#pragma once
// Small building blocks the dialogs share: the unit-scaled entry field, the
// group box whose caption is a check box, the sortable report list and the
// folder chooser.
#include "controls/scaledvalue.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QString>
#include <QTreeWidget>

#include <functional>

namespace wl {

// Entry field showing the value times ScaleFactor.
class TScaledSimpleField : public QLineEdit {
  Q_OBJECT
public:
  explicit TScaledSimpleField(SimpleFieldType type = SimpleFieldType::sftDouble, QWidget* parent = nullptr);

  SimpleFieldType dataType() const { return value_.dataType(); }
  double scaleFactor() const { return value_.scaleFactor(); }
  void setScaleFactor(double f);
  void setDecimals(int d) { value_.setDecimals(d); }
  // Limits in shown (scaled) units.
  void setRange(long double low, long double high) { value_.setRange(low, high); }
  long double rangeLow() const { return value_.rangeLow(); }
  long double rangeHigh() const { return value_.rangeHigh(); }
  bool isValidValue() const;

  // The name messages give the field: the one set here, else the text of the
  // label that leads to it, without its mnemonic.
  QString caption() const;
  void setCaption(const QString& c) { caption_ = c; }
  // Tells the user what the field takes, brings its page forward and leaves
  // the focus on it with its text selected.
  void refuseEntry();

  int64_t GetUnscaledInteger() const;
  void SetUnscaledInteger(int64_t v);
  double GetUnscaledFloat() const;
  void SetUnscaledFloat(double v);
  long double GetUnscaledExtended() const;
  void SetUnscaledExtended(long double v);

private:
  ScaledValue current() const;
  void show(const ScaledValue& v);
  QString gridCaption() const;
  ScaledValue value_;
  QString caption_;
};

// OK's check of a form's entry fields: the first one shown and enabled whose
// text is not a value it can take (and that skip does not pass over) is
// refused. True when every field holds a value.
bool ValidateEntryFields(QWidget* form, const std::function<bool(const TScaledSimpleField*)>& skip = {});

// Shows the page of every notebook between w and its window that holds w.
void BringPageForward(QWidget* w);

// The caption check box: left alone when a group box passes enabling on.
class TXCheckBox : public QCheckBox {
  Q_OBJECT
public:
  using QCheckBox::QCheckBox;
};

// Group box whose caption is a check box enabling or disabling its children.
class TCheckGroupBox : public QGroupBox {
  Q_OBJECT
public:
  explicit TCheckGroupBox(QWidget* parent = nullptr);

  QString caption() const { return box_->text(); }
  void setCaption(const QString& c);
  bool isChecked() const { return box_->isChecked(); }
  // Applies the children's enabling again even when the state is unchanged.
  void setChecked(bool c);
  bool checkedEnables() const { return checkedEnables_; }
  void setCheckedEnables(bool v);
  TXCheckBox* checkBox() const { return box_; }

  // (checked) != (not CheckedEnables), and the box itself is enabled.
  bool childrenEnabled() const;

signals:
  void checkBoxClicked();  // OnCheckBoxClick

protected:
  virtual void CheckBoxClicked();
  void changeEvent(QEvent* e) override;

private:
  void layoutCaption();
  static void setChildEnabled(QWidget* child, bool e);
  TXCheckBox* box_;
  bool checkedEnables_ = true;
};

enum class TSortOption { soNone, soAscending, soDescending };

// Report list sorted by a column, with the arrow in the sort column's header.
class TListViewEx : public QTreeWidget {
  Q_OBJECT
public:
  explicit TListViewEx(QWidget* parent = nullptr);

  TSortOption sortOrder() const { return order_; }
  void setSortOrder(TSortOption o);
  int sortColumn() const { return column_; }
  void setSortColumn(int c);
  // The form's own comparison (OnCompare); reversed for descending order.
  std::function<int(QTreeWidgetItem*, QTreeWidgetItem*)> onCompare;

  // A click on the header of column c.
  void columnClick(int c);

signals:
  void beforeSort();       // OnBeforeSort
  void columnClicked(int);  // OnColumnClick

private:
  int compareItems(QTreeWidgetItem* a, QTreeWidgetItem* b) const;
  void updateArrows();
  TSortOption order_ = TSortOption::soNone;
  int column_ = 0;
};

// Modal folder chooser.
class TShBrowse {
public:
  QWidget* Handle = nullptr;
  QString Caption = QStringLiteral("Browse for Folder");
  QString Folder;
  QString InitialFolder;
  QString Title = QStringLiteral("Select folder");
  std::function<bool(const QString&)> OnSelChanged;
  // True with Folder set when the user confirms; Folder unchanged on cancel.
  bool Execute();
};

// Special-folder numbers the program asks for.
constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_APPDATA = 26;
constexpr int CSIDL_DESKTOPDIRECTORY = 16;

// Path of a special folder with a trailing delimiter, or empty.
QString GetShellFolderPath(int folderId);

}  // namespace wl
