#include "files/diagramfiles.h"

#include "model/cyclechange.h"
#include "model/diagramwindow.h"
#include "model/hooks.h"
#include "model/lists.h"
#include "model/scales.h"
#include "model/selectcycle.h"
#include "model/timingplans.h"
#include "model/undohooks.h"
#include "platform/cp1252.h"
#include "platform/installslots.h"
#include "platform/prompt.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace wl {

// ---------------------------------------------------------------- host

TDiagramForm* DiagramFileHost::selectedDiagram() { return CurrentDiagramWindow; }

void DiagramFileHost::bringToFront(TDiagramForm* window) { CurrentDiagramWindow = window; }

void DiagramFileHost::fillPlacement(TDiagramForm& window, DiagramPlacementRecord& record) {
  const auto it = placements_.find(&window);
  record = it != placements_.end() ? it->second : DiagramPlacementRecord{};
  record.Left = std::max(record.Left, 0);
  record.Top = std::max(record.Top, 0);
  record.Reserved = 0;
}

void DiagramFileHost::applyPlacement(TDiagramForm& window, const DiagramPlacementRecord& record) {
  // Forget the windows that are gone, so that a new one at the same address
  // does not inherit their placement.
  for (auto it = placements_.begin(); it != placements_.end();)
    it = IndexOfArterialFrame(it->first) == 0 && it->first != &window ? placements_.erase(it) : std::next(it);
  placements_[&window] = record;
}

namespace {
DiagramFileHost& DefaultHost() {
  static DiagramFileHost host;
  return host;
}
DiagramFileHost* installedHost = nullptr;
OlderDgmWriter olderWriter = nullptr;
OlderDgmReader olderReader = nullptr;

QByteArray Bytes(const QString& text) { return toCp1252(text); }
}  // namespace

void installDiagramFileHost(DiagramFileHost* host) { installedHost = host; }
DiagramFileHost& diagramFileHost() { return installedHost ? *installedHost : DefaultHost(); }
const InstallSlotRegistration fileHostSlot("installDiagramFileHost", [] { return installedHost == nullptr; });

void installOlderDgmFormats(OlderDgmWriter writer, OlderDgmReader reader) {
  olderWriter = writer;
  olderReader = reader;
}

bool OlderDgmFormatsAvailable() { return olderWriter && olderReader; }
const InstallSlotRegistration olderFormatsSlot("installOlderDgmFormats",
                                                [] { return olderWriter == nullptr && olderReader == nullptr; });

bool IsDocumentEmpty() {
  // Trip logs and network annotations are the user's work too.
  if (DocumentTripLogs().Count() > 0 || DocumentNetworkAnnotations().Count() > 0) return false;
  const int n = CountArterialFrames();
  return n == 0 || (n == 1 && FirstArterialFrame->FFirstIntersection == nullptr);
}

// ---------------------------------------------------------------- binding

TDiagramLoadingParser::TDiagramLoadingParser() : TFileLoadingParser(false) {
  if (IsDocumentEmpty()) SetLoadMode(LMReplace);
}

TDiagramForm& TDiagramLoadingParser::Diagram() {
  if (!Current) throw StreamError(QStringLiteral("Internal error: no diagram to read or write."));
  return *Current;
}

void TDiagramLoadingParser::NetworkLoaded() { diagramFileHost().applyNetworkViewPlacement(); }

void TDiagramLoadingParser::BeginDiagram() {
  // The undo steps of the new windows are recorded once the whole read has
  // succeeded (LoadDiagramStream), so that a failed read leaves none behind.
  TDiagramForm* window = CreateArterialFrame(false, false);
  Current = window;
  CurrentLink = nullptr;
  annotations_.reset();
  if (!FirstLoaded) FirstLoaded = window;
  Created.push_back(window);
}

void TDiagramLoadingParser::BeginIntersection() {
  CurrentLink = InsertIntersection(&Diagram(), IntersectionCounter, false);
}

void TDiagramLoadingParser::BeforeWriteDiagram() { diagramFileHost().fillPlacement(Diagram(), Placement); }

void TDiagramLoadingParser::DiagramPlacementLoaded() {
  if (Current) diagramFileHost().applyPlacement(*Current, Placement);
}

void TDiagramLoadingParser::BeforeWriteDiagramView() {
  TDiagramForm& d = Diagram();
  d.FDiagramParms.ZoomIndex = uint8_t(ZoomPercentToScaleIndex(d.ScaleToFit, d.ScalingFactor));
}

TTripLogSections& TDiagramLoadingParser::TripLogs() { return DocumentTripLogs(); }
NetworkParmRecord& TDiagramLoadingParser::NetworkRecord() { return NetworkParms; }
TNetworkTimingPlanRecordArray& TDiagramLoadingParser::GetTimingPlans() { return NetworkTimingPlans; }

void TDiagramLoadingParser::SetTimingPlanCount(int count) {
  count = std::max(count, 1);
  NetworkTimingPlanRecord fresh;
  ResetTimingPlanRecord(fresh);
  NetworkTimingPlans.resize(size_t(count), fresh);
  // Every diagram and intersection keeps one record per plan.
  ForEachArterialFrame([&](TDiagramForm* w) {
    w->FTimingPlanLayouts.resize(size_t(count), DiagramTimingPlanRecord{});
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
      TIntersectionTimingArray& t = n->Intersection->Timings;
      if (!t.empty()) t.resize(size_t(count), t[0]);
    }
  });
}

void TDiagramLoadingParser::AppendTimingPlan() { AddCopyOfTimingPlan(false); }

TAnnotationSections& TDiagramLoadingParser::NetworkAnnotations() { return DocumentNetworkAnnotations(); }
DiagramParmRecord& TDiagramLoadingParser::DiagramViewRecord() { return Diagram().FDiagramParms; }
TDiagramTimingPlanRecordArray& TDiagramLoadingParser::GetDiagramTimingPlans() {
  return Diagram().FTimingPlanLayouts;
}
QByteArray TDiagramLoadingParser::GetDiagramName() { return Bytes(Diagram().Caption); }
QByteArray TDiagramLoadingParser::GetArterialNotes() { return Bytes(Diagram().FArterialNotes); }
LabelFontRecord* TDiagramLoadingParser::LabelRecords() { return Diagram().FLabelFonts.data(); }
PlotFontRecord* TDiagramLoadingParser::FontRecords() { return Diagram().FPlotFonts.data(); }
QByteArray TDiagramLoadingParser::GetPlotTitle(int index) { return Bytes(Diagram().FPlotTitles[index & 1]); }
uint16_t TDiagramLoadingParser::PlotTitleFlags() {
  const TDiagramForm& d = Diagram();
  return uint16_t((d.FPlotTitleFlags[0] ? 1 : 0) | (d.FPlotTitleFlags[1] ? 0x100 : 0));
}
ArterialBlock& TDiagramLoadingParser::DiagramSettingsRecord() { return Diagram().FArterial; }
DiagramPlacementRecord& TDiagramLoadingParser::PlacementRecord() { return Placement; }

TAnnotationSections& TDiagramLoadingParser::DiagramAnnotations() {
  TDiagramForm& d = Diagram();
  if (!annotations_ || annotations_->Owner() != &d) annotations_ = std::make_unique<TDiagramAnnotationSections>(d);
  return *annotations_;
}

bool TDiagramLoadingParser::FirstDiagram() {
  Current = FirstArterialFrame;
  return Current != nullptr;
}

bool TDiagramLoadingParser::NextDiagram() {
  if (!Current) return false;
  Current = Current->FNextDiagram;
  return Current && Current != FirstArterialFrame;
}

void TDiagramLoadingParser::SetDiagramName(const QByteArray& name) {
  if (name.isEmpty()) return;
  TDiagramForm& d = Diagram();
  d.Caption = fromCp1252(name);
  d.FArterial.Parms.Name.assignBytes(std::string_view(name.constData(), size_t(name.size())));
}

void TDiagramLoadingParser::SetArterialNotes(const QByteArray& notes) {
  if (notes.isEmpty()) return;
  TDiagramForm& d = Diagram();
  d.FArterialNotes = fromCp1252(notes);
  d.FArterial.Parms.Notes.assignBytes(std::string_view(notes.constData(), size_t(notes.size())));
}

void TDiagramLoadingParser::SetPlotTitle(int index, const QByteArray& title) {
  Diagram().FPlotTitles[index & 1] = fromCp1252(title);
}

void TDiagramLoadingParser::SetPlotTitleFlags(uint16_t flags) {
  TDiagramForm& d = Diagram();
  d.FPlotTitleFlags[0] = (flags & 0xFF) != 0;
  d.FPlotTitleFlags[1] = (flags >> 8) != 0;
}

TIntersectionParameters* TDiagramLoadingParser::CurrentIntersection() {
  return CurrentLink ? CurrentLink->Intersection.get() : nullptr;
}

void TDiagramLoadingParser::FirstIntersection() { CurrentLink = Current ? Current->FFirstIntersection : nullptr; }

void TDiagramLoadingParser::NextIntersection() { CurrentLink = CurrentLink ? CurrentLink->Next : nullptr; }

bool TDiagramLoadingParser::AskKeepExistingCycle(const QByteArray& planName, float streamCycle,
                                                 float documentCycle) {
  return wl::KeepExistingCycle(fromCp1252(planName), streamCycle, documentCycle);
}

// ---------------------------------------------------------------- reading

namespace {

// What a failed read must give back.
struct DocumentBeforeRead {
  int diagrams = 0;
  NetworkParmRecord parms{};
  TNetworkTimingPlanRecordArray plans;
  std::vector<TDiagramTimingPlanRecordArray> layouts;
  bool saved = false, exported = false, exportNotNeeded = false, linksNeedResolving = false;
  TDiagramForm* currentWindow = nullptr;

  void Take() {
    diagrams = CountArterialFrames();
    parms = NetworkParms;
    plans = NetworkTimingPlans;
    layouts.clear();
    ForEachArterialFrame([&](TDiagramForm* w) { layouts.push_back(w->FTimingPlanLayouts); });
    saved = DiagramSaved;
    exported = AAPExported;
    exportNotNeeded = AAPExportNotNeeded;
    linksNeedResolving = LinksNeedResolving;
    currentWindow = CurrentDiagramWindow;
  }

  void Restore() {
    // The windows this read appended go first, without any of the side
    // effects of deleting an arterial.
    while (CountArterialFrames() > diagrams) {
      TDiagramForm* last = FirstArterialFrame->FPreviousDiagram;
      if (last == FirstArterialFrame) {
        FirstArterialFrame = nullptr;
      } else {
        last->FPreviousDiagram->FNextDiagram = FirstArterialFrame;
        FirstArterialFrame->FPreviousDiagram = last->FPreviousDiagram;
      }
      if (CurrentDiagramWindow == last) CurrentDiagramWindow = nullptr;
      last->FreeIntersectionList();
      delete last;
    }
    NetworkParms = parms;
    NetworkTimingPlans = plans;
    size_t i = 0;
    ForEachArterialFrame([&](TDiagramForm* w) {
      if (i < layouts.size()) w->FTimingPlanLayouts = layouts[i];
      ++i;
      for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next) {
        TIntersectionTimingArray& t = n->Intersection->Timings;
        if (t.size() > plans.size()) t.resize(plans.size());
      }
    });
    DiagramSaved = saved;
    AAPExported = exported;
    AAPExportNotNeeded = exportNotNeeded;
    LinksNeedResolving = true;
    CurrentDiagramWindow = currentWindow;
  }
};

void RepairLoadedDiagrams(TDiagramLoadingParser& parser) {
  TDiagramForm* first = parser.FirstLoaded;
  if (!first) return;
  const int offset = IndexOfArterialFrame(first) - 1;
  TDiagramForm* w = first;
  do {
    for (IntersectionLink* n = w->FFirstIntersection; n; n = n->Next)
      for (LinkSlot& slot : n->Intersection->Record.LinkSlots) slot.Artery = uint16_t(slot.Artery + offset);
    // A pasted arterial's ends start its bands.
    if (w->FFirstIntersection)
      for (IntersectionTimingRecord& t : w->FFirstIntersection->Intersection->Timings)
        if (t.Directions[0].Bands[0].Action != BAStop) t.Directions[0].Bands[0].Action = BAStart;
    if (w->FLastIntersection)
      for (IntersectionTimingRecord& t : w->FLastIntersection->Intersection->Timings)
        if (t.Directions[1].Bands[0].Action != BAStop) t.Directions[1].Bands[0].Action = BAStart;
    for (size_t p = 0; p < w->FTimingPlanLayouts.size(); ++p) {
      DiagramTimingPlanRecord& layout = w->FTimingPlanLayouts[p];
      if (layout.AutoVScale != 0) FitVerticalScale(*w, layout, PlanCycleLength(int(p)));
    }
    ApplyZoomSetting(*w, false);
    w = w->FNextDiagram;
  } while (w != FirstArterialFrame);
  EqualizeDiagramScales(nullptr);
}

}  // namespace

void LoadDiagramStream(ByteReader& in, int version, TDiagramLoadingParser& parser) {
  DiagramFileHost& host = diagramFileHost();
  DocumentBeforeRead before;
  before.Take();
  host.beginLoad();
  try {
    CapacityUpdateBatch batch;
    parser.ReadDocument(in, version);
  } catch (...) {
    before.Restore();
    host.endLoad();
    throw;
  }
  if (parser.PushUndo)
    for (TDiagramForm* w : parser.Created) undoRecorder().AddDiagram(w);

  bool repaired = true;
  try {
    const bool replace = parser.LoadMode() == LMReplace;
    DiagramSaved = replace;
    if (replace) {
      AAPExported = true;
      AAPExportNotNeeded = true;
    }
    if (parser.PushUndo)
      if (TDiagramForm* front = StrictArterialFrameAt(NetworkParms.ActiveDiagram)) host.bringToFront(front);
    RepairLoadedDiagrams(parser);
  } catch (...) {
    repaired = false;
  }
  host.endLoad();

  // The plans whose cycle differed: the side that did not keep its cycle
  // moves to the other.
  if (repaired) {
    const std::vector<float>& ratios = parser.CycleRatios;
    for (int i = 0; i < int(NetworkTimingPlans.size()) && i < int(ratios.size()); ++i) {
      const double ratio = ratios[size_t(i)];
      if (ratio == 1.0 || !(ratio > 0.0)) continue;
      if (parser.KeepExistingCycle[size_t(i)] && !parser.FirstLoaded) continue;
      TDiagramForm* first = parser.KeepExistingCycle[size_t(i)] ? parser.FirstLoaded : FirstArterialFrame;
      TDiagramForm* stop = parser.KeepExistingCycle[size_t(i)] ? nullptr : parser.FirstLoaded;
      const double r = parser.KeepExistingCycle[size_t(i)] ? ratio : 1.0 / ratio;
      SnapAdjustedCycles(first, stop, i, r);
      RescaleSplitsOfDiagrams(first, stop, i, r);
      OfferSpeedRescaling(first, stop, i, r);
    }
  }
  documentEvents().enableGeoCoordinateCommands(AnyIntersectionHasGPSPosition());
}

// ---------------------------------------------------------------- writing

void StoreDiagramStream(TDiagramForm* diagram, ByteWriter& out) {
  DiagramFileHost& host = diagramFileHost();
  NetworkParms.ActiveDiagram = IndexOfArterialFrame(host.selectedDiagram());
  host.storeNetworkViewPlacement();
  host.storeSynchSettings();
  TDiagramLoadingParser parser;
  parser.Current = diagram;
  parser.WriteDocument(diagram == nullptr, out);
}

QByteArray StoreDiagramStream(TDiagramForm* diagram) {
  QByteArray bytes;
  ByteWriter out(bytes);
  StoreDiagramStream(diagram, out);
  return bytes;
}

QByteArray StoreIntersectionStream(TDiagramForm* window, IntersectionLink* node) {
  QByteArray bytes;
  if (!window || !node) return bytes;
  ByteWriter out(bytes);
  TDiagramLoadingParser parser;
  parser.Current = window;
  parser.CurrentLink = node;
  parser.WriteIntersectionSections(out);
  return bytes;
}

void LoadIntersectionStream(const QByteArray& stream, TDiagramForm* window, IntersectionLink* node) {
  ByteReader in(stream);
  CheckSectionStream(in, false);
  if (!window || !node) return;
  TDiagramLoadingParser parser;
  parser.Current = window;
  parser.CurrentLink = node;
  parser.ReadIntersectionSections(in, CurrentDgmVersion);
  if (parser.AdjustedCycleReset)
    messageDlg(QStringLiteral("One or more of the intersections use an adjusted cycle length not recognized in this "
                              "version of Meridane.\r\nThese have been reset to the network-wide cycle length."),
               PromptKind::Warning, PbOk | PbHelp, 26);
}

void LoadDiagramFile(const QString& fileName, int version, TDiagramLoadingParser& parser, bool /*exclusive*/) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw StreamError(QStringLiteral("The file\r\t\"%1\"\rcannot be opened: %2").arg(fileName, file.errorString()));
  const QByteArray bytes = file.readAll();
  file.close();
  ByteReader in(bytes);
  try {
    if (version == CurrentDgmVersion) {
      LoadDiagramStream(in, version, parser);
    } else if (version < CurrentDgmVersion && olderReader) {
      olderReader(in, version, parser);
    } else {
      throw StreamError(QStringLiteral("Diagram files of version %1 cannot be read.").arg(version));
    }
  } catch (const StreamError& e) {
    throw DgmFormatError(QStringLiteral("The file\r\t\"%1\"\ris damaged and was not opened: %2\rThe open document "
                                        "was not changed.")
                             .arg(fileName, e.message()),
                         e.position());
  }
}

bool StoreDiagramFile(TDiagramForm* diagram, int versionChoice) {
  if (versionChoice < 0 || versionChoice > 4)
    throw StreamError(QStringLiteral("Unknown diagram file version choice %1.").arg(versionChoice));
  QByteArray bytes;
  if (versionChoice == 0) {
    diagramFileHost().savedInCurrentFormat();
    bytes = StoreDiagramStream(diagram);
  } else if (olderWriter) {
    bytes = olderWriter(diagram, DgmFileVersions[versionChoice]);
  } else {
    throw StreamError(
        QStringLiteral("Diagram files of version %1 cannot be written.").arg(DgmFileVersions[versionChoice]));
  }
  QSaveFile file(DiagramFileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw StreamError(QStringLiteral("The file\r\t\"%1\"\rcannot be written: %2").arg(DiagramFileName, file.errorString()));
  DiagramSaved = diagram == nullptr;
  return true;
}

}  // namespace wl
