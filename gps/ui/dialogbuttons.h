#pragma once
// The buttons that end the GPS dialogs' button rows.
class QDialog;
class QHBoxLayout;
class QPushButton;

namespace wl {

// OK (the default button; accepts), Cancel (rejects) and Help (the manual's
// page of the context), added to the row after a stretch. Returns OK.
QPushButton* AddOkCancelHelp(QDialog* dialog, QHBoxLayout* row, int helpContext);

}  // namespace wl
