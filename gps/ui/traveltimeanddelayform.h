#pragma once
// The travel-time-and-delay report window: the five pages built by the
// report builder, each in a viewer that runs no scripts and loads nothing
// from elsewhere, with Copy, Save, Print and Help.
#include "gps/reportfolder.h"
#include "gps/ttanddreport.h"

#include <QWidget>

class QPrinter;
class QTabWidget;
class QTextBrowser;

namespace wl {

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
