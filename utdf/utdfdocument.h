#pragma once
// The UTDF data of the open document: the exchange the last import read or
// the last export wrote, kept for a later merge or export until the document
// is closed or reset. The range of counts to average lasts for the run.
#include "model/document.h"
#include "utdf/utdfnode.h"

#include <memory>

namespace wl {

class UtdfDocumentPart : public DocumentPart {
public:
  // Each exchange is an object of its own (its nodes point back to it), so a
  // read builds one beside the document and hands it over whole.
  std::unique_ptr<TUtdfExchange> Exchange = std::make_unique<TUtdfExchange>();
};

TUtdfExchange& DocumentUtdfExchange(Document& document);
TUtdfExchange& DocumentUtdfExchange();  // the current document's
// The document keeps `exchange` from now on.
void KeepUtdfExchange(Document& document, std::unique_ptr<TUtdfExchange> exchange);

// Frees the nodes, forgets the common plans, the counts' interval and
// collector, clears the metric flag and takes the user's default yellow and
// all-red times. The volume range stays.
void ResetUtdfData(TUtdfExchange& exchange);
void ResetUtdfData();  // the current document's

// A new exchange for one import, merge or export: reset, with the run's
// volume range.
std::unique_ptr<TUtdfExchange> NewUtdfExchange();

// The range of counts to average: the seven days up to the start of the run
// until the UTDF files dialog sets another.
struct UtdfVolumeRange {
  bool Set = false;
  double From = 0;  // TDateTime
  double To = 0;
};
UtdfVolumeRange& UtdfRunVolumeRange();
// The range in force (the start-up default when none was set).
void CurrentUtdfVolumeRange(double& from, double& to);
void SetUtdfVolumeRange(double from, double to);

}  // namespace wl
