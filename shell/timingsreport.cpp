/*
 * Gathers the timings of the diagrams chosen for printing and lays them out as report sections. A
 * cursor walks three nested levels, diagram, intersection and band, and returns each as a flat row
 * whose values match a column table by position; the layout functions mostly look them up by
 * column name. DiagramRow must run before IntersectionRow, and that before the band methods, since
 * each call sets the position the next level reads. CollectTimingsReport drives the walk and takes
 * the timing-bar pictures at the end.
 */
#include "shell/timingsreport.h"

#include "model/bands.h"
#include "model/capacity.h"
#include "model/cyclechange.h"
#include "model/diagramform.h"
#include "model/drivingside.h"
#include "model/lists.h"
#include "model/movementnames.h"
#include "model/network.h"
#include "model/preferences.h"
#include "model/rings.h"
#include "model/tables.h"
#include "model/units.h"
#include "diagram/timingbars.h"
#include "platform/cp1252.h"
#include "shell/printdiagrams.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>
#include <cmath>

namespace wl {

namespace {

// Indexed by approach number. These words form parts of column names, so the column builder and
// the lookups in the layout must go through the same array.
const char* const ApproachNames[ApproachCount] = {"Right", "Left", "Into", "OutOf"};
const char* const GroupNames[LaneGroupCount] = {"Through", "Left", "Right"};
const char* const MovementNames[MovementCount] = {"Through", "Left", "LagLeft", "Pedestrian"};
// Indexed by a diagram's DiagramType, so the order must follow those values.
const char* const DiagramTypeNames[3] = {"Time-Space", "Platoon-Progression", "Time-Location"};

QString str(const char* s) { return QString::fromLatin1(s); }

// The order is a contract with DiagramRow, which appends its values in this sequence without
// names. A column inserted here needs its value at the same place there, or each later value is
// read under the wrong name.
ReportColumns makeDgmColumns() {
  using T = ReportColumnType;
  ReportColumns c = {
      {"ArtDiagramPtr", T::Integer, 8},     {"DiagramTypeIndex", T::Integer, 6}, {"DiagramName", T::String, 63},
      {"ArterialNotes", T::String, 63},     {"TimingPlanLabel", T::String, 63},  {"DiagramType", T::String, 20},
      {"HScale", T::Float, 24},             {"VScale", T::Float, 24},            {"CycleLength", T::Float, 4},
      {"FeetPerVehicle", T::Float, 8},      {"FeetPerVehicleUnit", T::String, 10},
      {"DispersionFactor", T::Float, 10},   {"DispersionTime", T::Float, 10}};
  for (const char* a : ApproachNames) c.push_back({str(a) + "Label", T::String, 5});
  c.push_back({"DgmFileName", T::String, 260});
  c.push_back({"RptPageNumber", T::Integer, 8});
  c.push_back({"RightHandDriveRule", T::Boolean, 6});
  return c;
}

// IntersectionRow appends its values in exactly this order, with the same nested loops and the
// same skipped pedestrian entries. Change both together.
ReportColumns makeIntColumns() {
  using T = ReportColumnType;
  ReportColumns c = {{"ArtDiagramPtr", T::Integer, 8},   {"IntersectPtr", T::Integer, 8},
                     {"IsPPDgm", T::Boolean, 6},         {"ShowBands", T::Boolean, 6},
                     {"IntersectName", T::String, 63},   {"IntersectionNotes", T::String, 63},
                     {"Distance", T::String, 80},        {"AdjustedCycle", T::String, 45},
                     {"OffsetReference", T::String, 40}, {"Offset", T::String, 40}};
  for (const char* a : ApproachNames) c.push_back({str(a) + "Label", T::String, 5});
  for (int a = 0; a < ApproachCount; ++a) {
    c.push_back({"LeftPhaseSeq" + str(ApproachNames[a]), T::String, 12});
    if (a == 0 || a == 2) c.push_back({"PedPhaseSeq" + str(ApproachNames[a]), T::String, 12});
    c.push_back({"RightTurnOnRed" + str(ApproachNames[a]), T::Boolean, 3});
  }
  c.push_back({"HasLeadPlusLag", T::Boolean, 6});
  c.push_back({"SplitUnit", T::String, 8});
  for (int m = 0; m < MovementCount; ++m)
    for (int a = 0; a < ApproachCount; ++a) {
      // Pedestrian entries exist for approaches 0 and 2 only, so the 16 movement and approach
      // pairs shrink to 14, which at five columns each make 70 columns.
      if (m == MVPedestrian && (a == 1 || a == 3)) continue;
      const QString mv = str(MovementNames[m]), ap = str(ApproachNames[a]);
      c.push_back({mv + "Split" + ap, T::String, 8});
      c.push_back({mv + "SplitPhase" + ap, T::Integer, 4});
      c.push_back({mv + "SplitYellow" + ap, T::Float, 5});
      c.push_back({mv + "SplitRed" + ap, T::Float, 5});
      c.push_back({mv + "SplitMin" + ap, T::Float, 5});
    }
  c.push_back({"TimingsBar", T::Graphic, 4});
  for (const char* a : ApproachNames) c.push_back({"Speed" + str(a), T::Float, 7});
  c.push_back({"SpeedUnit", T::String, 10});
  for (const char* a : ApproachNames)
    for (const char* g : GroupNames) {
      const QString s = str(g) + str(a);
      c.push_back({"NumOfLanes" + s, T::String, 2});
      c.push_back({"IdealSatFlow" + s, T::Integer, 5});
      c.push_back({"SatFlow" + s, T::Integer, 5});
      c.push_back({"Volume" + s, T::Integer, 5});
      c.push_back({"AdjVolume" + s, T::Integer, 5});
    }
  c.push_back({"DownStreamCapacityRight", T::Integer, 5});
  c.push_back({"DownStreamCapacityLeft", T::Integer, 5});
  c.push_back({"ArterialDiagramFileName", T::String, 260});
  return c;
}

template <class E>
const char* captionOf(const E& table, int index) {
  // The length is deduced from the array type, so a table must be passed as an array and not as a
  // pointer. An index out of range yields the first caption, which keeps unexpected values in a
  // document from reading past the end.
  const int n = int(std::size(table));
  return table[index >= 0 && index < n ? index : 0];
}

QString unitWord(int unit) { return unit == 0 ? QStringLiteral("percent") : QStringLiteral("seconds"); }

IntersectionLink* nodeAt(const TDiagramForm* window, int n) {
  // Follows the linked list n steps from the first intersection. The result is null for a null
  // window or when the list ends before n.
  IntersectionLink* node = window ? window->FFirstIntersection : nullptr;
  for (; node && n > 0; --n) node = node->Next;
  return node;
}

}  // namespace

const ReportColumns& DgmDataViewColumns() {
  // Built at the first call and kept for the program's life, so callers may hold on to the
  // reference.
  static const ReportColumns columns = makeDgmColumns();
  return columns;
}

const ReportColumns& IntDataViewColumns() {
  static const ReportColumns columns = makeIntColumns();
  return columns;
}

const ReportColumns& BandDataViewColumns() {
  static const ReportColumns columns = {{"IntersectPtr", ReportColumnType::Integer, 8},
                                        {"BandWidthRight", ReportColumnType::Float, 5},
                                        {"BandWidthLeft", ReportColumnType::Float, 5}};
  return columns;
}

// Searches the columns in order and returns the value at the same position in the row. An unknown
// name, or a row too short to reach it, gives an invalid QVariant, which later converts to an
// empty text, 0 or false; a misspelt name therefore shows up as a blank and not as an error.
QVariant ReportValue(const ReportColumns& columns, const ReportRow& row, const QString& name) {
  for (size_t i = 0; i < columns.size() && i < row.size(); ++i)
    if (columns[i].Name == name) return row[i];
  return {};
}

// Draws in a fixed coordinate space of TimingsBarWidth by TimingsBarHeight and lets the painter
// map it onto the rectangle. The two directions scale separately, so a rectangle of other
// proportions stretches the picture. The painter's state is restored at the end.
void PaintTimingsBar(QPainter& painter, const QRectF& rect, const TimingsBarPicture& picture) {
  painter.save();
  painter.translate(rect.topLeft());
  painter.scale(rect.width() / TimingsBarWidth, rect.height() / TimingsBarHeight);
  painter.setClipRect(QRect(0, 0, TimingsBarWidth, TimingsBarHeight));
  // The picture's own units whatever the device: 9 points on a 96-dpi
  // picture. (A font named "Symbol" would draw Greek letters for the
  // numbers here.)
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(12);
  painter.setFont(font);
  DualRingOptions options = picture.Options;
  // Leaves room for the numbers: with a font height of 15, a glyph size of 12 is raised to 19
  // while one of 24 stays.
  options.GlyphSize = std::max(options.GlyphSize, painter.fontMetrics().height() + 4);
  // Needed only as an argument; nothing here reads the spots after the call.
  TMovementHotSpotsArray spots{};
  PaintDualRingImage(painter, QSize(TimingsBarWidth, TimingsBarHeight), picture.Arterial, spots, picture.Timing,
                     picture.Intersection, options);
  painter.restore();
}

// ---------------------------------------------------------------------------
// The cursor.

struct TimingsReportCursor::Bands {
  // One set for each direction: 0 supplies the right band width and 1 the left. Within a set the
  // position is the intersection's index.
  GreenBandSets Sets[2];
};

// The chosen windows are gathered once, as plain pointers, so they must stay open for as long as
// the cursor is in use. A window flagged later is not picked up.
TimingsReportCursor::TimingsReportCursor() {
  ForEachArterialFrame([&](TDiagramForm* w) {
    if (w->FDiagramFlags & DFChosenForPrinting) diagrams_.push_back(w);
  });
}

// Defined here because Bands is complete only in this file, and destroying the owned object needs
// the complete type.
TimingsReportCursor::~TimingsReportCursor() = default;

int TimingsReportCursor::DiagramCount() const { return int(diagrams_.size()); }

// Makes diagram n current, builds its row and computes its green bands. The intersection is set
// back to none and the band position to 0, so nothing of the previous diagram is read through the
// lower levels.
ReportRow TimingsReportCursor::DiagramRow(int n) {
  diagram_ = n;
  intersection_ = -1;
  bandRow_ = 0;
  const TDiagramForm& w = *diagrams_.at(size_t(n));
  const ArterialParmRecord& art = w.ArterialParms();
  const int plan = CurrentPlanIndex();
  const int type = w.FDiagramParms.DiagramType;
  const bool timeLocation = type == DTTimeLocation;
  const QString planName = NetworkTimingPlans()[size_t(plan)].Name.toQString();
  // A window may hold fewer layouts than there are plans; a default record then stands in for the
  // missing one.
  const DiagramTimingPlanRecord layout =
      size_t(plan) < w.FTimingPlanLayouts.size() ? w.FTimingPlanLayouts[size_t(plan)] : DiagramTimingPlanRecord{};
  // The formatted scales are kept beside the row, which holds plain numbers, and the report prints
  // these texts. A time-location diagram has no horizontal time scale to show, so it gets a blank
  // here and 0 in the row.
  hScaleText_ = timeLocation ? QStringLiteral(" ") : FormatHorizontalScale(w.FDiagramParms);
  vScaleText_ = FormatVerticalScale(layout);
  const int vehicleUnit = UnitPrefs.VehicleLengthUnit;

  ReportRow row;
  row.emplace_back(IndexOfArterialFrame(&w));
  row.emplace_back(type);
  row.emplace_back(w.Caption);
  row.emplace_back(w.FArterialNotes);
  row.emplace_back(planName.isEmpty() ? QStringLiteral("(unnamed)") : planName);
  row.emplace_back(str(captionOf(DiagramTypeNames, type)));
  row.emplace_back(timeLocation ? 0.0 : double(w.FDiagramParms.HorizontalScale));
  row.emplace_back(double(layout.VerticalScale));
  row.emplace_back(PlanCycleLength(plan));
  row.emplace_back(double(art.VehicleLength) * DistanceUnitFactor(vehicleUnit));
  row.emplace_back(DistanceUnitName(LongDistanceNames, vehicleUnit));
  row.emplace_back(double(art.PlatoonDispersionFactor));
  row.emplace_back(double(art.MaximumDispersionTime));
  for (int a = 0; a < ApproachCount; ++a)
    row.emplace_back(str(OrientationNames[ApproachDirectionName(art.Orientation, a)]));
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The file name is fitted to five inches at the screen's resolution: 480 pixels at 96 dpi, which
  // is also assumed when there is no primary screen.
  const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
  row.emplace_back(PrintHeaderName(DiagramFileName(), QFontMetrics(QFont(QStringLiteral("Arial"), 8)),
                                   int(std::lround(5 * dpi))));
  row.emplace_back(1);
  // Negated because the column states right-hand driving.
  row.emplace_back(!LeftHandTraffic());

  // The bands of speed layer 0 in both directions, for the band view.
  bands_ = std::make_unique<Bands>();
  for (int d = 0; d < 2; ++d) {
    // Required by the call but not used afterwards.
    double clipped = 0;
    ComputeGreenBandSet(w, d, 0, clipped, false, bands_->Sets[d]);
  }
  return row;
}

int TimingsReportCursor::IntersectionCount() const {
  // A negative diagram_ means no diagram is current, and the count is then 0.
  return diagram_ >= 0 ? CountIntersections(diagrams_[size_t(diagram_)]) : 0;
}

// Makes intersection n of the current diagram the current one and starts its bands from the first.
// DiagramRow must have run, as its bands are read here, and n must be below IntersectionCount, as
// the node is used without a test.
ReportRow TimingsReportCursor::IntersectionRow(int n) {
  intersection_ = n;
  bandRow_ = 0;
  const TDiagramForm& w = *diagrams_.at(size_t(diagram_));
  const ArterialParmRecord& art = w.ArterialParms();
  const IntersectionLink* node = nodeAt(&w, n);
  const TIntersectionParameters& params = node->Parameters();
  const IntersectionRecord& rec = params.Record;
  const int plan = CurrentPlanIndex();
  const IntersectionTimingRecord* stored = params.Timing(plan);
  // An intersection with no timing for the current plan still gives a full row, built from this
  // empty record, so the values stay aligned with the columns.
  IntersectionTimingRecord timing{};
  if (stored) timing = *stored;
  const CycleUnitFactors units = CycleUnitFactorsFor(timing.AdjustedCycle);
  const double cycle = PlanCycleLength(plan);

  ReportRow row;
  row.emplace_back(IndexOfArterialFrame(&w));
  // Counted from 1, as in BandRow, so that a band row carries the same number as its intersection.
  row.emplace_back(n + 1);
  row.emplace_back(w.FDiagramParms.DiagramType == DTPlatoonProgression);
  // A band in either direction is enough, but ShowBands also requires a time-space diagram.
  bool anyBand = false;
  for (const GreenBandSets& sets : bands_->Sets)
    if (size_t(n) < sets.size() && !sets[size_t(n)].Bands.empty()) anyBand = true;
  row.emplace_back(w.FDiagramParms.DiagramType == DTTimeSpace && anyBand);
  row.emplace_back(IntersectionDisplayName(params));
  row.emplace_back(rec.Notes.toQString());
  // Both texts go in through a single arg call, so a "%1" or "%2" inside an intersection's name is
  // not taken for a place marker.
  row.emplace_back(QStringLiteral("%1 from %2")
                       .arg(FormatDistance(LongDistanceNames, rec.Distance),
                            node->Previous ? IntersectionDisplayName(node->Previous->Parameters())
                                           : QStringLiteral("the left margin")));
  // The seconds are the plan's cycle times the factor of the adjusted cycle: a cycle of 90 with a
  // factor of 0.5 would read 45.0.
  row.emplace_back(QString::asprintf("%s (%.1f seconds)", captionOf(AdjustedCycleCaptions, timing.AdjustedCycle),
                                     cycle * AdjustedCycleFactor(timing.AdjustedCycle)));
  QString reference = str(captionOf(OffsetReferencePointCaptions, rec.OffsetReferencePoint));
  if (rec.OffsetReferencesCrossStreet) reference += QStringLiteral(" along cross-street");
  row.emplace_back(reference);
  row.emplace_back(FormatOffsetValue(timing.Offset, units) + QLatin1Char(' ') + unitWord(UnitPrefs.OffsetUnit));
  // The directions come from the orientation in effect at this intersection, so its labels can
  // differ from those in the diagram's row.
  const int forward = EffectiveForwardOrientation(art, rec);
  for (int a = 0; a < ApproachCount; ++a) row.emplace_back(str(OrientationNames[ApproachDirectionName(forward, a)]));
  bool leadLag = false;
  for (int a = 0; a < ApproachCount; ++a) {
    const int phasing = timing.Approaches[a].LeftTurnPhasing;
    leadLag = leadLag || phasing == LTPLeadLag;
    QString left = str(captionOf(LeftTurnPhasingCaptions, phasing));
    // Permitted left turns are added to the phasing caption with "+Permitted". With no left-turn
    // phase the text is "Permitted" alone.
    if (rec.Approaches[a].PermittedLeft)
      left = phasing == LTPNone ? QStringLiteral("Permitted") : left + QStringLiteral("+Permitted");
    row.emplace_back(left);
    if (a == 0 || a == 2) row.emplace_back(str(captionOf(PedestrianPhasingCaptions, timing.Approaches[a].PedestrianPhasing)));
    row.emplace_back(rec.Approaches[a].RightTurnOnRed != 0);
  }
  row.emplace_back(leadLag);
  row.emplace_back(unitWord(UnitPrefs.SplitUnit));
  for (int m = 0; m < MovementCount; ++m)
    for (int a = 0; a < ApproachCount; ++a) {
      if (m == MVPedestrian && (a == 1 || a == 3)) continue;
      const PhaseMovementRecord& mv = rec.Approaches[a].Movements[m];
      row.emplace_back(FormatSplitValue(timing.Approaches[a].Splits[m].Split, units));
      row.emplace_back(int(mv.PhaseNumber));
      row.emplace_back(double(mv.Yellow));
      row.emplace_back(double(mv.AllRed));
      row.emplace_back(double(mv.MinimumSplit));
    }
  TimingsBarPicture picture;
  picture.Arterial = art;
  picture.Intersection = rec;
  picture.Timing = timing;
  picture.Options.Cycle = cycle;
  picture.Options.SplitDecimals = UnitPrefs.SplitDecimals;
  picture.Options.LeftHandDrive = LeftHandTraffic();
  picture.Options.ShowSeconds = UnitPrefs.SplitUnit == 1;
  // Taken before the push, so the first picture gets 0. The list grows across all diagrams, which
  // makes the index unique within the whole report.
  row.emplace_back(int(pictures_.size()));
  pictures_.push_back(picture);
  const int speedUnit = UnitPrefs.SpeedUnit;
  for (int a = 0; a < ApproachCount; ++a)
    row.emplace_back(double(timing.Approaches[a].DesignSpeed) * SpeedUnitFactor(speedUnit));
  row.emplace_back(SpeedUnitLongName(speedUnit));
  for (int a = 0; a < ApproachCount; ++a) {
    // Without a through movement the lane counts of all the approach's groups stay blank, while
    // flows and volumes are still written to keep the columns aligned.
    const bool throughAbsent = ClassifyMovement(art, rec, timing, MVThrough, a) == MDAbsent;
    const SaturationFlows flows = ComputeSaturationFlows(&w, params, timing, a, false, false);
    for (int g = 0; g < LaneGroupCount; ++g) {
      const LaneGroupRecord& lanes = rec.Approaches[a].LaneGroups[g];
      QString count;
      if (!throughAbsent) {
        count = QString::number(lanes.Lanes);
        // A turn group sharing a lane with through traffic is marked: two lanes become "2+".
        if (g != LGThrough && lanes.SharedWithThrough) count += QLatin1Char('+');
      }
      row.emplace_back(count);
      row.emplace_back(int(lanes.IdealSaturationFlow));
      row.emplace_back(flows.Flows[size_t(g)]);
      row.emplace_back(int(timing.Approaches[a].Volumes[g].Volume));
      row.emplace_back(AdjustedVolume(timing, a, g));
    }
  }
  row.emplace_back(int(rec.Approaches[0].DownstreamSaturationFlow));
  row.emplace_back(int(rec.Approaches[1].DownstreamSaturationFlow));
  row.emplace_back(w.Caption);
  return row;
}

namespace {
// Counts 0 when the set has no entry for intersection n.
int bandCount(const GreenBandSets& sets, int n) {
  return size_t(n) < sets.size() ? int(sets[size_t(n)].Bands.size()) : 0;
}
// A width past the end is 0, which lets the direction with fewer bands share rows with the other.
double bandWidth(const GreenBandSets& sets, int n, int k) {
  return k < bandCount(sets, n) ? double(sets[size_t(n)].Bands[size_t(k)].Width) : 0.0;
}
}  // namespace

// There are as many rows as the direction with more bands has. With three to the right and one to
// the left, three rows follow and the left width is 0.0 in the last two. With no bands computed or
// no current intersection, the walk is at its end at once.
bool TimingsReportCursor::BandEOF() const {
  if (!bands_ || intersection_ < 0) return true;
  return bandRow_ >= std::max(bandCount(bands_->Sets[0], intersection_), bandCount(bands_->Sets[1], intersection_));
}

// Call only while BandEOF is false, since the bands are read without a test.
ReportRow TimingsReportCursor::BandRow() const {
  return {intersection_ + 1, bandWidth(bands_->Sets[0], intersection_, bandRow_),
          bandWidth(bands_->Sets[1], intersection_, bandRow_)};
}

void TimingsReportCursor::BandNext() { ++bandRow_; }

// ---------------------------------------------------------------------------
// The layout.

namespace {

QString number(double x, int decimals) {
  QString s = QString::number(x, 'f', decimals);
  // Rounding can leave a lone minus sign: -0.04 with one decimal gives "-0.0", which becomes
  // "0.0".
  if (s == QLatin1String("-0") || s == QLatin1String("-0.0")) s.remove(0, 1);
  return s;
}

ReportItem text(ReportItem::Kind kind, const QString& s) {
  ReportItem item;
  item.kind = kind;
  item.text = s;
  return item;
}

// Each caller in this file puts the column captions in the first row.
ReportItem table(std::vector<QStringList> rows) {
  ReportItem item;
  item.kind = ReportItem::Table;
  item.table.Rows = std::move(rows);
  return item;
}

// Turns a diagram's row into the section that opens its part of the report, on a new page. The
// scales come in as separate texts because the row has them only as numbers.
ReportSection diagramSection(const ReportColumns& c, const ReportRow& row, const QString& hScale,
                             const QString& vScale) {
  auto v = [&](const char* name) { return ReportValue(c, row, str(name)); };
  ReportSection s;
  s.NewPage = true;
  s.Items.push_back(text(ReportItem::Title, v("DiagramName").toString()));
  const QString notes = v("ArterialNotes").toString();
  if (!notes.isEmpty()) s.Items.push_back(text(ReportItem::Text, notes));
  s.Items.push_back(table({
      {QStringLiteral("Setting"), QStringLiteral("Value")},
      {QStringLiteral("Timing plan"), v("TimingPlanLabel").toString()},
      {QStringLiteral("Diagram type"), v("DiagramType").toString()},
      {QStringLiteral("Horizontal scale"), hScale},
      {QStringLiteral("Vertical scale"), vScale},
      {QStringLiteral("Cycle length"), number(v("CycleLength").toDouble(), 1) + QStringLiteral(" seconds")},
      {QStringLiteral("Average vehicle length"),
       number(v("FeetPerVehicle").toDouble(), 1) + QLatin1Char(' ') + v("FeetPerVehicleUnit").toString()},
      {QStringLiteral("Platoon dispersion factor"), number(v("DispersionFactor").toDouble(), 2)},
      {QStringLiteral("Maximum dispersion time"), number(v("DispersionTime").toDouble(), 1) + QStringLiteral(" seconds")},
      {QStringLiteral("Driving side"), v("RightHandDriveRule").toBool() ? QStringLiteral("Right-hand")
                                                                       : QStringLiteral("Left-hand")},
      {QStringLiteral("File"), v("DgmFileName").toString()},
  }));
  return s;
}

// Turns an intersection's row into its section: heading, general lines, phasing, splits, bar
// picture, speeds, lanes and, where they apply, bands. The main row is read by column name, the
// band rows by position, where 1 is the right width and 2 the left.
ReportSection intersectionSection(const ReportColumns& c, const ReportRow& row,
                                  const std::vector<ReportRow>& bandRows) {
  auto v = [&](const QString& name) { return ReportValue(c, row, name); };
  auto s_ = [&](const QString& name) { return v(name).toString(); };
  ReportSection s;
  s.Items.push_back(text(ReportItem::Heading, s_("IntersectName")));
  if (!s_("IntersectionNotes").isEmpty()) s.Items.push_back(text(ReportItem::Text, s_("IntersectionNotes")));
  s.Items.push_back(text(ReportItem::Text, QStringLiteral("Distance: ") + s_("Distance")));
  s.Items.push_back(text(ReportItem::Text, QStringLiteral("Adjusted cycle: ") + s_("AdjustedCycle")));
  s.Items.push_back(text(ReportItem::Text,
                         QStringLiteral("Offset: %1, referenced to the %2").arg(s_("Offset"), s_("OffsetReference").toLower())));

  // The direction labels stored in the row are what the reader sees; the words in ApproachNames
  // serve only to form the lookup names.
  QStringList labels;
  for (const char* a : ApproachNames) labels << s_(str(a) + "Label");
  auto yesNo = [](bool b) { return b ? QStringLiteral("Yes") : QStringLiteral("No"); };

  std::vector<QStringList> phasing{QStringList{QStringLiteral("Phasing")} + labels};
  QStringList left{QStringLiteral("Left turn")}, ped{QStringLiteral("Pedestrian")}, rtor{QStringLiteral("Right turn on red")};
  for (int a = 0; a < ApproachCount; ++a) {
    const QString ap = str(ApproachNames[a]);
    left << s_("LeftPhaseSeq" + ap);
    // Approaches 1 and 3 have no pedestrian column; the empty cell keeps the later ones under
    // their labels.
    ped << ((a == 0 || a == 2) ? s_("PedPhaseSeq" + ap) : QString());
    rtor << yesNo(v("RightTurnOnRed" + ap).toBool());
  }
  phasing.push_back(left);
  phasing.push_back(ped);
  phasing.push_back(rtor);
  s.Items.push_back(table(std::move(phasing)));

  // Tests for the exact word that unitWord writes, so a change of wording there must be made here
  // as well.
  const QString unit = s_("SplitUnit") == QLatin1String("percent") ? QStringLiteral("%") : QStringLiteral("s");
  std::vector<QStringList> splits{{QStringLiteral("Movement"), QStringLiteral("Approach"),
                                   QStringLiteral("Split (") + unit + QLatin1Char(')'), QStringLiteral("Phase"),
                                   QStringLiteral("Yellow (s)"), QStringLiteral("All-red (s)"),
                                   QStringLiteral("Minimum (s)")}};
  for (int m = 0; m < MovementCount; ++m)
    for (int a = 0; a < ApproachCount; ++a) {
      if (m == MVPedestrian && (a == 1 || a == 3)) continue;
      const QString mv = str(MovementNames[m]), ap = str(ApproachNames[a]);
      // The split is already formatted text in the chosen unit, while the yellow, all-red and
      // minimum times are numbers rounded here to one decimal.
      splits.push_back({mv, labels[a], s_(mv + "Split" + ap), s_(mv + "SplitPhase" + ap),
                        number(v(mv + "SplitYellow" + ap).toDouble(), 1), number(v(mv + "SplitRed" + ap).toDouble(), 1),
                        number(v(mv + "SplitMin" + ap).toDouble(), 1)});
    }
  s.Items.push_back(table(std::move(splits)));

  ReportItem picture;
  picture.kind = ReportItem::Picture;
  // Only the index is stored; it points into the report's picture list.
  picture.picture = v(QStringLiteral("TimingsBar")).toInt();
  s.Items.push_back(picture);

  QStringList speeds;
  for (int a = 0; a < ApproachCount; ++a)
    speeds << labels[a] + QLatin1Char(' ') + number(v("Speed" + str(ApproachNames[a])).toDouble(), 1);
  s.Items.push_back(text(ReportItem::Text,
                         QStringLiteral("Speeds (%1): %2").arg(s_("SpeedUnit"), speeds.join(QStringLiteral(", ")))));

  std::vector<QStringList> lanes{{QStringLiteral("Approach"), QStringLiteral("Group"), QStringLiteral("Lanes"),
                                  QStringLiteral("Ideal sat. flow"), QStringLiteral("Sat. flow"),
                                  QStringLiteral("Volume"), QStringLiteral("Adj. volume")}};
  for (int a = 0; a < ApproachCount; ++a)
    for (const char* g : GroupNames) {
      // Group then approach, as in makeIntColumns: "Left" and "Into" give "NumOfLanesLeftInto".
      const QString k = str(g) + str(ApproachNames[a]);
      lanes.push_back({labels[a], str(g), s_("NumOfLanes" + k), s_("IdealSatFlow" + k), s_("SatFlow" + k),
                       s_("Volume" + k), s_("AdjVolume" + k)});
    }
  s.Items.push_back(table(std::move(lanes)));
  s.Items.push_back(text(ReportItem::Text, QStringLiteral("Downstream capacity: %1 %2, %3 %4 (veh/h)")
                                               .arg(labels[0], s_("DownStreamCapacityRight"), labels[1],
                                                    s_("DownStreamCapacityLeft"))));

  // The second test avoids a table made of captions alone.
  if (v(QStringLiteral("ShowBands")).toBool() && !bandRows.empty()) {
    std::vector<QStringList> bands{{QStringLiteral("Band"), labels[0] + QStringLiteral(" width (s)"),
                                    labels[1] + QStringLiteral(" width (s)")}};
    for (size_t k = 0; k < bandRows.size(); ++k)
      bands.push_back({QString::number(k + 1), number(bandRows[k][1].toDouble(), 1), number(bandRows[k][2].toDouble(), 1)});
    s.Items.push_back(table(std::move(bands)));
  }
  return s;
}

}  // namespace

// Each diagram's section is followed by those of its intersections in list order. The rows must be
// fetched in that nesting, because the cursor has a single current position for each level.
TimingsReport CollectTimingsReport() {
  TimingsReport report;
  TimingsReportCursor cursor;
  report.DiagramCount = cursor.DiagramCount();
  for (int d = 0; d < cursor.DiagramCount(); ++d) {
    const ReportRow dg = cursor.DiagramRow(d);
    // The scale texts belong to the diagram last fetched, so they are read right after its
    // DiagramRow.
    report.Sections.push_back(diagramSection(DgmDataViewColumns(), dg, cursor.HScaleText(), cursor.VScaleText()));
    const int count = cursor.IntersectionCount();
    for (int i = 0; i < count; ++i) {
      const ReportRow row = cursor.IntersectionRow(i);
      std::vector<ReportRow> bands;
      // Empties the band level before the next IntersectionRow moves the cursor on and starts the
      // bands again from 0.
      for (; !cursor.BandEOF(); cursor.BandNext()) bands.push_back(cursor.BandRow());
      report.Sections.push_back(intersectionSection(IntDataViewColumns(), row, bands));
    }
  }
  // Taken last, when each IntersectionRow has added its picture, so the indexes in the sections
  // match this list.
  report.Pictures = cursor.TakePictures();
  return report;
}

}  // namespace wl
