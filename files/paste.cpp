/*
 * Turns bytes from the clipboard, or from a stored intersection, into diagrams and intersections
 * of the open document. PasteClipboardContents picks one format and passes its block to a paste
 * routine, which reports a damaged stream and leaves the caller to mark the document changed.
 * PasteIntersectionStream inserts a node, loads the stream into it and then adapts the result to
 * its new arterial: orientation, bands, links and scales. DivideArtery uses the same load to
 * duplicate a node across two arterials. Both work on 1-based intersection positions, so links
 * have to be renumbered in step with the nodes.
 */
#include "files/paste.h"

#include "files/diagramfiles.h"
#include "files/filekinds.h"
#include "files/templates.h"
#include "model/clipboardstream.h"
#include "model/document.h"
#include "model/network.h"
#include "platform/clipboard.h"
#include "model/arteryedits.h"
#include "model/diagramform.h"
#include "model/documentsections.h"
#include "model/linking.h"
#include "model/linkrings.h"
#include "model/lists.h"
#include "model/undohooks.h"
#include "model/movementnames.h"
#include "model/offsets.h"
#include "model/scales.h"
#include "platform/installslots.h"
#include "platform/prompt.h"

#include <QBuffer>
#include <algorithm>
#include <optional>
#include <utility>

namespace wl {

namespace {

bool IsCompass(int code) { return code >= 4 && code <= 7; }

// Codes outside the compass range 4 to 7 come back unchanged, so turning an intersection without
// its own compass code moves its approaches but not its code.
uint8_t TurnedClockwise(uint8_t code) {
  switch (code) {
    case 4: return 6;  // North to East
    case 6: return 5;  // East to South
    case 5: return 7;  // South to West
    case 7: return 4;  // West to North
    default: return code;
  }
}

template <typename T>
void TurnBlocks(T (&blocks)[ApproachCount]) {
  // The blocks trade places in a cycle, so they are read from a full copy; assigning in place
  // would overwrite a block before it had been passed on.
  T old[ApproachCount];
  for (int a = 0; a < ApproachCount; ++a) old[a] = blocks[a];
  for (int a = 0; a < ApproachCount; ++a) blocks[a] = old[TurnFeedApproach[a]];
}

}  // namespace

void TurnIntersectionQuarter(TIntersectionParameters& x) {
  TurnBlocks(x.Record.Approaches);
  for (IntersectionTimingRecord& t : x.Timings) TurnBlocks(t.Approaches);
  x.Record.Orientation = TurnedClockwise(x.Record.Orientation);
}

IntersectionLink* PasteIntersectionStream(const QByteArray& stream, TDiagramForm* window, IntersectionLink* after,
                                          bool recordUndo) {
  if (!window) {
    messageDlg(QStringLiteral("Cannot paste intersection.\r\nNo artery/diagram selected."), PromptKind::Warning, PbOk);
    return nullptr;
  }
  {
    // Nothing changes unless the whole stream is sound.
    ByteReader check(stream);
    CheckSectionStream(check, false);
  }
  // Positions count from 1. Pasting after the second intersection gives n = 3; without a
  // predecessor n is 1.
  const int n = after ? IndexOfIntersection(window, after) + 1 : 1;
  const int k = IndexOfArterialFrame(window);
  // The links to the intersections from position n on must move up by one before the new node
  // takes that number. When pasting at the end no intersection stands there, and nothing needs
  // renumbering.
  if (n <= CountIntersections(window)) RenumberLinksAfter(window, IntersectionAt(window, n), +1);
  IntersectionLink* node = InsertIntersection(window, n, recordUndo);
  LoadIntersectionStream(stream, window, node);

  TIntersectionParameters& x = *node->Intersection;
  const ArterialParmRecord& arterial = window->ArterialParms();
  // Turn only between compass codes, which meet within three quarter turns.
  int turns = 0;
  // The effective direction is worked out again after each turn. If it starts as East (6) and the
  // arterial runs North (4), the codes go 6, 5, 7, 4 and turns ends at 3. If either one is not a
  // compass code the loop does not turn at all.
  while (turns < 3 && EffectiveForwardOrientation(arterial, x.Record) != arterial.Orientation &&
         IsCompass(EffectiveForwardOrientation(arterial, x.Record)) && IsCompass(arterial.Orientation)) {
    TurnIntersectionQuarter(x);
    ++turns;
  }
  // Cleared only after the loop, which needs the intersection's own code to see how far it still
  // has to turn.
  x.Record.Orientation = 0;
  const bool odd = turns % 2 == 1;
  // After one or three quarter turns the arterial and the cross street have traded places, so the
  // flag flips to keep the offset tied to the same physical street.
  if (odd) x.Record.OffsetReferencesCrossStreet = x.Record.OffsetReferencesCrossStreet ? 0 : 1;
  for (size_t p = 0; p < x.Timings.size(); ++p) {
    IntersectionTimingRecord& t = x.Timings[p];
    // A half turn keeps the same street on the arterial but reverses travel along it, so the two
    // directions' data change places. After an odd turn another street lies along the arterial,
    // and both directions are recomputed with the cycle of their own plan.
    if (turns == 2) std::swap(t.Directions[0], t.Directions[1]);
    if (odd) {
      const double cycle = PlanCycleLength(int(p));
      for (int d = 0; d < 2; ++d) {
        RecomputeBandOffsets(arterial, x.Record, t, d, cycle);
        RecomputeBandWidths(arterial, x.Record, t, d, cycle);
      }
    }
  }
  arterialListEvents().refreshTripLogs(window);
  // A slot that names its own intersection means unlinked. The stream brought the slots of the
  // place it was taken from, which must not survive here.
  for (LinkSlot& slot : x.Record.LinkSlots) slot = LinkSlot{uint16_t(k), uint16_t(n)};
  x.Record.LayoutX = UnsetCoordinate;

  if (node == window->FFirstIntersection) {
    // Distance is measured from the preceding intersection. The former first one now has a
    // predecessor and needs a usable value.
    if (node->Next) node->Next->Intersection->Record.Distance = 500.0f;
    SetThroughBandAction(node, 0, BAContinue);
  } else if (node == window->FLastIntersection) {
    SetThroughBandAction(node, 1, BAContinue);
  }
  if (window->FDiagramParms.HScaleUnlocked) {
    FitHorizontalScale(*window);
    PlaceFirstIntersection(*window);
    EqualizeDiagramScales(window);
  }
  window->InvalidateDiagram();
  return node;
}

TDiagramForm* DivideArtery(IntersectionLink* node, TDiagramForm* window) {
  // An index of 0 means that the node is not in this window.
  if (!window || !node || !IndexOfIntersection(window, node) || node == window->FFirstIntersection ||
      node == window->FLastIntersection)
    return nullptr;
  undoRecorder().SplitDiagram(window);
  TDiagramForm* added = CreateArterialFrame(false, false);
  // d is the node's distance from the first intersection: with 300 and 400 on the second and
  // third, a split at the third gives 700. It is summed while the window still has its whole
  // chain.
  double d = 0;
  for (IntersectionLink* n = window->FFirstIntersection->Next; n && n != node->Next; n = n->Next)
    d += n->Parameters().Record.Distance;
  MoveDiagramAnnotations(window, added, d, -d);

  // The copy keeps its own (unlinked) slots through the read and the renumbering.
  IntersectionLink* copy = InsertIntersection(added, 1, false);
  LinkSlot own[LinkKindCount];
  std::copy_n(copy->Parameters().Record.LinkSlots, LinkKindCount, own);
  // Needed twice: the load brings in the slots of the original node, and the renumbering below
  // also reaches the copy.
  const auto keepOwnSlots = [&] { std::copy_n(own, LinkKindCount, copy->Parameters().Record.LinkSlots); };
  LoadIntersectionStream(StoreIntersectionStream(window, node), added, copy);
  keepOwnSlots();
  // The links move first, while node->Next still leads to the tail that the next call takes away.
  MoveLinksToArtery(node->Next, window, added);
  MoveIntersectionTail(window, node, added);
  // Splitting at the third of five leaves 3 in the window, so the shift is -2: the old numbers 4
  // and 5 become 2 and 3, behind the copy at 1.
  RenumberLinksAfter(added, copy, 1 - CountIntersections(window));
  keepOwnSlots();

  // Copied before the loop below, which reads HScaleUnlocked from the new arterial too.
  added->FDiagramParms = window->FDiagramParms;
  added->FArterial = window->FArterial;
  added->Caption = window->Caption;
  added->FArterialNotes = window->FArterialNotes;
  added->FTimingPlanLayouts = window->FTimingPlanLayouts;
  added->FLabelFonts = window->FLabelFonts;

  SetThroughBandAction(node, 1, BAContinue);
  SetThroughBandAction(copy, 0, BAContinue);
  MarkLinksChanged();
  JoinLinkRings(node, copy, window, LKEverything, added);
  linkingEvents().fillOutlineLinkList();
  for (TDiagramForm* w : {window, added}) {
    if (w->FDiagramParms.HScaleUnlocked) {
      FitHorizontalScale(*w);
      PlaceFirstIntersection(*w);
      EqualizeDiagramScales(w);
    }
    arterialListEvents().refreshTripLogs(w);
    w->FDiagramFlags |= DFPagesStale;
    w->InvalidateDiagram();
  }
  MarkDocumentChanged(DCArterials, true, window);
  return added;
}

namespace {

CoordinateTextImport coordinateTextImport = nullptr;

void ShowDamagedStream(const StreamError& e) {
  showError(QStringLiteral("The clipboard data is damaged and was not pasted: %1\rThe open document was not changed.")
                .arg(e.message()));
}

// The block of the format, or nullopt after the damaged-data message.
std::optional<QByteArray> ReadClipboardBlock(const QString& format) {
  TClipboardStream stream;
  // Only damage is reported here. Other outcomes hand back the bytes as they are, and the callers
  // take an empty block as nothing to paste.
  if (stream.LoadFromClipboard(format) == ClipboardLoad::Damaged) {
    showError(DamagedClipboardMessage());
    return std::nullopt;
  }
  return stream.Bytes();
}

bool PasteDiagramStream(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  int16_t version = 0;
  uint8_t kind = FKUnknown;
  try {
    IdentifyFileBySignature(buffer, version, kind);
  } catch (const FileKindError&) {
    // An unrecognised signature is handled like a wrong kind, so both end in the same message
    // below.
    kind = FKUnknown;
  }
  if (kind != FKDiagram || version > CurrentDgmVersion) {
    showError(DamagedClipboardMessage());
    return false;
  }
  if (version < CurrentDgmVersion && !OlderDgmFormatsAvailable()) {
    showMessage(QStringLiteral("Pasting diagrams of version %1 is not available yet.").arg(version));
    return false;
  }
  try {
    // The same merge as a diagram file's: one step to undo, which also takes
    // out the network annotations and trip logs the stream carried.
    MergeIntoOpenDocument([&](TDiagramLoadingParser& parser) { LoadDiagramBytes(bytes, version, parser); },
                          QStringLiteral("Paste Diagram"));
  } catch (const StreamError& e) {
    ShowDamagedStream(e);
    return false;
  }
  return true;
}

// For diagrams and intersections only; ApplyTemplateFromStream marks its own change.
void AfterStructuralPaste() {
  MarkLinksChanged();
  MarkDocumentChanged(DCArterials | DCPlans | DCNetwork | DCTripLogs, true);
}

}  // namespace

void installCoordinateTextImport(CoordinateTextImport import) { coordinateTextImport = import; }
const InstallSlotRegistration coordinateTextImportSlot("installCoordinateTextImport",
                                                       [] { return coordinateTextImport == nullptr; });

bool PasteClipboardContents(TDiagramForm* window, IntersectionLink* after) {
  Clipboard& c = clipboard();
  // The first format present settles the matter: if its block is empty or damaged, the later
  // formats are not tried.
  if (c.hasFormat(kDiagramClipboardFormat)) {
    const auto bytes = ReadClipboardBlock(kDiagramClipboardFormat);
    if (!bytes || bytes->isEmpty() || !PasteDiagramStream(*bytes)) return false;
    AfterStructuralPaste();
    return true;
  }
  if (c.hasFormat(kTemplateClipboardFormat)) {
    const auto bytes = ReadClipboardBlock(kTemplateClipboardFormat);
    if (!bytes || bytes->isEmpty()) return false;
    // Without a window the template goes to the first diagram alone, because passing nullptr would
    // apply it to the whole document. In an empty document both are null and the call returns
    // false.
    return ApplyTemplateFromStream(*bytes, window ? window : FirstArterialFrame());
  }
  if (c.hasFormat(kIntersectionClipboardFormat)) {
    const auto bytes = ReadClipboardBlock(kIntersectionClipboardFormat);
    if (!bytes || bytes->isEmpty()) return false;
    try {
      // A null result means there was no window, and the warning has already been shown.
      if (!PasteIntersectionStream(*bytes, window, after, true)) return false;
    } catch (const StreamError& e) {
      ShowDamagedStream(e);
      return false;
    }
    AfterStructuralPaste();
    return true;
  }
  const QString text = c.text();
  if (!text.isEmpty() && coordinateTextImport) coordinateTextImport(text);
  return false;
}

}  // namespace wl
