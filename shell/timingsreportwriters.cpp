// The timings report's renderings: the text document that the preview, the
// printer and PDF paint page by page, and the HTML, RTF and text writers.
#include "platform/cp1252.h"
#include "shell/timingsreport.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <algorithm>
#include <cmath>

namespace wl {

namespace {

// Types from QTextFormat::UserObject upward are open to applications. The number put in a
// character format has to equal the one given to registerHandler, or the layout finds no handler
// and the picture has no size and is not drawn.
constexpr int TimingsBarObject = QTextFormat::UserObject + 1;
constexpr int PictureIndexProperty = QTextFormat::UserProperty + 1;

// Draws the dual-ring pictures into their places; owns the copies of their
// records and the device the document is laid out on (72 dpi, so that a
// document unit is a point on every device).
class TimingsBarObjectHandler : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
public:
  // Takes its own copy of the pictures, so drawing does not depend on the report the document was
  // built from. With the document as parent, the handler lives as long as the pages that need it.
  TimingsBarObjectHandler(std::vector<TimingsBarPicture> pictures, QObject* parent)
      : QObject(parent), pictures_(std::move(pictures)), device_(1, 1, QImage::Format_RGB32) {
    // 2835 dots per metre times 0.0254 is 72.009, which the image reports as 72 dpi. One pixel is
    // enough, since the image is only measured against and not painted on.
    device_.setDotsPerMeterX(2835);  // 72 dpi
    device_.setDotsPerMeterY(2835);
  }
  // The width is that of the text area less 2 units, so that the object fits on a line. On Letter
  // with half-inch margins that is 540 - 2 = 538 wide and 538 * 45 / 1200 = 20.175 high; the
  // double comes first, so no integer division cuts the ratio to 0.
  QSizeF intrinsicSize(QTextDocument* doc, int, const QTextFormat&) override {
    const double width = doc->pageSize().width() - 2 * doc->documentMargin() - 2;
    return {width, width * TimingsBarHeight / TimingsBarWidth};
  }
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format) override {
    // The document holds just an index into pictures_. One that is out of range leaves its space
    // blank.
    const int index = format.property(PictureIndexProperty).toInt();
    if (index >= 0 && size_t(index) < pictures_.size()) PaintTimingsBar(*painter, rect, pictures_[size_t(index)]);
  }
  QPaintDevice* device() { return &device_; }

private:
  std::vector<TimingsBarPicture> pictures_;
  QImage device_;
};

QFont reportFont(double points, bool bold = false) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

// An empty function means that nobody can cancel, so the work goes on. Calling an empty
// std::function would throw.
bool keepGoing(const std::function<bool(int)>& pageStarting, int page) { return !pageStarting || pageStarting(page); }

}  // namespace

// Works in two passes: it inserts each section as a run of paragraphs and notes block numbers,
// then sets page breaks on blocks looked up by those numbers. The second pass may therefore change
// formats but must not insert or remove blocks.
std::unique_ptr<QTextDocument> BuildTimingsReportDocument(const TimingsReport& report, const ReportPage& page) {
  auto doc = std::make_unique<QTextDocument>();
  auto* handler = new TimingsBarObjectHandler(report.Pictures, doc.get());
  // Set before any text goes in, so that fonts are measured at 72 dpi and a font size in points is
  // the same number of document units.
  doc->documentLayout()->setPaintDevice(handler->device());
  doc->documentLayout()->registerHandler(TimingsBarObject, handler);
  doc->setDefaultFont(reportFont(9));
  doc->setDocumentMargin(0);
  doc->setPageSize(page.textArea());
  // The document is built once and then shown, so the insertions and later format changes need not
  // be recorded for undo.
  doc->setUndoRedoEnabled(false);

  QTextCursor cursor(doc.get());
  // One edit block: the layout runs once, at its end, not after each insert.
  cursor.beginEditBlock();
  // Each section's first and last block, to keep it on one page below.
  std::vector<std::pair<int, int>> sections;
  // A new document already holds one empty block. The very first item fills it instead of
  // inserting another, which would leave a blank line at the top of page 1.
  bool first = true;
  for (const ReportSection& section : report.Sections) {
    const int start = cursor.block().blockNumber();
    bool firstItem = true;
    for (const ReportItem& item : section.Items) {
      QTextBlockFormat block;
      QTextCharFormat chars;
      chars.setFont(reportFont(9));
      // The page break or the 12 point gap goes on the section's first item alone. The first item
      // of the report needs neither, since it is at the top of the first page already.
      if (!first) {
        if (firstItem && section.NewPage) block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        if (firstItem && !section.NewPage) block.setTopMargin(12);
        cursor.insertBlock(block, chars);
      } else {
        cursor.setBlockFormat(block);
        cursor.setBlockCharFormat(chars);
      }
      first = false;
      firstItem = false;
      switch (item.kind) {
        case ReportItem::Title:
          chars.setFont(reportFont(14, true));
          cursor.insertText(item.text, chars);
          break;
        case ReportItem::Heading:
          chars.setFont(reportFont(11, true));
          cursor.insertText(item.text, chars);
          break;
        case ReportItem::Text:
          cursor.insertText(item.text, chars);
          break;
        case ReportItem::Picture: {
          QTextCharFormat object;
          // The layout hands a U+FFFC character to the handler registered for its object type. The
          // picture's index travels as a property of the same format, and drawObject reads it
          // back.
          object.setObjectType(TimingsBarObject);
          object.setProperty(PictureIndexProperty, item.picture);
          cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
          break;
        }
        case ReportItem::Table: {
          // Rows as paragraphs with tab stops: the text layout's tables
          // look their cells up one by one, which makes a long report's
          // layout take minutes.
          const auto& rows = item.table.Rows;
          // The item's paragraph has been made by now, so a table without rows leaves one empty
          // line.
          if (rows.empty()) break;
          int columns = 0;
          for (const QStringList& r : rows) columns = std::max(columns, int(r.size()));
          std::vector<double> widths(size_t(columns), 0.0);
          // Measured on the layout's own device, so the advances are in points. Row 0 is measured
          // in bold because it is set in bold, and a width taken from the plain font could let a
          // heading run past its tab stop.
          const QFontMetricsF plain(reportFont(8), handler->device()), bold(reportFont(8, true), handler->device());
          for (size_t r = 0; r < rows.size(); ++r)
            for (int c = 0; c < int(rows[r].size()); ++c)
              widths[size_t(c)] = std::max(widths[size_t(c)], (r == 0 ? bold : plain).horizontalAdvance(rows[r][c]));
          QList<QTextOption::Tab> tabs;
          double x = 0;
          // The last column needs no stop after it, so n columns get n - 1. Widths of 40, 60 and
          // 30 with the 10 point gap put x at 50 and 120, stored as 66.7 and 160.
          for (int c = 0; c + 1 < columns; ++c) {
            x += widths[size_t(c)] + 10;
            // The layout reads tab positions in pixels of 96 dpi.
            tabs.append(QTextOption::Tab(x * 96.0 / 72.0, QTextOption::LeftTab));
          }
          for (size_t r = 0; r < rows.size(); ++r) {
            // The heading row takes over the block inserted for the item and keeps its page break
            // or top margin. Later rows start from a fresh format; inheriting the heading's would
            // put each row on a page of its own when the table opens a new page.
            QTextBlockFormat row = cursor.blockFormat();
            if (r > 0) {
              row = QTextBlockFormat();
              row.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
            }
            row.setTabPositions(tabs);
            row.setBottomMargin(r == 0 ? 2 : 0);
            QTextCharFormat cf;
            cf.setFont(reportFont(8, r == 0));
            if (r == 0) {
              cf.setFontUnderline(true);
              cursor.setBlockFormat(row);
            } else {
              cursor.insertBlock(row, cf);
            }
            QStringList cells = rows[r];
            // A tab now means "next column", so one inside a cell would push the rest of its row a
            // column to the right.
            for (QString& cell : cells) cell.replace(QLatin1Char('\t'), QLatin1Char(' '));
            cursor.insertText(cells.join(QLatin1Char('\t')), cf);
          }
          break;
        }
      }
    }
    // A closing block after the section, so that its end is a block of the
    // main flow.
    cursor.insertBlock();
    sections.emplace_back(start, cursor.block().blockNumber());
  }
  cursor.endEditBlock();

  // Keep each section on one page: one that would cross a page boundary
  // and fits on a page starts the next one. The sections' heights are
  // measured once on an endless page and the pages planned from them, so the
  // document is laid out twice, not once per section.
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  const double pageHeight = page.textArea().height();
  doc->setPageSize(QSizeF(page.textArea().width(), 1e9));
  std::vector<double> heights;
  for (const auto& [start, end] : sections) {
    const QRectF top = layout->blockBoundingRect(doc->findBlockByNumber(start));
    const QRectF bottom = layout->blockBoundingRect(doc->findBlockByNumber(end));
    heights.push_back(std::max(0.0, bottom.bottom() - top.top()));
  }
  doc->setPageSize(page.textArea());
  QTextCursor breaks(doc.get());
  breaks.beginEditBlock();
  double y = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    const double h = heights[i];
    if (i > 0 && report.Sections[i].NewPage) {
      y = 0;
    } else if (y > 0 && y + h > pageHeight && h <= pageHeight) {
      QTextBlock head = doc->findBlockByNumber(sections[i].first);
      QTextCursor c(head);
      // Setting a block format replaces the old one, so the block's own format is read first and
      // just its break policy changed.
      QTextBlockFormat f = head.blockFormat();
      f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
      c.setBlockFormat(f);
      y = 0;
    }
    y = std::fmod(y + h, pageHeight);
  }
  breaks.endEditBlock();
  return doc;
}

int ReportPageCount(const QTextDocument& document) { return document.pageCount(); }

// The document's pages lie one below the other in a single coordinate space. Each is painted by
// shifting its strip to the origin: with pages 720 high, the third covers 1440 to 2160 and is
// moved up by 1440.
bool PaintReportPages(QTextDocument& document, QPagedPaintDevice& device, QPainter& painter,
                      const std::function<bool(int page)>& pageStarting) {
  const QSizeF size = document.pageSize();
  // Document units are points, so this is the number of device dots to a point, 600 / 72 = 8.33
  // for the PDF writer below.
  const double sx = device.logicalDpiX() / 72.0, sy = device.logicalDpiY() / 72.0;
  const int pages = document.pageCount();
  for (int p = 0; p < pages; ++p) {
    // Asked before newPage, so that a refusal does not leave an empty page at the end. A device
    // that cannot start a page also ends the run with false.
    if (!keepGoing(pageStarting, p + 1)) return false;
    if (p > 0 && !device.newPage()) return false;
    // Saved and restored for each page, as the scale, shift and clip would otherwise pile up from
    // page to page.
    painter.save();
    painter.scale(sx, sy);
    painter.translate(0, -p * size.height());
    const QRectF page(0, p * size.height(), size.width(), size.height());
    // Keeps what reaches over a page's edge from showing in the margin.
    painter.setClipRect(page);
    document.drawContents(&painter, page);
    painter.restore();
  }
  return true;
}

bool WriteReportPdf(const TimingsReport& report, const ReportPage& page, const QString& fileName,
                    const std::function<bool(int page)>& pageStarting) {
  std::unique_ptr<QTextDocument> doc = BuildTimingsReportDocument(report, page);
  // QSaveFile writes to a temporary file and replaces the target on commit, so a cancelled or
  // failed export leaves an existing file as it was. The early returns rely on this too, because
  // its destructor drops whatever was not committed.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // The inner scope ends the painter and destroys the writer before the file is committed, so the
  // PDF is complete by then.
  bool ok = false;
  {
    QPdfWriter writer(&file);
    writer.setTitle(QString::fromLatin1(ReportPdfTitle));
    writer.setCreator(QString::fromLatin1(ReportCreator));
    writer.setResolution(600);
    // The margins match those taken off in textArea(), so the painter's origin is the corner of
    // the text area and a document page just fills it. A margin changed in one place only would
    // shift or cut the text.
    writer.setPageLayout(QPageLayout(QPageSize(page.Paper, QPageSize::Point), QPageLayout::Portrait,
                                     QMarginsF(page.Margin, page.Margin, page.Margin, page.Margin),
                                     QPageLayout::Point));
    // This packet is used in place of the one Qt would generate. Its title and creator are written
    // out as literals, so a change to ReportPdfTitle or ReportCreator has to be repeated here.
    writer.setDocumentXmpMetadata(
        QByteArrayLiteral("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                          "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                          "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                          "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
                          "xmlns:pdf='http://ns.adobe.com/pdf/1.3/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
                          "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Meridane QLAR Arterial Diagram Report"
                          "</rdf:li></rdf:Alt></dc:title>"
                          "<dc:creator><rdf:Seq><rdf:li>Meridane QLAR</rdf:li></rdf:Seq></dc:creator>"
                          "<pdf:Producer>Meridane QLAR</pdf:Producer><xmp:CreatorTool>Meridane QLAR</xmp:CreatorTool>"
                          "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>"));
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    ok = PaintReportPages(*doc, writer, painter, pageStarting);
    painter.end();
  }
  if (!ok) {
    file.cancelWriting();
    return false;
  }
  // Errors met while writing surface here: commit returns false and the target stays untouched.
  return file.commit();
}

// ---------------------------------------------------------------------------
// HTML.

namespace {

// Renders at the picture's full 1200 by 45 pixels; the HTML and RTF writers then scale it to the
// page width. A new QImage has undefined content, hence the fill, and the inner scope ends the
// painter before the image is saved.
QByteArray pictureAsPng(const TimingsBarPicture& picture) {
  QImage image(TimingsBarWidth, TimingsBarHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    PaintTimingsBar(painter, QRectF(0, 0, TimingsBarWidth, TimingsBarHeight), picture);
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// Escapes the markup characters. Line feeds pass through unchanged, and a browser shows them as
// spaces.
QString esc(const QString& s) { return s.toHtmlEscaped(); }

// A short write counts as a failure just like the -1 of an error.
bool writeAll(QIODevice& out, const QByteArray& bytes) { return out.write(bytes) == bytes.size(); }

}  // namespace

// Writes section by section, so a refusal or failed write leaves the earlier sections in the
// device; discarding them is up to the caller. There are no real pages here: the number given to
// pageStarting counts the sections that ask for a new page.
bool WriteReportHtml(const TimingsReport& report, QIODevice& out, const std::function<bool(int page)>& pageStarting) {
  QString head = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>\n<title>");
  head += esc(QString::fromLatin1(ReportPdfTitle));
  head += QStringLiteral(
      "</title>\n<style type=\"text/css\">body{font-family:Arial,sans-serif;font-size:9pt}"
      "table{border-collapse:collapse;margin:4pt 0}td,th{border:0.5pt solid #000;padding:1pt 3pt;font-size:8pt}"
      "h1{font-size:14pt}h2{font-size:11pt;margin-bottom:2pt}.page{page-break-before:always}"
      "img{width:100%;height:auto}</style>\n</head>\n<body>\n");
  if (!writeAll(out, head.toUtf8())) return false;
  int page = 0;
  for (const ReportSection& section : report.Sections) {
    if (section.NewPage && !keepGoing(pageStarting, ++page)) return false;
    QString html = QStringLiteral("<div>\n");
    for (const ReportItem& item : section.Items) {
      switch (item.kind) {
        // The printed page break hangs on the title through the "page" class. It is left off while
        // the count is at 1, where it could print a blank sheet first.
        case ReportItem::Title:
          html += (page > 1 ? QStringLiteral("<h1 class=\"page\">") : QStringLiteral("<h1>")) + esc(item.text) +
                  QStringLiteral("</h1>\n");
          break;
        case ReportItem::Heading:
          html += QStringLiteral("<h2>") + esc(item.text) + QStringLiteral("</h2>\n");
          break;
        case ReportItem::Text:
          html += QStringLiteral("<p>") + esc(item.text) + QStringLiteral("</p>\n");
          break;
        case ReportItem::Picture:
          // An index without a picture writes nothing. The sizes are filled in before the base64
          // text is appended, so arg() does not have to search that long string.
          if (item.picture >= 0 && size_t(item.picture) < report.Pictures.size())
            html += QStringLiteral("<p><img alt=\"Dual-ring splits\" width=\"%1\" height=\"%2\" src=\"data:image/png;base64,")
                        .arg(TimingsBarWidth)
                        .arg(TimingsBarHeight) +
                    QString::fromLatin1(pictureAsPng(report.Pictures[size_t(item.picture)]).toBase64()) +
                    QStringLiteral("\"/></p>\n");
          break;
        case ReportItem::Table: {
          html += QStringLiteral("<table>\n");
          for (size_t r = 0; r < item.table.Rows.size(); ++r) {
            const QString cell = r == 0 ? QStringLiteral("th") : QStringLiteral("td");
            html += QStringLiteral("<tr>");
            for (const QString& c : item.table.Rows[r])
              html += QLatin1Char('<') + cell + QLatin1Char('>') + esc(c) + QStringLiteral("</") + cell +
                      QLatin1Char('>');
            html += QStringLiteral("</tr>\n");
          }
          html += QStringLiteral("</table>\n");
          break;
        }
      }
    }
    html += QStringLiteral("</div>\n");
    if (!writeAll(out, html.toUtf8())) return false;
  }
  return writeAll(out, QByteArrayLiteral("</body>\n</html>\n"));
}

// ---------------------------------------------------------------------------
// RTF.

namespace {

QByteArray rtfText(const QString& s) {
  QByteArray out;
  for (const QChar c : s) {
    const char16_t u = c.unicode();
    // These three are RTF syntax; unescaped, a brace in a name would open or close a group and
    // spoil the rest of the file.
    if (u == '\\' || u == '{' || u == '}') {
      out += '\\';
      out += char(u);
    } else if (u == '\n') {
      // The space ends the control word and is swallowed by the reader. Without it a following
      // letter would be read as part of the word.
      out += "\\line ";
    } else if (u >= 0x20 && u < 0x7f) {
      out += char(u);
    } else if (u < 0x20) {
      // Other control characters, tabs among them, become spaces.
      out += ' ';
    } else {
      const QByteArray b = toCp1252(QString(c));
      // A '?' here is taken to mean that the character is not in the code page; a real question
      // mark was already written by the ASCII branch. So U+00E9 gives \'e9.
      if (b.size() == 1 && b[0] != '?') {
        out += QByteArray("\\'") + QByteArray::number(uchar(b[0]), 16).rightJustified(2, '0');
      } else {
        out += "\\u" + QByteArray::number(int(int16_t(u))) + '?';
      }
    }
  }
  return out;
}

}  // namespace

// The page is fixed in the header and not taken from a ReportPage: 12240 by 15840 twips, at 1440
// to the inch, is 8.5 by 11 inches. \fs counts half points, so \fs18 is 9 point. The header opens
// a group that the last write closes, so output cut short by a refusal is not a complete RTF file.
bool WriteReportRtf(const TimingsReport& report, QIODevice& out, const std::function<bool(int page)>& pageStarting) {
  if (!writeAll(out, QByteArrayLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\n"
                                       "{\\info{\\title Meridane QLAR Arterial Diagram Report}"
                                       "{\\author Meridane QLAR}}\n\\paperw12240\\paperh15840"
                                       "\\margl720\\margr720\\margt720\\margb720\\fs18\n")))
    return false;
  // 10800 twips, or 540 points, the same text width as the default ReportPage. It has to follow
  // the paper and margin values in the header.
  constexpr int textTwips = 12240 - 2 * 720;
  int page = 0;
  for (const ReportSection& section : report.Sections) {
    if (section.NewPage && !keepGoing(pageStarting, ++page)) return false;
    QByteArray rtf;
    if (section.NewPage && page > 1) rtf += "\\page\n";
    for (const ReportItem& item : section.Items) {
      // Ties each paragraph to the next, which makes a word processor hold the section together
      // where it fits on a page.
      const QByteArray keep = "\\keepn";
      switch (item.kind) {
        case ReportItem::Title:
          rtf += "\\pard" + keep + "\\sb0\\sa120\\b\\fs28 " + rtfText(item.text) + "\\b0\\fs18\\par\n";
          break;
        case ReportItem::Heading:
          rtf += "\\pard" + keep + "\\sb240\\sa60\\b\\fs22 " + rtfText(item.text) + "\\b0\\fs18\\par\n";
          break;
        case ReportItem::Text:
          rtf += "\\pard" + keep + " " + rtfText(item.text) + "\\par\n";
          break;
        case ReportItem::Picture:
          if (item.picture >= 0 && size_t(item.picture) < report.Pictures.size()) {
            const QByteArray png = pictureAsPng(report.Pictures[size_t(item.picture)]);
            // The goal size is in twips: 10800 wide and 10800 * 45 / 1200 = 405 high. Multiplying
            // first matters, as 45 / 1200 is 0 in integers.
            rtf += "\\pard" + keep + "{\\pict\\pngblip\\picw" + QByteArray::number(TimingsBarWidth) + "\\pich" +
                   QByteArray::number(TimingsBarHeight) + "\\picwgoal" + QByteArray::number(textTwips) +
                   "\\pichgoal" + QByteArray::number(textTwips * TimingsBarHeight / TimingsBarWidth) + "\n";
            const QByteArray hex = png.toHex();
            // Breaks the hex into lines of 128 digits; readers skip the line ends, and the even
            // length keeps the two digits of a byte together.
            for (qsizetype i = 0; i < hex.size(); i += 128) rtf += hex.mid(i, 128) + '\n';
            rtf += "}\\par\n";
          }
          break;
        case ReportItem::Table: {
          for (size_t r = 0; r < item.table.Rows.size(); ++r) {
            const QStringList& row = item.table.Rows[r];
            const int columns = std::max<int>(1, int(row.size()));
            // \trkeep stops a row from splitting over two pages, and \trhdr repeats the heading
            // row at the top of each page the table runs on to.
            rtf += "\\trowd\\trgaph60\\trkeep";
            if (r == 0) rtf += "\\trhdr";
            // \cellx gives a cell's right edge, not its width. Four columns end at 2700, 5400,
            // 8100 and 10800; multiplying before dividing puts the last edge exactly on the
            // margin.
            for (int c = 1; c <= columns; ++c)
              rtf += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs"
                     "\\brdrw10\\cellx" +
                     QByteArray::number(textTwips * c / columns);
            rtf += '\n';
            for (const QString& cell : row)
              rtf += QByteArray("\\pard\\intbl\\keepn\\fs16") + (r == 0 ? "\\b " : " ") + rtfText(cell) +
                     (r == 0 ? "\\b0" : "") + "\\fs18\\cell\n";
            rtf += "\\row\n";
          }
          break;
        }
      }
    }
    // \pard clears \keepn, so this empty paragraph ends the chain and the next section is free to
    // move to another page.
    rtf += "\\pard\\par\n";
    if (!writeAll(out, rtf)) return false;
  }
  return writeAll(out, QByteArrayLiteral("}\n"));
}

// ---------------------------------------------------------------------------
// Plain text: 10 characters per inch, 6 lines per inch.

namespace {

// Returns at least one line, an empty one for empty text. The width must be 1 or more, or the loop
// would not shorten the rest.
QStringList wrap(const QString& text, int width) {
  QStringList lines;
  for (QString rest : text.split(QLatin1Char('\n'))) {
    // A tab would upset the character count, and a form feed would be read as the end of a page.
    rest.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\f'), QLatin1Char(' '));
    while (rest.size() > width) {
      // The search starts at index width, so a word that ends exactly at the limit still fits:
      // "green band split" at width 10 gives "green band" and "split". With no space to cut at,
      // the word is split at the width, so each turn removes something.
      int cut = int(rest.lastIndexOf(QLatin1Char(' '), width));
      if (cut <= 0) cut = width;
      lines << rest.left(cut).trimmed();
      rest = rest.mid(cut).trimmed();
    }
    lines << rest;
  }
  return lines;
}

// Lays the table out in fixed columns, each as wide as its longest cell but at least 1.
QStringList tableLines(const ReportTable& table, int width) {
  int columns = 0;
  for (const QStringList& r : table.Rows) columns = std::max(columns, int(r.size()));
  if (columns == 0) return {};
  std::vector<int> widths(size_t(columns), 1);
  for (const QStringList& r : table.Rows)
    for (int c = 0; c < int(r.size()); ++c) widths[size_t(c)] = std::max(widths[size_t(c)], int(r[c].size()));
  // Two spaces between columns; the widest columns give way when the table
  // is wider than the line.
  auto total = [&] {
    int sum = 2 * (columns - 1);
    for (int w : widths) sum += w;
    return sum;
  };
  // Takes one character at a time from the widest column, the first one on a tie, so narrow
  // columns stay whole the longest. Widths of 30 and 10 in a line of 20 end at 9 and 9, plus the
  // gap of 2.
  while (total() > width) {
    auto widest = std::max_element(widths.begin(), widths.end());
    // When the widest is down to 1, every column is. The table then stays wider than the line
    // rather than losing columns.
    if (*widest <= 1) break;
    --*widest;
  }
  QStringList lines;
  for (size_t r = 0; r < table.Rows.size(); ++r) {
    QString line;
    for (int c = 0; c < columns; ++c) {
      // A row shorter than the widest one is filled up with empty cells.
      QString cell = c < int(table.Rows[r].size()) ? table.Rows[r][c] : QString();
      cell.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\f'), QLatin1Char(' '));
      if (c > 0) line += QStringLiteral("  ");
      // A cell longer than its column is cut off, not wrapped, so each row stays on one line.
      line += cell.left(widths[size_t(c)]).leftJustified(widths[size_t(c)]);
    }
    while (line.endsWith(QLatin1Char(' '))) line.chop(1);
    lines << line;
    if (r == 0) lines << QString(std::min(width, total()), QLatin1Char('-'));
  }
  return lines;
}

}  // namespace

bool WriteReportText(const TimingsReport& report, const ReportPage& page, QIODevice& out,
                     const std::function<bool(int page)>& pageStarting) {
  // Letter paper gives 612 / 72 * 10 = 85 characters and 792 / 72 * 6 = 66 lines. The whole sheet
  // counts, without the margins; the lower limits keep wrapping and paging workable on very small
  // paper.
  const int width = std::max(20, int(std::floor(page.Paper.width() / 72.0 * 10)));
  const int height = std::max(10, int(std::floor(page.Paper.height() / 72.0 * 6)));
  int pageNumber = 0;
  int used = 0;  // lines on the current page
  // The form feed goes between pages, so none comes before the first. Unlike in HTML and RTF,
  // pageStarting is asked here for each page of output, including those a long section runs on to.
  auto newPage = [&]() -> bool {
    if (!keepGoing(pageStarting, ++pageNumber)) return false;
    if (pageNumber > 1 && !writeAll(out, QByteArrayLiteral("\f"))) return false;
    used = 0;
    return true;
  };
  for (const ReportSection& section : report.Sections) {
    QStringList lines;
    for (const ReportItem& item : section.Items) {
      switch (item.kind) {
        case ReportItem::Title:
        case ReportItem::Heading: {
          const QStringList w = wrap(item.text, width);
          lines += w;
          int longest = 0;
          for (const QString& l : w) longest = std::max(longest, int(l.size()));
          // The underline is as long as the longest wrapped line, and at least one character for
          // an empty title.
          lines << QString(std::max(1, longest), item.kind == ReportItem::Title ? QLatin1Char('=') : QLatin1Char('-'));
          break;
        }
        case ReportItem::Text:
          lines += wrap(item.text, width);
          break;
        case ReportItem::Picture:
          // Goes on to the next item and so also skips the blank line added after the switch.
          continue;  // the split table holds the picture's numbers
        case ReportItem::Table:
          lines += tableLines(item.table, width);
          break;
      }
      lines << QString();
    }
    // The first section opens page 1 even if it does not ask for a new page, so that pageStarting
    // hears of it.
    if (section.NewPage || pageNumber == 0) {
      if (!newPage()) return false;
    } else if (used + lines.size() > height && lines.size() <= height) {
      if (!newPage()) return false;
    }
    for (const QString& line : lines) {
      if (used >= height && !newPage()) return false;
      // Skipped lines are not counted in used, so several blank ones in a row all drop out.
      if (used == 0 && line.isEmpty()) continue;  // no blank line at the top of a page
      if (!writeAll(out, line.toUtf8() + '\n')) return false;
      ++used;
    }
  }
  // A report without sections gets here with nothing written and pageStarting not asked.
  return true;
}

}  // namespace wl

#include "timingsreportwriters.moc"
