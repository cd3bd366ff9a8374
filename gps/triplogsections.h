#pragma once
// The program's trip-log collection as the diagram streams see it. The
// logs of a read are held back until the whole document has been read, so
// that a read that fails leaves the open logs as they were.
#include "gps/triplogcollection.h"
#include "model/documentsections.h"
#include "model/timingplans.h"

namespace wl {

class TTripLogCollectionSections : public TTripLogSections {
public:
  explicit TTripLogCollectionSections(TTripLogCollection& logs) : logs_(logs) {}
  int Count() const override { return logs_.Count(); }
  void WriteSections(ByteWriter& out) override { logs_.WriteToStream(out, true); }
  void WriteOldRecords(ByteWriter& out) override { logs_.WriteToStream(out, false); }
  // Versions above 13 in chunk form, older ones in the fixed-record form.
  void ReadSections(ByteReader& in, int fileVersion, int currentPlan) override {
    pending_.ReadFromStream(in, fileVersion, currentPlan);
  }
  void CommitRead(bool replace) override;
  void DiscardRead() override { pending_.DeleteAllTripLogs(); }
  void DeleteAllTripLogs() override { logs_.DeleteAllTripLogs(); }
  int PendingCount() const { return pending_.Count(); }

private:
  TTripLogCollection& logs_;
  TTripLogCollection pending_;
};

// Makes the diagram streams read and write TripLogs.
void InstallTripLogCollectionSections();

// The plan sets of the trip logs, in collection order, so that adding and
// deleting timing plans keeps them in step. There are no network
// annotations to answer for.
// The plan sets of the current document's trip logs (or of one collection).
class TTripLogPlanSetOwners : public PlanSetOwners {
public:
  TTripLogPlanSetOwners() = default;
  explicit TTripLogPlanSetOwners(TTripLogCollection& logs) : logs_(&logs) {}
  std::vector<TApplicableTimingPlans*> tripLogPlanSets() override;

private:
  TTripLogCollection* logs_ = nullptr;
};

// Installs the plan sets of TripLogs as the owners the timing-plan routines
// keep in step.
void InstallTripLogPlanSetOwners();

}  // namespace wl
