/*
 * Copies the chosen parameter groups from one diagram file to another, pairing intersections by ID
 * number. TransferParameters loads the source and then the target, lets Copier change the target
 * document in memory, and saves it. Loading checks the header, parses the bytes, indexes diagrams
 * and intersections, and refuses files lacking the directions, IDs or phase numbers that the copy
 * relies on. The target file is not written before Save, so a refusal in loading or copying leaves
 * it as it was. The index built by Read serves the lookups in between, so Read has to come first.
 */
#include "copier/transfer.h"

#include "files/backups.h"
#include "files/dgmsections.h"
#include "files/filelocks.h"
#include "model/diagramform.h"
#include "model/document.h"
#include "model/intersectionlink.h"
#include "model/messageboxes.h"
#include "model/movementnames.h"
#include "model/offsets.h"
#include "model/rings.h"
#include "model/tables.h"
#include "platform/bytestream.h"
#include "platform/installslots.h"
#include "platform/prompt.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace wl {

// ---------------------------------------------------------------- hooks

namespace {

// Not owned. While it is null, BusyScope does nothing.
CopierBusyIndicator* busyIndicator = nullptr;

// Pairs begin with end through its lifetime, so the indicator is also ended when the code in its
// scope throws, as Parser.Read may.
class BusyScope {
public:
  BusyScope() {
    if (busyIndicator) busyIndicator->begin();
  }
  ~BusyScope() {
    if (busyIndicator) busyIndicator->end();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

bool writeWhole(const QString& fileName, const QByteArray& bytes, QString& error) {
  QSaveFile file(fileName);
  // QSaveFile writes to a temporary file and replaces the real one only in commit. A failed open,
  // a short write or a failed commit therefore leaves the old contents in place.
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) return true;
  error = file.errorString();
  return false;
}

// While null, Save uses writeWhole.
TransferFileWriter fileWriter = nullptr;

}  // namespace

void installCopierBusyIndicator(CopierBusyIndicator* indicator) { busyIndicator = indicator; }
// Registers the slot under its installer's name, with a test that tells whether it is still empty.
const InstallSlotRegistration busySlot("installCopierBusyIndicator", [] { return busyIndicator == nullptr; });

void installTransferFileWriter(TransferFileWriter writer) { fileWriter = writer; }

// ---------------------------------------------------------------- the file in memory

namespace {

// The document binding, with the placements and the diagram view written as
// they were read: the headless host would clamp the placements to the
// screen, and the zoom choice is taken from a window that is never shown.
class TransferBinding : public TDiagramLoadingParser {
public:
  TransferBinding() {
    SetLoadMode(LMReplace);
    Quiet = true;
  }
  void BeforeWriteDiagram() override {
    // Takes the placement stored with the current diagram. Without a current diagram or a stored
    // placement, a default record is written.
    if (!Current || !StoredDiagramPlacement(*Current, Placement)) Placement = DiagramPlacementRecord{};
  }
  // Deliberately empty, so the view data read from the file is what gets written.
  void BeforeWriteDiagramView() override {}
};

const IntersectionRecord& recordOf(const IntersectionLink* node) { return node->Parameters().Record; }

}  // namespace

TTransferDgmLoadingParser::TTransferDgmLoadingParser() = default;
TTransferDgmLoadingParser::~TTransferDgmLoadingParser() = default;

// Parses into a new document and then rebuilds the index, so the lookups refer to that document. A
// parsing error passes through to TDgmFile::Load, which knows the file name for the message.
void TTransferDgmLoadingParser::Read(const QByteArray& bytes, int version) {
  // The read alone, without the repairs that set a file up for display: what
  // the copy does not touch goes back exactly as it came.
  loaded_ = ReadIntoNewDocument([&] {
    TransferBinding parser;
    ByteReader in(bytes);
    parser.ReadDocument(in, version);
  });
  readSize_ = bytes.size();
  index();
}

// Gives empty bytes when nothing is loaded. The loaded document is made current for the duration
// of the write.
QByteArray TTransferDgmLoadingParser::Write() {
  QByteArray bytes;
  if (!loaded_) return bytes;
  CurrentDocumentScope scope(*loaded_);
  TransferBinding parser;
  ByteWriter out(bytes);
  // The copy changes fixed records only: the file keeps about its size.
  out.reserve(readSize_ + readSize_ / 16);
  parser.WriteDocument(true, out);
  return bytes;
}

// Fills three lists that run in parallel: entry d of each belongs to the same diagram. The ID map
// stores positions in that diagram's intersection list, so the three must be rebuilt together.
void TTransferDgmLoadingParser::index() {
  diagrams_.clear();
  intersections_.clear();
  byID_.clear();
  TDiagramForm* first = loaded_ ? loaded_->FirstArterialFrame : nullptr;
  TDiagramForm* w = first;
  while (w) {
    diagrams_.push_back(w);
    auto& list = intersections_.emplace_back();
    auto& ids = byID_.emplace_back();
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      // The size before push_back is the position this node is about to get.
      ids.emplace(recordOf(n).IDNumber, int(list.size()));  // keeps the first of an ID
      list.push_back(n);
    }
    w = w->FNextDiagram;
    // The diagram chain may close on itself or end in null; both end the walk.
    if (w == first) break;
  }
}

// Answers with a position within diagram d, or -1 for an unknown ID or a diagram number out of
// range.
int TTransferDgmLoadingParser::FindIntersectionByID(int d, int32_t id) const {
  if (d < 0 || d >= DiagramCount()) return -1;
  const auto& ids = byID_[size_t(d)];
  const auto it = ids.find(id);
  return it == ids.end() ? -1 : it->second;
}

bool TTransferDgmLoadingParser::HoldsID(int32_t id) const {
  for (const auto& ids : byID_)
    if (ids.count(id)) return true;
  return false;
}

// Decides whether a movement counts as used, in two passes over the timing plans. It must first be
// present in at least one plan; then some plan must give it a split or phasing. The two may be
// different plans.
bool TTransferDgmLoadingParser::IsMovementUsed(int d, int i, int movement, int approach) const {
  if (approach < 0 || approach >= ApproachCount || movement < 0 || movement >= MovementCount) return false;
  const TDiagramForm& w = *Diagram(d);
  const TIntersectionParameters& x = Intersection(d, i)->Parameters();
  bool present = false;
  for (const IntersectionTimingRecord& t : x.Timings)
    if (ClassifyMovement(w.ArterialParms(), x.Record, t, movement, approach) != MDAbsent) present = true;
  if (!present) return false;
  for (const IntersectionTimingRecord& t : x.Timings) {
    const ApproachTimingRecord& at = t.Approaches[approach];
    switch (movement) {
      case MVThrough:
        if (at.Splits[MVThrough].Split != 0) return true;
        break;
      case MVLeft:
        if (at.LeftTurnPhasing != LTPNone) return true;
        break;
      // A lagging left needs lead-lag phasing, whereas for MVLeft any phasing other than none is
      // enough.
      case MVLagLeft:
        if (at.LeftTurnPhasing == LTPLeadLag) return true;
        break;
      default:
        // Pedestrian phasing is looked up on approaches 0 and 2 alone; on the others these
        // movements count as unused.
        if ((approach == 0 || approach == 2) && at.PedestrianPhasing != PPNone) return true;
        break;
    }
  }
  return false;
}

// Tests what the copy depends on and stops with a message at the first failure. Approaches are
// mapped by compass direction and intersections are paired by ID. Phase numbers matter only when a
// timing group is to be copied.
bool TTransferDgmLoadingParser::CheckTransferable(const QString& fileName, bool timingGroupsChosen) const {
  if (!loaded_) return false;
  // The movement names read the document's preferences and names.
  CurrentDocumentScope scope(*loaded_);
  for (int d = 0; d < DiagramCount(); ++d) {
    const TDiagramForm& w = *Diagram(d);
    if (!IsCompassOrientation(w.ArterialParms().Orientation)) {
      showError(QStringLiteral("Cannot transfer parameters.  The diagram \r\n   \"%1\"\r\nin the file\r\n   \"%2\"\r\n"
                               "needs a \"Forward\" Direction (N,S,E, or W).")
                    .arg(w.Caption, fileName));
      return false;
    }
    for (int i = 0; i < IntersectionCount(d); ++i) {
      const IntersectionRecord& r = recordOf(Intersection(d, i));
      // Zero and negative IDs are refused, so the pairing works with positive numbers only.
      if (r.IDNumber <= 0) {
        showError(QStringLiteral("Cannot transfer parameters.  The intersection \r\n   \"%1\"\r\nin the diagram \r\n"
                                 "   \"%2\"\r\nin the file\r\n   \"%3\"\r\nneeds a nonzero ID Number.")
                      .arg(r.Name.toQString(), w.Caption, fileName));
        return false;
      }
      if (!timingGroupsChosen) continue;
      for (int a = 0; a < ApproachCount; ++a)
        for (int m = 0; m < MovementCount; ++m) {
          // A movement that no plan uses may keep phase number 0.
          if (!IsMovementUsed(d, i, m, a) || r.Approaches[a].Movements[m].PhaseNumber != 0) continue;
          showError(QStringLiteral("Cannot transfer parameters.  The %1 of the intersection \r\n   \"%2\"\r\nin the "
                                   "diagram \r\n   \"%3\"\r\nin the file\r\n   \"%4\"\r\nneeds a nonzero Phase Number.")
                        .arg(DescribeMovement(w.ArterialParms(), r, a, false, m), r.Name.toQString(), w.Caption,
                             fileName));
          return false;
        }
    }
  }
  return true;
}

// ---------------------------------------------------------------- one file

TDgmFile::TDgmFile(const QString& fileName) : FileName(fileName) {}

namespace {

// The promise that nothing was copied holds because both files are loaded before any copying
// starts.
void showDamaged(const QString& fileName, const QString& reason) {
  showError(QStringLiteral("Cannot read file.  The file\r\n   \"%1\"\r\nis damaged: %2\r\nNothing was copied.")
                .arg(fileName, reason));
}

// The version of the signature "QLARDgm" + three digits, -1 when the bytes
// do not start with one.
int signatureVersion(const QByteArray& bytes) {
  // The length is tested first, so the fixed offsets below stay within the bytes. The name stands
  // at offset 2 and the digits at offset 9; "QLARDgm" followed by "012" would give 12.
  if (bytes.size() < DgmFileHeaderSize || uint8_t(bytes[0]) != 1 || uint8_t(bytes[1]) != 10 ||
      bytes.mid(2, 7) != "QLARDgm")
    return -1;
  bool ok = false;
  const int version = bytes.mid(9, 3).toInt(&ok);
  return ok ? version : -1;
}

QString cannotWriteText(const QString& fileName, const QString& reason) {
  return QStringLiteral("The file\r\n   \"%1\"\r\ncannot be written: %2").arg(fileName, reason);
}

}  // namespace

// Reads and tests the file in stages, each with its own message: file access, header, contents,
// then fitness for the transfer. A false result has already been explained to the user.
bool TDgmFile::Load(bool timingGroupsChosen) {
  // The hourglass is gone before any message shows.
  QByteArray bytes;
  QString failure;
  {
    BusyScope busy;
    QFile file(FileName);
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    // Looks at the error after the read, so a failed open and a read that breaks off are both
    // caught here.
    if (file.error() != QFileDevice::NoError) failure = file.errorString();
  }
  if (!failure.isEmpty()) {
    showDamaged(FileName, failure);
    return false;
  }
  Version = signatureVersion(bytes);
  // The number alone is not enough: the whole header must equal the one written for the current
  // version.
  if (Version != CurrentDgmVersion || bytes.left(DgmFileHeaderSize) != DgmFileHeader(CurrentDgmVersion)) {
    showError(QStringLiteral("Cannot read file.  The file\r\n   \"%1\"\r\nis not a valid Meridane QLAR 8.0 file.\r\n"
                             "This utility can read files only for version 8.0.\r\nTo convert your file, open it "
                             "with Meridane QLAR 8.0 then resave it.")
                  .arg(FileName));
    return false;
  }
  try {
    BusyScope busy;
    Parser.Read(bytes, Version);
  } catch (const StreamError& e) {
    showDamaged(FileName, e.message());
    return false;
  }
  return Parser.CheckTransferable(FileName, timingGroupsChosen);
}

// Takes its steps in a fixed order: write permission, the lock, the backup, then the write. Each
// refusal returns before the target is replaced, and the backup is made while the old contents are
// still there.
bool TDgmFile::Save(const TransferCounts& counts) {
  // Replacing a file the user may not write would go through the folder's
  // rename silently.
  const QFileInfo info(FileName);
  if (info.exists() && !info.isWritable()) {
    // Opened only to learn the system's reason for the message. ReadWrite does not truncate, so
    // the contents survive even if the open succeeds.
    QFile probe(FileName);
    const QString reason = probe.open(QIODevice::ReadWrite) ? QStringLiteral("Permission denied") : probe.errorString();
    showError(cannotWriteText(FileName, reason));
    return false;
  }
  // The main program would overwrite the copy with the document it holds.
  QString lockMessage, lockHint;
  if (QueryFileLock(FileName, lockMessage, lockHint) == FLLockedByOther) {
    // value() gives an empty string for a missing line, so a short lock file only leaves gaps in
    // the question.
    const QStringList lock = ReadFileLockLines(FileName);
    const QString question =
        QStringLiteral("The file\r\n   \"%1\"\r\nwas locked by %2 %3 on computer %4 and may be open in Meridane "
                       "QLAR 8.0.\r\nSaving it there later would replace the copied parameters.\r\nCopy the "
                       "parameters anyway?")
            .arg(FileName, lock.value(0), lock.value(1), lock.value(2));
    // Any answer other than Yes ends the save without touching the file.
    if (messageDlg(question, PromptKind::Warning, PbYesNo, 0, PbNo) != PbYes) return false;
  }
  QString backupName;
  // Without the backup step succeeding there is no write. The name may still come back empty, and
  // then the report does not mention a backup.
  if (!BackupBeforeOverwrite(FileName, backupName, false, 16, CurrentDgmMinimumLength)) return false;

  QString error;
  bool written = false;
  {
    // Covers serializing as well as writing, and ends before either message is shown.
    BusyScope busy;
    const QByteArray bytes = Parser.Write();
    written = (fileWriter ? fileWriter : writeWhole)(FileName, bytes, error);
  }
  if (!written) {
    showError(cannotWriteText(FileName, error));
    return false;
  }
  QString report = QStringLiteral(
                       "A total of %1 parameters were successfully copied from a total of %2 intersections in %3 "
                       "diagrams to the file\r\n   \"%4\"")
                       .arg(counts.Parameters)
                       .arg(counts.Intersections)
                       .arg(counts.Diagrams)
                       .arg(FileName);
  if (!backupName.isEmpty())
    report += QStringLiteral("\r\nA backup of the original is saved in the file\r\n   \"%1\"").arg(backupName);
  messageDlg(report, PromptKind::Information, PbOk);
  return true;
}

// ---------------------------------------------------------------- the copy

namespace {

// The timing values whose change moves the default bands.
bool bandTimingDiffers(const IntersectionRecord& a, const IntersectionRecord& b) {
  for (int k = 0; k < ApproachCount; ++k)
    for (int m = 0; m < MovementCount; ++m) {
      // The fields are compared byte for byte, so any change in the stored form counts. Walk and
      // minimum split are left out: a change in those alone does not recompute the bands.
      const PhaseMovementRecord& x = a.Approaches[k].Movements[m];
      const PhaseMovementRecord& y = b.Approaches[k].Movements[m];
      if (std::memcmp(&x.Yellow, &y.Yellow, sizeof x.Yellow) || std::memcmp(&x.AllRed, &y.AllRed, sizeof x.AllRed) ||
          std::memcmp(&x.FlashingDontWalk, &y.FlashingDontWalk, sizeof x.FlashingDontWalk) ||
          std::memcmp(&x.StartUpLostTime, &y.StartUpLostTime, sizeof x.StartUpLostTime) ||
          std::memcmp(&x.ClearanceLostTime, &y.ClearanceLostTime, sizeof x.ClearanceLostTime) ||
          x.PhaseNumber != y.PhaseNumber)
        return true;
    }
  return false;
}

// Carries out one copy between two loaded files. It holds references to the files, their parsers
// and the caller's counts, so these must outlive it. The source parser is used as const; changes
// go to the target's records.
class Copier {
public:
  Copier(TDgmFile& source, TDgmFile& target, const TParameterCheckList& groups, TransferCounts& counts)
      : S(source), T(target), src(source.Parser), tgt(target.Parser), counts_(counts) {
    // The choice is read once here, so the loops below need just a table lookup.
    for (int g = 0; g < TGCount; ++g) chosen_[size_t(g)] = groups.GroupChosen(TransferGroup(g));
  }

  // Visits each source intersection and copies it to its match in every target diagram that has
  // one, then collects the unmatched ones and updates the bands. A false result can leave the
  // target document partly changed in memory; the caller must not save it then.
  bool Run() {
    counts_ = {};
    // Full copies of the records taken before anything changes, in the same diagram and
    // intersection order that recomputeBands uses to compare.
    std::vector<std::vector<IntersectionRecord>> before(size_t(tgt.DiagramCount()));
    for (int i = 0; i < tgt.DiagramCount(); ++i)
      for (int j = 0; j < tgt.IntersectionCount(i); ++j) before[size_t(i)].push_back(recordOf(tgt.Intersection(i, j)));

    std::vector<bool> diagramCopied(size_t(src.DiagramCount()), false);
    std::vector<UnmatchedIntersection> unmatchedSource, unmatchedTarget;
    for (int d = 0; d < src.DiagramCount(); ++d)
      for (int s = 0; s < src.IntersectionCount(d); ++s) {
        const int32_t id = recordOf(src.Intersection(d, s)).IDNumber;
        // insert reports false for an ID met before. Such an intersection is still copied, its
        // values replacing the earlier ones, but it is not counted again.
        bool seen = !handled_.insert(id).second;
        bool matched = false;
        for (int i = 0; i < tgt.DiagramCount(); ++i) {
          const int j = T.FindIntersectionByID(i, id);
          if (j < 0) continue;
          matched = true;
          diagramCopied[size_t(d)] = true;
          if (!copyIntersection(d, s, i, j, seen)) return false;
          if (!seen) ++counts_.Intersections;
          // With ID 5 in two target diagrams both receive the values, while the intersection count
          // rises by 1.
          seen = true;
        }
        if (!matched) unmatchedSource.push_back({d, s});
      }
    for (int i = 0; i < tgt.DiagramCount(); ++i)
      for (int j = 0; j < tgt.IntersectionCount(i); ++j)
        if (!src.HoldsID(recordOf(tgt.Intersection(i, j)).IDNumber)) unmatchedTarget.push_back({i, j});
    counts_.Diagrams = int(std::count(diagramCopied.begin(), diagramCopied.end(), true));

    // Waits until the copying is finished, so each changed intersection is recomputed from its
    // final values.
    recomputeBands(before);

    if (!unmatchedSource.empty() || !unmatchedTarget.empty()) {
      TScrollableWarning warning;
      warning.Caption = QStringLiteral("Warning");
      warning.WarningLabel = QStringLiteral("There are unmatched intersections.");
      warning.StringList = ListUnmatchedIntersections(src, unmatchedSource, QStringLiteral("Source"));
      // A blank line between the two lists. An empty list yields no lines at all, not even its
      // heading.
      if (!unmatchedSource.empty()) warning.StringList << QString();
      warning.StringList << ListUnmatchedIntersections(tgt, unmatchedTarget, QStringLiteral("Target"));
      warning.ShowModal();
    }
    return true;
  }

private:
  bool on(TransferGroup g) const { return chosen_[size_t(g)]; }
  void count(int n) { counts_.Parameters += n; }

  // Copies one source intersection to one target intersection. For each source approach a,
  // MapApproach finds the target approach b from the two forward directions, so values follow the
  // compass direction instead of the index. False means that the directions contradict each other.
  bool copyIntersection(int d, int s, int i, int j, bool seen) {
    const TDiagramForm& A = *src.Diagram(d);
    TDiagramForm& D = *tgt.Diagram(i);
    const TIntersectionParameters& X = src.Intersection(d, s)->Parameters();
    TIntersectionParameters& Y = tgt.Intersection(i, j)->Parameters();
    const int srcFwd = EffectiveForwardOrientation(A.ArterialParms(), X.Record);
    const int tgtFwd = EffectiveForwardOrientation(D.ArterialParms(), Y.Record);
    // Tested before the next line uses srcFwd as an index into OppositeOrientation.
    const bool compass = IsCompassOrientation(srcFwd) && IsCompassOrientation(tgtFwd);
    const bool sameAxis = compass && (tgtFwd == srcFwd || tgtFwd == OppositeOrientation[srcFwd]);

    for (int a = 0; a < ApproachCount; ++a) {
      const int b = MapApproach(a, tgtFwd, srcFwd);
      // Done once for the pair, when approach 0 maps to target approach 0 or 1. It comes before
      // the movement loop, so a direction conflict stops the pair before any timing value is
      // copied.
      if (a == 0 && (b == 0 || b == 1) && !copyIntersectionLevel(d, s, i, j, srcFwd, tgtFwd, seen)) return false;

      for (int m = 0; m < MovementCount; ++m) {
        // Pedestrian values are kept under another approach, given by a table, so both the source
        // and the target index go through it.
        const int sa = m == MVPedestrian ? PedestrianPhaseApproach[a] : a;
        const int tb = m == MVPedestrian ? PedestrianPhaseApproach[b] : b;
        // Governs the count alone: values are also copied for movements that the target does not
        // use.
        const bool counted = tgt.IsMovementUsed(i, j, m, tb) && !seen;
        const PhaseMovementRecord& x = X.Record.Approaches[sa].Movements[m];
        PhaseMovementRecord& y = Y.Record.Approaches[tb].Movements[m];
        if (on(TGYellowAllRed)) {
          y.Yellow = x.Yellow;
          y.AllRed = x.AllRed;
          if (counted) count(2);
        }
        if (on(TGWalk)) {
          y.Walk = x.Walk;
          if (counted) count(2);
        }
        if (on(TGFlashingDontWalk)) {
          y.FlashingDontWalk = x.FlashingDontWalk;
          if (counted) count(1);
        }
        if (on(TGMinimumSplits)) {
          y.MinimumSplit = x.MinimumSplit;
          if (counted) count(1);
        }
        if (on(TGLostTimes)) {
          y.StartUpLostTime = x.StartUpLostTime;
          y.ClearanceLostTime = x.ClearanceLostTime;
          if (counted) count(2);
        }
        if (on(TGPhaseNumbers)) {
          y.PhaseNumber = x.PhaseNumber;
          if (counted) count(1);
        }
      }

      const ApproachRecord& xa = X.Record.Approaches[a];
      ApproachRecord& ya = Y.Record.Approaches[b];
      bool counted = tgt.IsMovementUsed(i, j, MVThrough, b);
      if (on(TGDesignSpeeds) && sameAxis && !X.Timings.empty())
        for (size_t k = 0; k < Y.Timings.size(); ++k) {
          // Target plans beyond the source's last one take that last plan. With 2 source plans and
          // 4 target plans, the sources are 0, 1, 1, 1. The empty test above keeps size() - 1 from
          // wrapping around.
          const size_t q = std::min(k, X.Timings.size() - 1);
          Y.Timings[k].Approaches[b].DesignSpeed = X.Timings[q].Approaches[a].DesignSpeed;
          if (counted) count(1);
        }
      counted = counted && !seen;
      if (on(TGPermittedLeft)) {
        ya.PermittedLeft = xa.PermittedLeft;
        if (counted) count(1);
      }
      if (on(TGRightTurnOnRed)) {
        ya.RightTurnOnRed = xa.RightTurnOnRed;
        if (counted) count(1);
      }
      for (int g = 0; g < LaneGroupCount; ++g) {
        const LaneGroupRecord& xg = xa.LaneGroups[g];
        LaneGroupRecord& yg = ya.LaneGroups[g];
        if (on(TGLanes)) {
          yg.Lanes = xg.Lanes;
          yg.SharedWithThrough = xg.SharedWithThrough;
          count(2);
        }
        // Read after the lanes were copied, so when that group is chosen the new lane numbers
        // decide what is counted below.
        const bool hasLanes = yg.Lanes != 0 || yg.SharedWithThrough != 0;
        // Copies one field, named by a member pointer, if its group is chosen. Lane groups without
        // lanes receive the value too but do not add to the count.
        const auto copy = [&](TransferGroup group, auto member) {
          if (!on(group)) return;
          yg.*member = xg.*member;
          if (hasLanes) count(1);
        };
        copy(TGParking, &LaneGroupRecord::Parking);
        copy(TGLaneWidths, &LaneGroupRecord::LaneWidth);
        copy(TGGrade, &LaneGroupRecord::Grade);
        copy(TGCentralBusinessDistrict, &LaneGroupRecord::CentralBusinessDistrict);
        copy(TGSaturationFlows, &LaneGroupRecord::IdealSaturationFlow);
      }
    }
    return true;
  }

  // Names, the direction check, distances, layout and coordinates: only
  // between arterials of one axis.
  bool copyIntersectionLevel(int d, int s, int i, int j, int srcFwd, int tgtFwd, bool seen) {
    const TIntersectionParameters& X = src.Intersection(d, s)->Parameters();
    TIntersectionParameters& Y = tgt.Intersection(i, j)->Parameters();
    if (on(TGNames)) {
      Y.Record.Name = X.Record.Name;
      count(1);
    }
    // The 0 for a first intersection is never compared, since both tests below also require j > 0.
    const int32_t previousTarget = j > 0 ? recordOf(tgt.Intersection(i, j - 1)).IDNumber : 0;
    // Compares the target's previous neighbour with both neighbours in the source to learn which
    // way each list runs. With source 1, 2, 3 and target 3, 2, 1, the target's neighbour before 2
    // is 3, which comes next in the source: the lists run in opposite order.
    const bool previousMatches = j > 0 && s > 0 && previousTarget == recordOf(src.Intersection(d, s - 1)).IDNumber;
    const bool nextMatches = j > 0 && s + 1 < src.IntersectionCount(d) &&
                             previousTarget == recordOf(src.Intersection(d, s + 1)).IDNumber;
    // Lists in the same order require equal forward directions, lists in reverse order require
    // opposite ones. Without a shared neighbour there is nothing to compare and the pair passes.
    if ((previousMatches && tgtFwd != srcFwd) || (nextMatches && tgtFwd != OppositeOrientation[srcFwd])) {
      const TDiagramForm& A = *src.Diagram(d);
      const TDiagramForm& D = *tgt.Diagram(i);
      showError(QStringLiteral("Parameters not transfered.  The diagrams \r\n   \"%1\" (%2-bound)\r\nin the file\r\n"
                               "   \"%3\"\r\nand\r\n   \"%4\" (%5-bound)\r\nin the file\r\n   \"%6\"\r\nappear to "
                               "have inconsistent \"Forward\" Directions.")
                    .arg(A.Caption, QLatin1String(OrientationNames[A.ArterialParms().Orientation & 7]), S.FileName,
                         D.Caption, QLatin1String(OrientationNames[D.ArterialParms().Orientation & 7]),
                         T.FileName));
      return false;
    }
    if (on(TGDistances)) {
      // Where neither neighbour matches, the target keeps its distance, because the source holds
      // none for that stretch.
      if (previousMatches) {
        Y.Record.Distance = X.Record.Distance;
        count(1);
      } else if (nextMatches) {
        // The distance from the previous intersection is stored at the later one.
        Y.Record.Distance = recordOf(src.Intersection(d, s + 1)).Distance;
        count(1);
      }
    }
    if (on(TGPositions)) {
      Y.Record.LayoutX = X.Record.LayoutX;
      Y.Record.LayoutY = X.Record.LayoutY;
      if (!seen) count(2);
    }
    if (on(TGCoordinates)) {
      // The measurements are replaced as a whole, so the target ends up with as many as the source
      // has.
      Y.Measurements = X.Measurements;
      if (!seen) count(int(X.Measurements.size()));
    }
    return true;
  }

  // The default band entries of an intersection whose clearance, lost times
  // or phase numbers changed follow its new timing in every plan of the
  // target, with the target's cycles; held entries stay.
  void recomputeBands(const std::vector<std::vector<IntersectionRecord>>& before) {
    // PlanCycleLength is given only a plan number, so the target has to be the current document
    // here.
    CurrentDocumentScope scope(*tgt.Loaded());
    for (int i = 0; i < tgt.DiagramCount(); ++i) {
      const TDiagramForm& D = *tgt.Diagram(i);
      for (int j = 0; j < tgt.IntersectionCount(i); ++j) {
        TIntersectionParameters& Y = tgt.Intersection(i, j)->Parameters();
        // Unchanged intersections are passed over and keep their band entries exactly as read.
        if (!bandTimingDiffers(before[size_t(i)][size_t(j)], Y.Record)) continue;
        for (size_t p = 0; p < Y.Timings.size(); ++p) {
          const double cycle = PlanCycleLength(int(p));
          for (int direction = 0; direction < 2; ++direction) {
            RecomputeBandOffsets(D.ArterialParms(), Y.Record, Y.Timings[p], direction, cycle);
            RecomputeBandWidths(D.ArterialParms(), Y.Record, Y.Timings[p], direction, cycle);
          }
        }
      }
    }
  }

  TDgmFile& S;
  TDgmFile& T;
  const TTransferDgmLoadingParser& src;
  TTransferDgmLoadingParser& tgt;
  TransferCounts& counts_;
  std::array<bool, TGCount> chosen_{};
  // The source IDs met so far in this run.
  std::unordered_set<int32_t> handled_;
};

}  // namespace

bool CopySelectedParameters(TDgmFile& source, TDgmFile& target, const TParameterCheckList& groups,
                            TransferCounts& counts) {
  // Refuses unless both documents are loaded; Copier relies on that without testing again.
  if (!source.Parser.Loaded() || !target.Parser.Loaded()) return false;
  return Copier(source, target, groups, counts).Run();
}

// Builds a heading and one line per distinct ID, or nothing for an empty list. The list is taken
// by value because it is sorted and shortened here.
QStringList ListUnmatchedIntersections(const TTransferDgmLoadingParser& file,
                                       std::vector<UnmatchedIntersection> list, const QString& word) {
  if (list.empty()) return {};
  const auto idOf = [&](const UnmatchedIntersection& u) {
    return recordOf(file.Intersection(u.Diagram, u.Intersection)).IDNumber;
  };
  // Equal IDs must stand side by side for unique to find them. The stable sort keeps their given
  // order, so the first occurrence is the one that stays.
  std::stable_sort(list.begin(), list.end(),
                   [&](const UnmatchedIntersection& a, const UnmatchedIntersection& b) { return idOf(a) < idOf(b); });
  list.erase(std::unique(list.begin(), list.end(),
                         [&](const UnmatchedIntersection& a, const UnmatchedIntersection& b) {
                           return idOf(a) == idOf(b);
                         }),
             list.end());
  // Returns to file order after the duplicates are gone: IDs 7, 3, 7 become 3, 7, 7, then 3, 7,
  // and are listed as 7, 3.
  std::sort(list.begin(), list.end(), [](const UnmatchedIntersection& a, const UnmatchedIntersection& b) {
    return a.Diagram != b.Diagram ? a.Diagram < b.Diagram : a.Intersection < b.Intersection;
  });
  QStringList lines;
  lines << QStringLiteral("%1 unmatched \"%2\" intersections:").arg(list.size()).arg(word);
  for (const UnmatchedIntersection& u : list)
    lines << IntersectionDisplayName(file.Intersection(u.Diagram, u.Intersection)->Parameters());
  return lines;
}

// Runs the whole transfer and gives true only when the target was saved. The catch turns any
// remaining exception into a message, so none reaches the caller from the steps inside the try.
bool TransferParameters(const QString& fromFile, const QString& toFile, const TParameterCheckList& groups) {
  try {
    TDgmFile source(fromFile);
    TDgmFile target(toFile);
    const bool timing = groups.TimingGroupsChosen();
    // The target is not read when the source has already failed, so the user sees one message and
    // not two.
    if (!source.Load(timing) || !target.Load(timing)) return false;
    TransferCounts counts;
    if (!CopySelectedParameters(source, target, groups, counts)) return false;
    return target.Save(counts);
  } catch (...) {
    showError(CurrentExceptionMessage());
    return false;
  }
}

}  // namespace wl
