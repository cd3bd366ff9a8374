// The import: tables into nodes, nodes into timing plans and arterials.
#include "utdf/utdfimport.h"
#include "utdf/utdfreadtables.h"

#include "files/diagramfiles.h"
#include "model/hooks.h"
#include "model/linked.h"
#include "model/linking.h"
#include "model/linkrings.h"
#include "model/lists.h"
#include "model/movementnames.h"
#include "model/offsets.h"
#include "model/preferences.h"
#include "model/rings.h"
#include "model/scales.h"
#include "model/timingplans.h"
#include "platform/numeric.h"
#include "platform/progress.h"
#include "platform/prompt.h"
#include "utdf/utdfcombined.h"
#include "utdf/utdfconvert.h"
#include "utdf/utdfdocument.h"
#include "utdf/utdfvolume.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace wl {

namespace {

// A direction names the way traffic travels towards the node, so its leg is the link on the
// opposite side: northbound traffic comes in over the south link. The mask keeps the table index
// within 0 to 7.
bool legExists(const TUtdfIntersection& n, int direction) {
  return n.Layout.Links[UtdfOppositeDirection[direction & 7]].NeighbourId != 0;
}

void showUtdfError(const QString& text) { messageDlg(text, PromptKind::Error, PbOk | PbHelp, UtdfHelpContext); }

// "tt, dddddd": the time and the date in the user's long formats.
QString longDateTime(double stamp) {
  // A stamp that cannot be split into date and time parts gives an empty string instead of a wrong
  // date.
  int y, mo, d, h, mi, s;
  if (!UtdfDateTimeToParts(stamp, y, mo, d, h, mi, s)) return QString();
  const QLocale locale;
  return locale.toString(QTime(h, mi, s), QLocale::LongFormat) + QStringLiteral(", ") +
         locale.toString(QDate(y, mo, d), QLocale::LongFormat);
}

QString longDate(double stamp) {
  int y, mo, d, h, mi, s;
  if (!UtdfDateTimeToParts(stamp, y, mo, d, h, mi, s)) return QString();
  return QLocale().toString(QDate(y, mo, d), QLocale::LongFormat);
}

// Builds the document from the exchange and swaps it in as the caller wants.
bool replaceWithBuilt(std::unique_ptr<TUtdfExchange> exchange, const UtdfDocumentReplacement& replacement) {
  // The question comes before the build, so a refusal leaves the open document as it is and costs
  // no work. An empty document is replaced without asking.
  if (replacement.QueryClose && !IsDocumentEmpty() && !replacement.QueryClose()) return false;
  std::unique_ptr<Document> built = BuildUtdfDocument(std::move(exchange));
  // Either way the built document is handed over for good. The code after this relies on it being
  // the current document by then, because it fetches the exchange through that document and no
  // longer through the pointer moved away above.
  if (replacement.SwapIn)
    replacement.SwapIn(std::move(built));
  else
    ReplaceCurrentDocument(std::move(built));
  // The status line tells of the notice once the window shows the document.
  TUtdfExchange& kept = DocumentUtdfExchange();
  if (!kept.UtdfImportStatus.isEmpty()) documentEvents().showStatusText(kept.UtdfImportStatus);
  // Cleared once shown, so the kept exchange does not carry the message of a finished import.
  kept.UtdfImportStatus.clear();
  return true;
}

}  // namespace

// ---------------------------------------------------------------- reading

bool CheckCommonUtdfPlans(const TUtdfExchange& x, const QString& fileName) {
  // The test is on the list and not on the names in it: a combined file's single plan without an
  // ID still counts as one common plan and passes.
  if (!x.UtdfCommonPlanIds.isEmpty()) return true;
  QString text = QStringLiteral("Unable to import UTDF data.\r\nThere are no timing plans common to all intersections "
                                "in this set of UTDF files.");
  // A combined file is one file: the user is told which.
  if (!fileName.isEmpty()) text += QStringLiteral("\r\nUTDF file:\r\n\t\"%1\"").arg(fileName);
  showUtdfError(text);
  return false;
}

// Tests that a name is given and that it leads to an existing file. The content is not looked at
// here; bad columns come up later as EColumnInvalid while the table is read.
bool CheckUtdfLayoutFile(const QString& layoutFileName) {
  if (!layoutFileName.isEmpty() && QFileInfo(layoutFileName).isFile()) return true;
  messageDlg(QStringLiteral("No Layout file specified, or file doesn't exist:\n\t\"%1\"\nAt present, Meridane QLAR "
                            "requires a Layout file to interpret the data from the other UTDF files.")
                 .arg(layoutFileName),
             PromptKind::Error, PbOk | PbHelp, UtdfHelpContext);
  return false;
}

// Makes the file names absolute, slot by slot. An empty name must stay empty, since joining it to
// the folder would turn "no file" into the path of the folder itself. "Layout.csv" with the folder
// "C:/data" becomes "C:/data/Layout.csv", while absolute names pass unchanged.
UtdfFileNameList ResolveUtdfFileNames(const UtdfFileNameList& names, const QString& folder) {
  UtdfFileNameList resolved;
  for (int slot = 0; slot < UtdfNameSlotCount; ++slot) {
    const QString& name = names[size_t(slot)];
    resolved[size_t(slot)] =
        name.isEmpty() || QFileInfo(name).isAbsolute() || folder.isEmpty() ? name : QDir(folder).filePath(name);
  }
  return resolved;
}

// Asks the table of each slot for its file name and places relative answers in the folder of the
// base file. The scratch exchange is there because the tables cannot be constructed without one;
// it is dropped on return.
UtdfFileNameList ResolveUtdfInputNames(const QString& baseFileName, const TUtdfFileNamesRecord& names) {
  TUtdfExchange scratch;
  UtdfSeparateTables tables(scratch);
  UtdfFileNameList fileNames;
  for (int slot = 0; slot < UtdfNameSlotCount; ++slot)
    fileNames[size_t(slot)] = tables.table(slot)->GetInputFileName(baseFileName, names);
  return ResolveUtdfFileNames(fileNames, QFileInfo(baseFileName).absolutePath());
}

// Fills the exchange from the separate files. False means that the user cancelled; a missing
// volume file, or a No to the question about the range, still gives true. An invalid column leaves
// as an exception, which importSeparate turns into a message.
bool ReadSeparateUtdfTables(TUtdfExchange& x, const UtdfFileNameList& fileNames, ProgressScope* progress) {
  x.UtdfCombinedFormat = false;
  // Reset before reading, because a start of 0 is taken below to mean that the volume file yielded
  // no counts at all.
  x.UtdfFoundFrom = x.UtdfFoundTo = 0;
  x.UtdfCountsInRange = false;
  UtdfSeparateTables tables(x);
  int done = 0;
  // Counts a step and asks whether to go on. Without a progress window there is nothing to cancel,
  // so the answer is then true.
  auto goOn = [&] { return !progress || progress->step(++done); };
  for (int slot = UtdfTimingSlot; slot <= UtdfLayoutSlot; ++slot) {
    tables.table(slot)->ReadFromFile(fileNames[size_t(slot)]);
    if (!goOn()) return false;
  }
  const QString& volume = fileNames[UtdfVolumeSlot];
  // Volumes are optional: with no such file the import goes on with the four tables already read.
  if (volume.isEmpty() || !QFileInfo(volume).isFile()) return true;
  tables.volume.ReadFromFile(volume);
  if (!goOn()) return false;
  // The question makes sense only when counts were found but lie outside the range. With no counts
  // found there is no other range to offer.
  if (x.UtdfCountsInRange || x.UtdfFoundFrom == 0) return true;
  const PromptButton answer = messageDlg(
      QStringLiteral("The Volume Data file has no counts in the \"From - To\" range you selected.\r\nThe counts in the "
                     "file are between %1 and %2.\r\nWould you like to use these volume counts anyway?")
          .arg(longDateTime(x.UtdfFoundFrom), longDateTime(x.UtdfFoundTo)),
      PromptKind::Confirmation, PbYes | PbNo | PbHelp, UtdfHelpContext);
  // A No refuses these counts but not the import, hence true.
  if (answer != PbYes) return true;
  // The range is widened to the span found in the file and set through SetUtdfVolumeRange before
  // the second read, so that the same counts now fall inside it.
  x.UtdfVolumeFrom = x.UtdfFoundFrom;
  x.UtdfVolumeTo = x.UtdfFoundTo;
  SetUtdfVolumeRange(x.UtdfVolumeFrom, x.UtdfVolumeTo);
  tables.volume.ReadFromFile(volume);
  return goOn();
}

// Divides the link speeds of metric separate files by the speed factor; data in the combined
// format is left as read. Missing speeds are skipped so that their marker survives. It must run
// once per exchange, as a second call would divide again.
void ConvertUtdfDataUnits(TUtdfExchange& x) {
  if (x.UtdfCombinedFormat || !x.UtdfMetric) return;
  for (const auto& node : x.UtdfNodeList)
    for (TUtdfLinkData& link : node->Layout.Links)
      if (!UtdfIsMissing(link.Speed)) link.Speed = float(link.Speed / UtdfSpeedFactor);
}

// Works in two passes. The first gives signals without plans of their own a copy of their
// controller's plans; the second keeps the plan IDs found at every controlling node whose timings
// were read. An empty result makes CheckCommonUtdfPlans refuse the import.
void CollectCommonUtdfPlanIds(TUtdfExchange& x) {
  x.UtdfCommonPlanIds.clear();
  if (x.UtdfNodeList.empty()) return;
  // Plans copied here name no nodes: the controllers stay as indexed.
  const UtdfControllerIndex controllers(x);
  for (const auto& node : x.UtdfNodeList) {
    TUtdfIntersection& n = *node;
    // Nodes with their own plans keep them, and nodes that run themselves have nobody to copy
    // from.
    if (!n.TimingPlans.empty() || !n.IsSignalized()) continue;
    TUtdfIntersection* c = n.ControllerNode();
    if (!c || c == &n) continue;
    n.TimingPlans = c->TimingPlans;
    for (TUtdfTimingPlan& plan : n.TimingPlans) plan.NodeIds = {};
    // One non-zero value in one phase is enough to count as the node's own phase data. The
    // controller's phases must not overwrite it, so they are copied only when the node has none.
    bool anyPhaseData = false;
    for (const TUtdfPhaseData& ph : n.Phases)
      if (ph.exists() || ph.Start != 0 || ph.End != 0 || ph.MaxGreen != 0 || ph.MinSplit != 0) anyPhaseData = true;
    if (!anyPhaseData) {
      n.Phases = c->Phases;
      // The ring phase lists were derived from the phases just replaced, so they are dropped
      // together with them.
      n.FreeRingPhaseLists();
    }
  }
  bool first = true;
  for (const auto& node : x.UtdfNodeList) {
    TUtdfIntersection& n = *node;
    // Nodes run by another one, and nodes whose timings were not read, have no say here; otherwise
    // a node without a plan table would empty the common list.
    if (!n.IsSignalized() || n.ControllerNode() != &n || !(n.TablesRead & UtdfReadTimings)) continue;
    if (first) {
      // The first such node seeds the list and the later ones can only shorten it, so its order is
      // kept. With A, B, C at the first and C, A at the second, A, C remains. PlanIndexOf gives
      // the plan count when an ID is not found.
      for (const TUtdfTimingPlan& plan : n.TimingPlans) x.UtdfCommonPlanIds << plan.PlanID;
      first = false;
      continue;
    }
    QStringList kept;
    for (const QString& id : x.UtdfCommonPlanIds)
      if (n.PlanIndexOf(id) < int(n.TimingPlans.size())) kept << id;
    x.UtdfCommonPlanIds = kept;
  }
}

// Picks one cycle length for network plan p from the cycles that the signalized nodes have under
// the plan ID. With no positive cycle among them, or with p out of range, the plan keeps the cycle
// it has.
void ChooseNetworkCycleLength(TUtdfExchange& x, int p, const QString& id) {
  TNetworkTimingPlanRecordArray& plans = NetworkTimingPlans();
  if (p < 0 || p >= int(plans.size())) return;
  std::vector<float> cycles;
  for (const auto& node : x.UtdfNodeList) {
    if (!node->IsSignalized()) continue;
    const int e = node->PlanIndexOf(id);
    if (e < int(node->TimingPlans.size()) && node->TimingPlans[size_t(e)].CL > 0)
      cycles.push_back(node->TimingPlans[size_t(e)].CL);
  }
  if (cycles.empty()) return;
  std::stable_sort(cycles.begin(), cycles.end(),
                   [](float a, float b) { return Round((double(a) - b) * 10.0) < 0; });
  // Groups of equal cycles; the largest wins, the shortest on a tie, and the
  // mean of all when every cycle is different.
  std::vector<std::pair<float, int>> groups;
  for (float c : cycles) {
    if (!groups.empty() && groups.back().first == c)
      ++groups.back().second;
    else
      groups.emplace_back(c, 1);
  }
  // With a single group its cycle is taken as it is, which also covers a network with one signal.
  double chosen = groups.front().first;
  if (groups.size() > 1) {
    const auto best = std::max_element(groups.begin(), groups.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    // max_element returns the first of equal maxima and the groups run upwards, which is what
    // favours the shortest. Cycles 80, 90, 90, 100, 100 form groups of 1, 2 and 2, and 90 is
    // chosen.
    if (best->second > 1) {
      chosen = best->first;
    } else {
      // Every group has one member here, so the sum over the groups is the sum over the nodes: 80,
      // 90 and 130 give 100.
      double sum = 0;
      for (const auto& g : groups) sum += g.first;
      chosen = sum / double(groups.size());
    }
  }
  // The lower bound of 1 keeps later divisions by the cycle away from zero and tiny values.
  plans[size_t(p)].CycleLength = float(std::max(chosen, 1.0));
}

// ---------------------------------------------------------------- nodes

void PrepareForImport(TUtdfIntersection& n) {
  // Gets a node ready for the steps that follow. A node of type 0 with a single leg and no signal
  // becomes type 1, which BuildArtery does not start from and which the volume report and the
  // import notes pass over.
  int legs = 0;
  for (const TUtdfLinkData& link : n.Layout.Links)
    if (link.NeighbourId != 0) ++legs;
  if (legs == 1 && n.Layout.NodeType == 0 && !n.IsSignalized()) n.Layout.NodeType = 1;
  TUtdfIntersection* c = n.ControllerNode();
  // A node run by another one takes over the controller's timing and phasing marks, since its
  // timings come from there. The other marks still tell what was read for the node itself.
  if (c && c != &n) n.TablesRead |= c->TablesRead & (UtdfReadTimings | UtdfReadPhasings);
}

// Gathers legs whose neighbour is not among the nodes read. Nothing is shown yet:
// BuildDiagramsFromUtdfData shows the box once, after the arterials are built.
void ReportMissingNeighbours(TUtdfExchange& x, TUtdfIntersection& n, TScrollableWarning& box) {
  for (const TUtdfLinkData& link : n.Layout.Links)
    if (link.NeighbourId != 0 && !x.FindUtdfNode(link.NeighbourId, false)) box.AddMissingNode(n.NodeId, link.NeighbourId);
}

// Fits up to eight compass legs into four bounds. An entry of ApproachMap holds the direction at
// index 0 and the movements serving as through, left and right at 1, 2 and 3. Directions are
// settled first, because the choice of movements depends on them; what finds no place is noted at
// the end.
void AssignApproachDirections(TUtdfExchange& x, TUtdfIntersection& n) {
  auto& map = n.ApproachMap;
  // The default pairs a bound with the direction of the same number and the usual movements. It
  // stands for nodes whose legs are all orthogonal, unless there are exactly two.
  for (int i = 0; i < UtdfBoundCount; ++i) map[size_t(i)] = {uint8_t(i), UtdfT, UtdfL, UtdfR};
  n.WalkedDirections = 0;
  int orthogonal = 0, diagonal = 0, orthogonalBare = 0, diagonalBare = 0;
  for (int leg = 0; leg < UtdfDirectionCount; ++leg) {
    if (n.Layout.Links[leg].NeighbourId == 0) continue;
    // A leg is bare when no lanes lead along it towards the node, as on a street that is one-way
    // outwards.
    const bool bare = n.DirectionLanes(UtdfOppositeDirection[leg]) == 0;
    if (leg < 4) {
      ++orthogonal;
      orthogonalBare += bare;
    } else {
      ++diagonal;
      diagonalBare += bare;
    }
  }
  const int legs = orthogonal + diagonal;
  // Turns clockwise from the start to the next direction with a leg and stores where it ends, even
  // if no leg was found. A bound other than the reference may not step onto the reference's
  // direction: it stays just before it, so the two never swap or share.
  auto rotate = [&](uint8_t b, uint8_t start, bool needLanes, bool limited, uint8_t reference) {
    uint8_t d = start;
    for (int i = 0; i < (limited ? 3 : 8); ++i) {
      if (b == reference || UtdfClockwiseDirection[d] != UtdfBoundDirection(n, reference)) d = UtdfClockwiseDirection[d];
      if (legExists(n, d) && (!needLanes || n.DirectionLanes(d) > 0)) break;
    }
    map[UtdfBoundIndex(b)][0] = d;
  };
  static constexpr uint8_t Order[UtdfDirectionCount] = {UtdfN, UtdfS, UtdfE, UtdfW, UtdfNE, UtdfSW, UtdfSE, UtdfNW};
  auto boundOf = [](uint8_t d) { return uint8_t(UtdfNB + (d & 3)); };
  // A node with two legs is a bend or a plain crossing point, and its legs become opposite bounds
  // so that a street runs through. With traffic heading N and E, northbound takes N, and
  // southbound turns from N past NE and takes E.
  if (legs == 2) {
    for (uint8_t l : Order)
      if (legExists(n, l)) {
        const uint8_t b = boundOf(l);
        // Starting one step counterclockwise makes the first clockwise step land on the leg
        // itself.
        rotate(b, UtdfCounterClockwiseDirection[l], false, false, b);
        rotate(UtdfOppositeBound(b), UtdfBoundDirection(n, b), false, false, b);
        break;
      }
  } else if (orthogonal == 0) {
    // Diagonal legs alone need no search: the four bounds are shifted together by 45 degrees.
    map[0][0] = UtdfNE;
    map[1][0] = UtdfSW;
    map[2][0] = UtdfSE;
    map[3][0] = UtdfNW;
  } else if (diagonal > 0) {
    // With both kinds of legs, the kind with more laned legs supplies the first bound; equal
    // non-zero numbers, or exactly one orthogonal leg with lanes, favour the orthogonal kind. Two
    // orthogonal against three diagonal legs with lanes therefore start at index 4, the first
    // diagonal in Order.
    const int orthogonalWithLanes = orthogonal - orthogonalBare;
    const int diagonalWithLanes = diagonal - diagonalBare;
    const bool fromNorth = orthogonalWithLanes > diagonalWithLanes ||
                           (orthogonalWithLanes == diagonalWithLanes && orthogonalWithLanes > 0) ||
                           orthogonalWithLanes == 1;
    const int start = fromNorth ? 0 : 4;
    for (int i = 0; i < UtdfDirectionCount; ++i) {
      const uint8_t l = Order[(start + i) % UtdfDirectionCount];
      if (!legExists(n, l)) continue;
      const uint8_t first = boundOf(l);
      // Beyond four legs some have to be left out, so bare ones are passed over first. With four
      // or fewer legs a bare leg is still worth a bound.
      const bool needLanes = orthogonalBare + diagonalBare > 0 && legs > 4;
      // With three legs a bound may look at most three steps ahead; it then stops without a leg
      // and does not run on into the next bound's street.
      const bool limited = legs < 4;
      uint8_t b = first;
      uint8_t from = UtdfCounterClockwiseDirection[l];
      // The bounds are filled in right-turn order, each search starting where the last one ended,
      // so the approaches keep their clockwise order around the node.
      for (int k = 0; k < UtdfBoundCount; ++k) {
        rotate(b, from, needLanes, limited, first);
        from = UtdfBoundDirection(n, b);
        b = UtdfRightTurnBound(b);
      }
      break;
    }
  }

  // Three legs of both kinds whose streets run in no shared ring: the
  // bound without a leg gives its direction to a neighbour.
  if (legs == 3 && orthogonal > 0 && diagonal > 0 && !n.DirectionsShareRing(UtdfBoundDirection(n, UtdfNB), UtdfBoundDirection(n, UtdfSB)) &&
      !n.DirectionsShareRing(UtdfBoundDirection(n, UtdfEB), UtdfBoundDirection(n, UtdfWB))) {
    // Here m is the first bound without a leg, and R, L and O are the bounds to its right, to its
    // left and opposite.
    uint8_t m = UtdfWB;
    for (uint8_t b : UtdfBounds)
      if (!legExists(n, UtdfBoundDirection(n, b))) {
        m = b;
        break;
      }
    const uint8_t R = UtdfRightTurnBound(m), L = UtdfLeftTurnBound(m), O = UtdfOppositeBound(m);
    // Both directions are read before the map is written, since the writes change what
    // UtdfBoundDirection returns. With m westbound, northbound at N and southbound at S, westbound
    // takes N, northbound moves to NE and eastbound to SE.
    auto firstRotation = [&] {
      const uint8_t r = UtdfBoundDirection(n, R), l = UtdfBoundDirection(n, L);
      map[UtdfBoundIndex(m)][0] = r;
      map[UtdfBoundIndex(R)][0] = UtdfClockwiseDirection[r];
      map[UtdfBoundIndex(O)][0] = UtdfCounterClockwiseDirection[l];
    };
    // The mirror image of the rotation above: for the same node westbound takes S, southbound
    // moves to SE and eastbound to NE.
    auto secondRotation = [&] {
      const uint8_t r = UtdfBoundDirection(n, R), l = UtdfBoundDirection(n, L);
      map[UtdfBoundIndex(m)][0] = l;
      map[UtdfBoundIndex(L)][0] = UtdfCounterClockwiseDirection[l];
      map[UtdfBoundIndex(O)][0] = UtdfClockwiseDirection[r];
    };
    if (n.DirectionsShareRing(UtdfBoundDirection(n, O), UtdfBoundDirection(n, R))) {
      firstRotation();
    } else if (n.DirectionsShareRing(UtdfBoundDirection(n, O), UtdfBoundDirection(n, L))) {
      secondRotation();
    } else if (n.Layout.NodeType == 3) {
      // The unit vector from the neighbour to the node, that is, the real heading of the approach.
      // A neighbour that was not read gives a zero vector, whose products are 0 and so count as a
      // right angle.
      auto unit = [&](uint8_t b) {
        UtdfUnitVector v{0, 0};
        const TUtdfIntersection* nb =
            x.FindUtdfNode(n.Layout.Links[UtdfOppositeDirection[UtdfBoundDirection(n, b)]].NeighbourId, false);
        if (!nb) return v;
        v.x = double(n.Layout.X) - nb->Layout.X;
        v.y = double(n.Layout.Y) - nb->Layout.Y;
        double len = std::hypot(v.x, v.y);
        // Two nodes at the same coordinates would otherwise divide by zero.
        if (len == 0) len = 1;
        v.x /= len;
        v.y /= len;
        return v;
      };
      auto dot = [](UtdfUnitVector a, UtdfUnitVector b) { return a.x * b.x + a.y * b.y; };
      const UtdfUnitVector r = unit(R), l = unit(L), o = unit(O);
      // The products are cosines: near 1 for like headings, near -1 for opposed ones.
      const double sm = dot(r, l), sr = dot(r, o), sl = dot(l, o);
      // If R and L are the most opposed pair, they already form the street and nothing moves.
      // Headings N, S and E for R, L and O give sm = -1 and sr = sl = 0, so the map stays.
      // Otherwise O's closer heading, R or L, selects the rotation.
      if (!(sr >= sm && sm <= sl)) {
        if (sr >= sl)
          firstRotation();
        else
          secondRotation();
      }
    }
  }

  // Which movements serve as through, left and right.
  const bool threeMixedLegs = legs == 3 && orthogonal > 0 && diagonal > 0;
  for (uint8_t b : UtdfBounds) {
    const uint8_t d = UtdfBoundDirection(n, b);
    // A bound without a leg keeps the default movements; no movement can be tested for it.
    if (!legExists(n, d)) continue;
    auto& e = map[UtdfBoundIndex(b)];
    static constexpr uint8_t LeftToRight[6] = {UtdfU, UtdfL2, UtdfL, UtdfT, UtdfR, UtdfR2};
    static constexpr uint8_t ThroughSearch[6] = {UtdfL2, UtdfL, UtdfT, UtdfR, UtdfR2, UtdfU};
    bool exists[UtdfMovementCount];
    int count = 0;
    for (int m = 0; m < UtdfMovementCount; ++m) count += (exists[m] = n.MovementExists(d, m));
    // Three movements are dealt out from left to right whatever their names: L, R and R2 become
    // left, through and right. A U-turn counts as the leftmost one.
    if (count == 3) {
      int k = 0;
      uint8_t found[3] = {};
      for (uint8_t m : LeftToRight)
        if (exists[m]) found[k++] = m;
      e[2] = found[0];
      e[1] = found[1];
      e[3] = found[2];
    } else if (count == 1) {
      // A single movement becomes the through movement, whatever its kind, so that the approach
      // has one.
      for (uint8_t m : ThroughSearch)
        if (exists[m]) {
          e[1] = m;
          break;
        }
    } else if (exists[UtdfT]) {
      // The real through movement stays. A sharper turn fills a side only when the usual turn on
      // that side is absent.
      if (!exists[UtdfR] && exists[UtdfR2]) e[3] = UtdfR2;
      if (!exists[UtdfL] && exists[UtdfL2]) e[2] = UtdfL2;
    } else if (exists[UtdfR] && exists[UtdfR2]) {
      // Without a through movement but with two right turns, the gentler one serves as through and
      // the sharper one as right. The next branch does the same for the left side.
      e[1] = UtdfR;
      e[3] = UtdfR2;
      if (!exists[UtdfL] && exists[UtdfL2]) e[2] = UtdfL2;
    } else if (exists[UtdfL] && exists[UtdfL2]) {
      e[1] = UtdfL;
      e[2] = UtdfL2;
      if (!exists[UtdfR] && exists[UtdfR2]) e[3] = UtdfR2;
    } else if (threeMixedLegs) {
      // A bound with a leg to its left keeps a lone left turn as left, and a lone right turn
      // becomes through if the right also has a leg. With no leg to the left, the left turn itself
      // serves as through.
      if (legExists(n, UtdfBoundDirection(n, UtdfLeftTurnBound(b)))) {
        if (exists[UtdfL2] && !exists[UtdfL]) e[2] = UtdfL2;
        if (exists[UtdfL] && !exists[UtdfL2]) e[2] = UtdfL;
        if (legExists(n, UtdfBoundDirection(n, UtdfRightTurnBound(b)))) {
          if (exists[UtdfR2] && !exists[UtdfR]) e[1] = UtdfR2;
          if (exists[UtdfR] && !exists[UtdfR2]) e[1] = UtdfR;
        }
      } else {
        if (exists[UtdfL2] && !exists[UtdfL]) e[1] = UtdfL2;
        if (exists[UtdfL] && !exists[UtdfL2]) e[1] = UtdfL;
      }
    }
  }
  // Set before the early return below, so that nodes that get no notes also count as assigned.
  n.DirectionsAssigned = true;

  // What the four approaches cannot hold.
  if (n.Layout.NodeType != 0 || !(n.TablesRead & UtdfReadLanes)) return;
  // Reports laned approaches that no bound took, such as the fifth leg of a node with five laned
  // legs.
  for (int d = 0; d < UtdfDirectionCount; ++d) {
    if (!legExists(n, d) || n.DirectionLanes(d) == 0) continue;
    bool kept = false;
    for (const auto& e : map) kept = kept || e[0] == d;
    if (!kept)
      x.NoteUtdfImport(n.NodeId, QStringLiteral("the %1 approach (from node %2) has no place among four approaches")
                                     .arg(QLatin1String(UtdfDirectionNames[d]))
                                     .arg(n.Layout.Links[UtdfOppositeDirection[d]].NeighbourId));
  }
  static const char* const Roles[4] = {"", "through", "left", "right"};
  static constexpr uint8_t Usual[4] = {0, UtdfT, UtdfL, UtdfR};
  for (uint8_t b : UtdfBounds) {
    const auto& e = map[UtdfBoundIndex(b)];
    if (!legExists(n, e[0])) continue;
    // Only a substitute movement that exists in the direction taken is noted; a default for an
    // absent movement has lost nothing.
    for (int k = 1; k < 4; ++k)
      if (e[k] != Usual[k] && n.MovementExists(e[0], e[k]))
        x.NoteUtdfImport(n.NodeId, QStringLiteral("%1bound %2 movement taken from %3%4")
                                       .arg(UtdfBoundWord(b).toLower(), QLatin1String(Roles[k]),
                                            QLatin1String(UtdfDirectionNames[e[0]]),
                                            QLatin1String(UtdfMovementNames[e[k]])));
  }
}

// ---------------------------------------------------------------- arteries

void FinishUtdfArtery(TDiagramForm& w) {
  FitHorizontalScale(w);
  PlaceFirstIntersection(w);
  // The window's layouts and the network's plans are separate lists, so the shorter one sets the
  // limit.
  const size_t planCount = std::min(w.FTimingPlanLayouts.size(), NetworkTimingPlans().size());
  for (size_t i = 0; i < planCount; ++i) FitVerticalScale(w, w.FTimingPlanLayouts[i], PlanCycleLength(int(i)));
  ArterialParmRecord& artery = w.ArterialParms();
  const double f = SpeedUnitFactor(UnitPrefs.SpeedUnit);
  // Rounds down to a multiple of 5 in the user's speed unit and converts back. With a factor of 2,
  // 58.952 becomes 55 and is stored as 27.5.
  const float defaultPosted = float(double(Trunc(29.476 * f / 5.0)) * 5.0 / f);
  int referenceCount[OffsetReferencePointCount] = {};
  int maxLanes[2] = {0, 0};
  for (int d = 0; d < 2; ++d) {
    // Direction 0 runs from the first intersection through Next, direction 1 from the last through
    // Previous, so both loops go in the direction of travel.
    auto step = [d](IntersectionLink* x) { return d == 0 ? x->Next : x->Previous; };
    IntersectionLink* start = d == 0 ? w.FFirstIntersection : w.FLastIntersection;
    // The diagram keeps at each intersection the speed of the link leaving it.
    for (IntersectionLink* x = start; x; x = step(x)) {
      IntersectionLink* further = step(x);
      for (size_t p = 0; p < x->Parameters().Timings.size(); ++p) {
        ApproachTimingRecord& a = x->Parameters().Timings[p].Approaches[d];
        if (further && p < further->Parameters().Timings.size()) {
          const ApproachTimingRecord& b = further->Parameters().Timings[p].Approaches[d];
          // The import leaves at an intersection the speed of the link arriving there, so the
          // value is fetched from the next one. Going with the travel, that one is read before it
          // is changed: 30, 40, 50 becomes 40, 50, 50. The last intersection keeps its own speed.
          a.DesignSpeed = b.DesignSpeed;
          a.PostedSpeed = b.PostedSpeed;
        }
        // Design and posted speed are replaced together, so a missing design speed never stays
        // beside an unrelated posted one.
        if (a.DesignSpeed <= 0) {
          a.DesignSpeed = 27.976f;
          a.PostedSpeed = defaultPosted;
        }
      }
    }
    for (IntersectionLink* x = start; x; x = step(x)) {
      IntersectionRecord& r = x->Parameters().Record;
      // Counted during the first direction only, or each intersection would count twice. The range
      // test protects the array from unknown codes.
      if (d == 0 && r.OffsetReferencePoint < OffsetReferencePointCount) ++referenceCount[r.OffsetReferencePoint];
      int lanes = 0;
      for (const LaneGroupRecord& g : r.Approaches[d].LaneGroups) lanes += g.Lanes;
      maxLanes[d] = std::max(maxLanes[d], lanes);
      // An intersection heading the way the arterial does needs no orientation of its own and gets
      // 0. BuildArtery must therefore have settled the arterial's orientation before calling this
      // method.
      if (r.Orientation == artery.Orientation) r.Orientation = 0;
      // With through lanes only in the other direction, the band of this direction cannot pass the
      // intersection and stops there, in every timing plan.
      if (r.Approaches[d].LaneGroups[LGThrough].Lanes == 0 && r.Approaches[1 - d].LaneGroups[LGThrough].Lanes > 0)
        for (IntersectionTimingRecord& t : x->Parameters().Timings) t.Directions[d].Bands[0].Action = BAStop;
    }
    // The band starts at the upstream end, unless the step above has already stopped it there.
    if (start)
      for (IntersectionTimingRecord& t : start->Parameters().Timings)
        if (t.Directions[d].Bands[0].Action != BAStop) t.Directions[d].Bands[0].Action = BAStart;
  }
  for (int d = 0; d < 2; ++d)
    if (artery.OneWay == TwoWay && maxLanes[d] == 0 && maxLanes[1 - d] > 0) artery.OneWay = uint8_t(d);
  // The search begins with the arterial's present reference point and needs a strictly larger
  // count to leave it, so a tie with another code keeps the present one.
  int best = artery.OffsetReferencePoint < OffsetReferencePointCount ? artery.OffsetReferencePoint : 0;
  for (int code = 0; code < OffsetReferencePointCount; ++code)
    if (referenceCount[code] > referenceCount[best]) best = code;
  artery.OffsetReferencePoint = uint8_t(best);
}

// Builds one arterial from the street that runs through the node along b: it goes back to the far
// end, then forward from signal to signal. It needs two signals; a street with fewer gets no
// window.
void BuildArtery(TUtdfExchange& x, TUtdfIntersection& node, uint8_t b) {
  // Walked marks stop a street from being built again when the caller comes to its other nodes.
  if (node.IsWalked(b)) return;
  if (!node.MovementExists(UtdfBoundDirection(node, b), UtdfT) && !node.MovementExists(UtdfBoundDirection(node, UtdfOppositeBound(b)), UtdfT))
    return;
  if (node.Layout.NodeType == 1 || node.Layout.NodeType == 2) return;

  // Back to the far end of the street; a node passed before ends the walk.
  std::unordered_set<const TUtdfIntersection*> passed{&node};
  TUtdfIntersection* farEnd = &node;
  uint8_t back = UtdfOppositeBound(b);
  for (;;) {
    // NextUtdfNode changes the bound it is given, since a street may bend. The copy keeps the
    // bound valid for the present far end when the step fails.
    uint8_t nb = back;
    TUtdfIntersection* next = x.NextUtdfNode(farEnd, nb);
    if (!next || !passed.insert(next).second) break;
    farEnd = next;
    back = nb;
  }
  // The walk went backwards, so the direction of the arterial at the far end is the opposite of
  // the last bound.
  uint8_t bound = UtdfOppositeBound(back);
  TUtdfIntersection* first = farEnd;
  double leadIn = 0;
  bool walked = false;
  // A far end with a signal is the first intersection itself and is marked here. Otherwise the
  // first signal ahead is sought, and leadIn takes the distance to it.
  if (farEnd->IsSignalized()) {
    farEnd->MarkWalked(bound);
  } else {
    first = x.NextSignalizedUtdfNode(farEnd, bound, leadIn, walked);
  }
  if (!first) return;
  const uint8_t firstBound = bound;
  double distance = 0;
  TUtdfIntersection* current = x.NextSignalizedUtdfNode(first, bound, distance, walked);
  // Checked before the window is made, so that a lone signal, a street already walked or a loop
  // back to the first signal leaves no empty arterial behind.
  if (!current || walked || current == first) return;

  TDiagramForm* w = CreateArterialFrame(false, false);
  if (!w) return;
  ArterialParmRecord& artery = w->ArterialParms();
  w->Caption.clear();
  artery.Name.assign(QString());
  // While building, the arterial's orientation serves as the bound at the node being added. It is
  // set before each ApplyToIntersection and read back for the next step.
  artery.Orientation = firstBound;
  const UtdfApplyOptions options;
  ApplyToIntersection(x, *first, *w, *InsertIntersection(w, 1, false), leadIn, options);
  artery.Orientation = bound;
  // An arterial never takes a node it already holds.
  std::unordered_set<const TUtdfIntersection*> held{first};
  for (int n = 2; current; ++n) {
    held.insert(current);
    ApplyToIntersection(x, *current, *w, *InsertIntersection(w, n, false), distance, options);
    // A copy again: the arterial takes the new bound only after the next node has passed the test
    // against those held.
    uint8_t nextBound = artery.Orientation;
    TUtdfIntersection* next = x.NextSignalizedUtdfNode(current, nextBound, distance, walked);
    if (!next || held.count(next)) break;
    artery.Orientation = nextBound;
    current = next;
  }
  NameArteryIfUnnamed(*w, QStringLiteral("(Unnamed artery)"));
  // The streets may bend, so the orientation most intersections have becomes the arterial's, the
  // lowest code winning a tie. This replaces the running value used above and must come before
  // FinishUtdfArtery, which compares against it.
  int counts[8] = {};
  for (IntersectionLink* i = w->FFirstIntersection; i; i = i->Next) ++counts[i->Parameters().Record.Orientation & 7];
  int most = 0;
  for (int code = 1; code < 8; ++code)
    if (counts[code] > counts[most]) most = code;
  artery.Orientation = uint8_t(most);
  FinishUtdfArtery(*w);
}

// Corrects the offset of either the controller's intersection or the node's in the current plan,
// so that their through phases fit the file. It serves pairs whose phases differ and which can
// share no more than offsets. If either lacks the plan, or no correction can be found, nothing
// changes.
void AlignControllerOffsets(TDiagramForm* cDiagram, IntersectionLink* C, TDiagramForm* nDiagram, IntersectionLink* N,
                            TUtdfIntersection& controllerNode, TUtdfIntersection& node) {
  const int plan = CurrentPlanIndex();
  if (!cDiagram || !nDiagram || !C || !N) return;
  const UtdfThroughStarts cStarts = controllerNode.ThroughPhaseStarts();
  const UtdfThroughStarts nStarts = node.ThroughPhaseStarts();

  // Both on one diagram, through the first link slot.
  auto firstLinked = [](IntersectionLink* x, TDiagramForm*& window, IntersectionLink*& linked) {
    const LinkSlot& s = x->Parameters().Record.LinkSlots[0];
    window = StrictArterialFrameAt(s.Artery);
    linked = window ? IntersectionAt(window, s.Intersection) : nullptr;
  };
  // An intersection may appear on several diagrams. The linked copies are tried so that both are
  // measured on one: the controller's copy on the node's diagram, the reverse, then copies of both
  // on a third. If none fits, the two diagrams given are used.
  if (cDiagram != nDiagram) {
    TDiagramForm* cw = nullptr;
    TDiagramForm* nw = nullptr;
    IntersectionLink* cl = nullptr;
    IntersectionLink* nl = nullptr;
    firstLinked(C, cw, cl);
    firstLinked(N, nw, nl);
    if (nDiagram == cw && cl) {
      C = cl;
      cDiagram = cw;
    } else if (cDiagram == nw && nl) {
      N = nl;
      nDiagram = nw;
    } else if (cw && cw == nw && cl && nl) {
      C = cl;
      N = nl;
      cDiagram = nDiagram = cw;
    }
  }
  IntersectionRecord& cr = C->Parameters().Record;
  IntersectionRecord& nr = N->Parameters().Record;
  IntersectionTimingRecord* ct = C->Parameters().Timing(plan);
  IntersectionTimingRecord* nt = N->Parameters().Timing(plan);
  // The timings are looked up after the swap to linked copies, so they belong to the intersections
  // finally chosen.
  if (!ct || !nt) return;
  const int cOrientation = EffectiveForwardOrientation(cDiagram->ArterialParms(), cr);
  const int nOrientation = EffectiveForwardOrientation(nDiagram->ArterialParms(), nr);
  // Approach 0 is along the arterial and 2 on the cross street. MapApproach finds the same
  // approach at the node, whose diagram may be oriented differently.
  int aC = cr.OffsetReferencesCrossStreet ? 2 : 0;
  int aN = MapApproach(aC, nOrientation, cOrientation);
  const int point = cr.OffsetReferencePoint;
  auto type = [](const IntersectionTimingRecord& t, int a) { return int(t.Approaches[a].LeftTurnPhasing); };
  auto lagging = [](int k) { return k == LTPNone || k == LTPLag || k == LTPSplitLag; };
  auto leading = [](int k) { return k == LTPNone || k == LTPLead || k == LTPLeadLag || k == LTPSplitLead; };
  const int oC = OppositeApproach[aC], oN = OppositeApproach[aN];
  // Both change to the opposite approach together or not at all, or different approaches would be
  // compared. Reference points 0 to 2 ask for no or lagging left turns there at both
  // intersections, 3 and up for no or leading ones.
  if ((point < 3 && lagging(type(*ct, oC)) && lagging(type(*nt, oN))) ||
      (point >= 3 && leading(type(*ct, oC)) && leading(type(*nt, oN)))) {
    aC = oC;
    aN = oN;
  }
  const int tC = type(*ct, OppositeApproach[aC]), tN = type(*nt, OppositeApproach[aN]);
  // Decides whose offset moves. With point 0, a leading left at the controller and none at the
  // node, the node moves; with no left turn at either and point 0 it is the node too, by the same
  // first condition.
  const bool adjustN = (point < 3 && (tC == LTPNone || tC == LTPLead || tC == LTPSplitLead) && lagging(tN)) ||
                       (point >= 3 && lagging(tC)) || (tC != LTPNone && tN == LTPNone);
  const double cycle = PlanCycleLength(plan);
  auto startCorrection = [&](TUtdfIntersection& u, const UtdfThroughStarts& starts, TDiagramForm* d,
                             const IntersectionRecord& r, const IntersectionTimingRecord& t, double& correction) {
    const int orientation = EffectiveForwardOrientation(d->ArterialParms(), r);
    for (int i = 0; i < UtdfBoundCount; ++i) {
      // The first bound with a known through start decides. If it matches no approach of the
      // diagram, the correction fails and the ring positions are used below.
      if (!(starts.Bounds & (1u << i))) continue;
      const int a = UtdfApproachOfBound(orientation, uint8_t(UtdfNB + i));
      if (a < 0) return false;
      // The file's start, as a percentage of the adjusted cycle, less the start the diagram shows.
      // A start of 27 in a cycle of 90 is 30 percent; if the diagram has 25, the correction is 5.
      correction = SafeDiv(starts.Start[i] * 100.0, cycle * AdjustedCycleFactor(t.AdjustedCycle)) -
                   ThroughStartOffsetPercent(d->ArterialParms(), r, t, false, a, cycle);
      (void)u;
      return true;
    }
    return false;
  };
  double correction = 0;
  bool found = false;
  if (adjustN) found = startCorrection(node, nStarts, nDiagram, nr, *nt, correction);
  else found = startCorrection(controllerNode, cStarts, cDiagram, cr, *ct, correction);
  if (!found) {
    // Without a start from the file the through movements are compared in the rings instead, at
    // their start for points 0 to 2 and at yellow for the rest.
    const int kind = point <= 2 ? RPStart : RPYellow;
    double pc = 0, pn = 0;
    if (FindMovementInRings(cDiagram->ArterialParms(), cr, *ct, pc, MVThrough, aC, kind, cycle) &&
        FindMovementInRings(nDiagram->ArterialParms(), nr, *nt, pn, MVThrough, aN, kind, cycle)) {
      correction = adjustN ? -(pc - pn) : (pc - pn);
      found = true;
    }
  }
  if (!found) return;
  IntersectionTimingRecord& moved = adjustN ? *nt : *ct;
  double offset = moved.Offset + correction;
  // The sum can leave the range of one cycle, so it is wrapped before it is stored.
  WrapPercent(offset);
  moved.Offset = float(offset);
  // Other copies of the moved intersection hold the same offset and must follow it.
  SyncLinkedCopies(adjustN ? nDiagram : cDiagram, adjustN ? N : C);
}

// ---------------------------------------------------------------- building

void ShowUtdfWarningBox(TScrollableWarning& box, const QString& label, const QStringList& warnings,
                        const QString& warningsHeading) {
  // Nothing to tell means no box at all.
  if (box.StringList.isEmpty() && warnings.isEmpty()) return;
  box.WarningLabel.clear();
  // With missing nodes alone, the label is shown as the box's own. When there are warnings too,
  // the label moves to the head of the list, so that each heading stands above its own lines.
  if (warnings.isEmpty()) {
    box.WarningLabel = label;
  } else {
    if (!box.StringList.isEmpty()) box.StringList.prepend(label);
    if (!warningsHeading.isEmpty()) box.StringList << warningsHeading;
    box.StringList << warnings;
  }
  box.HelpContext = UtdfHelpContext;
  box.ShowModal();
}

// Tells the user that volumes are averages, over how many sets and from which times. It looks at
// nodes of type 0 only.
void ReportVolumeAveraging(TUtdfExchange& x) {
  if (x.UtdfNodeList.empty()) return;
  size_t fewest = SIZE_MAX, most = 0;
  double earliest = 0, latest = 0;
  int32_t earliestTime = INT32_MAX, latestTime = INT32_MIN;
  bool any = false;
  for (const auto& node : x.UtdfNodeList) {
    if (node->Layout.NodeType != 0) continue;
    // Nodes without counts take part as well, so the message may read "From 0 to 4".
    fewest = std::min(fewest, node->VolumeCounts.size());
    most = std::max(most, node->VolumeCounts.size());
    for (const TUtdfVolumeCount& c : node->VolumeCounts) {
      if (!any || c.TimeStamp < earliest) earliest = c.TimeStamp;
      if (!any || c.TimeStamp > latest) latest = c.TimeStamp;
      earliestTime = std::min(earliestTime, c.TimeOfDay);
      latestTime = std::max(latestTime, c.TimeOfDay);
      any = true;
    }
  }
  // With at most one set per node nothing was averaged, and no message is needed.
  if (most <= 1 || !any) return;
  const QString count = fewest == most ? QString::number(most)
                                       : QStringLiteral("From %1 to %2").arg(fewest).arg(most);
  auto timeOfDay = [](int32_t t) {
    // The time is a number with the minutes in its last two digits: 730 is padded to four places
    // and the colon goes before the last two, giving " 7:30".
    QString s = QString::asprintf("%4d", t);
    s.insert(s.size() - 2, u':');
    return s;
  };
  messageDlg(QStringLiteral("%1 sets of volume counts were used to calculate an average hourly volume.\r\nThe counts "
                            "were taken between %2 and %3, %4 to %5.")
                 .arg(count, longDate(earliest), longDate(latest), timeOfDay(earliestTime), timeOfDay(latestTime)),
             PromptKind::Information, PbOk | PbHelp, UtdfHelpContext);
}

// Turns the nodes into the diagrams of the document being built. The order matters: nodes are
// prepared, plans set up, arterials built, intersections linked, and bands and scales settled
// last, when the offsets are final.
void BuildDiagramsFromUtdfData(TUtdfExchange& x) {
  x.UtdfWarnings.clear();
  if (x.UtdfNodeList.empty()) return;
  CapacityUpdateBatch batch;
  const UtdfControllerIndex controllers(x);
  TScrollableWarning box;
  box.HelpContext = UtdfHelpContext;
  // Captured before the loop below changes the nodes, and handed back to the exchange near the
  // end, so that the tables as read survive the import.
  std::vector<std::shared_ptr<TUtdfReadTables>> readTables = CaptureUtdfReadTables(x);
  // All nodes are prepared before the first arterial is built, because a walk passes through nodes
  // anywhere in the list and needs their approach maps.
  for (const auto& node : x.UtdfNodeList) {
    PrepareForImport(*node);
    ReportMissingNeighbours(x, *node, box);
    AssignApproachDirections(x, *node);
    node->ComputeMissingCycles();
  }

  ResetTimingPlans();
  ResetDiagramDocument();
  TNetworkTimingPlanRecordArray& plans = NetworkTimingPlans();
  // There is at least one plan, even when no common ID was found.
  const int planCount = std::max<int>(1, int(x.UtdfCommonPlanIds.size()));
  plans.resize(size_t(planCount));
  // The first plan is made current, which is the plan AlignControllerOffsets works on.
  NetworkParms().CurrentTimingPlan = 0;
  for (int p = 0; p < planCount; ++p) {
    ResetTimingPlanRecord(plans[size_t(p)]);
    // The combined file's one plan has no ID: it keeps the default name.
    if (p < x.UtdfCommonPlanIds.size() && !x.UtdfCommonPlanIds[p].isEmpty())
      plans[size_t(p)].Name.assign(x.UtdfCommonPlanIds[p].left(63));
    if (p < x.UtdfCommonPlanIds.size()) ChooseNetworkCycleLength(x, p, x.UtdfCommonPlanIds[p]);
  }

  // The bounds form the outer loop: each bound is tried at every node before the next bound, and
  // the walked marks keep finished streets from coming up again.
  for (uint8_t b : UtdfBounds)
    for (size_t i = 0; i < x.UtdfNodeList.size(); ++i) BuildArtery(x, *x.UtdfNodeList[i], b);

  AutoLinkCommonIDs();

  const QString firstPlan = x.UtdfCommonPlanIds.isEmpty() ? QString() : x.UtdfCommonPlanIds.front();
  ResolveIntersectionLinks();
  for (const auto& node : x.UtdfNodeList) {
    TUtdfIntersection& n = *node;
    TUtdfIntersection* c = n.ControllerNode();
    if (!c || c == &n) continue;
    const int en = n.PlanIndexOf(firstPlan);
    // The phases differ when one with a split in the first plan is in use at the node but not at
    // its controller, or the reverse. Such a pair can link its offsets only; others share their
    // timings in full.
    bool differ = false;
    for (int i = 0; i < n.PhaseSlotCount(en) && !differ; ++i)
      if (n.PhaseSplit(en, i) > 0 && (n.PhaseUseCount(i) > 0) != (c->EffectivePhaseUseCount(i) > 0)) differ = true;
    TDiagramForm* nw = nullptr;
    TDiagramForm* cw = nullptr;
    IntersectionLink* N = nullptr;
    IntersectionLink* C = nullptr;
    FindIntersectionByID(n.NodeId, nw, N);
    FindIntersectionByID(c->NodeId, cw, C);
    const int kind = differ ? LKOffsetsOnly : LKAllTimings;
    // Both nodes must have become intersections, since nodes on no arterial have nothing to link.
    if (N && C && nw && cw && N != C) {
      // Aligned before the rings are joined, while the two offsets can still be changed
      // separately.
      if (differ) AlignControllerOffsets(cw, C, nw, N, *c, n);
      x.NoteUtdfImport(n.NodeId, differ ? QStringLiteral("offset aligned with node %1, which runs it").arg(c->NodeId)
                                        : QStringLiteral("timing shared with node %1, which runs it").arg(c->NodeId));
      if (!InSameLinkRing(C, N, kind)) JoinLinkRings(C, N, cw, kind, nw);
      MarkLinksChanged();
      // Resolved again within the loop, as the next pair reads the link slots that this joining
      // has changed.
      ResolveIntersectionLinks();
    }
    CopyLinkedIntersection(cw, nw, C, kind, N);
  }

  ShowUtdfWarningBox(
      box,
      QStringLiteral("The following nodes have dangling legs.\r\nThey reference connecting nodes that are missing from "
                     "the UTDF Layout Data file.\r\nIf you've divided your network into \"zones\" in Synchro, and "
                     "you're writing just one zone to the UTDF files, make sure every node (including any bends!) "
                     "along the artery is in that zone."),
      x.UtdfWarnings);
  x.UtdfWarnings.clear();
  // Comes after the arterials and the warning box, so the user reads about missing nodes first.
  ReportVolumeAveraging(x);
  for (int p = 0; p < int(plans.size()); ++p) ResetBandsOfPlan(p);
  EqualizeDiagramScales(nullptr);
  KeepUtdfReadTables(x, readTables);
  // Last, since the linking loop above still adds notes and the report looks up finished
  // intersections.
  ReportUtdfImportNotes(x);
}

void ReportUtdfImportNotes(TUtdfExchange& x) {
  // Notes of nodes that became no intersection say nothing to the user.
  QStringList lines;
  int count = 0;
  for (const auto& [id, notes] : x.UtdfImportNotes) {
    TDiagramForm* w = nullptr;
    IntersectionLink* link = nullptr;
    FindIntersectionByID(id, w, link);
    if (!link) continue;
    // Counts intersections and not notes: several notes of one node are joined into one line.
    ++count;
    lines << QStringLiteral("Intersection #%1: %2.").arg(id).arg(notes.join(QStringLiteral("; ")));
  }
  x.UtdfImportNotes.clear();
  // A signal no arterial takes (no other signal along its streets holds an
  // approach towards it) is no intersection of the document; its node stays
  // with the document and is written back by the export as it was read.
  for (const auto& node : x.UtdfNodeList) {
    TUtdfIntersection& n = *node;
    // Takes signals of type 0 with timing plans that appear in no diagram; bends and unsignalized
    // nodes are expected to be absent and are not mentioned.
    if (n.Layout.NodeType != 0 || n.TimingPlans.empty() || !n.IsSignalized()) continue;
    TDiagramForm* w = nullptr;
    IntersectionLink* link = nullptr;
    FindIntersectionByID(n.NodeId, w, link);
    if (link) continue;
    ++count;
    lines << QStringLiteral("Node #%1: a signal on no arterial (no other signal along its streets); it is kept for "
                            "the export as read.")
                 .arg(n.NodeId);
  }
  if (lines.isEmpty()) return;
  // The status is stored and not shown, because the document is still being built;
  // replaceWithBuilt shows it after the swap.
  x.UtdfImportStatus =
      QStringLiteral("UTDF import: %1 intersection(s) could not be kept exactly as the file has them").arg(count);
  messageDlg(QStringLiteral("The document cannot hold everything of the UTDF data as it is:\r\n") +
                 lines.join(QStringLiteral("\r\n")),
             PromptKind::Information, PbOk | PbHelp, UtdfHelpContext);
}

// Builds into a new document, so the open one is untouched until the caller swaps them. The
// exchange is handed to the document after the build, because the build works on it through the
// reference x.
std::unique_ptr<Document> BuildUtdfDocument(std::unique_ptr<TUtdfExchange> exchange) {
  TUtdfExchange& x = *exchange;
  std::unique_ptr<Document> document = ReadIntoNewDocument([&x] {
    ResetNetworkParameters(NetworkParms());
    BuildDiagramsFromUtdfData(x);
  });
  KeepUtdfExchange(*document, std::move(exchange));
  return document;
}

// ---------------------------------------------------------------- entry points

bool ImportCombinedUtdfFile(const QString& fileName, bool /*exclusive*/, const UtdfDocumentReplacement& replacement) {
  std::unique_ptr<TUtdfExchange> x = NewUtdfExchange();
  // Set before anything is read; ConvertUtdfDataUnits, among others, goes by this flag.
  x->UtdfCombinedFormat = true;
  if (!QFileInfo(fileName).isFile()) {
    showUtdfError(QStringLiteral("File not found:\r\t\"%1\"").arg(fileName));
    return false;
  }
  // The file is read whole at once, so whether others may write it
  // meanwhile makes no difference here.
  QStringList lines;
  if (!LoadUtdfCombinedLines(fileName, lines)) {
    ReportUnopenableUtdfFile(fileName);
    return false;
  }
  // A large network takes a while: the tables one by one, then the
  // diagrams; Cancel between them leaves the open document as it was.
  ProgressScope progress(QStringLiteral("Importing UTDF data..."), 6);
  try {
    // The network section comes first and takes the user's default yellow and all-red times; the
    // four tables then follow from the same lines.
    ReadUtdfNetworkSection(*x, lines, DefaultPrefs.Yellow, DefaultPrefs.AllRed);
    TUtdfTimingsTable timings(*x);
    TUtdfPhasingsTable phasings(*x);
    TUtdfLanesTable lanes(*x);
    TUtdfLayoutTable layout(*x);
    if (!progress.step(1)) return false;
    timings.ReadFromCombinedLines(lines);
    if (!progress.step(2)) return false;
    phasings.ReadFromCombinedLines(lines);
    if (!progress.step(3)) return false;
    lanes.ReadFromCombinedLines(lines);
    if (!progress.step(4)) return false;
    layout.ReadFromCombinedLines(lines);
    if (!progress.step(5)) return false;
  } catch (const EColumnInvalid& e) {
    // The message of the exception names the column, and the file is added here. The general help
    // topic is used when the exception carries none.
    messageDlg(e.message() + QStringLiteral("\r\nof the UTDF file\r\n\t\"%1\"").arg(fileName), PromptKind::Error,
               PbOk | PbHelp, e.helpContext() ? e.helpContext() : UtdfHelpContext);
    return false;
  }
  // Needs the complete nodes, as signals without plans borrow those of their controllers.
  CollectCommonUtdfPlanIds(*x);
  if (!CheckCommonUtdfPlans(*x, fileName)) return false;
  return replaceWithBuilt(std::move(x), replacement);
}

namespace {

// The path shared by both entry points for separate files, which differ in how they find the
// names. The layout is checked first, before any table is read or a progress window opens.
bool importSeparate(const UtdfFileNameList& fileNames, const UtdfDocumentReplacement& replacement) {
  if (!CheckUtdfLayoutFile(fileNames[UtdfLayoutSlot])) return false;
  std::unique_ptr<TUtdfExchange> x = NewUtdfExchange();
  // The tables one by one (the counts of the volume file perhaps twice);
  // Cancel between them leaves the open document as it was.
  ProgressScope progress(QStringLiteral("Importing UTDF data..."), UtdfVolumeSlot + 2);
  try {
    // False here means Cancel, so the import ends without a message.
    if (!ReadSeparateUtdfTables(*x, fileNames, &progress)) return false;
  } catch (const EColumnInvalid& e) {
    showUtdfError(e.message());
    return false;
  }
  // Speeds are converted before the build, where the diagrams take them over.
  ConvertUtdfDataUnits(*x);
  CollectCommonUtdfPlanIds(*x);
  if (!CheckCommonUtdfPlans(*x)) return false;
  return replaceWithBuilt(std::move(x), replacement);
}

}  // namespace

// Lets the tables derive their names from a base file; relative names are looked up in that file's
// folder.
bool ImportSeparateUtdfFiles(const QString& baseFileName, const TUtdfFileNamesRecord& names,
                             const UtdfDocumentReplacement& replacement) {
  return importSeparate(ResolveUtdfInputNames(baseFileName, names), replacement);
}

// Takes a name for each slot as given and completes the relative ones with the folder.
bool ImportUtdfFiles(const UtdfFileNameList& names, const QString& folder,
                     const UtdfDocumentReplacement& replacement) {
  return importSeparate(ResolveUtdfFileNames(names, folder), replacement);
}

}  // namespace wl
