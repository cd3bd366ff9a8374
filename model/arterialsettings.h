#pragma once
// Everything an arterial holds besides its intersections, as the "Diagram /
// Arterial" dialog edits it: a working copy filled from the arterial, changed
// by the dialog, then stored back in one undoable step that also repairs the
// intersections the change concerns (layout positions, offset reference
// points, offsets and the timing of a direction that lost its traffic).
#include "model/arterial.h"
#include "model/diagramrecords.h"

#include <QString>

namespace wl {

class TDiagramForm;

struct ArterialSettings {
  // The arterial's full name (window caption) and full notes.
  QString Name;
  QString Notes;
  uint8_t Orientation = 0;          // 0 Right (none), 4..7 compass
  uint8_t OffsetReferencePoint = 0;
  float VehicleLength = 25.0f;      // ft
  float PlatoonDispersionFactor = 0.35f;
  float MaximumDispersionTime = 999.9f;
  // Per travel direction: one-way in that direction only (the other has no
  // traffic), and its display record.
  bool OneWay[2] = {false, false};
  DirectionDisplayRecord Directions[2];

  DiagramParmRecord Layout;         // view record
  DiagramTimingPlanRecord Plan;     // the current plan's layout record
  TLabelFonts Fonts{};
  // The horizontal scale as the dialog showed it when loaded (rounded to its
  // decimals): an unchanged field keeps the arterial's exact scale.
  float ShownHorizontalScale = 0;
};

// The working copy of the arterial with the current plan's layout.
ArterialSettings LoadArterialSettings(const TDiagramForm& window);

// Stores the layout part (view record, current plan layout record, fonts)
// into the records given; the dialog refits its scales on such copies.
void StoreArterialLayout(const ArterialSettings& s, DiagramParmRecord& layout, DiagramTimingPlanRecord& plan,
                         TLabelFonts& fonts);

// The two offset-reference questions' answers: apply the new reference point
// to every intersection, and keep every green start where it was.
struct OffsetReferenceAnswers {
  bool applyToAll = false;
  bool freeze = false;
};
// Asks the two questions (the second only after Yes to the first).
OffsetReferenceAnswers AskOffsetReferenceQuestions();

// The "Forward" direction check before OK and Apply: an arterial linked to
// others (Everything or All Timings) asks before its direction is left
// unspecified or changed. False rejects.
bool ValidateForwardDirection(TDiagramForm& window, uint8_t orientation);

// Stores the settings into the arterial with one "Diagram Change" undo step,
// asking the offset-reference questions when the reference point changed,
// and repairs what depends on the change. Marks the document changed when
// the arterial has intersections.
void ApplyArterialSettings(TDiagramForm& window, const ArterialSettings& s);

}  // namespace wl
