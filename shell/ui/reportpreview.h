#pragma once
// The "Report Preview" window of the timings report: the pages at 100 %,
// Print through the main window's print job and Save as PDF, HTML, RTF or
// plain text, each with the "Report Status" window counting the pages and
// its Cancel stopping between them. Modal, so the document cannot change
// under it; the report holds copies of its values anyway.
#include "shell/timingsreport.h"

#include <QDialog>
#include <functional>
#include <memory>

class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QTextDocument;

namespace wl {

class PrintJob;
class TProgressDlg;

// The four file kinds of Save, in the filter list's order.
enum class ReportFileKind { Pdf, Html, Rtf, Text };
QStringList ReportSaveFilters();
// The kind a filter or a file name's extension names; Pdf when none does.
ReportFileKind ReportFileKindOf(const QString& filter, const QString& fileName);

class TReportPreviewForm : public QDialog {
  Q_OBJECT
public:
  // What the window asks of the program: the print job (the main window's
  // printer and dialogs), the Save dialog and the status window.
  struct Services {
    std::function<std::unique_ptr<PrintJob>()> MakePrintJob;
    std::function<bool(QString& fileName, QString& filter)> AskSaveFileName;
    std::function<TProgressDlg*()> MakeStatus;
  };
  TReportPreviewForm(QWidget* parent, TimingsReport report, Services services);
  ~TReportPreviewForm() override;

  void PrintBtnClick();
  void SaveBtnClick();
  // Writes the report into the file; false when cancelled or it could not
  // be written (the file is then left as it was).
  bool SaveReport(const QString& fileName, ReportFileKind kind);
  // Prints through the job; false when nothing was printed.
  bool PrintReport(PrintJob& job);

  int PageCount() const;
  QPrintPreviewWidget* Preview = nullptr;
  QPushButton *PrintBtn = nullptr, *SaveBtn = nullptr, *CloseBtn = nullptr;

private:
  void paintPreview(QPrinter* printer);
  TimingsReport report_;
  Services services_;
  ReportPage page_;
  std::unique_ptr<QTextDocument> document_;
  std::unique_ptr<QPrinter> previewPrinter_;
};

// View > Timings Report after the chooser: the report of the included
// diagrams in the preview, modal.
void RunTimingsReportPreview(QWidget* parent, TReportPreviewForm::Services services);

}  // namespace wl
