#pragma once
// The travel-time-and-delay report as text: the five XHTML pages built from
// the chosen runs of one arterial (cumulative summary, a summary and the run
// details of each direction), with the pieces the pages are made of. The
// report window only shows, saves and prints what is built here.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace wl {

class TDiagramForm;
class TTripLog;
class TTripLogAccumulator;
class TReportExpression;
struct IntersectionLink;

// The pages in tab order.
enum TTandDPage : int {
  TPSummary = 0,
  TPForwardSummary = 1,
  TPReverseSummary = 2,
  TPForwardDetails = 3,
  TPReverseDetails = 4,
  TTandDPageCount = 5
};

// Page kinds of the row and header builders.
enum TTandDPageKind : int { TKCumulative = 0, TKDirectionSummary = 1, TKDetails = 2 };

struct TTandDReportRequest {
  TDiagramForm* Diagram = nullptr;
  // The checked runs in the order of the selection list; runs of the
  // Atypical type and runs not along the arterial are passed over.
  std::vector<TTripLog*> Runs;
  // The analysed section; nullptr for the whole artery.
  IntersectionLink* From = nullptr;
  IntersectionLink* To = nullptr;
  QString WindowCaption = QStringLiteral("Travel Time & Delay Report");
  QDateTime Now = QDateTime::currentDateTime();
};

struct TTandDReport {
  QString Title;
  QString PageCaptions[TTandDPageCount];
  QString Pages[TTandDPageCount];
  // The links whose design distance differs much from the measured one;
  // with WarningText the whole explanation, empty when none.
  QStringList DistanceWarnings;
  QString WarningText;
};

// Builds the pages. A report formula that fails to compile or evaluate
// throws EExpressionException; the diagram's analysis range is restored
// either way.
TTandDReport BuildTTandDReport(const TTandDReportRequest& request);

// The agency title as markup for the pages: XML-encoded but for the tags the
// Preferences buttons insert (balanced), "&[Date]" and "&[Time]" filled in;
// without either, the date and time follow right-aligned.
QString AgencyTitleHtml(const QString& title, const QDateTime& now);

// One statistic of a quantity as a cell text: "N/D" when not defined, a
// letter for an expression shown as letters, "%" after percent differences
// ("N/A" for an expression that says so).
QString FormatTTandDCell(const TTripLogAccumulator& accumulator, int q, int decimals,
                         const TReportExpression* expression, int kind, bool combine);

// The legend entries of a page kind: HTML ("<dt>..</dt><dd>..</dd>", ended
// by "</dl>") or plain (" symbol : description").
void BuildTTandDLegend(QStringList& list, bool plain, int pageKind);

// The style rules of one trip-log type (0-2) or of the difference rows.
QString TTandDStyleRules(const QString& name, uint32_t color);

// "dddd ddddd": day name and short date.
QString TTandDDateText(double localDateTime);
// The long time format of the user's locale.
QString TTandDTimeText(double localDateTime);

}  // namespace wl
