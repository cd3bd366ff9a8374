/*
 * Builds the closing button row of a dialog: the dialog owns the buttons, the row only places
 * them, and the caller keeps the returned OK button, for example to move the focus there.
 */
#include "gps/ui/dialogbuttons.h"

#include "platform/services.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace wl {

QPushButton* AddOkCancelHelp(QDialog* dialog, QHBoxLayout* row, int helpContext) {
  row->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
  auto* help = new QPushButton(QStringLiteral("Help"), dialog);
  row->addWidget(ok);
  row->addWidget(cancel);
  row->addWidget(help);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // Captured by value, since the click comes after this call has ended.
  QObject::connect(help, &QPushButton::clicked, dialog, [helpContext] { helpViewer().showContext(helpContext); });
  return ok;
}

}  // namespace wl
