/*
 * Paints the diagrams whose DFChosenForPrinting bit is set onto a paged device.
 * ChooseDiagramsToPrint sets those bits, so it has to run before PrintDiagrams, which reads them
 * once at its start. PrintDiagrams measures the diagrams, shows the print dialog, lets
 * PlanPrintedPages turn the answer into a flat list of pages and draws that list in order through
 * printPage. During the run the installed render hooks are a wrapper that also moves the progress
 * bar, and a scope guard puts the program's hooks back on every exit.
 */
#include "shell/printdiagrams.h"

#include "diagram/diagramfonts.h"
#include "diagram/renderdiagram.h"
#include "diagram/renderhooks.h"
#include "files/diagramfiles.h"
#include "model/diagramwindow.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/scales.h"
#include "model/units.h"
#include "platform/numeric.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <optional>

namespace wl {

namespace {

constexpr int TimingsReportHelpContext = 78;

// The position in this vector is the diagram number that PlannedPage::Diagram carries, so one run
// has to keep using the same vector. The pointers are borrowed from the windows.
std::vector<TDiagramForm*> includedDiagrams() {
  std::vector<TDiagramForm*> included;
  ForEachArterialFrame([&](TDiagramForm* w) {
    if (w->FDiagramFlags & DFChosenForPrinting) included.push_back(w);
  });
  return included;
}

// The column spacing a Time-Location diagram's pages follow on this device.
TimeLocationSpacing spacingOf(const TDiagramForm& diagram, const DrawingTarget& target) {
  DiagramFrame frame;
  // Measures on a throwaway frame, which leaves the diagram untouched. An invalid frame gives the
  // default spacing, the same value the page count before the dialog uses.
  SetUpDiagramFrame(diagram, target, frame);
  if (!frame.Valid) return {};
  return TimeLocationSpacing{frame.FeetPerPixel, frame.TimeLocationSpacing, target.Device.LogicalDpiX};
}

// The run's render hooks: the program's, with each drawing step moving the
// progress bar.
class ProgressRenderHooks : public RenderHooks {
public:
  // Keeps references only, so both objects must outlive the wrapper. Every override has to forward
  // to the inner hooks, or that part of the drawing would be lost on paper.
  ProgressRenderHooks(RenderHooks& inner, PrintJob& job) : inner_(inner), job_(job) {}
  void progressStep() override {
    inner_.progressStep();
    job_.stepProgress();
  }
  void drawTrajectory(QPainter& painter, const TDiagramForm& diagram, const DiagramFrame& frame, DrawingKind kind,
                      TTripLog& log, bool selected) override {
    inner_.drawTrajectory(painter, diagram, frame, kind, log, selected);
  }
  int tripLogCount() override { return inner_.tripLogCount(); }
  TTripLog* tripLogAt(int index) override { return inner_.tripLogAt(index); }
  TTripLog* selectedTripLog() override { return inner_.selectedTripLog(); }
  void drawAnnotations(QPainter& painter, const TDiagramForm& diagram, const DiagramFrame& frame) override {
    inner_.drawAnnotations(painter, diagram, frame);
  }
  void drawPlatoonFlow(QPainter& painter, const TDiagramForm& diagram, const DiagramFrame& frame) override {
    inner_.drawPlatoonFlow(painter, diagram, frame);
  }

private:
  RenderHooks& inner_;
  PrintJob& job_;
};

// Arial 9 pt at the device's resolution.
QFont captionFont(const QPaintDevice& device) {
  QFont font(QStringLiteral("Arial"));
  // A pixel size ties the text to the device's own resolution: at 600 dpi, 9 * 600 / 72 gives 75
  // pixels. The lower bound of 1 is there because Qt rejects a pixel size of zero.
  font.setPixelSize(std::max(1, Round<int32_t>(9.0 * device.logicalDpiY() / 72.0)));
  return font;
}

// Text turned a quarter to the left (running upward) with its anchor at
// (x, y); alignment as the text itself reads.
void drawUpward(QPainter& painter, int x, int y, const QString& text, Qt::Alignment align) {
  // Measures with the painter's current font, so the caller sets the font first.
  const QFontMetrics metrics(painter.font());
  const int w = metrics.horizontalAdvance(text), h = metrics.height();
  QRect box(0, 0, w, h);
  // After the turn, the box's x axis points up the page and its y axis points right. Right
  // alignment therefore hangs the text below the anchor so that it ends there, and bottom
  // alignment puts it to the anchor's left.
  if (align & Qt::AlignRight) box.moveLeft(-w);
  if (align & Qt::AlignHCenter) box.moveLeft(-w / 2);
  if (align & Qt::AlignBottom) box.moveTop(-h);
  painter.save();
  painter.translate(x, y);
  painter.rotate(-90);
  painter.drawText(box, int(align), text);
  painter.restore();
}

void drawHeader(QPainter& painter, const QRect& area, bool landscape) {
  painter.setFont(captionFont(*painter.device()));
  const QFontMetrics metrics(painter.font());
  const QString name = PrintHeaderName(DiagramFileName(), metrics, area.height() * 7 / 10);
  const QDateTime now = QDateTime::currentDateTime();
  const QLocale locale;
  const QString stamp = locale.toString(now.date(), QLocale::LongFormat) + QStringLiteral(", ") +
                        locale.toString(now.time(), QLocale::ShortFormat);
  if (landscape) {
    // In landscape both texts run up the left edge: the name starts at the bottom corner and the
    // stamp ends at the top one. The name's limit of seven tenths of the height leaves the rest to
    // the stamp.
    drawUpward(painter, 0, area.bottom(), name, Qt::AlignLeft | Qt::AlignTop);
    drawUpward(painter, 0, area.top(), stamp, Qt::AlignRight | Qt::AlignTop);
  } else {
    painter.drawText(QRect(0, 0, metrics.horizontalAdvance(name), metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                     name);
    const int w = metrics.horizontalAdvance(stamp);
    painter.drawText(QRect(area.right() - w, 0, w, metrics.height()), Qt::AlignRight | Qt::AlignTop, stamp);
  }
}

// One page: header, background, scale caption and the diagram.
void printPage(QPainter& painter, const TDiagramForm& diagram, const DrawingTarget& target, const DrawnPage& page,
               bool landscape) {
  const QPaintDevice& device = *painter.device();
  const QRect area(0, 0, device.width(), device.height());
  const LayoutOptionsRecord& prefs = LayoutPrefs;
  if (prefs.PrintFileNameDate) drawHeader(painter, area, landscape);

  double left = 0, top = 0;
  const DiagramTimingPlanRecord* plan = CurrentPlanLayout(diagram);
  // Margins are in inches. The top margin and the height belong to the current timing plan;
  // without one both fall back to 0, apart from a top margin computed by centering, and the
  // background below is empty.
  if (diagram.FDiagramParms.CenterOnPage) {
    ComputePageCenteringMargins(diagram, target.Page.WidthInches, target.Page.HeightInches, left, top);
  } else {
    left = diagram.FDiagramParms.LeftMargin;
    top = plan ? plan->TopMargin : 0;
  }
  const int dpiX = target.Device.LogicalDpiX, dpiY = target.Device.LogicalDpiY;
  const double height = plan ? plan->Height : 0;
  // Inches become device pixels here: a margin of 0.5 at 600 dpi is pixel 300. The background has
  // to be filled before RenderDiagram, or it would cover the drawing.
  const int x0 = Round<int32_t>(left * dpiX), y0 = Round<int32_t>(top * dpiY);
  painter.fillRect(QRect(x0, y0, Round<int32_t>(diagram.FDiagramParms.Width * dpiX), Round<int32_t>(height * dpiY)),
                   DiagramColor(DCBackground));

  if (prefs.PrintScales) {
    const QString caption = PrintScaleCaption(diagram, prefs.PrintScales);
    if (!caption.isEmpty()) {
      painter.setFont(captionFont(device));
      painter.setPen(Qt::black);
      // Centred on the diagram's height, not the paper's: top 1 and height 6 at 600 dpi put the
      // middle at pixel 2400. Bottom alignment keeps the text inside the right edge.
      drawUpward(painter, area.right(), Round<int32_t>((top + height / 2) * dpiY), caption,
                 Qt::AlignHCenter | Qt::AlignBottom);
    }
  }

  DiagramFrame frame;
  frame.Page = page;
  RenderDiagram(diagram, painter, target, frame);
}

}  // namespace

PrintPlan PlanPrintedPages(const std::vector<PrintedDiagram>& diagrams, const PrintDialogState& choice) {
  PrintPlan plan;
  // One of outer and inner is always 1, so their product is the number of copies made here.
  const int copies = choice.PrinterMakesCopies ? 1 : std::max(1, choice.Copies);
  const int outer = choice.Collate ? copies : 1;
  const int inner = choice.Collate ? 1 : copies;
  std::vector<PlannedPage> set;
  int before = 0;  // global pages of the diagrams before this one
  int steps = 0;
  for (size_t d = 0; d < diagrams.size(); ++d) {
    const PrintedDiagram& diagram = diagrams[d];
    const int count = std::max(1, diagram.PageCount);
    int from = 0, to = count - 1;
    if (choice.Range == PrintRange::Selection) {
      from = to = std::clamp(diagram.ShownPage, 0, count - 1);
    } else if (choice.Range == PrintRange::Pages) {
      // Shifts the global 1-based range into this diagram's 0-based pages. With diagrams of 2 and
      // 3 pages and a range of 2 to 4, the first gives page 1 and the second pages 0 and 1. A
      // diagram outside the range, or a reversed range, leaves from above to and adds nothing.
      from = std::max(0, choice.FromPage - 1 - before);
      to = std::min(count - 1, choice.ToPage - 1 - before);
    }
    for (int page = from; page <= to; ++page) {
      set.push_back(PlannedPage{int(d), page});
      // Four intersections have three links, so a two-way page counts 1 + 3 * 2 = 7 steps and a
      // one-way page 4. The lower bound keeps a diagram without intersections from subtracting
      // steps.
      steps += 1 + std::max(0, diagram.Intersections - 1) * std::clamp(diagram.TrafficDirections, 0, 2);
    }
    before += count;
  }
  // For pages A and B in two copies, collating gives A B A B and not collating gives A A B B.
  for (int o = 0; o < outer; ++o)
    for (const PlannedPage& page : set)
      for (int i = 0; i < inner; ++i) plan.Pages.push_back(page);
  // The extra step is the one the End guard takes when the run closes.
  plan.ProgressMaximum = steps * outer * inner + 1;
  return plan;
}

QString PrintScaleCaption(const TDiagramForm& diagram, unsigned scaleBits) {
  QString caption;
  // With both bits set the horizontal scale comes first. The result can be empty, for example for
  // a Time-Location diagram with only bit 1 set, and printPage then draws no caption.
  if ((scaleBits & 2) && diagram.FDiagramParms.DiagramType != DTTimeLocation)
    caption = QStringLiteral("H: ") + FormatHorizontalScale(diagram.FDiagramParms);
  if (scaleBits & 1) {
    if (const DiagramTimingPlanRecord* plan = CurrentPlanLayout(diagram)) {
      if (!caption.isEmpty()) caption += QStringLiteral(",    ");
      caption += QStringLiteral("V: ") + FormatVerticalScale(*plan);
    }
  }
  return caption;
}

QString PrintHeaderName(const QString& fileName, const QFontMetrics& metrics, int width) {
  return metrics.elidedText(CapitalizeWords(fileName), Qt::ElideRight, std::max(0, width));
}

bool ChooseDiagramsToPrint(TDiagramForm* preferred, bool forPrinting, const DiagramChooser& choose) {
  if (IsDocumentEmpty()) return false;
  const int count = CountArterialFrames();
  std::vector<TDiagramForm*> diagrams;
  ForEachArterialFrame([&](TDiagramForm* w) {
    diagrams.push_back(w);
    // These flags are also the initial ticks of the chooser, so they are set before the captions
    // are gathered.
    if (count == 1 || !preferred || w == preferred)
      w->FDiagramFlags |= DFChosenForPrinting;
    else
      w->FDiagramFlags &= uint8_t(~DFChosenForPrinting);
  });
  if (diagrams.size() == 1) return true;
  QStringList captions;
  std::vector<bool> ticks;
  for (TDiagramForm* w : diagrams) {
    captions << w->Caption;
    ticks.push_back(w->FDiagramFlags & DFChosenForPrinting);
  }
  // Without a chooser the answer counts as Cancel, and the initial ticks are written back
  // unchanged.
  const bool ok = choose && choose(captions, ticks, forPrinting ? PrintHelpContext : TimingsReportHelpContext);
  bool any = false;
  // If the chooser shortens the tick list, the diagrams beyond its end keep the flags set above.
  for (size_t i = 0; i < diagrams.size() && i < ticks.size(); ++i) {
    if (ticks[i])
      diagrams[i]->FDiagramFlags |= DFChosenForPrinting;
    else
      diagrams[i]->FDiagramFlags &= uint8_t(~DFChosenForPrinting);
    any = any || ticks[i];
  }
  return ok && any;
}

bool PrintDiagrams(PrintJob& job) {
  const std::vector<TDiagramForm*> diagrams = includedDiagrams();
  if (diagrams.empty()) return false;
  // The pages as the windows show them; a Time-Location diagram's follow
  // its screen drawing's spacing.
  std::vector<PrintedDiagram> planned;
  int total = 0;
  for (TDiagramForm* w : diagrams) {
    PrintedDiagram p;
    const DiagramPages pages = PeekDiagramPages(*w, TimeLocationSpacing{});
    p.PageCount = pages.Count;
    p.ShownPage = pages.Shown;
    p.Intersections = CountIntersections(w);
    // Feeds only the progress estimate: a OneWay value below 2 counts as one direction.
    p.TrafficDirections = w->ArterialParms().OneWay < 2 ? 1 : 2;
    planned.push_back(p);
    total += p.PageCount;
  }
  PrintDialogState state;
  state.MaxPage = total;
  state.ToPage = total;
  // The shown page of the first diagram is already a global number once 1 is added, since no pages
  // precede it.
  state.FromPage = planned.front().ShownPage + 1;
  // Every return up to a successful beginDocument leaves nothing to undo, because the guard does
  // not exist yet.
  if (!job.runPrintDialog(state) || state.Copies < 1) return false;
  QString fileName;
  if (state.PrintToFile) {
    fileName = state.FileName;
    if (fileName.isEmpty() && (!job.askPrintFileName(fileName) || fileName.isEmpty())) return false;
  }
  const PrintPlan plan = PlanPrintedPages(planned, state);
  if (plan.Pages.empty()) return false;

  const QString title = QCoreApplication::applicationName() + QStringLiteral(" - ") +
                        CapitalizeWords(QFileInfo(DiagramFileName()).fileName());
  QPagedPaintDevice* device = job.beginDocument(title, fileName);
  if (!device) return false;
  bool completed = false;
  // The job ends, the progress dialog goes and the render hooks come back
  // whatever happens on the way.
  struct End {
    PrintJob& job;
    bool& completed;
    RenderHooks& hooks;
    // Reads completed through the reference at the moment of leaving, so an early return or an
    // exception ends the document with false.
    ~End() {
      installRenderHooks(&hooks);
      job.endDocument(completed);
      job.stepProgress();
      job.hideProgress();
    }
  };
  RenderHooks& programHooks = renderHooks();
  ProgressRenderHooks progress(programHooks, job);
  // Declared after the wrapper and before the painter. Destruction runs in reverse, so the painter
  // goes first, and the program's hooks are back before the wrapper dies.
  End end{job, completed, programHooks};
  installRenderHooks(&progress);
  job.showProgress(plan.ProgressMaximum);

  QPainter painter;
  if (!painter.begin(device)) return false;
  DrawingTarget target;
  target.Kind = DrawingKind::Print;
  target.Device = TraitsOfPainter(painter);
  // Has to follow the assignment of the traits, which replaces the whole record.
  target.Device.Monochrome = job.monochrome();
  // Page size in inches: 4800 pixels at 600 dpi are 8. The lower bound avoids a division by zero.
  target.Page = PageSize{double(device->width()) / std::max(1, device->logicalDpiX()),
                         double(device->height()) / std::max(1, device->logicalDpiY())};
  // The header runs along the long side the way the paper lies.
  const bool landscape = device->pageLayout().orientation() == QPageLayout::Landscape;
  // Each diagram's column spacing on this device, found at its first page.
  std::vector<std::optional<TimeLocationSpacing>> spacings(diagrams.size());
  bool first = true;
  for (const PlannedPage& page : plan.Pages) {
    if (job.aborted()) break;
    // The device starts on its first page, so a new one is asked for only between pages. Testing
    // for an abort first avoids a trailing blank page.
    if (!first) device->newPage();
    first = false;
    const TDiagramForm& diagram = *diagrams[size_t(page.Diagram)];
    std::optional<TimeLocationSpacing>& spacing = spacings[size_t(page.Diagram)];
    // An empty optional means not yet measured. Later pages and copies of the diagram reuse the
    // value, even when it is the default from an invalid frame.
    if (!spacing) spacing = spacingOf(diagram, target);
    const DrawnPage drawn = PeekDiagramPage(diagram, *spacing, page.Page);
    // printPage changes the font and pen, so each page starts again from the same painter state.
    painter.save();
    try {
      printPage(painter, diagram, target, drawn, landscape);
    } catch (...) {
      painter.restore();
      // Ends painting before the exception leaves the function and the guard closes the document
      // as not completed.
      painter.end();
      throw;
    }
    painter.restore();
    job.stepProgress();
    job.pageDone();
  }
  // Painting must be over before the guard calls endDocument.
  painter.end();
  // A cancel during the last page's pageDone still makes the run count as aborted, although every
  // page was drawn.
  completed = !job.aborted();
  return completed;
}

}  // namespace wl
