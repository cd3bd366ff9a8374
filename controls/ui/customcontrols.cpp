/*
 * Supplies shared dialog controls: unit-scaled entry fields and their checking, a group box
 * switched by the check box in its caption, a sortable list and folder helpers. An entry field
 * copies its ScaledValue with the text now in the edit, lets the copy do the conversion and shows
 * the result. ValidateEntryFields lets the first bad field refuse its entry, which brings its page
 * forward and names it from nearby labels. The group box passes its state down to its children,
 * and the list sorts by taking its items out and putting them back.
 */
#include "controls/ui/customcontrols.h"

#include "platform/prompt.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QRegularExpression>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QStandardPaths>

#include <algorithm>

namespace wl {

// ---- TScaledSimpleField ----

TScaledSimpleField::TScaledSimpleField(SimpleFieldType type, QWidget* parent)
    : QLineEdit(parent), value_(type) {}

// Typing changes the edit but not value_, so the stored text may be out of date; factor, range and
// decimals come from value_, the text from the edit.
ScaledValue TScaledSimpleField::current() const {
  ScaledValue v = value_;
  v.setText(text());
  return v;
}

// Stores the value and its text together; setters that skipped this would lose a changed factor or
// range.
void TScaledSimpleField::show(const ScaledValue& v) {
  value_ = v;
  setText(v.text());
}

void TScaledSimpleField::setScaleFactor(double f) {
  ScaledValue v = current();
  v.setScaleFactor(f);
  show(v);
}

bool TScaledSimpleField::isValidValue() const { return current().isValid(); }
int64_t TScaledSimpleField::GetUnscaledInteger() const { return current().getUnscaledInteger(); }
double TScaledSimpleField::GetUnscaledFloat() const { return current().getUnscaledFloat(); }
long double TScaledSimpleField::GetUnscaledExtended() const { return current().getUnscaledExtended(); }

void TScaledSimpleField::SetUnscaledInteger(int64_t x) {
  ScaledValue v = current();
  v.setUnscaledInteger(x);
  show(v);
}
void TScaledSimpleField::SetUnscaledFloat(double x) {
  ScaledValue v = current();
  v.setUnscaledFloat(x);
  show(v);
}
void TScaledSimpleField::SetUnscaledExtended(long double x) {
  ScaledValue v = current();
  v.setUnscaledExtended(x);
  show(v);
}

namespace {

// A label's text as a name: mnemonics and a closing colon go.
QString plainCaption(QString text) {
  // A doubled ampersand stands for a real one and is set aside while the mnemonic marks go: "R&&D
  // &rate:" becomes "R&D rate".
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  text = text.trimmed();
  if (text.endsWith(QLatin1Char(':'))) text.chop(1);
  return text.trimmed();
}

}  // namespace

// Tries the most explicit name first: the field's own caption, a buddy label, the label of its
// form row, its place in a grid, then accessible name, tool tip and object name.
QString TScaledSimpleField::caption() const {
  if (!caption_.isEmpty()) return caption_;
  // The whole window is searched, since a buddy label need not share the field's parent.
  for (const QLabel* label : window()->findChildren<QLabel*>())
    if (label->buddy() == this && !label->text().isEmpty()) return plainCaption(label->text());
  if (const QWidget* p = parentWidget())
    if (const auto* form = qobject_cast<QFormLayout*>(p->layout()))
      if (const auto* label = qobject_cast<QLabel*>(form->labelForField(const_cast<TScaledSimpleField*>(this))))
        return plainCaption(label->text());
  if (const QString inGrid = gridCaption(); !inGrid.isEmpty()) return inGrid;
  if (!accessibleName().isEmpty()) return accessibleName();
  if (!toolTip().isEmpty()) return toolTip();
  return objectName();
}

QString TScaledSimpleField::gridCaption() const {
  // A field of a table of fields: the title of its group, the label of its
  // row and the heading of its column ("Northbound Through Volume"); a field
  // without a heading takes the word after it instead ("Through lanes",
  // "Offset (seconds)").
  const QWidget* p = parentWidget();
  const auto* grid = p ? qobject_cast<QGridLayout*>(p->layout()) : nullptr;
  const int index = grid ? grid->indexOf(const_cast<TScaledSimpleField*>(this)) : -1;
  if (index < 0) return {};
  int row = 0, column = 0, rows = 0, columns = 0;
  grid->getItemPosition(index, &row, &column, &rows, &columns);
  auto labelAt = [grid](int r, int c) -> QString {
    const QLayoutItem* item = grid->itemAtPosition(r, c);
    const auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    // A hidden label counts as none, so the search goes on to the next cell.
    return label && !label->isHidden() ? plainCaption(label->text()) : QString();
  };
  QString rowLabel, heading, after;
  // The leftmost label of the row and the topmost one of the column win, not those nearest to the
  // field.
  for (int c = 0; c < column && rowLabel.isEmpty(); ++c) rowLabel = labelAt(row, c);
  for (int r = 0; r < row && heading.isEmpty(); ++r) heading = labelAt(r, column);
  if (heading.isEmpty()) {
    // Adding the column span steps past a field that covers several columns.
    after = labelAt(row, column + columns);
    // A text with a digit in it, such as "(1 to 9)", is not taken as part of the name.
    if (after.contains(QRegularExpression(QStringLiteral("[0-9]")))) after.clear();
  }
  QString group;
  for (const QWidget* w = p; w && !w->isWindow() && group.isEmpty(); w = w->parentWidget())
    if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
      // A check group box keeps blanks as its title, so its name has to come from the check box.
      const auto* checked = qobject_cast<const TCheckGroupBox*>(box);
      group = plainCaption(checked ? checked->caption() : box->title());
    }
  // The word after the field is not enough for a name by itself; an empty result lets caption()
  // try its next source.
  if (group.isEmpty() && rowLabel.isEmpty() && heading.isEmpty()) return {};
  QStringList parts;
  for (const QString& part : {group, rowLabel, heading, after})
    if (!part.isEmpty()) parts << part;
  return parts.join(QLatin1Char(' '));
}

// Climbs from the widget to its window and turns each stack on the way to the page that holds it,
// so nested notebooks open too.
void BringPageForward(QWidget* w) {
  for (QWidget* child = w; child && !child->isWindow(); child = child->parentWidget()) {
    auto* stack = qobject_cast<QStackedWidget*>(child->parentWidget());
    if (!stack) continue;
    // A tab widget keeps its pages in an inner stack. Going through the tab widget keeps its tab
    // bar in step with the page.
    if (auto* notebook = qobject_cast<QTabWidget*>(stack->parentWidget()))
      notebook->setCurrentWidget(child);
    else
      stack->setCurrentWidget(child);
  }
}

void TScaledSimpleField::refuseEntry() {
  // The page comes first, because a field on a hidden page cannot show the focus.
  BringPageForward(this);
  setFocus();
  messageDlg(InvalidEntryMessage(caption(), current()), PromptKind::Error, PbOk);
  // The message box took the focus, so it is set again; with the text selected, typing replaces
  // the refused entry.
  setFocus();
  selectAll();
}

namespace {

// Shown unless something between the field and the form was hidden; a
// notebook's pages other than the current one count as shown.
bool shownIn(const QWidget* w, const QWidget* form) {
  for (; w && w != form; w = w->parentWidget())
    if (w->isHidden() && !qobject_cast<const QStackedWidget*>(w->parentWidget())) return false;
  return true;
}

}  // namespace

// Stops at the first field that fails, so the user gets one message at a time. Fields that are
// hidden, disabled or named by skip are passed over, whatever they hold.
bool ValidateEntryFields(QWidget* form, const std::function<bool(const TScaledSimpleField*)>& skip) {
  for (TScaledSimpleField* f : form->findChildren<TScaledSimpleField*>()) {
    if (!shownIn(f, form) || !f->isEnabled() || (skip && skip(f)) || f->isValidValue()) continue;
    f->refuseEntry();
    return false;
  }
  return true;
}

// ---- TCheckGroupBox ----

TCheckGroupBox::TCheckGroupBox(QWidget* parent) : QGroupBox(parent), box_(new TXCheckBox(this)) {
  box_->setGeometry(6, 0, 18, box_->sizeHint().height());
  box_->setChecked(true);
  connect(box_, &QCheckBox::clicked, this, [this] { CheckBoxClicked(); });
}

void TCheckGroupBox::setCaption(const QString& c) {
  box_->setText(c);
  layoutCaption();
}

void TCheckGroupBox::setChecked(bool c) {
  box_->setChecked(c);
  // A click signal does not follow a change made by the program, so the children are updated here.
  CheckBoxClicked();
}

void TCheckGroupBox::setCheckedEnables(bool v) {
  checkedEnables_ = v;
  if (isEnabled()) CheckBoxClicked();
}

bool TCheckGroupBox::childrenEnabled() const {
  // With checkedEnables_ set the contents follow the check mark; with it cleared they are enabled
  // while the box is unchecked. A disabled group disables them either way.
  return (box_->isChecked() != !checkedEnables_) && isEnabled();
}

void TCheckGroupBox::setChildEnabled(QWidget* child, bool e) {
  // The caption's check box must stay usable, or a group switched off could not be switched on
  // again. Other check boxes of this class inside the group are passed over too.
  if (qobject_cast<TXCheckBox*>(child)) return;
  child->setEnabled(e);
  // A nested box passes on its own state combined with ours; its caption
  // box follows the outer box through Qt's enabling of children.
  const bool inner = e && (!qobject_cast<TCheckGroupBox*>(child) ||
                           static_cast<TCheckGroupBox*>(child)->childrenEnabled());
  for (QObject* o : child->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && w->isWidgetType()) setChildEnabled(w, inner);
}

void TCheckGroupBox::CheckBoxClicked() {
  const bool e = childrenEnabled();
  for (QObject* o : children())
    if (auto* w = qobject_cast<QWidget*>(o)) setChildEnabled(w, e);
  // Sent for changes made by setChecked as well as for clicks, so a handler that calls setChecked
  // on the same box would run again.
  emit checkBoxClicked();
}

void TCheckGroupBox::changeEvent(QEvent* e) {
  QGroupBox::changeEvent(e);
  if (e->type() == QEvent::FontChange) {
    box_->setGeometry(box_->x(), 0, box_->width(), QFontMetrics(font()).height());
    layoutCaption();
  }
}

void TCheckGroupBox::layoutCaption() {
  const QFontMetrics fm(font());
  box_->resize(fm.horizontalAdvance(box_->text()) + 21, box_->height());
  // Blanks under the check box keep the frame's caption gap free for it.
  QString blanks(box_->text().size(), QLatin1Char(' '));
  while (fm.horizontalAdvance(blanks) < box_->width()) blanks += QLatin1Char(' ');
  setTitle(box_->text().isEmpty() ? QString() : blanks);
}

// ---- TListViewEx ----

TListViewEx::TListViewEx(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  // The tree's own sorting stays off because setSortColumn orders the items itself.
  setSortingEnabled(false);
  header()->setSectionsClickable(true);
  connect(header(), &QHeaderView::sectionClicked, this, &TListViewEx::columnClick);
}

void TListViewEx::setSortOrder(TSortOption o) {
  if (o == order_) return;
  order_ = o;
  setSortColumn(column_);
}

int TListViewEx::compareItems(QTreeWidgetItem* a, QTreeWidgetItem* b) const {
  int r = onCompare ? onCompare(a, b)
                    : QString::compare(a->text(column_), b->text(column_), Qt::CaseInsensitive);
  // Reduced to -1, 0 or 1, so a comparison function may return any int and the sign can be turned
  // without overflow.
  r = r < 0 ? -1 : r > 0 ? 1 : 0;
  return order_ == TSortOption::soAscending ? r : order_ == TSortOption::soDescending ? -r : 0;
}

void TListViewEx::setSortColumn(int c) {
  // The column is kept even when it is out of range or no order is set; then nothing is sorted and
  // the arrow is hidden.
  column_ = c;
  if (c >= 0 && c < columnCount() && order_ != TSortOption::soNone) {
    // Sent while the items are still in the list, so a handler can look at them.
    emit beforeSort();
    QList<QTreeWidgetItem*> items;
    while (topLevelItemCount() > 0) items.append(takeTopLevelItem(0));
    // Taking the items out passes them to this function, so they must go back below. The stable
    // sort keeps equal rows in their previous order.
    std::stable_sort(items.begin(), items.end(),
                     [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return compareItems(a, b) < 0; });
    addTopLevelItems(items);
  }
  updateArrows();
}

void TListViewEx::columnClick(int c) {
  // A second click on an ascending column turns it to descending; other clicks give ascending. A
  // changed order first sorts by the old column, so beforeSort can come twice for one click.
  setSortOrder(order_ == TSortOption::soAscending && c == column_ ? TSortOption::soDescending
                                                                   : TSortOption::soAscending);
  setSortColumn(c);
  emit columnClicked(c);
}

void TListViewEx::updateArrows() {
  const bool show = order_ != TSortOption::soNone && column_ >= 0 && column_ < columnCount();
  header()->setSortIndicatorShown(show);
  if (show)
    header()->setSortIndicator(column_, order_ == TSortOption::soAscending ? Qt::AscendingOrder
                                                                           : Qt::DescendingOrder);
}

// ---- folder chooser ----

bool TShBrowse::Execute() {
  QFileDialog dlg(Handle, Caption.isEmpty() ? Title : Caption, InitialFolder);
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOption(QFileDialog::ShowDirsOnly, true);
  dlg.setLabelText(QFileDialog::LookIn, Title);
  if (OnSelChanged)
    QObject::connect(&dlg, &QFileDialog::currentChanged, &dlg, [this](const QString& p) { OnSelChanged(p); });
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  // Folder is set on acceptance alone; after a cancel it keeps its earlier value.
  Folder = QDir::toNativeSeparators(dlg.selectedFiles().first()).trimmed();
  return true;
}

// Gives the folder with a closing slash, so a file name can be appended directly. Empty means an
// id not handled here or a folder that does not exist.
QString GetShellFolderPath(int folderId) {
  QStandardPaths::StandardLocation loc;
  switch (folderId) {
    case CSIDL_PERSONAL: loc = QStandardPaths::DocumentsLocation; break;
    case CSIDL_APPDATA: loc = QStandardPaths::AppDataLocation; break;
    case CSIDL_DESKTOPDIRECTORY: loc = QStandardPaths::DesktopLocation; break;
    default: return {};
  }
  QString p = QStandardPaths::writableLocation(loc);
  // The system can name a location that has not been created yet, so its existence is checked.
  if (p.isEmpty() || !QDir(p).exists()) return {};
  if (!p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
  return p;
}

}  // namespace wl
