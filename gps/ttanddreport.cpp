/*
 * Turns a set of trip logs into HTML report pages: a cumulative summary, plus a summary and a
 * details page for each direction along the artery. BuildTTandDReport runs a one-shot builder that
 * creates an accumulator per intersection of the chosen section, then has each log fill those
 * accumulators and send its crossings back through RunRow, which writes the run tables. Only after
 * the last log do the summaries read the accumulators, because averages and differences need the
 * complete set of runs. Pages grow as lists of markup fragments and are joined at the end. Legend,
 * table heads and cells apply the same column rules, so a change to one must be made in the
 * others.
 */
#include "gps/ttanddreport.h"

#include "gps/gpstime.h"
#include "gps/triplog.h"
#include "gps/triplogaccumulator.h"
#include "gps/triplogcollection.h"
#include "gps/triplogreport.h"
#include "gps/ttanddsettings.h"
#include "model/diagramform.h"
#include "model/intersection.h"
#include "model/intersectionlink.h"
#include "model/lists.h"
#include "model/movementnames.h"
#include "model/preferences.h"
#include "model/tables.h"
#include "model/units.h"
#include "expressions/reportexpressions.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace wl {

namespace {

// Column numbers count the three identifying columns, quantity numbers do not: a built-in quantity
// is its column minus 3, so column 50 is quantity 47.
constexpr int ColumnNCT = 0, ColumnNID = 1, ColumnDir = 2, ColumnTV = 50;
constexpr int QuantityTL = 2, QuantityDL = 4, QuantityCLN = 46, QuantityTV = 47;
// Kept in feet and converted with the distance unit factor wherever it is compared or printed.
constexpr double DefaultDesignDistanceFeet = 500.0;

// Also escapes double quotes, so the result fits both element text and double-quoted attributes.
// Apply it once per text; a second pass would show the entities themselves.
QString xml(const QString& text) { return text.toHtmlEscaped(); }

QString directionName(int orientation, int direction) {
  return QString::fromLatin1(OrientationNames[ApproachDirectionName(orientation, direction)]);
}

// A null node gives an empty name, which callers rely on at the ends of the artery.
QString nodeName(const IntersectionLink* node) {
  return node ? IntersectionDisplayName(node->Parameters()) : QString();
}

bool columnSelected(int c) { return TTandDColumnSelections()[c] != 0; }

// Built-in columns a page kind lists: symbols starting with "C" and TV on
// the cumulative kind (and the three identifying columns in a run's own
// cumulative table), every selected one elsewhere.
bool builtInShown(int c, int pageKind, bool perRun) {
  if (!columnSelected(c)) return false;
  // Direction summaries drop the crossing time because their rows stand for many runs. The
  // cumulative summary drops the three identifying columns, while a run's own cumulative table
  // (perRun) keeps them.
  if (c < 3) return perRun || pageKind == TKDetails || (c != ColumnNCT && pageKind == TKDirectionSummary);
  if (pageKind != TKCumulative) return true;
  return TTandDColumnCaption(c).startsWith(QLatin1Char('C')) || c == ColumnTV;
}

// The user columns in report order with their quantity indices.
struct UserColumn {
  // Points into the shared user column collection, so the list must not outlive a change to that
  // collection. userColumns() builds it afresh at each use.
  const TReportExpression* Expression;
  int Quantity;
};
std::vector<UserColumn> userColumns() {
  std::vector<UserColumn> columns;
  const TReportExpressionCollection& all = UserColumnCollection();
  // User quantities follow the built-in ones. A column of accumulation type 2 takes two slots, its
  // value at q and its cumulative value at q + 1. Types 2, 1, 2 therefore start at offsets 0, 2
  // and 3. The numbering must match the one the accumulators use, or cells show another column's
  // figures.
  int q = TTandDQuantityCount;
  for (int i = 0; i < all.Count(); ++i) {
    const TReportExpression* e = all.GetExpression(i);
    columns.push_back({e, q});
    q += e->AccumulationType == 2 ? 2 : 1;
  }
  return columns;
}

// Statistic rows of '+' columns carry one more decimal.
int builtInDecimals(int c, int kind) {
  const QString definition = TTandDColumnDefinition(c);
  int decimals = TTandDColumnDecimals(c, DistanceUnit());
  // The mark is the third character of the definition; the size test keeps shorter definitions
  // from being read past their end. Single run values keep the plain number of decimals.
  if (kind != TSRunValue && definition.size() > 2 && definition[2] == QLatin1Char('+')) ++decimals;
  return decimals;
}

// Opens the table and its caption but no body: tableHeader() must follow with the tbody, and
// EndTable closes both. The caption is inserted as markup, so callers escape user text first. It
// sits inside one span, which lets runSetCaption() close that span and leave another open in its
// place.
QString tableHead(const QString& cls, const QString& caption) {
  return QStringLiteral(
             "<br /><table class=\"%1\" border=\"1\" frame=\"border\" rules=\"all\" cellspacing = \"1\" cellpadding = "
             "\"2\">\n\t<caption align=\"top\"><span class=\"MainCaption\">%2</span></caption>")
      .arg(cls, caption);
}

const QString Rule = QStringLiteral("\n<br /><hr />\n");
const QString EndTable = QStringLiteral("</tbody></table>");
const QString EndPage = QStringLiteral("</body></html>");

}  // namespace

// The value is already local time, so it is read as UTC to avoid a second zone shift.
QString TTandDDateText(double localDateTime) {
  const QDateTime dt = DateTimeToQDateTime(localDateTime, Qt::UTC);
  const QLocale locale;
  return locale.toString(dt.date(), QStringLiteral("dddd")) + QLatin1Char(' ') +
         locale.toString(dt.date(), QLocale::ShortFormat);
}

// Strips trailing zone letters from the locale's long format before use: "h:mm:ss AP t" becomes
// "h:mm:ss AP". As with the date, the value is taken as already local.
QString TTandDTimeText(double localDateTime) {
  const QDateTime dt = DateTimeToQDateTime(localDateTime, Qt::UTC);
  QString format = QLocale().timeFormat(QLocale::LongFormat);
  // A time of day carries no zone.
  format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*$")));
  return QLocale().toString(dt.time(), format);
}

// ---- Agency title ---------------------------------------------------------------

QString AgencyTitleHtml(const QString& title, const QDateTime& now) {
  const double nowValue = QDateTimeToDateTime(now);
  const QString dateText = xml(TTandDDateText(nowValue));
  const QString timeText = xml(TTandDTimeText(nowValue));
  bool marker = false;
  // Escapes the stretches between markers one by one, since escaping the whole text first would
  // turn the ampersand of a marker into an entity and hide it from the pattern. It also records
  // that a marker was seen, so it must have run over the whole title before that flag is tested.
  auto text = [&](const QString& raw) {
    static const QRegularExpression markers(QStringLiteral("&\\[(date|time)\\]"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype at = 0;
    for (auto it = markers.globalMatch(raw); it.hasNext();) {
      const auto m = it.next();
      out += xml(raw.mid(at, m.capturedStart() - at));
      out += m.captured(1).compare(QLatin1String("date"), Qt::CaseInsensitive) == 0 ? dateText : timeText;
      marker = true;
      at = m.capturedEnd();
    }
    return out + xml(raw.mid(at));
  };
  // Captures the closing slash, the name and the rest up to the bracket. Angle brackets cannot
  // occur inside the rest, so a stray "<" does not swallow a later tag.
  static const QRegularExpression tag(QStringLiteral("<\\s*(/?)\\s*([A-Za-z]+)([^<>]*)>"));
  // Accepts a single align attribute or a style holding just text-align, with left, center or
  // right. The pattern is anchored at both ends, so a further attribute makes the match fail and
  // the tag is shown as text.
  static const QRegularExpression alignment(
      QStringLiteral("^\\s*(?:align\\s*=\\s*[\"']?\\s*|style\\s*=\\s*[\"']\\s*text-align\\s*:\\s*)(left|center|right)"
                     "\\s*;?\\s*[\"']?\\s*/?\\s*$"),
      QRegularExpression::CaseInsensitiveOption);
  static const QStringList simple = {QStringLiteral("b"),   QStringLiteral("i"),     QStringLiteral("ins"),
                                     QStringLiteral("del"), QStringLiteral("big"),   QStringLiteral("small"),
                                     QStringLiteral("sub"), QStringLiteral("sup")};
  QString out;
  // Elements written but not yet closed, innermost last. It holds the names as written to the
  // output, so a center tag is recorded as div.
  QStringList open;
  qsizetype at = 0;
  for (auto it = tag.globalMatch(title); it.hasNext();) {
    const auto m = it.next();
    const bool closing = !m.captured(1).isEmpty();
    const QString name = m.captured(2).toLower();
    const QString attributes = m.captured(3);
    QString markup;
    bool kept = true;
    // Takes <br>, <br/> and <br />. It is never put on the open list, as it has no closing tag.
    if (name == QLatin1String("br") && !closing && attributes.trimmed().remove(QLatin1Char('/')).isEmpty()) {
      markup = QStringLiteral("<br />");
    } else if (simple.contains(name) || name == QLatin1String("div") || name == QLatin1String("center")) {
      // Since center becomes a div, </center> and </div> are interchangeable as closing tags.
      const QString element = name == QLatin1String("center") ? QStringLiteral("div") : name;
      if (closing) {
        if (!attributes.trimmed().isEmpty()) {
          kept = false;
        } else {
          // Closes the innermost open element of the name and what is open
          // inside it; an unmatched closing tag is dropped.
          const qsizetype index = open.lastIndexOf(element);
          if (index >= 0)
            while (open.size() > index) markup += QStringLiteral("</") + open.takeLast() + QLatin1Char('>');
        }
      } else if (name == QLatin1String("center")) {
        kept = attributes.trimmed().isEmpty();
        if (kept) markup = QStringLiteral("<div style=\"text-align:center\">");
      } else if (element == QLatin1String("div")) {
        const auto a = alignment.match(attributes);
        if (attributes.trimmed().isEmpty())
          markup = QStringLiteral("<div>");
        else if (a.hasMatch())
          markup = QStringLiteral("<div style=\"text-align:%1\">").arg(a.captured(1).toLower());
        else
          kept = false;
      } else {
        kept = attributes.trimmed().isEmpty();
        if (kept) markup = QLatin1Char('<') + element + QLatin1Char('>');
      }
      // Only opening tags that were really written are recorded; a refused one must not be closed
      // later.
      if (kept && !closing) open << element;
    } else {
      kept = false;
    }
    // The text before the tag goes out first, then the tag. A refused tag passes through text()
    // too, so it is escaped and markers inside it still work.
    out += text(title.mid(at, m.capturedStart() - at));
    out += kept ? markup : text(m.captured(0));
    at = m.capturedEnd();
  }
  // After the remaining text, elements still open are closed from the innermost outward, so that
  // an unclosed tag in the title does not style the rest of the page.
  out += text(title.mid(at));
  while (!open.isEmpty()) out += QStringLiteral("</") + open.takeLast() + QLatin1Char('>');
  if (!marker) out += QStringLiteral("<div style=\"text-align:right\">%1 %2</div>").arg(dateText, timeText);
  return out;
}

// ---- Cells, legend, styles ------------------------------------------------------

QString FormatTTandDCell(const TTripLogAccumulator& accumulator, int q, int decimals,
                         const TReportExpression* expression, int kind, bool combine) {
  // Display flag 1 marks a user column for which a percentage difference is not shown; the
  // statistic is not even asked for.
  if (kind == TSPercentDifference && expression && (expression->DisplayFlags & 1)) return QStringLiteral("N/A");
  const double value = accumulator.Statistic(q, kind, combine);
  // The sentinel is tested before any formatting, otherwise it would be printed as an ordinary
  // number.
  if (value == TTandDNotDefined) return QStringLiteral("N/D");
  // Display flag 2 shows a value as a letter, rounded to the nearest whole number: 3.2 gives 3 and
  // "C", 0.5 gives "A", 25.5 gives "Z". Values outside 0.5 to 25.5 fall through to plain digits,
  // as do deviations and differences, which are not positions on the letter scale.
  if (expression && (expression->DisplayFlags & 2) &&
      (kind == TSRunValue || kind == TSAverage || kind == TSMedian) && value >= 0.5 && value <= 25.5)
    return QChar(char16_t(int(std::floor(value + 0.5)) + 64));
  QString cell = QString::asprintf("%.*f", decimals, value);
  // Two built-in quantities keep their percentage difference without a percent sign.
  if (kind == TSPercentDifference && q != QuantityCLN && q != QuantityTV) cell += QLatin1Char('%');
  return cell;
}

// Appends one entry per column. Plain mode lists all built-in and user columns as text, whatever
// is selected. Otherwise the entries follow the columns of the page kind, and the caller must
// already have opened the <dl> that is closed here.
void BuildTTandDLegend(QStringList& list, bool plain, int pageKind) {
  RestoreTTandDSettings();
  const TTandDOptionsRecord& o = TTandDOptions();
  const bool summary = pageKind != TKDetails;
  // Both forms split at the "\t:" between symbol and description. In markup the definition is
  // escaped before the tags are put in, so that the tags survive. The note is appended as it comes
  // and must be escaped by the caller; plain mode ignores it.
  auto entry = [&](QString definition, const QString& stopNote) {
    // Code and tab, then "symbol\t: description".
    if (plain) return QStringLiteral(" ") + definition.replace(QStringLiteral("\t:"), QStringLiteral(" :"));
    definition = xml(definition);
    definition.replace(QStringLiteral("\t:"),
                       QStringLiteral(":</strong></dt>\n<dd>") + (summary ? QStringLiteral("Summarized ") : QString()));
    return QStringLiteral("<dt><strong>") + definition + stopNote + QStringLiteral("</dd>");
  };
  const QString stop = FormatSpeed(o.StopSpeed), start = FormatSpeed(o.StartSpeed);
  // Starts at the first column the page kind can show: 1 leaves out the crossing time, 3 leaves
  // out the three identifying columns. This must agree with builtInShown(), or the legend explains
  // columns the tables lack.
  const int first = plain || pageKind == TKDetails ? 0 : pageKind == TKDirectionSummary ? 1 : 3;
  for (int c = first; c < TTandDColumnCount; ++c) {
    const QString symbol = TTandDColumnCaption(c);
    if (!plain && !columnSelected(c)) continue;
    if (!plain && pageKind == TKCumulative && !symbol.startsWith(QLatin1Char('C')) && c != ColumnTV) continue;
    QString note;
    if (!plain) {
      if (symbol == QLatin1String("StopD") || symbol == QLatin1String("CStopD"))
        note = QStringLiteral(
                   ". The \"Stopped Delay\" is counted from when the speed drops below %1 after exceeding %2 until it "
                   "exceeds %2 once again")
                   .arg(stop, start);
      else if (QStringList{"Stops", "CStops", "GST", "CGST", "QDL", "CQDL"}.contains(symbol))
        note = QStringLiteral(". A \"Stop\" is counted when the speed drops below %1 after exceeding %2").arg(stop, start);
      note = xml(note);
    }
    const QString definition = TTandDColumnDefinition(c);
    // Cuts out the symbol: from "code, tab, StopD, tab, colon, text" the code and first tab are
    // dropped, then what follows StopD. The description is appended from its own function instead
    // of the definition's text.
    const QString symbolAndRest = definition.mid(definition.indexOf(QLatin1Char('\t')) + 1);
    const QString text = symbolAndRest.left(symbolAndRest.indexOf(QStringLiteral("\t:"))) + QStringLiteral("\t:") +
                         QStringLiteral(" ") + TTandDColumnDescription(c);
    list << entry(text, note);
  }
  for (const UserColumn& u : userColumns()) {
    const TReportExpression* e = u.Expression;
    auto caption = [&](bool cumulative) {
      // The caption starts with a tab: drop it like a column's code.
      QString text = e->FormatListCaption(false, cumulative);
      if (text.startsWith(QLatin1Char('\t'))) text.remove(0, 1);
      return entry(text, QString());
    };
    // Same conditions as in rowCells() and tableHeader(): a type 2 column shows its own value
    // outside the cumulative page, and its cumulative value wherever both of its inclusion flags
    // are set.
    if (plain || (e->ValueColumnIncluded && (e->AccumulationType == 1 || pageKind != TKCumulative)))
      list << caption(false);
    if (e->AccumulationType == 2 && (plain || (e->ValueColumnIncluded && e->CumulativeColumnIncluded)))
      list << caption(true);
  }
  if (!plain) list << QStringLiteral("</dl>");
}

// Writes the rules for one run type or for the difference rows. The class names built here are the
// ones used by the table heads, captions and row classes, so renaming one side loses the colours.
QString TTandDStyleRules(const QString& name, uint32_t color) {
  // The lowest byte is red, then green, then blue: 0xFF8000 gives rgb(0,128,255).
  const QString c = QStringLiteral(" color: rgb(%1,%2,%3)").arg(color & 0xFF).arg((color >> 8) & 0xFF).arg((color >> 16) & 0xFF);
  return QStringLiteral(
             "\ttable.%1 { font-size: 9pt;%2 }\n\tspan.%1 {%2 }\n\tspan.SubCaption%1 {font-size: 9pt; font-weight: "
             "normal;%2 }\n\ttr.%1 {%2 }\n\ttr.StdDev%1 {%2; font-style: italic }\n")
      .arg(name, c);
}

// ---- The builder -------------------------------------------------------------------

namespace {

// Serves one report: build() is called once, and the builder keeps references to the request and
// the report, which must outlive it. The request's diagram must not be null, as the constructor
// dereferences it.
class ReportBuilder : public TTandDRowSink {
public:
  ReportBuilder(const TTandDReportRequest& request, TTandDReport& report)
      : request_(request), report_(report), diagram_(*request.Diagram) {}

  void build();
  void RunRow(const TTripLog& log, const TTandDRunRow& row) override;

private:
  // The cumulative kind has one page for both directions and ignores the direction. For the others
  // the reverse page must directly follow the forward page in the page numbering, since the
  // direction, 0 or 1, is added to it.
  QStringList& page(int direction, int kind) {
    if (kind == TKCumulative) return pages_[TPSummary];
    return pages_[kind == TKDirectionSummary ? TPForwardSummary + direction : TPForwardDetails + direction];
  }
  // Null for an intersection outside the analysed section; callers skip such nodes.
  TTripLogAccumulator* accumulatorOf(IntersectionLink* node) {
    auto it = accumulators_.find(node);
    return it == accumulators_.end() ? nullptr : it->second.get();
  }
  // Direction 0 travels along Next and direction 1 along Previous, so upstream is the neighbour
  // the run came from. It is null at the end of the artery.
  IntersectionLink* upstreamOf(IntersectionLink* node, int d) const { return d == 0 ? node->Previous : node->Next; }
  IntersectionLink* downstreamOf(IntersectionLink* node, int d) const { return d == 0 ? node->Next : node->Previous; }
  QString dirName(int d) const { return directionName(diagram_.ArterialParms().Orientation, d); }

  QString rowCells(const TTripLogAccumulator& a, const QString& crossing, const IntersectionLink* node, int direction,
                   bool combine, bool perRun, int pageKind, int kind, bool shown) const;
  std::pair<QString, int> tableHeader(int pageKind, bool perRun) const;
  QString runSetCaption(const TTripLogAccumulator& a, int d, bool combined) const;
  void typeRows(QStringList& lines, int columns, const QString& toName, TTripLogAccumulator& a, IntersectionLink* node,
                int d, bool combined, int pageKind);
  void writeSummaries();
  void writeEitherDirection();
  void checkDistance(IntersectionLink* y, const TTripLogAccumulator& a);

  const TTandDReportRequest& request_;
  TTandDReport& report_;
  TDiagramForm& diagram_;
  QStringList pages_[TTandDPageCount];
  std::map<IntersectionLink*, std::unique_ptr<TTripLogAccumulator>> accumulators_;
  std::vector<IntersectionLink*> section_;
  // Shared by the accumulators, which are constructed with it. A pairing set for the combined
  // summary must therefore be cleared again.
  TTandDReportState state_;
  // detail_ holds one log's tables and is emptied for each log; its first entry is the link for
  // the contents list. cumulative_ keeps growing over the logs and is placed after the details at
  // the end.
  QStringList detail_[2], cumulative_[2];
  // Index in each details page where the next contents link goes, just before the closing
  // blockquote tag.
  int contentsAt_[2] = {0, 0};
  // The current log: its index and the directions entered so far.
  int logIndex_ = 0;
  // Tells the first run of a log in a direction, which needs the log's heading, from later runs,
  // which only need a new table. Reset for each log.
  bool entered_[2] = {false, false};
  int nameWidth_ = 0, labelWidth_ = 0, timeWidth_ = 0;
  int precision_ = 0;
  // First and last intersection with runs, in the order of travel of each direction. They are
  // filled by writeSummaries() and read by writeEitherDirection().
  IntersectionLink* firstWithRuns_[2] = {nullptr, nullptr};
  IntersectionLink* lastWithRuns_[2] = {nullptr, nullptr};
  std::vector<IntersectionLink*> warned_;
  bool defaultNote_ = false;
  bool wholeArtery_ = true;
};

// Pixels of a text in the report's 9-point sans-serif font, estimated from
// its length: the page is laid out by the viewer, the widths only keep the
// columns from being squeezed.
int textWidth(const QString& text) { return int(text.size()) * 6 + 4; }

// Each cell first closes the one before it, so the caller opens the row with a label cell and
// closes the last cell itself. The order of cells must match tableHeader() exactly.
QString ReportBuilder::rowCells(const TTripLogAccumulator& a, const QString& crossing, const IntersectionLink* node,
                                int direction, bool combine, bool perRun, int pageKind, int kind, bool shown) const {
  QString cells;
  // A row that is not to show figures still gets its empty cells, which keeps the columns aligned.
  auto cell = [&](const QString& text) {
    cells += QStringLiteral("</td><td nowrap=\"nowrap\">") + (shown ? text : QString());
  };
  if (builtInShown(ColumnNCT, pageKind, perRun)) cell(xml(crossing));
  if (builtInShown(ColumnNID, pageKind, perRun))
    cell(node ? QString::number(node->Parameters().Record.IDNumber) : QString());
  if (builtInShown(ColumnDir, pageKind, perRun)) {
    // Without a node, as in the combined summary, the artery's own orientation is used and the
    // node number stays blank.
    const int orientation =
        node ? EffectiveForwardOrientation(diagram_.ArterialParms(), node->Parameters().Record) : diagram_.ArterialParms().Orientation;
    // Shortens the direction to its initial: "North" gives "NB".
    cell(directionName(orientation, direction).left(1) + QLatin1Char('B'));
  }
  for (int c = 3; c < TTandDColumnCount; ++c)
    if (builtInShown(c, pageKind, perRun)) cell(FormatTTandDCell(a, c - 3, builtInDecimals(c, kind), nullptr, kind, combine));
  for (const UserColumn& u : userColumns()) {
    const TReportExpression* e = u.Expression;
    if (!e->ValueColumnIncluded) continue;
    if (e->AccumulationType == 1 || pageKind != TKCumulative)
      cell(FormatTTandDCell(a, u.Quantity, e->DecimalPlaces, e, kind, combine));
    if (e->AccumulationType == 2 && e->CumulativeColumnIncluded)
      cell(FormatTTandDCell(a, u.Quantity + 1, e->DecimalPlaces, e, kind, combine));
  }
  return cells;
}

// Returns the column widths, the opened table body and the heading row, together with the number
// of columns, which typeRows() uses as colspan for its headings.
std::pair<QString, int> ReportBuilder::tableHeader(int pageKind, bool perRun) const {
  const bool details = pageKind == TKDetails || perRun;
  QString symbols;
  // Starts at 1 for the leading label column, which is not among the symbols. With 8 symbols the
  // count is 9.
  int count = 1;
  auto th = [&](const QString& symbol) {
    symbols += QStringLiteral("<th>") + xml(symbol) + QStringLiteral("</th>");
    ++count;
  };
  for (int c = 0; c < TTandDColumnCount; ++c)
    if (builtInShown(c, pageKind, perRun)) th(TTandDColumnCaption(c));
  for (const UserColumn& u : userColumns()) {
    const TReportExpression* e = u.Expression;
    if (!e->ValueColumnIncluded) continue;
    if (e->AccumulationType == 1 || pageKind != TKCumulative) th(e->Symbol);
    if (e->AccumulationType == 2 && e->CumulativeColumnIncluded) th(QStringLiteral("C") + e->Symbol);
  }
  QString text = QStringLiteral("\t<colgroup width=\"%1\"/>\n").arg(details ? nameWidth_ : labelWidth_);
  if (pageKind == TKDetails) text += QStringLiteral("\t<colgroup width=\"%1\" align=\"center\"/>\n").arg(timeWidth_);
  // The lower limit of 1 keeps the span valid when no column is selected.
  text += QStringLiteral("\t<colgroup align=\"center\" span=\"%1\"/>\n").arg(std::max(1, count - 1));
  text += QStringLiteral("<tbody>\n\t<tr>");
  text += pageKind != TKCumulative || perRun ? QStringLiteral("<th>Node</th>") : QStringLiteral("<th></th>");
  text += symbols + QStringLiteral("</tr>");
  return {text, count};
}

// Lists the runs of each type with the optional dates, days and starting times. Each line closes
// the span before it and leaves its own open for tableHead() to close. When combined, the pairing
// must be set before the call, as it is read from the shared state.
QString ReportBuilder::runSetCaption(const TTripLogAccumulator& a, int d, bool combined) const {
  const TTandDOptionsRecord& o = TTandDOptions();
  const TTripLogAccumulator* paired = nullptr;
  if (combined) {
    for (const auto& [node, acc] : accumulators_)
      if (acc.get() != &a && acc.get() == state_.Paired) paired = acc.get();
  }
  QString caption;
  for (int t = 0; t < 3; ++t) {
    // A copy, so that merging the paired runs below leaves the accumulator's own record unchanged.
    TTripLogAccumulator::RunRecord r = a.Runs(d, t);
    if (paired) {
      // The paired accumulator belongs to the other end of the artery and so holds the runs of the
      // opposite direction, 1 - d.
      const TTripLogAccumulator::RunRecord& p = paired->Runs(1 - d, t);
      if (p.N > 0) {
        // With no runs of its own, the record has no meaningful limits to compare, so the
        // partner's are taken over. Otherwise the earlier start and the later end win. With 3 runs
        // here and 2 in the partner, the caption counts 5.
        if (r.N == 0) {
          r.EarliestStart = p.EarliestStart, r.LatestStart = p.LatestStart;
          r.EarliestTimeOfDay = p.EarliestTimeOfDay, r.LatestTimeOfDay = p.LatestTimeOfDay;
        } else {
          r.EarliestStart = std::min(r.EarliestStart, p.EarliestStart);
          r.LatestStart = std::max(r.LatestStart, p.LatestStart);
          r.EarliestTimeOfDay = std::min(r.EarliestTimeOfDay, p.EarliestTimeOfDay);
          r.LatestTimeOfDay = std::max(r.LatestTimeOfDay, p.LatestTimeOfDay);
        }
        r.N += p.N;
        r.Unverifiable += p.Unverifiable;
        for (int k = 0; k < 7; ++k) r.DaysOfWeek[k] = r.DaysOfWeek[k] || p.DaysOfWeek[k];
      }
    }
    if (r.N <= 0) continue;
    QString details;
    if (r.Unverifiable > 0) details += QStringLiteral(", %1 of unverifiable origin").arg(r.Unverifiable);
    if (o.CaptionDates)
      details += QStringLiteral(", collected %1 to %2").arg(TTandDDateText(r.EarliestStart), TTandDDateText(r.LatestStart));
    if (o.CaptionDays) {
      QStringList days;
      const QLocale locale;
      for (int k = 0; k < 7; ++k)
        if (r.DaysOfWeek[k]) days << locale.dayName(k == 0 ? 7 : k, QLocale::ShortFormat);
      details += QStringLiteral(", over day(s) ") + days.join(QStringLiteral(", "));
    }
    if (o.CaptionStartTimes)
      details += QStringLiteral(", with starting times during %1 to %2")
                     .arg(TTandDTimeText(r.EarliestTimeOfDay), TTandDTimeText(r.LatestTimeOfDay));
    const QString type = TripLogTypeText(t);
    caption += QStringLiteral("</span><br /><span class=\"SubCaption%1\">%2 %1-type runs%3").arg(type).arg(r.N).arg(xml(details));
  }
  return caption;
}

// Receives one crossing while a log writes its rows. The details get a table per run with a line
// per crossing; the cumulative report gets a table per log and direction with a line per run.
void ReportBuilder::RunRow(const TTripLog& log, const TTandDRunRow& row) {
  const int d = row.Direction;
  TTripLogAccumulator* a = accumulatorOf(row.Node);
  // Leaves out crossings at intersections outside the section, and rows with no valid direction,
  // which would index past the two-element arrays.
  if (!a || (d != 0 && d != 1)) return;
  QStringList& D = detail_[d];
  QStringList& C = cumulative_[d];
  const QString type = TripLogTypeText(log.Header.TripType);
  const QString name = xml(log.DisplayName());
  // The first link of a run starts a new table, after closing the previous one if this log has
  // already travelled in this direction.
  if (row.LinkInRun == 1) {
    const bool first = !entered_[d];
    entered_[d] = true;
    if (first) {
      // This must be the first entry of the list: build() takes it off the front and moves it to
      // the contents at the top of the page. Its target is the anchor written below, which uses
      // the same log index.
      D << QStringLiteral("<a href=\"#TripLog%1\">%2</a>, ").arg(logIndex_).arg(name);
      D << Rule;
      C << Rule;
      // The first arg() fills the index; the others are filled together, so a percent sign in a
      // log's name or note is not mistaken for a placeholder.
      const QString anchor =
          QStringLiteral(
              "<br /><a name=\"TripLog%1\"><span class=\"%2\"><span class=\"MainCaption\">%2-type Trip Log \"%3\", "
              "%4-period, started %5 %6</span></span></a><span style=\"font-size: x-small\"><a "
              "href=\"#Contents\">&#8593;Contents</a></span><br />")
              .arg(logIndex_)
              .arg(type, name, xml(TripLogPeriodText(log.Header.Period)), xml(log.StartTimeText(true)), log.NoteAsHtml());
      D << anchor;
      C << anchor;
    } else {
      D << EndTable;
    }
    // The run entered at the upstream intersection one travel time earlier.
    const double travel = row.Values && !row.Values->empty() ? (*row.Values)[0] : 0.0;
    // Times are in days and the travel time in seconds: 43.2 seconds are 0.0005 of a day. Without
    // values the travel time is 0 and the entry equals the crossing.
    const double entryUtc = row.CrossingTime - travel / SecondsPerDay;
    TDateTime entryLocal = entryUtc;
    // If the conversion to local time fails, the UTC value is shown instead. The crossing time
    // below is treated the same way.
    if (!UTCToLocalTime(entryUtc, entryLocal)) entryLocal = entryUtc;
    const int entryOrientation = row.Upstream ? EffectiveForwardOrientation(diagram_.ArterialParms(), row.Upstream->Parameters().Record)
                                              : diagram_.ArterialParms().Orientation;
    const QString caption = QStringLiteral("Entered artery %1 (%2 seconds) traveling %3bound from %4")
                                .arg(xml(TTandDTimeText(entryLocal).toLower()),
                                     QString::asprintf("%.0f", (entryUtc - log.Header.StartTime) * SecondsPerDay),
                                     directionName(entryOrientation, d), xml(nodeName(row.Upstream)));
    D << tableHead(type, caption);
    if (first) {
      C << tableHead(type, caption);
      C << tableHeader(TKCumulative, true).first;
    }
    D << tableHeader(TKDetails, true).first;
    // Placeholder for this run's line, overwritten at each crossing below. A run passing A, B and
    // C thus ends with the single line "to C", whose cumulative figures cover the whole run.
    // Without a new entry here, the next run would overwrite the line of the one before.
    C << QString();
  }
  TDateTime crossingLocal = row.CrossingTime;
  if (!UTCToLocalTime(row.CrossingTime, crossingLocal)) crossingLocal = row.CrossingTime;
  const QString crossing = TTandDTimeText(crossingLocal);
  const QString to = QStringLiteral("\t<tr><td>to ") + xml(nodeName(row.Node));
  // The figures are the accumulator's run values, not row.Values, which serves only for the entry
  // time.
  D << to + rowCells(*a, crossing, row.Node, d, false, true, TKDetails, TSRunValue, true) + QStringLiteral("</td></tr>");
  if (!C.isEmpty())
    C.last() = to + rowCells(*a, crossing, row.Node, d, false, true, TKCumulative, TSRunValue, true) +
               QStringLiteral("</td></tr>");
}

// Writes the rows for one intersection: averages and optional statistics per run type, then the
// differences between types. When combined, the paired accumulator's runs in the opposite
// direction count as well.
void ReportBuilder::typeRows(QStringList& lines, int columns, const QString& toName, TTripLogAccumulator& a,
                             IntersectionLink* node, int d, bool combined, int pageKind) {
  const TTandDOptionsRecord& o = TTandDOptions();
  const bool emptyRows = o.DifferenceRows & TDEmptyRows;
  const TTripLogAccumulator* paired = combined ? state_.Paired : nullptr;
  auto n = [&](int t) { return a.RunCount(d, t) + (paired ? paired->RunCount(1 - d, t) : 0); };
  int current = 0;
  bool headed = false;
  // Writes the "to ..." heading just before the first row, so an intersection without rows gets no
  // heading. Cells stay empty when the type last selected has no runs.
  auto row = [&](const QString& cls, const QString& label, int kind) {
    if (!headed) {
      headed = true;
      lines << QStringLiteral("<tr><td colspan=\"%1\"><p class=\"reportsect\">to %2</p></td></tr>").arg(columns).arg(toName);
    }
    lines << QStringLiteral("<tr class=\"%1\"><td>%2</td></tr>")
                 .arg(cls, label + rowCells(a, QString(), node, d, combined, false, pageKind,
                                            kind, n(current) >= 1));
  };
  const bool sd = o.StatisticRows & TSRowStandardDeviation, se = o.StatisticRows & TSRowStandardError;
  // Medians are left out of the combined summary, whatever the options say.
  const bool median = !combined && (o.StatisticRows & TSRowMedian);
  bool any = false;
  for (int t = 0; t < 3; ++t) {
    if (n(t) > 0) any = true;
    if (n(t) <= 0 && !emptyRows) continue;
    // The type is not passed on to rowCells(), so it must be selected in the accumulator before
    // any row is written.
    a.SetCurrent(d, t);
    current = t;
    const QString type = TripLogTypeText(t);
    const QString count = QStringLiteral(" (n=%1) ").arg(n(t));
    const QString deviation = QStringLiteral("StdDev") + type;
    row(type, QStringLiteral("Average ") + type + count, TSAverage);
    if (median) row(type, QStringLiteral("Median ") + type + count, TSMedian);
    if (sd) row(deviation, QStringLiteral("Std Dev ") + type + count, TSStdDev);
    if (se) row(deviation, QStringLiteral("Std Err ") + type + count, TSStdErr);
  }
  // Serves both as label and as row class; the trailing space has no effect in a class attribute.
  const QString difference = QStringLiteral("Difference ");
  const QString differenceDeviation = QStringLiteral("StdDevDifference");
  // A difference needs runs of both the before and the after type. With 4 before and 3 after it is
  // written; with 4 before alone, only if empty rows are wanted. The combined summary always
  // writes it.
  const bool differences = combined || (n(TTBefore) > 0 && n(TTAfter) > 0) || (any && emptyRows);
  if (!differences) return;
  row(difference, difference, TSDifference);
  if (median) row(difference, QStringLiteral("Median ") + difference, TSMedianDifference);
  // The combined summary gives both error measures of the difference regardless of the options;
  // elsewhere they follow the options for the type rows.
  if (!combined || sd) row(differenceDeviation, QStringLiteral("Std Dev ") + difference, TSStdDevDifference);
  if (!combined || se) row(differenceDeviation, QStringLiteral("Std Err ") + difference, TSStdErrDifference);
  if (o.DifferenceRows & TDPercent) row(difference, QStringLiteral("% ") + difference, TSPercentDifference);
}

// Adds a warning when the measured average and the declared distance of a link disagree. An
// intersection gives at most one warning, even if both directions reach it.
void ReportBuilder::checkDistance(IntersectionLink* y, const TTripLogAccumulator& a) {
  if (std::find(warned_.begin(), warned_.end(), y) != warned_.end()) return;
  const double tl = a.Statistic(QuantityTL, TSAverage, false);
  const double dl = a.Statistic(QuantityDL, TSAverage, false);
  const double factor = DistanceUnitFactor(DistanceUnit());
  // The larger of 50 feet and 7.5 percent of the declared distance. In feet, 500 declared allows
  // 50 (7.5 percent is only 37.5), and 1000 allows 75.
  const double tolerance = std::max(50.0 * factor, 0.075 * dl);
  // Written as a negated "greater than" so that a NaN difference also returns without a warning.
  if (!(std::fabs(tl - dl) > tolerance)) return;
  QString marker;
  const double defaultDistance = DefaultDesignDistanceFeet * factor;
  // Within 0.1 percent of the default, that is 499.5 to 500.5 feet, which absorbs rounding from
  // the unit conversion. The flag adds one explanatory sentence to the final warning text.
  if (std::fabs(dl - defaultDistance) <= 0.001 * defaultDistance) {
    defaultNote_ = true;
    marker = QStringLiteral(" (which is still the default)");
  }
  // The link that stores the declared distance nearer the average.
  const double dlFeet = factor != 0 ? dl / factor : dl;
  // A link's distance is stored with its later intersection in Next order, so `end` names the link
  // that runs from end->Previous to end. Between two neighbours, the one whose stored distance is
  // closer to the average is taken; the first intersection has only the link to its successor.
  IntersectionLink* end = y;
  IntersectionLink* successor = y->Next;
  if (successor && y->Previous) {
    const double own = std::fabs(y->Parameters().Record.Distance - dlFeet);
    const double next = std::fabs(successor->Parameters().Record.Distance - dlFeet);
    if (next < own) end = successor;
  } else if (successor && !y->Previous) {
    end = successor;
  }
  const QString unit = DistanceUnitName(0, DistanceUnit());
  report_.DistanceWarnings << QStringLiteral("%1 to %2\r\n\tUser-declared: %3 %4%5,  average measured: %6 %4\r\n")
                                  .arg(nodeName(end->Previous), nodeName(end),
                                       QString::asprintf("%.*f", precision_, dl), unit, marker,
                                       QString::asprintf("%.*f", precision_, tl));
  warned_.push_back(y);
}

// Visits the section in the order of travel for each direction. The direction page collects a
// block for each intersection with runs, while the cumulative page keeps only the block of the
// last one, where the cumulative figures cover the whole way.
void ReportBuilder::writeSummaries() {
  for (int d = 0; d < 2; ++d) {
    qsizetype tableStart = 0;
    bool directionTable = false;
    const size_t count = section_.size();
    for (size_t i = 0; i < count; ++i) {
      IntersectionLink* y = section_[d == 0 ? i : count - 1 - i];
      TTripLogAccumulator* a = accumulatorOf(y);
      if (!a || !a->HasRuns(d, 7)) continue;
      QStringList& summary = pages_[TPSummary];
      // Remembers where this direction's cumulative table begins on the shared page, so that what
      // was written before it stays untouched.
      if (!firstWithRuns_[d]) {
        firstWithRuns_[d] = y;
        tableStart = summary.size();
      }
      lastWithRuns_[d] = y;
      IntersectionLink* before = upstreamOf(firstWithRuns_[d], d);
      // Runs start at the intersection before the first one with results; if there is none, that
      // first one is named itself.
      const QString runs = QStringLiteral("Summary of runs %1bound from %2").arg(dirName(d), xml(nodeName(before ? before : firstWithRuns_[d])));
      // Discards the table of the previous intersection and writes it anew. If the second, third
      // and fourth have runs, it is built three times and the fourth's remains.
      summary.erase(summary.begin() + tableStart, summary.end());
      summary << Rule << tableHead(QStringLiteral("Summary"), QStringLiteral("Cumulative ") + runs + runSetCaption(*a, d, false));
      const auto cumulativeHeader = tableHeader(TKCumulative, false);
      summary << cumulativeHeader.first;
      QStringList& own = page(d, TKDirectionSummary);
      const auto ownHeader = tableHeader(TKDirectionSummary, false);
      // One table per direction page, opened at the first intersection with runs; its caption
      // therefore describes the runs that reached that one.
      if (!directionTable) {
        directionTable = true;
        own << Rule << tableHead(QStringLiteral("Summary"), runs + runSetCaption(*a, d, false)) << ownHeader.first;
      }
      checkDistance(y, *a);
      for (int pageKind : {TKCumulative, TKDirectionSummary}) {
        QStringList& lines = page(d, pageKind);
        const int columns = pageKind == TKCumulative ? cumulativeHeader.second : ownHeader.second;
        typeRows(lines, columns, xml(nodeName(y)), *a, y, d, false, pageKind);
        if (pageKind == TKCumulative && !summary.isEmpty() && summary.last().contains(QStringLiteral("</tr>")))
          summary << EndTable;
      }
    }
    if (directionTable) page(d, TKDirectionSummary) << EndTable;
  }
}

// Combines both directions into one summary, if both cover the same stretch. It depends on the
// limits found by writeSummaries() and must run after it.
void ReportBuilder::writeEitherDirection() {
  IntersectionLink* first0 = firstWithRuns_[0];
  IntersectionLink* last0 = lastWithRuns_[0];
  IntersectionLink* first1 = firstWithRuns_[1];
  IntersectionLink* last1 = lastWithRuns_[1];
  // With intersections 1 to 5, forward results run from 2 to 5 and reverse results from 4 to 1.
  // Then 2's Previous is 1, the last of the reverse runs, and 4's Next is 5, the last of the
  // forward runs. If either end differs, the stretches differ and no combined table is written.
  if (!first0 || !first1 || first0->Previous != last1 || first1->Next != last0) return;
  TTripLogAccumulator* a = accumulatorOf(last1);
  TTripLogAccumulator* b = accumulatorOf(last0);
  if (!a || !b) return;
  // Must come before the caption and the rows, which read the pairing from the shared state. It is
  // cleared again once the table is finished.
  a->SetPairedAccumulator(b);
  QStringList& summary = pages_[TPSummary];
  summary << Rule
          << tableHead(QStringLiteral("Summary"),
                       QStringLiteral("Cumulative Summary of all runs, either direction through artery") +
                           runSetCaption(*a, 1, true));
  const auto header = tableHeader(TKCumulative, false);
  summary << header.first;
  const QString end = QStringLiteral("End of Arter") + (wholeArtery_ ? QStringLiteral("y") : QStringLiteral("ial Section"));
  // No single intersection describes both directions, so the node is null and a text for the end
  // of the artery takes its place.
  typeRows(summary, header.second, end, *a, nullptr, 1, true, TKCumulative);
  summary << EndTable;
  a->SetPairedAccumulator(nullptr);
}

// Runs the report in a fixed order: section and page heads, formulas, accumulators, logs,
// summaries, then page ends and warning text. The summaries rely on each log having been counted.
void ReportBuilder::build() {
  ResolveArteryOrientations();
  const int unit = DistanceUnit();
  precision_ = unit == 2 || unit == 4 ? 4 : 0;
  // A missing limit means the corresponding end of the artery. Both limits belong to the section.
  IntersectionLink* from = request_.From ? request_.From : diagram_.FFirstIntersection;
  IntersectionLink* to = request_.To ? request_.To : diagram_.FLastIntersection;
  wholeArtery_ = from == diagram_.FFirstIntersection && to == diagram_.FLastIntersection;
  for (IntersectionLink* n = from; n; n = n->Next) {
    section_.push_back(n);
    if (n == to) break;
  }
  for (int d = 0; d < 2; ++d) {
    const QString name = dirName(d);
    report_.PageCaptions[TPForwardSummary + d] = QStringLiteral("%1bound Summary").arg(name);
    report_.PageCaptions[TPForwardDetails + d] = QStringLiteral("%1bound Details").arg(name);
  }
  report_.PageCaptions[TPSummary] = QStringLiteral("Cumulative Summary");
  // The name column is as wide as the longest intersection name; label and time columns are sized
  // from sample texts. The 24 characters of the label sample give 24 * 6 + 4 = 148 pixels.
  for (IntersectionLink* n : section_) nameWidth_ = std::max(nameWidth_, textWidth(nodeName(n)));
  labelWidth_ = textWidth(QStringLiteral("Average Neither (n=100) "));
  timeWidth_ = textWidth(QStringLiteral("13:33:33 AM"));

  // Both parts are escaped here, so the title can go straight into the head and the heading.
  report_.Title = xml(request_.WindowCaption) + QStringLiteral(" for ") + xml(diagram_.Caption);
  QString styles = QStringLiteral("\ttable.Summary { font-size: 9pt }\n");
  for (int t = 0; t < 3; ++t) styles += TTandDStyleRules(TripLogTypeText(t), DiagramColors[size_t(DCTripNeither + t)]);
  styles += TTandDStyleRules(QStringLiteral("Difference"), 0);
  const QString head =
      QStringLiteral(
          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
          "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
          "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
          "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\">\n<head>\n"
          "<meta http-equiv=\"content-type\" content=\"text/html;charset=utf-8\" />\n"
          "<title>%1</title>\n<style type=\"text/css\">\n\t%2</style>\n</head>\n\n<body>\n%3\n<h3>%1</h3>")
          .arg(report_.Title,
               QStringLiteral("body { font-family: arial, helvetica, sans-serif; font-size: 9pt; background-color: "
                              "white }\n\th3 {text-align: center}\n\tp.reportsect {font-size: 11pt; font-weight: bold "
                              "}\n\tspan.MainCaption {font-size: 11pt; font-weight: bold}\n") +
                   styles,
               AgencyTitleHtml(TTandDSettingsOfApplication().AgencyTitle, request_.Now));
  // Each page is a complete document of its own, which is why the style rules are repeated in
  // each.
  for (QStringList& p : pages_) p << head;

  // Formulas compile against the column symbols; the first error stops the report.
  QStringList symbols;
  ListTTandDColumns(symbols, true, UserColumnCollection());
  UserColumnCollection().CompileAll(symbols);
  // The formulas are compiled and the state filled in before the accumulators are created from it.
  state_.UserColumns = &UserColumnCollection();
  const bool medians = TTandDOptions().StatisticRows & TSRowMedian;
  for (IntersectionLink* n : section_) accumulators_[n] = std::make_unique<TTripLogAccumulator>(state_, medians);

  // The runs' own rows follow the analysed section.
  IntersectionLink* savedFirst = diagram_.FAnalysisFirst;
  IntersectionLink* savedLast = diagram_.FAnalysisLast;
  diagram_.FAnalysisFirst = from;
  diagram_.FAnalysisLast = to;
  // Puts back the diagram's own analysis limits when build() is left, also by an exception, so
  // that the report does not change what the user had selected.
  struct Restore {
    TDiagramForm& diagram;
    IntersectionLink *first, *last;
    ~Restore() {
      diagram.FAnalysisFirst = first;
      diagram.FAnalysisLast = last;
    }
  } restore{diagram_, savedFirst, savedLast};

  bool started = false;
  TTripLogCollection& logs = TripLogs();
  for (TTripLog* log : request_.Runs) {
    // Types from TTAtypical upward are left out, as are logs that do not follow the artery once
    // assigned to the diagram.
    if (!log || log->Header.TripType >= TTAtypical) continue;
    log->AssignToDiagram(diagram_);
    if (!log->IsAlongArtery(diagram_)) continue;
    // Legend and contents are written at the first usable log. If there is none, the pages consist
    // of head and end only.
    if (!started) {
      started = true;
      for (int k = 0; k < TTandDPageCount; ++k) {
        const int kind = k == TPSummary ? TKCumulative : k <= TPReverseSummary ? TKDirectionSummary : TKDetails;
        pages_[k] << QStringLiteral("\n<p class=\"reportsect\"><br /><strong>Legend:</strong></p>\n<dl>");
        BuildTTandDLegend(pages_[k], false, kind);
      }
      for (int d = 0; d < 2; ++d) {
        QStringList& details = page(d, TKDetails);
        details << QStringLiteral("\n<br /><p class=\"reportsect\"><a name=\"Contents\"><strong>Contents:</strong></a></p>")
                << QStringLiteral("<blockquote>");
        contentsAt_[d] = int(details.size());
        details << QStringLiteral("</blockquote>");
      }
    }
    detail_[0].clear();
    detail_[1].clear();
    entered_[0] = entered_[1] = false;
    logIndex_ = logs.IndexOfTripLog(log);
    // Fills the accumulators found through the lambda and calls RunRow() on this builder for the
    // rows.
    log->WriteTTandDReportRows(diagram_, [this](IntersectionLink* n) { return accumulatorOf(n); }, this);
    for (int d = 0; d < 2; ++d) {
      if (detail_[d].isEmpty()) continue;
      QStringList& details = page(d, TKDetails);
      // Moves the log's link into the contents and advances the position, so links stay in the
      // order of the logs. The position remains valid because everything else is appended behind
      // it.
      details.insert(contentsAt_[d]++, detail_[d].takeFirst());
      details << detail_[d] << EndTable;
      // RunRow() opens a cumulative table whenever it writes details for a new log, so there is
      // one to close here.
      cumulative_[d] << EndTable;
    }
  }

  writeSummaries();
  writeEitherDirection();

  pages_[TPSummary] << EndPage;
  for (int d = 0; d < 2; ++d) {
    page(d, TKDirectionSummary) << EndPage;
    QStringList& details = page(d, TKDetails);
    if (!cumulative_[d].isEmpty()) {
      // Goes behind the last log's link, which ends in a comma, and completes the contents list.
      details.insert(contentsAt_[d], QStringLiteral("<a href=\"#CumulativeReport\">Cumulative Reports</a>"));
      details << QStringLiteral("<hr /><h4><a name=\"CumulativeReport\"><strong>Cumulative Reports</strong></a></h4>")
              << cumulative_[d];
    }
    details << EndPage;
  }

  // The general text is set only when a link was reported; the individual links stay in
  // DistanceWarnings.
  if (!report_.DistanceWarnings.isEmpty()) {
    const QString unitName = DistanceUnitName(0, unit);
    report_.WarningText =
        QStringLiteral(
            "There's a large difference between the user-declared design distance and the average of the measured "
            "actual travel distances between the following intersections.\nThis usually indicates that either"
            "\n  - The design distance is entered incorrectly,\n  - The geographic coordinates are incorrect for one "
            "or both intersections, or\n  - One or more of the trip logs have some noisy readings.");
    if (defaultNote_)
      report_.WarningText +=
          QStringLiteral("\nWhere indicated, the design distance is still set to its default value (%1 %2), so it "
                         "probably hasn't been entered correctly yet.")
              .arg(QString::asprintf("%.*f", precision_, DefaultDesignDistanceFeet * DistanceUnitFactor(unit)), unitName);
    report_.WarningText += QStringLiteral(
        "\nYou'll probably want to correct the discrepancy, as it affects the accuracy of the reported delay and "
        "running time.");
  }
  for (int k = 0; k < TTandDPageCount; ++k) report_.Pages[k] = pages_[k].join(QLatin1Char('\n'));
}

}  // namespace

// Without a diagram the report comes back empty.
TTandDReport BuildTTandDReport(const TTandDReportRequest& request) {
  TTandDReport report;
  if (!request.Diagram) return report;
  // Releases the compiled formulas however build() ends. It is declared before the builder so that
  // it is destroyed after it, and the formulas outlast the builder's accumulators.
  struct FreeCompiled {
    ~FreeCompiled() { UserColumnCollection().FreeCompiled(); }
  } freeCompiled;
  ReportBuilder builder(request, report);
  builder.build();
  return report;
}

}  // namespace wl
