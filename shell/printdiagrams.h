#pragma once
// Printing arterial diagrams: which diagrams are included, the page plan
// over all their pages, and the run that draws each planned page onto a
// paged device (the program's printer, a PDF writer in tests) with its
// header and scale captions. A printed page is drawn from a frame of its
// own at that page's first distance, so printing changes nothing in the
// document: no diagram moves through its pages and no flag is set.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QFontMetrics;
class QPagedPaintDevice;

namespace wl {

class TDiagramForm;

// File > Print's help context (the dialogs and the busy message).
inline constexpr int PrintHelpContext = 80;

// Which included diagrams' pages the user asked for.
enum class PrintRange { All, Selection, Pages };

// One included diagram as the page plan sees it.
struct PrintedDiagram {
  int PageCount = 1;
  int ShownPage = 0;           // 0-based, the page its window shows
  int Intersections = 0;
  int TrafficDirections = 2;   // 1 for a one-way arterial
};

// The print dialog: what it offers, and what the user chose.
struct PrintDialogState {
  // Offered: pages 1 to MaxPage, the range FromPage to ToPage.
  int MaxPage = 1;
  int FromPage = 1;
  int ToPage = 1;
  // Chosen.
  PrintRange Range = PrintRange::All;
  int Copies = 1;
  bool Collate = false;
  // The printer makes the copies itself; the run prints one.
  bool PrinterMakesCopies = false;
  bool PrintToFile = false;
  QString FileName;  // the dialog's file output; empty when not named there
};

// One page of the run: the included diagram (0-based in ring order) and its
// page (0-based).
struct PlannedPage {
  int Diagram = 0;
  int Page = 0;
  bool operator==(const PlannedPage&) const = default;
};

struct PrintPlan {
  std::vector<PlannedPage> Pages;  // in printing order, copies included
  int ProgressMaximum = 1;         // the progress bar's steps, the end step included
};

// The pages a print dialog's choice prints. Global page numbers (1-based) run
// over the included diagrams in order. Collated copies repeat the whole set,
// uncollated ones each page in a row; a printer that makes copies itself
// gets one. Progress: per printed page one step and, for each travel
// direction, one per link, plus the end step.
PrintPlan PlanPrintedPages(const std::vector<PrintedDiagram>& diagrams, const PrintDialogState& choice);

// The scale caption of a printed diagram from the printout-scales bits (bit 0
// vertical, bit 1 horizontal); the horizontal scale is left out for a
// Time-Location diagram.
QString PrintScaleCaption(const TDiagramForm& diagram, unsigned scaleBits);
// The header's file name, each word capitalised, shortened with an ellipsis
// to the width given.
QString PrintHeaderName(const QString& fileName, const QFontMetrics& metrics, int width);

// Sets every diagram's included flag (all with one diagram or no preferred
// one, else only the preferred) and, with more than one diagram, lets the
// user choose: choose gets the captions in ring order and the ticks, and
// returns whether the user pressed OK; the ticks it leaves are written back
// for OK and Cancel alike. True when OK left at least one diagram included
// (or there is one diagram); false for an empty document.
using DiagramChooser = std::function<bool(const QStringList& captions, std::vector<bool>& ticks, int helpContext)>;
bool ChooseDiagramsToPrint(TDiagramForm* preferred, bool forPrinting, const DiagramChooser& choose);

// What a print run asks of the program: the dialogs, the paged device and
// the progress dialog. The program's uses its printer; tests script one.
class PrintJob {
public:
  virtual ~PrintJob() = default;
  // The print dialog; false for Cancel.
  virtual bool runPrintDialog(PrintDialogState& state) = 0;
  // The "Print to File" question for a file the print dialog did not name;
  // false for Cancel.
  virtual bool askPrintFileName(QString& fileName) = 0;
  // Starts the document under the title, into the file when one is named;
  // nullptr when it cannot start.
  virtual QPagedPaintDevice* beginDocument(const QString& title, const QString& fileName) = 0;
  // Ends it, or throws the pages away after an abort or a failure.
  virtual void endDocument(bool completed) = 0;
  // Whether the device prints in black and white.
  virtual bool monochrome() const { return false; }
  virtual void showProgress(int /*maximum*/) {}
  virtual void stepProgress() {}
  // A page is done: the moment for the user's Cancel.
  virtual void pageDone() {}
  virtual void hideProgress() {}
  // The user cancelled the job (through the progress dialog).
  virtual bool aborted() const { return false; }
};

// Prints the included diagrams through the job; false when nothing was
// printed (cancelled, no pages) or the job was aborted. A failure inside the
// drawing ends the job and passes on.
bool PrintDiagrams(PrintJob& job);

}  // namespace wl
