// The user-defined report columns in the settings store and in column files,
// and the checks of the column editor.
#include "expressions/expressionfunctions.h"
#include "gps/reportexpressionedit.h"
#include "gps/ttanddreport.h"
#include "gps/ttanddsettings.h"
#include "gps/usercolumns.h"
#include "platform/settings.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wl;

namespace {

// Checks how user-defined columns are kept and edited, mostly by comparing a collection's
// serialized bytes with fixture data. The store tests write a settings value or a column file, run
// the load, save or merge function, and then inspect both the columns and the prompts that were
// raised. They share the global UserColumnCollection(), so it is emptied before and after each of
// them, while the settings root and the prompt record are fresh per test. The editor tests work on
// local collections and plain field structures, and cover row lists, text filters, validation and
// the function catalogue.
QByteArray fixture(const char* name) { return test::readDataFile(QStringLiteral("expressions/") + QLatin1String(name)); }

// The collection takes ownership through the moved unique_ptr. The returned raw pointer lets a
// test name this very column later, for instance as the one being edited. With type 2 the column
// also gets a cumulative form, named with a leading C.
TReportExpression* addColumn(TReportExpressionCollection& c, const QString& symbol, const QString& formula,
                             int type = 0) {
  auto e = std::make_unique<TReportExpression>();
  e->Symbol = symbol;
  e->Formula = formula;
  e->AccumulationType = uint8_t(type);
  return c.AddExpression(std::move(e));
}

// Writes the raw bytes straight into the settings file of one version, bypassing
// SaveUserDefinedColumns, so a test can plant an old, empty or damaged value. The folder is made
// first because the temporary root may not have it yet. The unnamed QSettings is destroyed at the
// end of the statement, which flushes the value to disk before the load that follows.
void storeIn(const QString& version, const QByteArray& value) {
  QDir().mkpath(QFileInfo(SettingsStore::fileName(version)).path());
  QSettings(SettingsStore::fileName(version), QSettings::IniFormat)
      .setValue(QLatin1String(UserColumnsValueName), value);
}

// The clearing on both sides is needed because the columns are global: a column left by one test
// would change the counts and bytes of the next. root_ and prompts_ are members, so they are
// constructed before SetUp and are still there during TearDown.
class UserColumnsStore : public ::testing::Test {
protected:
  void SetUp() override { UserColumnCollection().Clear(); }
  void TearDown() override { UserColumnCollection().Clear(); }
  test::TempSettingsRoot root_;
  test::ScriptedPrompts prompts_;
};

}  // namespace

// With no file for the current version, the load falls back to the previous version's value. It
// does so silently, which is why the prompt list must stay empty.
TEST_F(UserColumnsStore, ValueOnlyUnderThePreviousVersionLoads) {
  storeIn(SettingsStore::previousVersionName(), fixture("three-columns.URC"));
  LoadUserDefinedColumns();
  EXPECT_EQ(UserColumnCollection().SaveToBytes(), fixture("three-columns.URC"));
  EXPECT_TRUE(prompts_.requests().isEmpty());
}

// Covers two ways of having nothing to load: no settings file at all, then a value that exists but
// has no bytes. Neither may be taken as an empty collection, which would wipe the column already
// there.
TEST_F(UserColumnsStore, MissingOrEmptyValueLeavesTheColumns) {
  addColumn(UserColumnCollection(), QStringLiteral("Mine"), QStringLiteral("TT"));
  const QByteArray before = UserColumnCollection().SaveToBytes();
  LoadUserDefinedColumns();
  EXPECT_EQ(UserColumnCollection().SaveToBytes(), before);
  storeIn(QString::fromLatin1(SettingsStore::CurrentVersion), QByteArray());
  LoadUserDefinedColumns();
  EXPECT_EQ(UserColumnCollection().SaveToBytes(), before);
}

// The previous version's file must not even be created by a save, so that an older settings file
// is left to the program that wrote it.
TEST_F(UserColumnsStore, SaveWritesTheCurrentKeyOnly) {
  const QByteArray delay = fixture("delay-column.URC");
  ByteReader in(delay);
  UserColumnCollection().LoadFromStream(in, true);
  SaveUserDefinedColumns();
  EXPECT_EQ(SettingsStore::readBinary(QLatin1String(UserColumnsValueName)), fixture("delay-column.URC"));
  EXPECT_FALSE(QFile::exists(SettingsStore::fileName(SettingsStore::previousVersionName())));
  // A saved value is what the next start loads.
  UserColumnCollection().Clear();
  LoadUserDefinedColumns();
  EXPECT_EQ(UserColumnCollection().SaveToBytes(), fixture("delay-column.URC"));
}

TEST_F(UserColumnsStore, DamagedValueKeepsTheWholeColumnsAndSaysSo) {
  const QByteArray three = fixture("three-columns.URC");
  // This column shows that a load replaces the contents even when the value is damaged: afterwards
  // the count is 1 and the column is Delay, not Gone.
  addColumn(UserColumnCollection(), QStringLiteral("Gone"), QStringLiteral("TT"));
  // Cut inside the second column.
  const qsizetype cut = 4 + 4 + 48 + 15 + 10;
  // The sum gives 81 bytes. The first column ends before that point and the second runs past it,
  // so exactly one column can be read whole.
  storeIn(QString::fromLatin1(SettingsStore::CurrentVersion), three.left(cut));
  LoadUserDefinedColumns();
  ASSERT_EQ(UserColumnCollection().Count(), 1);
  EXPECT_EQ(UserColumnCollection().GetExpression(0)->Symbol, QStringLiteral("Delay"));
  // Asserted rather than expected, because first() on an empty list is undefined behaviour.
  ASSERT_EQ(prompts_.requests().size(), 1);
  const QString text = prompts_.requests().first().text;
  EXPECT_TRUE(text.contains(QStringLiteral("the settings value \"UserDefinedColumns\""))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("damaged at byte"))) << text.toStdString();
  // The singular wording is checked here; the damaged column file below, with two columns kept,
  // checks the plural.
  EXPECT_TRUE(text.contains(QStringLiteral("The 1 whole column read before the damage was kept."))) << text.toStdString();
}

TEST_F(UserColumnsStore, ColumnFilesSaveAndMergeBack) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("mine.URC"));
  const QByteArray three = fixture("three-columns.URC");
  ByteReader in(three);
  UserColumnCollection().LoadFromStream(in, true);
  ASSERT_TRUE(SaveUserColumnsFile(file, UserColumnCollection()));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), fixture("three-columns.URC"));
  f.close();

  // Save, clear, merge: the same stream, apart from the rows now checked.
  UserColumnCollection().Clear();
  // The merge returns the number of columns it added, not the size of the collection afterwards.
  // The two differ in the second merge below, which returns 3 while the count becomes 4.
  EXPECT_EQ(MergeUserColumnsFile(file, UserColumnCollection()), 3);
  TReportExpressionCollection expected;
  ByteReader again(three);
  expected.LoadFromStream(again, true);
  // The expected collection comes from the same bytes and then has both include flags set, since a
  // merge turns them on whatever the file holds. Comparing with the raw fixture instead would also
  // compare the stored flags.
  for (int i = 0; i < 3; ++i) expected.GetExpression(i)->ValueColumnIncluded = expected.GetExpression(i)->CumulativeColumnIncluded = 1;
  EXPECT_EQ(UserColumnCollection().SaveToBytes(), expected.SaveToBytes());

  // Merging appends after the columns there, its rows checked.
  UserColumnCollection().Clear();
  addColumn(UserColumnCollection(), QStringLiteral("First"), QStringLiteral("TT"));
  EXPECT_EQ(MergeUserColumnsFile(file, UserColumnCollection()), 3);
  ASSERT_EQ(UserColumnCollection().Count(), 4);
  EXPECT_EQ(UserColumnCollection().GetExpression(0)->Symbol, QStringLiteral("First"));
  EXPECT_EQ(UserColumnCollection().GetExpression(1)->Symbol, QStringLiteral("Delay"));
  // Starts at 1 because index 0 is the column that was there before the merge; the three merged
  // ones are at 1 to 3.
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(UserColumnCollection().GetExpression(i)->ValueColumnIncluded, 1);
    EXPECT_EQ(UserColumnCollection().GetExpression(i)->CumulativeColumnIncluded, 1);
  }
  EXPECT_TRUE(prompts_.requests().isEmpty());
}

TEST_F(UserColumnsStore, DamagedColumnFileKeepsTheWholeColumnsAndSaysSo) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("damaged.URC"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Dropping the last three bytes damages just the third column, so two remain readable.
  f.write(fixture("three-columns.URC").chopped(3));
  f.close();
  addColumn(UserColumnCollection(), QStringLiteral("First"), QStringLiteral("TT"));
  EXPECT_EQ(MergeUserColumnsFile(file, UserColumnCollection()), 2);
  // One column was there before and two were merged. Unlike the damaged settings value, a damaged
  // file adds to the collection and does not replace it.
  EXPECT_EQ(UserColumnCollection().Count(), 3);
  ASSERT_EQ(prompts_.requests().size(), 1);
  const QString text = prompts_.requests().first().text;
  EXPECT_TRUE(text.contains(file)) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("The 2 whole columns read before the damage were kept.")))
      << text.toStdString();

  // A file that cannot be read adds nothing and says so.
  prompts_.clear();
  // The prompts were cleared just before, so the single request counted below belongs to this call
  // and not to the damaged file.
  EXPECT_EQ(MergeUserColumnsFile(dir.filePath(QStringLiteral("missing.URC")), UserColumnCollection()), 0);
  EXPECT_EQ(UserColumnCollection().Count(), 3);
  EXPECT_EQ(prompts_.requests().size(), 1);
}

// The parent folders do not exist and the save does not create them. The failure is reported twice
// over, by the false result and by one prompt.
TEST_F(UserColumnsStore, SavingOverAFileThatCannotBeWrittenSaysSoAndWritesNothing) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("no/such/folder/x.URC"));
  EXPECT_FALSE(SaveUserColumnsFile(file, UserColumnCollection()));
  EXPECT_EQ(prompts_.requests().size(), 1);
  EXPECT_FALSE(QFile::exists(file));
}

// ---------------------------------------------------------------- editor

TEST(ColumnEditorRows, SymbolsOfRowsAndTheRowsAFormulaMayUse) {
  TReportExpressionCollection c;
  TReportExpression* early = addColumn(c, QStringLiteral("Early"), QStringLiteral("TT"), 2);
  TReportExpression* edited = addColumn(c, QStringLiteral("Edited"), QStringLiteral("TT"));
  addColumn(c, QStringLiteral("Later"), QStringLiteral("TT"));
  QStringList legend;
  BuildTTandDLegend(legend, true, 0);
  ASSERT_EQ(legend.size(), TTandDColumnCount);
  const QList<ReportColumnRow> rows = ReportColumnRows(legend, c);
  // The three user columns give four rows, since Early has type 2 and so takes a value row and a
  // cumulative row. After the standard columns come Early, Early with Second set, Edited and
  // Later.
  ASSERT_EQ(rows.size(), TTandDColumnCount + 4);

  EXPECT_EQ(GetColumnSymbol(rows[3]), QStringLiteral("TT"));  // " TT : ..." trimmed before ":"
  EXPECT_EQ(GetColumnSymbol(rows[TTandDColumnCount]), QStringLiteral("Early"));
  EXPECT_TRUE(rows[TTandDColumnCount + 1].Second);
  EXPECT_EQ(GetColumnSymbol(rows[TTandDColumnCount + 1]), QStringLiteral("Early"));  // the plain symbol

  const QList<ReportColumnRow> usable = UsableColumnRows(rows, edited);
  // The first three standard rows are not usable in a formula, which explains the minus 3. Of the
  // user rows just the two of Early remain, because a formula may use columns that come before the
  // edited one, but neither itself nor a later one.
  ASSERT_EQ(usable.size(), TTandDColumnCount - 3 + 2);
  EXPECT_EQ(usable.first().Text, rows[3].Text);
  EXPECT_EQ(usable.last().Column, early);
  // Without an edited column there is no cut-off, so the user rows all stay and just the first
  // three standard rows go.
  EXPECT_EQ(UsableColumnRows(rows, nullptr).size(), rows.size() - 3);
}

TEST(ColumnEditorRows, AccumulationItemNamesTheCumulativeColumn) {
  const QString item = AccumulationTypeItems().last();
  // The text in parentheses is replaced, not appended to. Feeding the result back in with another
  // symbol must therefore turn (CDelay) into (CD), as happens when the label is retyped.
  EXPECT_EQ(AccumulationItemForSymbol(item, QStringLiteral("Delay")),
            QStringLiteral("Accumulate this formula in a separate column (CDelay)"));
  EXPECT_EQ(AccumulationItemForSymbol(AccumulationItemForSymbol(item, QStringLiteral("Delay")), QStringLiteral("D")),
            QStringLiteral("Accumulate this formula in a separate column (CD)"));
}

TEST(ColumnEditorRows, FieldsRoundTripAndKeepWhatTheEditorDoesNotShow) {
  TReportExpression e;
  e.Symbol = QStringLiteral("Delay");
  // Bit value 2 stands for the letter display and bit value 1 for the percent change setting.
  // Swapping the two fields below must thus turn 2 into 1.
  e.DisplayFlags = 2;
  e.ValueColumnIncluded = 0;
  e.Reserved[3] = 9;
  ReportExpressionFields f = LoadFromExpression(e);
  EXPECT_FALSE(f.PercentChangeNotApplicable);
  EXPECT_TRUE(f.DisplayResultAsLetter);
  f.PercentChangeNotApplicable = true;
  f.DisplayResultAsLetter = false;
  f.AccumulationType = 2;
  // Storing writes the edited fields into the existing expression instead of building a new one.
  // The include flag and the reserved byte have no editor field and would be lost otherwise.
  StoreToExpression(f, e);
  EXPECT_EQ(e.DisplayFlags, 1);
  EXPECT_EQ(e.AccumulationType, 2);
  EXPECT_EQ(e.ValueColumnIncluded, 0);
  EXPECT_EQ(e.Reserved[3], 9);
}

TEST(ColumnEditorRows, FieldCharacters) {
  // The space, the accented letter and the hyphen drop out; plain letters, digits, # and ' stay.
  EXPECT_EQ(FilterSymbolText(QStringLiteral("Ab#'9 \u00E9-x")), QStringLiteral("Ab#'9x"));
  // The text filter is wider than the label filter: ö, the euro sign, tab and line feed pass.
  // U+0100 and U+4E2D, which Windows-1252 cannot hold, are removed.
  EXPECT_EQ(FilterStreamText(QStringLiteral("Verz\u00F6gerung \u20AC\t\n\u0100\u4E2D?")),
            QStringLiteral("Verz\u00F6gerung \u20AC\t\n?"));
}

TEST(ColumnEditorCheck, ValidationTable) {
  const QString function =
      QStringLiteral("There is a function with the same name as the Column Label.\nPlease use a different Column Label.");
  const QString already =
      QStringLiteral("There is already a column with that Column Label.\nPlease use a different Column Label.");
  TReportExpressionCollection c;
  addColumn(c, QStringLiteral("Early"), QStringLiteral("TT"), 2);
  // The edited column has type 2 as well, so both Lag and CLag are names it already occupies
  // itself.
  TReportExpression* edited = addColumn(c, QStringLiteral("Lag"), QStringLiteral("TT-CTT"), 2);
  struct Case {
    const char* name;
    QString symbol;
    int type;
    QString formula;
    QString message;
    ReportExpressionFocus focus;
  };
  const auto S = ReportExpressionFocus::Symbol, F = ReportExpressionFocus::Formula, N = ReportExpressionFocus::None;
  // A label is checked together with the C name that type 2 would create: "os" is harmless alone
  // but gives Cos, a function. Function names and column names are compared without regard to
  // case. The row for Lag passes since its clash is with the edited column itself, and the last
  // row passes because Early stands before Lag.
  const std::vector<Case> cases = {
      {"function Sqrt", "Sqrt", 0, "TT", function, S},
      {"function sqrt", "sqrt", 0, "TT", function, S},
      {"C form a function", "os", 2, "TT", function, S},  // "Cos"
      {"C form a standard column", "TT", 2, "TT", already, S},
      {"standard column any case", "delay", 0, "TT", already, S},
      {"other user column", "early", 0, "TT", already, S},
      {"C form of another user column", "CEarly", 0, "TT", already, S},
      {"the edited column's own", "Lag", 2, "TT-CTT", "", N},
      {"blank", "", 0, "TT", "The Column Label may not be blank.", S},
      {"digit", "5x", 0, "TT", "The Column Label must begin with a letter, not a digit.", S},
      {"hash", "#x", 0, "TT", "", N},
      {"apostrophe", "'x", 0, "TT", "", N},
      {"blank formula", "New", 0, "", "The Formula may not be blank.", F},
      {"earlier user column", "New", 0, "Early * 2 + CEarly", "", N},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ReportExpressionFields f;
    f.Symbol = k.symbol;
    f.AccumulationType = k.type;
    f.Formula = k.formula;
    const ReportExpressionCheck check = CheckReportExpression(f, edited, c);
    EXPECT_EQ(check.Message, k.message);
    EXPECT_EQ(check.Focus, k.focus);
    // Label and blank-field problems arrive in Message; CompileError is reserved for a formula
    // that fails the trial compile.
    EXPECT_FALSE(check.CompileError.has_value());
  }
  // A new column is checked against every user column.
  ReportExpressionFields f;
  f.Symbol = QStringLiteral("Lag");
  f.Formula = QStringLiteral("TT");
  // The same label passed in the table, where Lag was the edited column. With nullptr no column is
  // exempt, so it now clashes.
  EXPECT_EQ(CheckReportExpression(f, nullptr, c).Message, already);

  // The trial compile: its message and 1-based position.
  f.Symbol = QStringLiteral("New");
  f.Formula = QStringLiteral("TT +");
  const ReportExpressionCheck check = CheckReportExpression(f, edited, c);
  ASSERT_TRUE(check.CompileError.has_value());
  EXPECT_EQ(check.CompileError->Message, QString::fromLatin1(ExpressionMessages::UnexpectedEndOfLine));
  // The formula has four characters and the operand is missing after the last, so the position is
  // one past the end, counted from 1.
  EXPECT_EQ(check.CompileError->Position, 5);
  EXPECT_EQ(check.CompileError->Expression, QStringLiteral("TT +"));
  EXPECT_EQ(check.Focus, ReportExpressionFocus::Formula);
  EXPECT_TRUE(check.Message.isEmpty());
}

TEST(ColumnEditorCheck, CatalogueAfterOpeningShowsFourteenFunctionsAndHiddenOnesStillCompile) {
  HideNonReportFunctions();
  QStringList list;
  ListExpressionFunctions(list);
  // The list starts with 18 entries that are not functions, so the function names are read from
  // index 18 on.
  ASSERT_EQ(list.size(), 18 + 14);
  QStringList names;
  // Cuts an entry at its opening parenthesis. An entry without one is kept whole, so functions
  // without arguments need no special case.
  for (qsizetype i = 18; i < list.size(); ++i) names << list[i].section(QLatin1Char('('), 0, 0);
  EXPECT_EQ(names, (QStringList{"abs", "exp", "exp10", "Frac", "if", "log", "log10", "max", "min", "pi", "Round",
                                "Sqr", "Sqrt", "Trunc"}));
  // Function codes count from 1, and the last valid code equals the function count, hence the
  // inclusive bound.
  for (int code = 1; code <= kExpressionFunctionCount; ++code) {
    const ExpressionFunction& fn = ExpressionFunctionAt(code);
    QString formula = QString::fromLatin1(fn.Name);
    // A function without arguments is written as its bare name, and one with three becomes
    // name(1,1,1). The loop goes over the full table, not the shortened list, so the hidden
    // functions are compiled too.
    if (fn.Arguments > 0) {
      QStringList args;
      for (int a = 0; a < fn.Arguments; ++a) args << QStringLiteral("1");
      formula += QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    SCOPED_TRACE(formula.toStdString());
    TRPNExpression e;
    EXPECT_NO_THROW(e.Compile(formula));
  }
}
