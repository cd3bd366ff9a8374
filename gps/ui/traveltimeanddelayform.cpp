/*
 * Shows a travel-time-and-delay report as one HTML page per tab. The constructor lays out the
 * buttons, actions and browsers, then build() turns the request into report_, writes each page to
 * a temporary file and loads it into its browser. One index k ties together a tab, its browser,
 * its page in report_ and its temporary file. Save writes the HTML kept in report_, while Copy and
 * Print work on the document in the active browser. Printing clones that document, measures its
 * tables, picks the orientation and splits what is still too wide.
 */
#include "gps/ui/traveltimeanddelayform.h"

#include "model/messageboxes.h"
#include "platform/prompt.h"
#include "platform/services.h"
#include "controls/positionmessage.h"
#include "expressions/rpnexpression.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>
#include <numeric>
#include <vector>

namespace wl {

namespace {

// A viewer that follows only the links inside its page and loads no
// resource from anywhere.
class ReportBrowser : public QTextBrowser {
public:
  using QTextBrowser::QTextBrowser;
  // Images, style sheets and the targets of followed links are all requested through this
  // function, so an invalid QVariant leaves them unresolved. Anchors within the page still work,
  // because they only scroll the text already set.
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

}  // namespace

TTravelTimeAndDelayForm::TTravelTimeAndDelayForm(QWidget* parent, const TTandDReportRequest& request)
    : QWidget(parent) {
  // Closing the window destroys it, and the destructor then removes the temporary files. The form
  // must therefore be created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(request.WindowCaption);
  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QHBoxLayout;
  // The order matters: the connections below address these entries by index, 0 for Copy to 3 for
  // Help.
  const std::pair<QString, QKeySequence> commands[] = {{QStringLiteral("&Copy"), QKeySequence(QStringLiteral("Ctrl+C"))},
                                                        {QStringLiteral("&Save"), {}},
                                                        {QStringLiteral("&Print"), {}},
                                                        {QStringLiteral("Help"), QKeySequence(Qt::Key_F1)}};
  QAction* actions[4];
  for (int i = 0; i < 4; ++i) {
    actions[i] = new QAction(commands[i].first, this);
    actions[i]->setShortcut(commands[i].second);
    // The shortcuts act while the focus is in this window or one of its children, so two open
    // report windows do not compete for Ctrl+C.
    actions[i]->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(actions[i]);
    // The label is copied first because remove() edits the string in place: "&Copy" stays in the
    // action and "Copy" goes on the button.
    auto* b = new QPushButton(QString(commands[i].first).remove(QLatin1Char('&')), this);
    // Buttons only trigger their action, so a click, a shortcut and a menu choice all run the same
    // connected code.
    connect(b, &QPushButton::clicked, actions[i], &QAction::trigger);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  connect(actions[0], &QAction::triggered, this, [this] { CopyReport(); });
  connect(actions[1], &QAction::triggered, this, [this] { SaveReport(); });
  connect(actions[2], &QAction::triggered, this, [this] { PrintReport(); });
  connect(actions[3], &QAction::triggered, this, [] { helpViewer().showContext(195); });
  setContextMenuPolicy(Qt::ActionsContextMenu);
  layout->addLayout(buttons);
  Pages = new QTabWidget(this);
  Pages->setTabPosition(QTabWidget::South);
  layout->addWidget(Pages, 1);
  // The tabs start without captions, which build() sets once the report exists. After a formula
  // error they stay blank.
  for (int k = 0; k < TTandDPageCount; ++k) {
    auto* browser = new ReportBrowser(Pages);
    browser->setOpenLinks(true);
    // Links are followed inside the browser only; none is handed to the desktop to open.
    browser->setOpenExternalLinks(false);
    Browsers[k] = browser;
    Pages->addTab(browser, QString());
  }
  formPlacements().restore(QStringLiteral("TravelTimeAndDelay"), this);
  // This comes last because build() fills the tabs made above and may open message boxes on the
  // way.
  build(request);
}

TTravelTimeAndDelayForm::~TTravelTimeAndDelayForm() {
  // Pages that were never written have an empty name and are skipped. The members, cleanup_ among
  // them, are destroyed only after this loop.
  for (const QString& f : files_)
    if (!f.isEmpty()) QFile::remove(f);
}

void TTravelTimeAndDelayForm::build(const TTandDReportRequest& request) {
  // Override cursors form a stack, so this one needs exactly one restore on each way out: in the
  // handler before its message box, or after the report is built.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    report_ = BuildTTandDReport(request);
  } catch (const EExpressionException& e) {
    QApplication::restoreOverrideCursor();
    TPositionMsgDlg box;
    box.HelpContext = 195;
    box.ShowAtPosition(e.Message, e.Expression, e.Position);
    // The early return leaves the browsers empty, files_ without names and cleanup_ not started,
    // and report_ is reset to match.
    report_ = TTandDReport{};
    return;
  }
  QApplication::restoreOverrideCursor();
  for (int k = 0; k < TTandDPageCount; ++k) Pages->setTabText(k, report_.PageCaptions[k]);
  if (!report_.DistanceWarnings.isEmpty()) {
    TScrollableWarning warning;
    warning.WarningLabel = report_.WarningText;
    warning.StringList = report_.DistanceWarnings;
    warning.HelpContext = 25;
    warning.ShowModal();
  }
  QString error;
  const QString folder = ReportFolderPath(&error);
  // Without a folder only the temporary files are missing. The browsers take their HTML from
  // memory, so the pages are still shown.
  if (folder.isEmpty()) showWarning(error);
  for (int k = 0; k < TTandDPageCount; ++k) {
    if (!folder.isEmpty()) files_[k] = WriteReportTempFile(folder, report_.Pages[k].toUtf8(), &error);
    Browsers[k]->setHtml(report_.Pages[k]);
  }
  if (!folder.isEmpty()) cleanup_.start(folder);
}

QTextBrowser* TTravelTimeAndDelayForm::ActiveBrowser() const {
  const int k = Pages->currentIndex();
  // The tab widget gives -1 when it has no current page, and the summary browser then stands in,
  // so callers get a browser in every case.
  return k >= 0 && k < TTandDPageCount ? Browsers[k] : Browsers[TPSummary];
}

void TTravelTimeAndDelayForm::CopyReport() {
  QTextBrowser* browser = ActiveBrowser();
  // With nothing selected the whole page is selected, copied and deselected again. A selection the
  // user made is copied as it is and left in place.
  const bool none = !browser->textCursor().hasSelection();
  if (none) browser->selectAll();
  browser->copy();
  if (none) {
    QTextCursor cursor = browser->textCursor();
    cursor.clearSelection();
    // textCursor() returns a copy, so the cleared selection shows only once the cursor is set
    // back.
    browser->setTextCursor(cursor);
  }
}

QString TTravelTimeAndDelayForm::SuggestedFileName() const {
  // For example, the title "Rt. 9: AM" with the caption "Summary" gives "Rt_ 9~ AM Summary". The
  // dots are replaced before SaveReport appends ".htm", so the dot of the extension survives.
  QString name = windowTitle() + QLatin1Char(' ') + Pages->tabText(Pages->currentIndex());
  for (QChar& c : name)
    if (QStringLiteral("\\/:*?\"<>|").contains(c) || c < QChar(32)) c = QLatin1Char('~');
  return name.replace(QLatin1Char('.'), QLatin1Char('_'));
}

void TTravelTimeAndDelayForm::SaveReport() {
  const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save Report Page"),
                                                    SuggestedFileName() + QStringLiteral(".htm"),
                                                    QStringLiteral("Web pages (*.htm *.html)"));
  // An empty name means the user cancelled the dialog.
  if (name.isEmpty()) return;
  QFile file(name);
  const int k = Pages->currentIndex();
  // The page goes out as the builder made it, not as the browser would export it. write() is tried
  // only after a successful open and returns -1 on an error.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(report_.Pages[k >= 0 ? k : 0].toUtf8()) < 0)
    showError(QStringLiteral("Cannot write \"%1\".").arg(name));
}

void TTravelTimeAndDelayForm::PrintReport() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  PrintTo(printer);
}

void TTravelTimeAndDelayForm::PrintTo(QPrinter& printer) const { PrintReportDocument(*ActiveBrowser()->document(), printer); }

namespace {

// Walks the frame tree with an explicit stack. Children are pushed last to first so that they are
// popped in document order, and a table comes before those nested in its cells. The document keeps
// ownership of the tables.
std::vector<QTextTable*> tablesOf(const QTextDocument& document) {
  std::vector<QTextTable*> tables;
  std::vector<QTextFrame*> frames{document.rootFrame()};
  while (!frames.empty()) {
    QTextFrame* f = frames.back();
    frames.pop_back();
    if (auto* t = qobject_cast<QTextTable*>(f)) tables.push_back(t);
    const QList<QTextFrame*> children = f->childFrames();
    for (auto it = children.rbegin(); it != children.rend(); ++it) frames.push_back(*it);
  }
  return tables;
}

QTextCursor cellContents(const QTextTableCell& cell) {
  QTextCursor c = cell.firstCursorPosition();
  c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
  return c;
}

// The width each column needs for its texts on one line, cells that span
// several columns left out.
std::vector<qreal> columnWidths(QTextTable& table) {
  const QTextTableFormat format = table.format();
  // Room a column needs besides its text. With padding 4, spacing 2 and border 1 this is 8 + 2 + 2
  // = 12, so a text 50 wide needs 62.
  const qreal extra = 2 * format.cellPadding() + format.cellSpacing() + 2 * format.border();
  std::vector<qreal> widths(size_t(table.columns()), 0.0);
  for (int r = 0; r < table.rows(); ++r)
    for (int c = 0; c < table.columns(); ++c) {
      const QTextTableCell cell = table.cellAt(r, c);
      // cellAt returns the same cell for every grid position it covers, so a cell is measured only
      // at its top left position.
      if (cell.row() != r || cell.column() != c || cell.columnSpan() != 1) continue;
      qreal w = 0;
      // A cell is as wide as its widest paragraph. Each paragraph adds up its fragments, measured
      // in their own fonts, so bold or larger runs count at their real width.
      for (QTextBlock b = cell.firstCursorPosition().block(); b.isValid() && b.position() <= cell.lastPosition();
           b = b.next()) {
        qreal line = 0;
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
          const QTextFragment f = it.fragment();
          line += QFontMetricsF(f.charFormat().font()).horizontalAdvance(f.text());
        }
        w = std::max(w, line);
      }
      widths[size_t(c)] = std::max(widths[size_t(c)], w + extra);
    }
  return widths;
}

}  // namespace

qreal WidestTableWidth(const QTextDocument& document) {
  qreal widest = 0;
  for (QTextTable* t : tablesOf(document)) {
    const std::vector<qreal> w = columnWidths(*t);
    widest = std::max(widest, std::accumulate(w.begin(), w.end(), 0.0));
  }
  return widest;
}

int SplitWideTables(QTextDocument& document, qreal width) {
  int added = 0;
  // The list is complete before anything is inserted, so the tables added below are not themselves
  // visited.
  for (QTextTable* table : tablesOf(document)) {
    const std::vector<qreal> widths = columnWidths(*table);
    const int columns = table->columns();
    if (columns < 3 || std::accumulate(widths.begin(), widths.end(), 0.0) <= width) continue;
    // Groups of the columns after the first, as many as fit beside it.
    std::vector<std::pair<int, int>> groups;
    // Groups are half-open column ranges. With widths 100, 80, 80, 80, 80 and a limit of 300, the
    // first group takes columns 1 and 2 (260, while a third would make 340) and the second takes 3
    // and 4, giving (1,3) and (3,5). A group takes its first column even when that is too wide,
    // otherwise the loop would not advance.
    for (int start = 1; start < columns;) {
      qreal used = widths[0];
      int end = start;
      while (end < columns && (end == start || used + widths[size_t(end)] <= width)) used += widths[size_t(end++)];
      groups.emplace_back(start, end);
      start = end;
    }
    if (groups.size() < 2) continue;
    int insertAt = table->lastPosition() + 1;
    // Group 0 stays in the original table; each later group gets a table of its own. Inserting
    // behind the table leaves its cells where they are, so they can be read throughout.
    for (size_t g = 1; g < groups.size(); ++g) {
      const auto [start, end] = groups[g];
      std::vector<int> kept{0};
      for (int c = start; c < end; ++c) kept.push_back(c);
      QTextCursor at(&document);
      at.setPosition(insertAt);
      // The new block keeps a paragraph between one table and the next.
      at.insertBlock();
      QTextTable* part = at.insertTable(table->rows(), int(kept.size()), table->format());
      for (int r = 0; r < table->rows(); ++r)
        for (size_t k = 0; k < kept.size(); ++k) {
          const QTextTableCell source = table->cellAt(r, kept[k]);
          // A cell is copied once, from the position where it begins, not again from the others it
          // covers.
          if (source.row() != r || source.column() != kept[k]) continue;
          // A cell spanning columns spans those of the group it covers.
          int span = 0;
          // With kept columns 0, 3, 4, a cell at column 3 spanning two columns covers 3 and 4 and
          // gets span 2, while a cell at column 0 spanning 0 to 2 gets span 1.
          for (size_t j = k; j < kept.size() && kept[j] < source.column() + source.columnSpan(); ++j) ++span;
          if (span > 1 || source.rowSpan() > 1) part->mergeCells(r, int(k), source.rowSpan(), span);
          // Fetched after the merge, so that it is the merged cell that receives the format and
          // the text.
          QTextTableCell target = part->cellAt(r, int(k));
          target.setFormat(source.format());
          target.firstCursorPosition().insertFragment(cellContents(source).selection());
        }
      // The next group goes behind this part, which keeps the groups in column order.
      insertAt = part->lastPosition() + 1;
      ++added;
    }
    // Must follow the copying, which reads these columns by their original numbers. In the example
    // above it removes two columns from column 3 on.
    table->removeColumns(groups.front().second, columns - groups.front().second);
  }
  return added;
}

void PrintReportDocument(const QTextDocument& page, QPagedPaintDevice& device) {
  // Splitting changes the document, so a clone is cut and the page on screen stays whole.
  std::unique_ptr<QTextDocument> document(page.clone());
  // The document's units are pixels of the screen it was laid out for.
  const qreal dpi = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInchX() : 96;
  auto widthOf = [&](QPageLayout::Orientation o) {
    // The orientation is tried on a copy of the layout, so asking for a width does not change the
    // device. A paintable width of 8 inches at 96 dpi gives (8 - 1.57) * 96, about 617 units.
    QPageLayout layout = device.pageLayout();
    layout.setOrientation(o);
    // Printing keeps margins of 2 cm on every side of the page's printable area.
    return (layout.paintRect(QPageLayout::Inch).width() - 2 * 2 / 2.54) * dpi;
  };
  const qreal widest = WidestTableWidth(*document);
  // The orientation is only ever changed to landscape. When every table fits across a portrait
  // page, the device keeps the setting it came with.
  if (widest > widthOf(QPageLayout::Portrait)) {
    device.setPageOrientation(QPageLayout::Landscape);
    SplitWideTables(*document, widthOf(QPageLayout::Landscape));
  }
  document->print(&device);
}

void TTravelTimeAndDelayForm::closeEvent(QCloseEvent* event) {
  // Saved under the same key the constructor restores from.
  formPlacements().save(QStringLiteral("TravelTimeAndDelay"), this);
  QWidget::closeEvent(event);
}

}  // namespace wl
