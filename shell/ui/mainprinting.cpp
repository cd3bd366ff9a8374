// The main window's printing commands: File > Print, File > Printer Setup
// and View > Timings Report, which shares the chooser.
#include "shell/notavailable.h"
#include "shell/printdiagrams.h"
#include "shell/ui/mainmdi.h"
#include "shell/ui/printdialogs.h"
#include "shell/ui/progressdlg.h"
#include "shell/ui/reportpreview.h"
#include "shell/ui/tripplotcommand.h"

#include <QProgressBar>

#include <QPrinter>

namespace wl {

// Makes the printer at the first call and keeps it in printer_, so what the setup dialog changes
// on it still holds for the next print. The reference stays good as long as the window keeps that
// object.
QPrinter& TQLARDMainMDI::Printer() {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

void TQLARDMainMDI::FilePrintExecute() {
  // printing_ covers the whole job, dialogs included, whose event loops could let this command in
  // a second time. printer_ is tested first, so that the question alone creates no printer.
  if (printing_ || (printer_ && printer_->printerState() == QPrinter::Active)) {
    messageDlg(QStringLiteral("Printer is busy.\r\nPlease try again when printer is finished."),
               PromptKind::Information, PbOk | PbHelp, PrintHelpContext);
    return;
  }
  // A plot window and the network view print themselves.
  const ChildKind active = activeChild().Kind;
  if (active == ChildKind::NetworkView) {
    PrintNetworkViewWindow();
    return;
  }
  if (active == ChildKind::TripPlot) {
    PrintTripLogPlotWindow();
    return;
  }
  // A false answer from the chooser ends the command before a printer job is made.
  if (!ChooseDiagramsToPrint(commands_->GetSelectedDiagram(false), true, diagramChooser())) return;
  runPrinterJob([](PrinterJob& job) { PrintDiagrams(job); });
}

void TQLARDMainMDI::runPrinterJob(const std::function<void(PrinterJob&)>& print) {
  printing_ = true;
  // Clears the flag on every way out, an exception from print included; left set, it would make
  // each later File > Print answer that the printer is busy. As busy is declared before job, it is
  // destroyed after it, so the flag falls once the job has ended.
  struct Busy {
    bool& flag;
    ~Busy() { flag = false; }
  } busy{printing_};
  PrinterJob job(
      Printer(), [this](QPrinter& printer, PrintDialogState& state) { return runPrintDialog(printer, state); },
      [this](QString& name) {
        return commands_->ExecuteSaveDialogWith(QStringLiteral("Print to File"), PrintHelpContext, name,
                                                QStringLiteral("PDF files (*.pdf)"), QStringLiteral("pdf"));
      },
      [this] { return CreateProgressDlg(this, true, false); });
  print(job);
}

void TQLARDMainMDI::PrintTripLogPlotWindow() {
  TPlotForm* plot = ActivePlotForm(MdiArea);
  if (!plot) return;
  runPrinterJob([plot](PrinterJob& job) { PrintTripLogPlot(job, *plot); });
}

void TQLARDMainMDI::FilePrintSetupExecute() { runPageSetupDialog(Printer()); }

void TQLARDMainMDI::ViewTimingsReportExecute() {
  if (ChooseDiagramsToPrint(nullptr, false, diagramChooser())) showTimingsReport();
}

void TQLARDMainMDI::showTimingsReport() {
  TReportPreviewForm::Services services;
  // The preview calls this when it wants to print, so a job is made on request and not with the
  // report. The lambdas hold the window's pointer and need the window to outlive the preview.
  services.MakePrintJob = [this]() -> std::unique_ptr<PrintJob> {
    return std::make_unique<PrinterJob>(
        Printer(), [this](QPrinter& printer, PrintDialogState& state) { return runPrintDialog(printer, state); },
        [this](QString& name) {
          return commands_->ExecuteSaveDialogWith(QStringLiteral("Print to File"), PrintHelpContext, name,
                                                  QStringLiteral("PDF files (*.pdf)"), QStringLiteral("pdf"));
        },
        [this]() -> TProgressDlg* {
          TProgressDlg* status = CreateProgressDlg(this, true, false);
          // The caption and the page format are set only if a progress dialog was made; a null one
          // is handed on as it is.
          if (status) {
            status->setWindowTitle(QStringLiteral("Report Status"));
            status->ProgressBar->setFormat(QStringLiteral("Printing page %v"));
          }
          return status;
        });
  };
  services.MakeStatus = [this] { return CreateProgressDlg(this, true, false); };
  RunTimingsReportPreview(this, std::move(services));
}

bool TQLARDMainMDI::runPrintDialog(QPrinter& printer, PrintDialogState& state) {
  return RunPrintDialog(this, printer, state);
}

bool TQLARDMainMDI::runPageSetupDialog(QPrinter& printer) { return RunPageSetupDialog(this, printer); }

// The chooser holds the window's pointer, so it must not be kept longer than the window.
DiagramChooser TQLARDMainMDI::diagramChooser() {
  return [this](const QStringList& captions, std::vector<bool>& ticks, int helpContext) {
    return runDiagramChooser(captions, ticks, helpContext);
  };
}

bool TQLARDMainMDI::runDiagramChooser(const QStringList& captions, std::vector<bool>& ticks, int helpContext) {
  return RunDiagramChooser(this, captions, ticks, helpContext);
}

}  // namespace wl
