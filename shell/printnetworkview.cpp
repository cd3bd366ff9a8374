/*
 * Takes one print of the network view from the dialog to the finished job. The dialog gives the
 * copies and an optional file name, the job opens a device, and a painter scales the view's
 * drawing routine onto each page. The early returns come before a document is open; from then on a
 * local guard object ends the job on whichever path leaves the function.
 */
#include "shell/printnetworkview.h"

#include "model/document.h"
#include "model/units.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPainter>

namespace wl {

QString NetworkViewJobTitle(const QString& fileName) {
  return QCoreApplication::applicationName() + QStringLiteral(" - ") + CapitalizeWords(QFileInfo(fileName).fileName());
}

bool PrintNetworkView(PrintJob& job, const PrintedNetworkView& view) {
  if (!view.Draw || view.Size.isEmpty()) return false;
  PrintDialogState state;
  if (!job.runPrintDialog(state) || state.Copies < 1) return false;
  QString fileName;
  if (state.PrintToFile) {
    fileName = state.FileName;
    if (fileName.isEmpty() && (!job.askPrintFileName(fileName) || fileName.isEmpty())) return false;
  }
  QPagedPaintDevice* device = job.beginDocument(NetworkViewJobTitle(DiagramFileName()), fileName);
  if (!device) return false;
  device->setPageOrientation(view.Wide ? QPageLayout::Landscape : QPageLayout::Portrait);
  const int pages = state.PrinterMakesCopies ? 1 : state.Copies;
  bool completed = false;
  // Declared before the painter, so it is destroyed after it and painting has ended by the time
  // endDocument runs. The flag is held by reference, so endDocument gets its value at exit.
  struct End {
    PrintJob& job;
    bool& completed;
    ~End() {
      job.endDocument(completed);
      job.hideProgress();
    }
  } end{job, completed};
  job.showProgress(pages);
  QPainter painter;
  if (!painter.begin(device)) return false;
  // Fitted to the page, centred, the aspect ratio kept.
  const double sx = double(device->width()) / view.Size.width();
  const double sy = double(device->height()) / view.Size.height();
  // The smaller ratio fits both ways: an 800 by 400 view on a 4000 by 6000 page gives 5 and 15, so
  // s is 5, dx is 0 and dy is 2000.
  const double s = std::min(sx, sy);
  const double dx = (device->width() - view.Size.width() * s) / 2;
  const double dy = (device->height() - view.Size.height() * s) / 2;
  for (int copy = 0; copy < pages && !job.aborted(); ++copy) {
    // The device already starts on its first page.
    if (copy > 0) device->newPage();
    painter.save();
    painter.translate(dx, dy);
    painter.scale(s, s);
    painter.setClipRect(QRect(QPoint(0, 0), view.Size));
    view.Draw(painter);
    painter.restore();
    job.stepProgress();
    job.pageDone();
  }
  painter.end();
  completed = !job.aborted();
  return completed;
}

}  // namespace wl
