/*
 * Keeps a small document in memory behind the parser interface, and builds byte streams section by
 * section to feed a reader. The Begin calls create a diagram or an intersection and make it
 * current; the accessors then hand out references into it, so BeginDiagram has to come before the
 * diagram accessors. The First and Next calls move the same cursor over what is already stored.
 * Layouts and timings are sized from the timing plans at creation, so the plan count has to be set
 * before the diagrams.
 */
#pragma once
// A sink with a document of its own, for the tests of the section reader
// and writer that do not need the open document.
#include "files/fileloadingparser.h"
#include "model/annotations.h"

#include <memory>
#include <vector>

namespace wl::test {

struct FakeDiagram {
  DiagramPlacementRecord placement{};
  DiagramParmRecord view{};
  TDiagramTimingPlanRecordArray layouts;
  TLabelFonts labels = DefaultLabelFonts();
  TPlotFonts plotFonts = DefaultPlotFonts();
  ArterialBlock settings{};
  QByteArray name, notes, titles[2];
  uint16_t titleFlags = 0;
  TNetworkAnnotationList annotations;
  // Owned by pointer, so an intersection keeps its address when the vector grows or another is
  // inserted before it.
  std::vector<std::unique_ptr<TIntersectionParameters>> intersections;
};

class FakeSink : public TFileLoadingParser {
public:
  explicit FakeSink(bool replace = true) : TFileLoadingParser(replace) {
    ResetNetworkParameters(network);
    // One plan exists from the start, because AppendTimingPlan copies plan 0.
    plans.resize(1);
    ResetTimingPlanRecord(plans[0]);
  }

  NetworkParmRecord network{};
  TNetworkTimingPlanRecordArray plans;
  TNetworkAnnotationList networkAnnotations;
  TKeptTripLogSections tripLogs;
  std::vector<std::unique_ptr<FakeDiagram>> diagrams;
  FakeDiagram* current = nullptr;
  size_t currentIndex = 0;
  int currentIntersection = -1;
  int networkLoadedCalls = 0;
  std::vector<std::pair<QByteArray, float>> cycleQuestions;  // plan name, stream cycle
  bool keepExisting = true;

  void NetworkLoaded() override { ++networkLoadedCalls; }
  void BeginDiagram() override {
    diagrams.push_back(std::make_unique<FakeDiagram>());
    current = diagrams.back().get();
    current->layouts.assign(plans.size(), DiagramTimingPlanRecord{});
    currentIndex = diagrams.size() - 1;
  }
  void BeginIntersection() override {
    auto x = std::make_unique<TIntersectionParameters>();
    x->Timings.assign(plans.size(), IntersectionTimingRecord{});
    // IntersectionCounter counts from 1: counter 1 inserts at index 0, and counter 5 with two
    // intersections present is held to index 2, the end.
    const size_t at = std::min<size_t>(size_t(std::max(IntersectionCounter - 1, 0)), current->intersections.size());
    current->intersections.insert(current->intersections.begin() + ptrdiff_t(at), std::move(x));
    currentIntersection = int(at);
  }
  TTripLogSections& TripLogs() override { return tripLogs; }
  NetworkParmRecord& NetworkRecord() override { return network; }
  TNetworkTimingPlanRecordArray& GetTimingPlans() override { return plans; }
  // Existing plans are kept, and reset ones are added or surplus ones cut at the end. Layouts and
  // timings already created are not resized.
  void SetTimingPlanCount(int count) override {
    NetworkTimingPlanRecord r;
    ResetTimingPlanRecord(r);
    plans.resize(size_t(count), r);
  }
  // Copies plan 0 together with the first layout of each diagram and the first timing of each
  // intersection, so the new plan's index has an entry in all three lists.
  void AppendTimingPlan() override {
    plans.push_back(plans[0]);
    for (auto& d : diagrams) {
      d->layouts.push_back(d->layouts.empty() ? DiagramTimingPlanRecord{} : d->layouts[0]);
      for (auto& x : d->intersections) x->Timings.push_back(x->Timings[0]);
    }
  }
  TAnnotationSections& NetworkAnnotations() override { return networkAnnotations; }
  DiagramParmRecord& DiagramViewRecord() override { return current->view; }
  TDiagramTimingPlanRecordArray& GetDiagramTimingPlans() override { return current->layouts; }
  QByteArray GetDiagramName() override { return current->name; }
  QByteArray GetArterialNotes() override { return current->notes; }
  LabelFontRecord* LabelRecords() override { return current->labels.data(); }
  PlotFontRecord* FontRecords() override { return current->plotFonts.data(); }
  QByteArray GetPlotTitle(int index) override { return current->titles[index & 1]; }
  uint16_t PlotTitleFlags() override { return current->titleFlags; }
  ArterialBlock& DiagramSettingsRecord() override { return current->settings; }
  DiagramPlacementRecord& PlacementRecord() override { return current->placement; }
  TAnnotationSections& DiagramAnnotations() override { return current->annotations; }
  bool FirstDiagram() override {
    currentIndex = 0;
    current = diagrams.empty() ? nullptr : diagrams[0].get();
    return current != nullptr;
  }
  // At the end current stays on the last diagram; the false result is what stops the walk.
  bool NextDiagram() override {
    if (++currentIndex >= diagrams.size()) return false;
    current = diagrams[currentIndex].get();
    return true;
  }
  // An empty name leaves the old one in place, whereas SetPlotTitle stores empty text.
  void SetDiagramName(const QByteArray& n) override {
    if (!n.isEmpty()) current->name = n;
  }
  void SetArterialNotes(const QByteArray& n) override {
    if (!n.isEmpty()) current->notes = n;
  }
  void SetPlotTitle(int index, const QByteArray& t) override { current->titles[index & 1] = t; }
  void SetPlotTitleFlags(uint16_t f) override { current->titleFlags = f; }
  // Null past the last intersection marks the end of a walk, since NextIntersection steps without
  // a check.
  TIntersectionParameters* CurrentIntersection() override {
    if (!current || currentIntersection < 0 || currentIntersection >= int(current->intersections.size()))
      return nullptr;
    return current->intersections[size_t(currentIntersection)].get();
  }
  void FirstIntersection() override { currentIntersection = 0; }
  void NextIntersection() override { ++currentIntersection; }
  bool AskKeepExistingCycle(const QByteArray& name, float streamCycle, float) override {
    cycleQuestions.emplace_back(name, streamCycle);
    return keepExisting;
  }
};

// Builds streams section by section.
class StreamBuilder {
public:
  explicit StreamBuilder(bool withHeader = true) {
    if (withHeader) bytes.append(DgmFileHeader());
  }
  StreamBuilder& section(uint8_t kind, uint8_t sub, uint16_t count, uint32_t size, const QByteArray& body = {}) {
    ByteWriter w(bytes);
    WriteSectionHead(w, kind, sub, count, size);
    QByteArray b = body;
    // The body is padded with zeros or cut to count times size: count 3, size 4 and a 5-byte body
    // give 12 bytes, the last seven zero. Both factors are widened first, since a 32-bit product
    // could wrap.
    b.resize(qsizetype(count) * qsizetype(size), '\0');
    bytes.append(b);
    return *this;
  }
  template <typename T>
  StreamBuilder& record(uint8_t kind, uint8_t sub, const T& r) {
    // Takes the object's bytes as they lie in memory, so T must be trivially copyable.
    return section(kind, sub, 1, sizeof(T), QByteArray(reinterpret_cast<const char*>(&r), sizeof(T)));
  }
  QByteArray bytes;
};

}  // namespace wl::test
