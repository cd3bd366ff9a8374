/*
 * Edits one user-defined report column in a modal dialog and runs the commands that save or merge
 * the whole set of columns. EditReportExpression loads the column into the form, supplies the
 * columns its formula may use, and stores the fields back after OK. In the form, accept() checks
 * the current fields and closes the dialog if they pass; otherwise it reports the problem and
 * leaves the dialog open. Double clicks and drops from the two lists both end in InsertFunction or
 * InsertColumn.
 */
#include "gps/ui/reportexpressionform.h"

#include "controls/positionmessage.h"
#include "expressions/expressionfunctions.h"
#include "gps/ui/dialogbuttons.h"
#include "gps/usercolumns.h"
#include "platform/prompt.h"
#include "platform/services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace wl {

namespace {

constexpr int HelpContext = 245;
// The constructor restores the window placement under this key and done() saves it, so both must
// use the same name.
const QString PlacementName = QStringLiteral("UserDefinedColumns");

// Accepts text only when every character has a Windows-1252 byte.
class StreamTextValidator : public QValidator {
public:
  using QValidator::QValidator;
  State validate(QString& input, int& /*pos*/) const override {
    return FilterStreamText(input) == input ? Acceptable : Invalid;
  }
};

// Kept inside a function so that it exists at first use, whatever order the program's statics are
// built in. While it is empty, the real file dialogs are used.
std::function<QString(bool, const QString&)>& fileChooser() {
  static std::function<QString(bool, const QString&)> chooser;
  return chooser;
}

QString chooseColumnsFile(QWidget* parent, bool save) {
  UserColumnsFileDialogState& state = UserColumnsFileDialog();
  QString name;
  if (fileChooser()) {
    name = fileChooser()(save, state.FileName);
  } else {
    const QString filter = QString::fromLatin1(UserColumnsFileFilter) + QStringLiteral(";;Any file (*)");
    name = save ? QFileDialog::getSaveFileName(parent, QStringLiteral("Save User-defined Report Columns"),
                                               state.FileName, filter)
                : QFileDialog::getOpenFileName(parent, QStringLiteral("Merge User-defined Report Columns"),
                                               state.FileName, filter);
  }
  // Cancel returns here, before the remembered name is touched.
  if (name.isEmpty()) return name;
  // A name such as columns becomes columns.URC, while columns.txt keeps its suffix. A name to be
  // merged is taken as chosen.
  if (save && QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".URC");
  // The other dialog starts with the same folder and name.
  state.FileName = name;
  return name;
}

}  // namespace

void SetUserColumnsFileChooser(std::function<QString(bool save, const QString& proposed)> chooser) {
  fileChooser() = std::move(chooser);
}

bool SaveUserColumnsCommand(QWidget* parent) {
  const QString name = chooseColumnsFile(parent, true);
  return !name.isEmpty() && SaveUserColumnsFile(name, UserColumnCollection());
}

int MergeUserColumnsCommand(QWidget* parent) {
  const QString name = chooseColumnsFile(parent, false);
  return name.isEmpty() ? 0 : MergeUserColumnsFile(name, UserColumnCollection());
}

bool EditReportExpression(QWidget* parent, TReportExpression& column, const QList<ReportColumnRow>& usableColumns,
                          const TReportExpressionCollection& columns) {
  TReportExpressionForm form(parent);
  form.LoadFromExpression(column);
  form.SetColumns(usableColumns, columns);
  // Accepted is reached through accept(), which has already checked the same fields that are now
  // stored. Up to here the column has been read but not changed.
  if (form.exec() != QDialog::Accepted) return false;
  form.StoreToExpression(column);
  return true;
}

TReportExpressionForm::TReportExpressionForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ReportExpressionForm"));
  setWindowTitle(QStringLiteral("User-defined Report Columns"));
  setModal(true);
  HideNonReportFunctions();

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  layout->addLayout(top);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  top->addLayout(left, 3);
  top->addLayout(right, 2);

  auto labelled = [](QVBoxLayout* box, const QString& caption, QWidget* field) {
    auto* label = new QLabel(caption);
    label->setBuddy(field);
    box->addWidget(label);
    box->addWidget(field);
  };

  ExpressionName = new QLineEdit;
  ExpressionName->setObjectName(QStringLiteral("ExpressionName"));
  // Letters, digits, # and ' can be typed. The star also lets the empty text through, so an empty
  // symbol reaches the check in accept().
  ExpressionName->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9#']*")), ExpressionName));
  labelled(left, QStringLiteral("Column &Symbol"), ExpressionName);

  ExpressionText = new QPlainTextEdit;
  ExpressionText->setObjectName(QStringLiteral("ExpressionText"));
  ExpressionText->setLineWrapMode(QPlainTextEdit::NoWrap);
  ExpressionText->setTabChangesFocus(false);
  QFont larger = ExpressionText->font();
  larger.setPointSizeF(larger.pointSizeF() + 1);
  ExpressionText->setFont(larger);
  ExpressionText->setAcceptDrops(true);
  // Drag and drop events go to the viewport of a scrolling widget, not to the widget itself, so
  // the filter has to sit there.
  ExpressionText->viewport()->installEventFilter(this);
  labelled(left, QStringLiteral("&Formula"), ExpressionText);

  DescriptionText = new QLineEdit;
  DescriptionText->setObjectName(QStringLiteral("DescriptionText"));
  DescriptionText->setMaxLength(ReportExpressionDescriptionMaxLength);
  DescriptionText->setValidator(new StreamTextValidator(DescriptionText));
  labelled(left, QStringLiteral("&Description"), DescriptionText);

  NPrecisionDigits = new QSpinBox;
  NPrecisionDigits->setObjectName(QStringLiteral("NPrecisionDigits"));
  NPrecisionDigits->setRange(0, ReportExpressionMaxDecimals);
  labelled(left, QStringLiteral("&Number of Decimal Places"), NPrecisionDigits);

  AccumulationType = new QComboBox;
  AccumulationType->setObjectName(QStringLiteral("AccumulationType"));
  AccumulationType->addItems(AccumulationTypeItems());
  labelled(left, QStringLiteral("&Accumulation Type"), AccumulationType);
  left->addWidget(new QLabel(
      QStringLiteral("Only \"accumulated\" columns appear in the cumulative summary of the TT&D report.")));

  AverageCalculationType = new QComboBox;
  AverageCalculationType->setObjectName(QStringLiteral("AverageCalculationType"));
  AverageCalculationType->addItems(SummaryTypeItems());
  labelled(left, QStringLiteral("For the Summary, &Report the"), AverageCalculationType);

  PercentChangeNotApplicable =
      new QCheckBox(QStringLiteral("Show the percent change on the comparative summary as \"N/A\""));
  PercentChangeNotApplicable->setObjectName(QStringLiteral("PercentChangeNotApplicable"));
  left->addWidget(PercentChangeNotApplicable);
  DisplayResultAsLetter = new QCheckBox(QStringLiteral("Show the result as a letter (1 = A, 2 = B, ...)"));
  DisplayResultAsLetter->setObjectName(QStringLiteral("DisplayResultAsLetter"));
  left->addWidget(DisplayResultAsLetter);

  FunctionListBox = new QListWidget;
  FunctionListBox->setObjectName(QStringLiteral("FunctionListBox"));
  FunctionListBox->setFont(larger);
  FunctionListBox->setDragEnabled(true);
  FunctionListBox->setDragDropMode(QAbstractItemView::DragOnly);
  labelled(right, QStringLiteral("&Operators and Functions"), FunctionListBox);

  ColumnsList = new QListWidget;
  ColumnsList->setObjectName(QStringLiteral("ColumnsList"));
  ColumnsList->setDragEnabled(true);
  ColumnsList->setDragDropMode(QAbstractItemView::DragOnly);
  labelled(right, QStringLiteral("&Columns  (double click or drag to the formula)"), ColumnsList);

  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  AddOkCancelHelp(this, buttons, HelpContext);

  QStringList catalogue;
  ListExpressionFunctions(catalogue);
  FunctionListBox->addItems(catalogue);
  ExpressionText->clear();

  connect(ExpressionName, &QLineEdit::textChanged, this, [this] { ExpressionNameChange(); });
  connect(ExpressionText, &QPlainTextEdit::textChanged, this, [this] {
    // Pasted characters that the stream cannot hold are dropped.
    const QString text = ExpressionText->toPlainText();
    const QString kept = FilterStreamText(text);
    if (kept == text) return;
    // Without the block, setPlainText would emit textChanged and enter this handler again.
    const QSignalBlocker block(ExpressionText);
    // Assumes that the dropped characters stood before the caret, as they do after a paste. With
    // 10 characters, 2 of them dropped and the caret at 7, it goes to 5. It is worked out before
    // setPlainText, which moves the caret to the start.
    const int caret = ExpressionText->textCursor().position() - int(text.size() - kept.size());
    ExpressionText->setPlainText(kept);
    QTextCursor c = ExpressionText->textCursor();
    c.setPosition(std::clamp(caret, 0, int(kept.size())));
    ExpressionText->setTextCursor(c);
  });
  connect(FunctionListBox, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { InsertFunction(item->text()); });
  // The row is passed, not the text, because the caption in the list can differ from the symbol
  // that goes into the formula.
  connect(ColumnsList, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { InsertColumn(ColumnsList->row(item)); });

  formPlacements().restore(PlacementName, this);
  ExpressionNameChange();
}

TReportExpressionForm::~TReportExpressionForm() = default;

void TReportExpressionForm::LoadFromExpression(const TReportExpression& column) {
  // The address is kept for the check in accept(), so the column has to live as long as the form
  // can be accepted.
  edited_ = &column;
  // The wl:: prefix is needed because the member function of the same name hides the free one.
  const ReportExpressionFields f = wl::LoadFromExpression(column);
  ExpressionName->setText(f.Symbol);
  ExpressionText->setPlainText(f.Formula);
  DescriptionText->setText(f.Description);
  NPrecisionDigits->setValue(f.DecimalPlaces);
  // An index outside the list is moved to the nearest entry: with 3 entries, 7 selects row 2.
  AccumulationType->setCurrentIndex(std::clamp(f.AccumulationType, 0, AccumulationType->count() - 1));
  AverageCalculationType->setCurrentIndex(std::clamp(f.SummaryType, 0, AverageCalculationType->count() - 1));
  PercentChangeNotApplicable->setChecked(f.PercentChangeNotApplicable);
  DisplayResultAsLetter->setChecked(f.DisplayResultAsLetter);
  ExpressionNameChange();
}

// accept() and StoreToExpression both read the controls through this method, so what is checked is
// what gets stored. A list with no selection counts as its first entry.
ReportExpressionFields TReportExpressionForm::Fields() const {
  ReportExpressionFields f;
  f.Symbol = ExpressionName->text();
  f.Formula = ExpressionText->toPlainText();
  f.Description = DescriptionText->text();
  f.DecimalPlaces = NPrecisionDigits->value();
  f.AccumulationType = std::max(AccumulationType->currentIndex(), 0);
  f.SummaryType = std::max(AverageCalculationType->currentIndex(), 0);
  f.PercentChangeNotApplicable = PercentChangeNotApplicable->isChecked();
  f.DisplayResultAsLetter = DisplayResultAsLetter->isChecked();
  return f;
}

void TReportExpressionForm::StoreToExpression(TReportExpression& column) const {
  wl::StoreToExpression(Fields(), column);
}

// The list of rows is copied, but the collection is kept by address and must stay alive until the
// last accept(). ColumnsList and rows_ share their order, which InsertColumn depends on; sorting
// the list alone would insert the wrong symbol.
void TReportExpressionForm::SetColumns(const QList<ReportColumnRow>& rows, const TReportExpressionCollection& columns) {
  rows_ = rows;
  columns_ = &columns;
  ColumnsList->clear();
  for (const ReportColumnRow& row : rows_)
    ColumnsList->addItem(row.Column ? row.Column->FormatListCaption(true, row.Second) : row.Text);
}

void TReportExpressionForm::ExpressionNameChange() {
  // The symbol goes into the last entry of AccumulationTypeItems(), so an entry added after that
  // one would be rewritten in its place. The present text is passed in, which means each call
  // works on the result of the one before.
  const int last = AccumulationType->count() - 1;
  if (last < 0) return;
  // Rewriting an item keeps the selection.
  AccumulationType->setItemText(last, AccumulationItemForSymbol(AccumulationType->itemText(last), ExpressionName->text()));
}

// InsertCatalogItem works out the new text and caret from plain values. It gets the selection as
// start and length: a selection from 4 to 7 is passed as 4 and 3, a bare caret with length 0.
void TReportExpressionForm::InsertFunction(const QString& item) {
  const QTextCursor c = ExpressionText->textCursor();
  const CatalogInsertion ins =
      InsertCatalogItem(item, ExpressionText->toPlainText(), c.selectionStart(), c.selectionEnd() - c.selectionStart());
  ExpressionText->setPlainText(ins.Text);
  QTextCursor after = ExpressionText->textCursor();
  // setPlainText has reset the caret, and setPosition needs a place inside the document, hence the
  // clamp.
  after.setPosition(std::clamp(ins.Caret, 0, int(ins.Text.size())));
  ExpressionText->setTextCursor(after);
  ExpressionText->setFocus();
}

void TReportExpressionForm::InsertColumn(int row) {
  // A list without a current item gives row -1, which a drop can pass in here.
  if (row < 0 || row >= rows_.size()) return;
  QTextCursor c = ExpressionText->textCursor();
  c.insertText(GetColumnSymbol(rows_.at(row)));
  ExpressionText->setTextCursor(c);
  ExpressionText->setFocus();
}

// Takes over drags and drops on the formula, returning true so that the editor does not also
// insert the dragged data itself. Other events go on to QDialog.
bool TReportExpressionForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched != ExpressionText->viewport()) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      // Only the two lists' items are taken.
      if (drag->source() == FunctionListBox || drag->source() == ColumnsList)
        drag->acceptProposedAction();
      else
        drag->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      // A drag from another program has no source widget; the cast then gives null, which matches
      // neither list.
      auto* source = qobject_cast<QListWidget*>(drop->source());
      if (source != FunctionListBox && source != ColumnsList) {
        drop->ignore();
        return true;
      }
      // Dropped outside the selection: the caret goes to the drop point.
      QTextCursor at = ExpressionText->cursorForPosition(drop->position().toPoint());
      // A drop inside or at the edge of the selection leaves it in place. With 4 to 7 selected, a
      // column dropped at 5 replaces those characters, and one dropped at 9 is inserted there.
      QTextCursor c = ExpressionText->textCursor();
      if (!c.hasSelection() || at.position() < c.selectionStart() || at.position() > c.selectionEnd())
        ExpressionText->setTextCursor(at);
      if (source == FunctionListBox) {
        // Pressing an item to drag it makes it current, so the current item is the dragged one.
        if (QListWidgetItem* item = FunctionListBox->currentItem()) InsertFunction(item->text());
      } else {
        InsertColumn(ColumnsList->currentRow());
      }
      drop->acceptProposedAction();
      return true;
    }
    default: break;
  }
  return QDialog::eventFilter(watched, event);
}

void TReportExpressionForm::accept() {
  static const TReportExpressionCollection none;
  const ReportExpressionCheck check = CheckReportExpression(Fields(), edited_, columns_ ? *columns_ : none);
  if (check.ok()) {
    QDialog::accept();
    return;
  }
  // A compile error carries its place in the formula, which the position dialog takes; other
  // failures have just a message.
  if (check.CompileError) {
    TPositionMsgDlg box;
    box.ShowAtPosition(check.CompileError->Message, check.CompileError->Expression, check.CompileError->Position);
  } else {
    messageDlg(check.Message, PromptKind::Error, PbOk);
  }
  // Set after the message box has closed, since the box takes the focus while it is open.
  if (check.Focus == ReportExpressionFocus::Formula)
    ExpressionText->setFocus();
  else
    ExpressionName->setFocus();
}

// OK, Cancel and closing the window end here, so the placement is saved in each case, before
// QDialog hides the window.
void TReportExpressionForm::done(int result) {
  formPlacements().save(PlacementName, this);
  QDialog::done(result);
}

}  // namespace wl
