/*
 * Opens the trip-log dialogs modally and keeps to one points table per log by reusing a table that
 * is already open.
 */
#include "gps/ui/triplogwindows.h"

#include "gps/triplog.h"
#include "gps/ui/filterform.h"
#include "gps/ui/triplogdetailstableform.h"
#include "gps/ui/trippropertiesform.h"

#include <QApplication>
#include <QMainWindow>

namespace wl {

namespace {

// The program's main window owns the points tables; none in a test that
// runs without one.
QWidget* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<QMainWindow*>(w)) return main;
  return nullptr;
}

}  // namespace

bool EditTripLogProperties(TTripLog& log, QWidget* parent) {
  TTripPropertiesForm form(parent, log);
  form.exec();
  // Not the result of exec(): Apply followed by Cancel has still changed the log.
  return form.Applied();
}

void ShowTripLogDetailsTable(TTripLog& log) {
  const std::vector<TTripLogDetailsTableForm*> open = TTripLogDetailsTableForm::TablesOf(&log);
  TTripLogDetailsTableForm* table = open.empty() ? new TTripLogDetailsTableForm(MainWindow(), log) : open.front();
  // Clears just the minimized bit, so a maximized table comes back maximized; raise() alone would
  // not restore a minimized one.
  table->setWindowState(table->windowState() & ~Qt::WindowMinimized);
  table->show();
  table->raise();
  table->activateWindow();
}

bool EditFilterParameters(QWidget* parent) {
  TFilterForm form(parent);
  return form.exec() == QDialog::Accepted;
}

}  // namespace wl
