/*
 * Keeps one exchange of UTDF data with each document, and the volume range with the application's
 * settings, where it outlasts the documents.
 */
#include "utdf/utdfdocument.h"

#include "model/preferences.h"

namespace wl {

TUtdfExchange& DocumentUtdfExchange(Document& document) {
  UtdfDocumentPart& part = document.Part<UtdfDocumentPart>();
  // The part is created with an exchange, so this can be null after KeepUtdfExchange was given a
  // null pointer.
  if (!part.Exchange) part.Exchange = NewUtdfExchange();
  return *part.Exchange;
}

TUtdfExchange& DocumentUtdfExchange() { return DocumentUtdfExchange(CurrentDocument()); }

// The previous exchange is destroyed here, so references obtained from DocumentUtdfExchange before
// this call must not be used after it.
void KeepUtdfExchange(Document& document, std::unique_ptr<TUtdfExchange> exchange) {
  document.Part<UtdfDocumentPart>().Exchange = std::move(exchange);
}

void ResetUtdfData(TUtdfExchange& x) {
  x.ClearUtdfNodes();
  x.UtdfCountMinutes = 0;
  x.UtdfCollectedBy.clear();
  x.UtdfCommonPlanIds.clear();
  x.UtdfWarnings.clear();
  x.UtdfMetric = false;
  x.UtdfYellowTime = DefaultPrefs.Yellow;
  x.UtdfAllRedTime = DefaultPrefs.AllRed;
}

void ResetUtdfData() { ResetUtdfData(DocumentUtdfExchange()); }

std::unique_ptr<TUtdfExchange> NewUtdfExchange() {
  auto x = std::make_unique<TUtdfExchange>();
  ResetUtdfData(*x);
  // ResetUtdfData leaves the volume range alone, so it is filled in separately.
  CurrentUtdfVolumeRange(x->UtdfVolumeFrom, x->UtdfVolumeTo);
  return x;
}

UtdfVolumeRange& UtdfRunVolumeRange() { return AppSettings().Part<UtdfVolumeRange>(); }

void CurrentUtdfVolumeRange(double& from, double& to) {
  UtdfVolumeRange& range = UtdfRunVolumeRange();
  if (!range.Set) {
    // One reading of the clock, so that the range is exactly seven days.
    range.To = UtdfNow();
    range.From = range.To - 7;
    range.Set = true;
  }
  from = range.From;
  to = range.To;
}

void SetUtdfVolumeRange(double from, double to) {
  UtdfVolumeRange& range = UtdfRunVolumeRange();
  range.Set = true;
  range.From = from;
  range.To = to;
}

}  // namespace wl
