#pragma once
// Where the user-defined report columns are kept: the settings value
// "UserDefinedColumns" and column files ("*.URC"), each holding the stream of
// the column collection and nothing else.
#include "expressions/reportexpressions.h"

#include <QString>

namespace wl {

inline constexpr const char* UserColumnsValueName = "UserDefinedColumns";

// Reads the settings value (the previous version's key when this version has
// none) into UserColumnCollection(), clearing it first. A missing or empty
// value leaves the columns as they are; a damaged one keeps the whole columns
// before the damage and says so.
void LoadUserDefinedColumns();
// Writes UserColumnCollection() to this version's key.
void SaveUserDefinedColumns();

// Writes the whole collection as the file's content; false (after saying
// why) when it cannot be written. The file is replaced only when complete.
bool SaveUserColumnsFile(const QString& fileName, const TReportExpressionCollection& columns);
// Appends the columns of a column file, their rows checked (both included
// flags set); the number of columns appended. An unreadable file adds
// nothing; a damaged one the whole columns before the damage, and says so.
int MergeUserColumnsFile(const QString& fileName, TReportExpressionCollection& columns);

// The folder and name the "Save columns" and "Merge columns" dialogs share:
// after either, the other starts with the same file.
struct UserColumnsFileDialogState {
  QString FileName;  // the last chosen path; empty before the first
};
UserColumnsFileDialogState& UserColumnsFileDialog();
inline constexpr const char* UserColumnsFileFilter = "User-defined Columns (*.URC)";

}  // namespace wl
