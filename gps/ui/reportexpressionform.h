#pragma once
// "User-defined Report Columns": the editor of one user-defined report
// column, opened by the Preferences dialog for a new or an existing column.
#include "gps/reportexpressionedit.h"
#include "gps/ttanddsettings.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QSpinBox;

namespace wl {

// Runs the editor modally on `column`, a new column or one of `columns`,
// offering `usableColumns` (the rows before the edited column) to its
// formula. True when the user pressed OK and the checked fields were stored
// into `column`; on Cancel the column is as it was.
bool EditReportExpression(QWidget* parent, TReportExpression& column, const QList<ReportColumnRow>& usableColumns,
                          const TReportExpressionCollection& columns = UserColumnCollection());

// "&Save columns..." and "&Merge columns..." of the Report Columns page:
// the file dialog (sharing its folder and name with the other), then the
// file. Save writes UserColumnCollection(); Merge appends to it and returns
// the number of columns appended (0 when cancelled or nothing was read).
bool SaveUserColumnsCommand(QWidget* parent);
int MergeUserColumnsCommand(QWidget* parent);
// Replaces the two file dialogs (tests): the chosen path, empty on Cancel.
void SetUserColumnsFileChooser(std::function<QString(bool save, const QString& proposed)> chooser);

class TReportExpressionForm : public QDialog {
  Q_OBJECT
public:
  explicit TReportExpressionForm(QWidget* parent = nullptr);
  ~TReportExpressionForm() override;

  QLineEdit* ExpressionName = nullptr;
  QPlainTextEdit* ExpressionText = nullptr;
  QLineEdit* DescriptionText = nullptr;
  QSpinBox* NPrecisionDigits = nullptr;
  QComboBox* AccumulationType = nullptr;
  QComboBox* AverageCalculationType = nullptr;
  QCheckBox* PercentChangeNotApplicable = nullptr;
  QCheckBox* DisplayResultAsLetter = nullptr;
  QListWidget* FunctionListBox = nullptr;
  QListWidget* ColumnsList = nullptr;

  void LoadFromExpression(const TReportExpression& column);
  void StoreToExpression(TReportExpression& column) const;
  // The columns the formula may use; the rows must outlive the form.
  void SetColumns(const QList<ReportColumnRow>& rows, const TReportExpressionCollection& columns);
  ReportExpressionFields Fields() const;

  // Inserting into the formula: a catalogue line, or a column row's symbol
  // over the selection.
  void InsertFunction(const QString& item);
  void InsertColumn(int row);

  void accept() override;
  void done(int result) override;

private:
  void ExpressionNameChange();
  bool eventFilter(QObject* watched, QEvent* event) override;

  const TReportExpression* edited_ = nullptr;
  const TReportExpressionCollection* columns_ = nullptr;
  QList<ReportColumnRow> rows_;
};

}  // namespace wl
