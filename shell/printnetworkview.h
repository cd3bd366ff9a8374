#pragma once
// Printing the network view: the print dialog, then one page per copy
// (unless the printer makes the copies), each the view's visible part
// fitted to the page with its aspect ratio kept.
#include "shell/printdiagrams.h"

#include <QRect>
#include <functional>

class QPainter;

namespace wl {

// What is printed: the size of the part drawn (pixels of the view) and the
// routine that draws it into a painter whose coordinates are those pixels.
struct PrintedNetworkView {
  QSize Size;
  // The extent is wider than high: the page lies in landscape.
  bool Wide = false;
  std::function<void(QPainter&)> Draw;
};

// The job title: the application's name, " - " and the document's file
// name without its folder, each word capitalised.
QString NetworkViewJobTitle(const QString& fileName);

// True when pages were printed and the job was not aborted.
bool PrintNetworkView(PrintJob& job, const PrintedNetworkView& view);

}  // namespace wl
