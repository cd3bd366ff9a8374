// Trip logs on the clipboard: KML or GPX text and the chunk form together.
#include "gps/triplogcollection.h"

namespace wl {

void TTripLogCollection::CopyToClipboard(const std::vector<TTripLog*>& logs, int mode) {
  Q_UNUSED(logs);
  Q_UNUSED(mode);
}

void TTripLogCollection::PasteFromClipboard() {}

}  // namespace wl
