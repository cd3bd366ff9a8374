/*
 * Carries window geometry between live widgets and the placement text stored under a name.
 * Restoring collects the form's size limits, the primary screen and any MDI parent into a context,
 * lets RestoredPlacement settle the result, then applies it. Saving writes position, size and
 * state back under the same name, with the state coded as 0 normal, 1 minimized and 2 maximized.
 */
#include "controls/ui/formplacement.h"

#include "controls/placement.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

namespace wl {

namespace {

// Equal minimum and maximum sizes mark a fixed window, as does the fixed-size dialog hint.
bool isResizable(const QWidget* form) {
  return form->minimumSize() != form->maximumSize() && !(form->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
}

int stateOf(const QWidget* form) {
  if (form->isMaximized()) return 2;
  if (form->isMinimized()) return 1;
  return 0;
}

}  // namespace

void RestoreFormPlacement(const QString& name, QWidget* form, int defaultWidth, int defaultHeight) {
  if (!form) return;
  PlacementContext context;
  context.Resizable = isResizable(form);
  context.MinWidth = form->minimumWidth();
  context.MinHeight = form->minimumHeight();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    context.Screen = screen->geometry().size();
    context.WorkArea = screen->availableGeometry();
  }
  // An MDI child is placed within its area's viewport, so that size is passed along as well.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(form); sub && sub->mdiArea()) {
    context.MdiChild = true;
    context.ParentClient = sub->mdiArea()->viewport()->size();
  }
  const QRect g = form->geometry();
  const FormPlacement current{g.left(), g.top(), g.width(), g.height(), stateOf(form)};
  const FormPlacement p = RestoredPlacement(ReadPlacementText(name), current, context, defaultWidth, defaultHeight);
  // Maximizing returns before setGeometry, so the form keeps its present normal geometry to return
  // to.
  if (p.State == 2) {
    form->setWindowState(form->windowState() | Qt::WindowMaximized);
    return;
  }
  // Width and height are raised to at least 1 pixel, so a stored 0 cannot collapse the window.
  form->setGeometry(p.Left, p.Top, std::max(1, p.Width), std::max(1, p.Height));
  if (p.State == 1) form->setWindowState(form->windowState() | Qt::WindowMinimized);
}

void SaveFormPlacement(const QString& name, QWidget* form) {
  if (!form) return;
  // A maximized window keeps the size it returns to.
  const QRect g = form->isMaximized() || form->isMinimized() ? form->normalGeometry() : form->geometry();
  WritePlacementText(name, {g.left(), g.top(), g.width(), g.height(), stateOf(form)});
}

}  // namespace wl
