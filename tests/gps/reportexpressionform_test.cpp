// The column editor's window: its fields, insertion into the formula, the
// checks on OK, and the column files' dialogs.
#include "gps/ttanddreport.h"
#include "gps/ui/reportexpressionform.h"
#include "gps/usercolumns.h"
#include "support/modaldialog.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextCursor>
#include <gtest/gtest.h>

using namespace wl;

namespace {

// Gives each test two user columns, Early and then Lag, with Lag as the one being edited. The
// order matters, because a formula may use only the columns that come before its own.
class ColumnEditor : public ::testing::Test {
protected:
  void SetUp() override {
    auto early = std::make_unique<TReportExpression>();
    early->Symbol = QStringLiteral("Early");
    early->Formula = QStringLiteral("TT");
    // Type 2 accumulates into a separate column named C plus the symbol, so this column takes up
    // two rows, Early and CEarly.
    early->AccumulationType = 2;
    // The collection takes over ownership, and the plain pointer returned stays usable only as
    // long as the column remains in it.
    early_ = columns_.AddExpression(std::move(early));
    auto lag = std::make_unique<TReportExpression>();
    lag->Symbol = QStringLiteral("Lag");
    lag->Formula = QStringLiteral("TT-CTT");
    lag->Description = QStringLiteral("lag");
    lag->DecimalPlaces = 2;
    lag->AccumulationType = 2;
    // The value 2 stands for showing the result as a letter, and 1 for percent change not
    // applicable, as the check boxes in the tests below confirm.
    lag->DisplayFlags = 2;
    lag_ = columns_.AddExpression(std::move(lag));
    QStringList legend;
    BuildTTandDLegend(legend, true, 0);
    // Leaves out Lag and whatever follows it, so the form is offered only columns that Lag can
    // refer to.
    rows_ = UsableColumnRows(ReportColumnRows(legend, columns_), lag_);
  }

  // Finds a row by symbol, with second choosing the cumulative row of a column. The result is -1
  // if there is no such row.
  int rowOf(const QString& symbol, bool second) const {
    for (qsizetype i = 0; i < rows_.size(); ++i)
      if (GetColumnSymbol(rows_[i]) == symbol && rows_[i].Second == second) return int(i);
    return -1;
  }

  test::TempSettingsRoot root_;
  test::ScriptedPrompts prompts_;
  TReportExpressionCollection columns_;
  TReportExpression* early_ = nullptr;
  TReportExpression* lag_ = nullptr;
  QList<ReportColumnRow> rows_;
};

}  // namespace

TEST_F(ColumnEditor, OpensWithTheColumnAndTheShortCatalogue) {
  TReportExpressionForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("User-defined Report Columns"));
  EXPECT_TRUE(form.isModal());
  EXPECT_EQ(form.FunctionListBox->count(), 18 + 14);
  form.LoadFromExpression(*lag_);
  form.SetColumns(rows_, columns_);
  EXPECT_EQ(form.ExpressionName->text(), QStringLiteral("Lag"));
  EXPECT_EQ(form.ExpressionText->toPlainText(), QStringLiteral("TT-CTT"));
  EXPECT_EQ(form.NPrecisionDigits->value(), 2);
  EXPECT_TRUE(form.DisplayResultAsLetter->isChecked());
  EXPECT_FALSE(form.PercentChangeNotApplicable->isChecked());
  EXPECT_EQ(form.AccumulationType->currentIndex(), 2);
  EXPECT_TRUE(form.AccumulationType->itemText(2).endsWith(QStringLiteral("(CLag)")));
  // Only the rows before the edited column: standard columns 4 to 51 and Early's two rows.
  EXPECT_EQ(form.ColumnsList->count(), 48 + 2);
  // The last item. The 48 standard rows have indexes 0 to 47, so Early is at 48 and its cumulative
  // row at 49.
  EXPECT_EQ(form.ColumnsList->item(49)->text(), early_->FormatListCaption(true, true));

  // A new symbol renames the cumulative item; the selection stays.
  form.ExpressionName->setText(QStringLiteral("Delay2"));
  EXPECT_EQ(form.AccumulationType->currentIndex(), 2);
  EXPECT_EQ(form.AccumulationType->itemText(2), QStringLiteral("Accumulate this formula in a separate column (CDelay2)"));
}

TEST_F(ColumnEditor, InsertingColumnsAndFunctions) {
  TReportExpressionForm form;
  form.LoadFromExpression(*lag_);
  form.SetColumns(rows_, columns_);
  form.ExpressionText->setPlainText(QStringLiteral("x + "));
  // The text cursor is a copy, so moving it has no effect on the editor until it is set again. The
  // selection here covers the "x", which the inserted symbol then replaces.
  QTextCursor c = form.ExpressionText->textCursor();
  c.setPosition(0);
  c.setPosition(1, QTextCursor::KeepAnchor);
  form.ExpressionText->setTextCursor(c);
  // The cumulative row of a separately accumulated column inserts the plain symbol.
  form.InsertColumn(rowOf(QStringLiteral("Early"), true));
  EXPECT_EQ(form.ExpressionText->toPlainText(), QStringLiteral("Early + "));
  c = form.ExpressionText->textCursor();
  c.movePosition(QTextCursor::End);
  form.ExpressionText->setTextCursor(c);
  // CTT is a standard column with its own first row, unlike CEarly, so its symbol is inserted as
  // it is.
  form.InsertColumn(rowOf(QStringLiteral("CTT"), false));
  EXPECT_EQ(form.ExpressionText->toPlainText(), QStringLiteral("Early + CTT"));

  // A function takes the selection as its argument.
  c = form.ExpressionText->textCursor();
  // In "Early + CTT" the last symbol takes up positions 8 to 10, so anchoring at 8 and moving to
  // 11 selects just that.
  c.setPosition(8);
  c.setPosition(11, QTextCursor::KeepAnchor);
  form.ExpressionText->setTextCursor(c);
  // The "x" in the function's text is the placeholder that the selection replaces.
  form.InsertFunction(QStringLiteral("Sqrt(x)"));
  EXPECT_EQ(form.ExpressionText->toPlainText(), QStringLiteral("Early + Sqrt(CTT)"));
}

TEST_F(ColumnEditor, FieldsTakeOnlyWhatTheStreamHolds) {
  TReportExpressionForm form;
  // The validator takes both the text and the position by reference, so they have to be variables.
  int pos = 0;
  QString text = QStringLiteral("a-b");
  // A hyphen is refused outright, not merely as unfinished input. In a formula it means minus, as
  // in "TT-CTT".
  EXPECT_EQ(form.ExpressionName->validator()->validate(text, pos), QValidator::Invalid);
  text = QStringLiteral("Ab#'9");
  EXPECT_EQ(form.ExpressionName->validator()->validate(text, pos), QValidator::Acceptable);
  text = QStringLiteral("Verz\u00F6gerung \u20AC");
  EXPECT_EQ(form.DescriptionText->validator()->validate(text, pos), QValidator::Acceptable);
  text = QStringLiteral("\u4E2D");
  EXPECT_EQ(form.DescriptionText->validator()->validate(text, pos), QValidator::Invalid);
  EXPECT_EQ(form.DescriptionText->maxLength(), 255);
  // The formula field works differently from the others: it drops the character it cannot hold and
  // keeps the rest, including the tab and the euro sign.
  form.ExpressionText->setPlainText(QStringLiteral("TT\t* \u20AC\u4E2D2"));
  EXPECT_EQ(form.ExpressionText->toPlainText(), QStringLiteral("TT\t* \u20AC2"));
}

TEST_F(ColumnEditor, OkChecksTheColumnBeforeClosing) {
  TReportExpressionForm form;
  form.LoadFromExpression(*lag_);
  form.SetColumns(rows_, columns_);
  // Shown without running it modally, so that the test goes on at once and can later tell from
  // isVisible whether accept closed the window.
  form.show();

  form.ExpressionName->setText(QStringLiteral("Sqrt"));
  form.accept();
  // Rejected is also the value a dialog starts with, so this means that accept stopped before
  // finishing. The visible window checked below confirms it.
  EXPECT_EQ(form.result(), QDialog::Rejected);
  ASSERT_EQ(prompts_.requests().size(), 1);
  EXPECT_EQ(prompts_.requests()[0].kind, PromptKind::Error);
  EXPECT_EQ(prompts_.requests()[0].text, QStringLiteral("There is a function with the same name as the Column "
                                                        "Label.\nPlease use a different Column Label."));
  EXPECT_TRUE(form.isVisible());

  // A compile error shows the formula with its mark.
  form.ExpressionName->setText(QStringLiteral("Lag"));
  // The formula is shown on a single line in the message. The line break adds no space of its own,
  // so just the two spaces before the asterisk remain.
  form.ExpressionText->setPlainText(QStringLiteral("TT +\n  * 2"));
  form.accept();
  ASSERT_EQ(prompts_.requests().size(), 2);
  const PromptRequest& r = prompts_.requests()[1];
  EXPECT_EQ(r.caption, QStringLiteral("Evaluation Error"));
  EXPECT_EQ(r.text, QStringLiteral("Operator not expected."));
  ASSERT_EQ(r.lines.size(), 2);
  EXPECT_EQ(r.lines[0], QStringLiteral("TT +  * 2"));
  // The second line holds the mark, and its position there is used as an index into the first.
  // Here that is 6, where the asterisk stands.
  EXPECT_EQ(r.lines[0].at(r.lines[1].indexOf(QLatin1Char('^'))), QLatin1Char('*'));
  EXPECT_TRUE(form.isVisible());

  // Early comes before Lag, so the formula may use it. The prompt count below stays at 2, which
  // shows that nothing was reported.
  form.ExpressionText->setPlainText(QStringLiteral("TT - CTT + Early"));
  form.accept();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(prompts_.requests().size(), 2);
}

TEST_F(ColumnEditor, EntryPointStoresOnOkOnly) {
  TReportExpression fresh;
  // The action must be set up before the call below, because the editor runs modally and does not
  // return until the form is closed.
  test::onNextModal<TReportExpressionForm>([](TReportExpressionForm& form) {
    form.ExpressionName->setText(QStringLiteral("Ratio"));
    form.ExpressionText->setPlainText(QStringLiteral("TT / max(TL, 1)"));
    form.DescriptionText->setText(QStringLiteral("per mile"));
    form.NPrecisionDigits->setValue(3);
    form.AccumulationType->setCurrentIndex(1);
    form.PercentChangeNotApplicable->setChecked(true);
    form.accept();
  });
  ASSERT_TRUE(EditReportExpression(nullptr, fresh, rows_, columns_));
  EXPECT_EQ(fresh.Symbol, QStringLiteral("Ratio"));
  EXPECT_EQ(fresh.Formula, QStringLiteral("TT / max(TL, 1)"));
  EXPECT_EQ(fresh.Description, QStringLiteral("per mile"));
  EXPECT_EQ(fresh.DecimalPlaces, 3);
  EXPECT_EQ(fresh.AccumulationType, 1);
  EXPECT_EQ(fresh.DisplayFlags, 1);

  // Comparing the saved bytes of the whole collection catches a change to any stored field of
  // either column, not just to the symbol.
  const QByteArray before = columns_.SaveToBytes();
  test::onNextModal<TReportExpressionForm>([](TReportExpressionForm& form) {
    form.ExpressionName->setText(QStringLiteral("Changed"));
    // The new name has already been typed into the form, so cancelling must leave the column
    // itself untouched.
    form.reject();
  });
  EXPECT_FALSE(EditReportExpression(nullptr, *lag_, rows_, columns_));
  EXPECT_EQ(columns_.SaveToBytes(), before);
}

TEST_F(ColumnEditor, SaveAndMergeDialogsShareTheFile) {
  QTemporaryDir dir;
  // This collection belongs to the whole program, not to the fixture, so it is emptied before use
  // and again at the end.
  UserColumnCollection().Clear();
  auto e = std::make_unique<TReportExpression>();
  e->Symbol = QStringLiteral("Mine");
  e->Formula = QStringLiteral("TT");
  UserColumnCollection().AddExpression(std::move(e));
  QStringList proposed;
  // Replaces the file dialog. For saving it gives a name without an extension, and for merging it
  // accepts whatever name is proposed. The merge can therefore succeed only if the proposal is the
  // file that was really written.
  SetUserColumnsFileChooser([&](bool save, const QString& name) {
    proposed << name;
    return save ? dir.filePath(QStringLiteral("team")) : name;
  });
  EXPECT_TRUE(SaveUserColumnsCommand(nullptr));
  EXPECT_EQ(MergeUserColumnsCommand(nullptr), 1);
  SetUserColumnsFileChooser(nullptr);
  // Makes sure that both dialogs asked for a name before the second entry is read.
  ASSERT_EQ(proposed.size(), 2);
  // Saving adds the .URC extension and the full path is remembered for the next dialog.
  EXPECT_EQ(proposed[1], dir.filePath(QStringLiteral("team.URC")));
  // Merging does not skip a column that is already there: the one from the file is added beside
  // the one in memory.
  EXPECT_EQ(UserColumnCollection().Count(), 2);
  UserColumnCollection().Clear();
  // Forgets the remembered path, which lies in a temporary directory that is deleted when this
  // test ends.
  UserColumnsFileDialog() = {};
}
