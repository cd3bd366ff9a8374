#pragma once
// The travel-time-and-delay report window: the five pages built by the
// report builder, each in a viewer that runs no scripts and loads nothing
// from elsewhere, with Copy, Save, Print and Help.
#include "gps/reportfolder.h"
#include "gps/ttanddreport.h"

#include <QWidget>

class QPagedPaintDevice;
class QPrinter;
class QTabWidget;
class QTextBrowser;
class QTextDocument;

namespace wl {

// Cuts every table of the document wider than width (in the document's
// units) into groups of columns, one table after the other, each group
// starting with the table's first column (the row headings), as a
// spreadsheet prints. The number of tables added.
int SplitWideTables(QTextDocument& document, qreal width);
// The widest table's width, in the document's units (0 without tables).
qreal WidestTableWidth(const QTextDocument& document);
// Prints a report page at its own size: in landscape when a table does not
// fit across a portrait page, and a table too wide even then in groups of
// columns.
void PrintReportDocument(const QTextDocument& page, QPagedPaintDevice& device);


class TTravelTimeAndDelayForm : public QWidget {
  Q_OBJECT
public:
  // Builds the pages of the chosen runs and shows them. A formula error is
  // shown in its box and leaves the pages empty.
  TTravelTimeAndDelayForm(QWidget* parent, const TTandDReportRequest& request);
  ~TTravelTimeAndDelayForm() override;

  QTabWidget* Pages = nullptr;
  QTextBrowser* Browsers[TTandDPageCount] = {};
  // The browser of the shown page.
  QTextBrowser* ActiveBrowser() const;
  const TTandDReport& Report() const { return report_; }
  // The temporary file of a page (empty when it could not be written).
  QString PageFile(int page) const { return files_[page]; }

  void CopyReport();
  // Writes the shown page to a file the user picks.
  void SaveReport();
  // The name Save suggests: the title and page caption, characters not
  // allowed in file names as "~" and dots as "_".
  QString SuggestedFileName() const;
  void PrintReport();
  void PrintTo(QPrinter& printer) const;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void build(const TTandDReportRequest& request);
  TTandDReport report_;
  QString files_[TTandDPageCount];
  ReportFolderCleanup cleanup_;
};

}  // namespace wl
