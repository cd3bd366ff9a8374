#pragma once
// View > Timings Report, headless: the three data views of the report (the
// included diagrams, their intersections and each intersection's green
// bands), each a list of column definitions and a row function driven by one
// cursor, and the report built from them: a layout of sections that the
// preview, the printer, PDF, HTML, RTF and plain text all render. The report
// copies every value it shows when it is collected, so the document may
// change (or go) afterwards without touching it.
#include "diagram/splitpicture.h"
#include "model/arterial.h"
#include "model/intersection.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QPagedPaintDevice;
class QPainter;
class QTextDocument;

namespace wl {

class TDiagramForm;

// The data types and display widths of the report's columns.
enum class ReportColumnType { String, Integer, Boolean, Float, Graphic };
struct ReportColumn {
  QString Name;
  ReportColumnType Type;
  int Width;
};
using ReportColumns = std::vector<ReportColumn>;

const ReportColumns& DgmDataViewColumns();   // 20 columns
const ReportColumns& IntDataViewColumns();   // 165 columns
const ReportColumns& BandDataViewColumns();  // 3 columns

// The few records the dual-ring picture of one intersection is drawn from
// (the "TimingsBar" column's value): no pixels are held.
struct TimingsBarPicture {
  ArterialParmRecord Arterial{};
  IntersectionRecord Intersection{};
  IntersectionTimingRecord Timing{};
  DualRingOptions Options;
};
inline constexpr int TimingsBarWidth = 1200;
inline constexpr int TimingsBarHeight = 45;
// Draws the picture scaled into the rectangle.
void PaintTimingsBar(QPainter& painter, const QRectF& rect, const TimingsBarPicture& picture);

// One row of a view: a value per column, in the columns' order. The
// "TimingsBar" column holds the index of its picture in the cursor's list.
using ReportRow = std::vector<QVariant>;
// The value of the named column; an invalid QVariant for an unknown name.
QVariant ReportValue(const ReportColumns& columns, const ReportRow& row, const QString& name);

// The row cursor of the three views: the current diagram (set by each
// diagram row), the current intersection (set by each intersection row, with
// the unit factors of its adjusted cycle) and the band row counter (reset by
// each intersection row). Reads the current document.
class TimingsReportCursor {
public:
  // The included diagrams in ring order.
  TimingsReportCursor();
  ~TimingsReportCursor();

  int DiagramCount() const;
  ReportRow DiagramRow(int n);
  // The shown texts of the diagram row's two scales (" " for a
  // Time-Location diagram's horizontal scale).
  QString HScaleText() const { return hScaleText_; }
  QString VScaleText() const { return vScaleText_; }

  int IntersectionCount() const;  // of the current diagram
  ReportRow IntersectionRow(int n);

  bool BandEOF() const;
  ReportRow BandRow() const;
  void BandNext();

  const std::vector<TimingsBarPicture>& Pictures() const { return pictures_; }
  std::vector<TimingsBarPicture> TakePictures() { return std::move(pictures_); }

private:
  struct Bands;
  std::vector<TDiagramForm*> diagrams_;
  int diagram_ = -1;
  int intersection_ = -1;
  int bandRow_ = 0;
  QString hScaleText_, vScaleText_;
  std::unique_ptr<Bands> bands_;
  std::vector<TimingsBarPicture> pictures_;
};

// The report's layout: sections in order, each kept on one page where it
// fits; a section that starts a diagram starts a page.
struct ReportTable {
  std::vector<QStringList> Rows;  // row 0 is the heading row
};
struct ReportItem {
  enum Kind { Title, Heading, Text, Table, Picture };
  Kind kind = Text;
  QString text;
  ReportTable table;
  int picture = -1;
};
struct ReportSection {
  bool NewPage = false;
  std::vector<ReportItem> Items;
};
struct TimingsReport {
  std::vector<ReportSection> Sections;
  std::vector<TimingsBarPicture> Pictures;
  int DiagramCount = 0;
};

// Collects the report of the included diagrams from the current document.
TimingsReport CollectTimingsReport();

// The page the report is laid out on: paper and margins in points.
struct ReportPage {
  QSizeF Paper{612, 792};  // US Letter
  double Margin = 36;      // half an inch all round
  QSizeF textArea() const { return {Paper.width() - 2 * Margin, Paper.height() - 2 * Margin}; }
};

// The report as a text document laid out in points on the page's text area;
// names and notes enter it as text, never as markup. The pictures are text
// objects drawn when their page is painted.
std::unique_ptr<QTextDocument> BuildTimingsReportDocument(const TimingsReport& report, const ReportPage& page);
int ReportPageCount(const QTextDocument& document);
// Paints the pages one at a time onto the device (whose first page the
// painter is already on); before each page pageStarting(1-based number) is
// asked whether to go on. False when it said no.
bool PaintReportPages(QTextDocument& document, QPagedPaintDevice& device, QPainter& painter,
                      const std::function<bool(int page)>& pageStarting);

// The file writers. Each returns false when pageStarting said no (Cancel)
// or the device refused the bytes. PDF pages come from the document; HTML
// (UTF-8 XHTML, pictures as PNG data addresses), RTF (Windows-1252 with
// \uN? for the rest, pictures as \pngblip) and text (10 characters per inch,
// 6 lines per inch, pages separated by form feeds) from the layout.
bool WriteReportPdf(const TimingsReport& report, const ReportPage& page, const QString& fileName,
                    const std::function<bool(int page)>& pageStarting);
bool WriteReportHtml(const TimingsReport& report, QIODevice& out, const std::function<bool(int page)>& pageStarting);
bool WriteReportRtf(const TimingsReport& report, QIODevice& out, const std::function<bool(int page)>& pageStarting);
bool WriteReportText(const TimingsReport& report, const ReportPage& page, QIODevice& out,
                     const std::function<bool(int page)>& pageStarting);

// PDF metadata and the print job's title.
inline constexpr const char* ReportPdfTitle = "Meridane QLAR Arterial Diagram Report";
inline constexpr const char* ReportCreator = "Meridane QLAR";
inline constexpr const char* ReportJobTitle = "Meridane QLAR Report";

}  // namespace wl
