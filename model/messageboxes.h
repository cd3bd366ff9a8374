#pragma once
// The two shared boxes that list several problems at once: a warning with an
// explanation and a scrolling list, and a confirmation with a list and a
// Yes/No question. Both are shown through the prompt interface, so the
// lines reach the user (and the tests) as the prompt's list.
#include "platform/prompt.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace wl {

class TDiagramForm;
struct IntersectionLink;
struct IntersectionRecord;
struct IntersectionTimingRecord;

class TScrollableWarning {
public:
  QString Caption = QStringLiteral("Warning");
  // An empty label shows only the list and the buttons.
  QString WarningLabel = QStringLiteral(
      "New clearance time not applied to the following movements because the total clearance time would exceed "
      "the split:");
  QStringList StringList;
  int HelpContext = 14;

  // "Node #%d connects to missing nodes(s):" once per node, then "\t#%d".
  void AddMissingNode(int node, int missing);
  // Whether walk + FDW + yellow + all-red of the movement plus added fit its
  // split in the current plan's cycle; when not, lists the movement under
  // its intersection's heading and returns false.
  bool CheckProposedClearance(TDiagramForm* window, IntersectionLink* node, int movement, int approach,
                              const IntersectionTimingRecord& timing, const IntersectionRecord& intersection,
                              float added);
  // The same for the movement's minimum split, from the node's own records
  // in the current plan.
  bool CheckMovementClearance(TDiagramForm* window, IntersectionLink* node, int movement, int approach, float added);
  // Lists the movement under its intersection's heading without a check.
  void AddMovementLine(TDiagramForm* window, IntersectionLink* node, int movement, int approach);

  void Clear() { StringList.clear(); }
  PromptButton ShowModal() const;

private:
  void addHeading(IntersectionLink* node, const QString& heading);
  void forgetHeadingsWhenEmpty();

  IntersectionLink* FLastIntersection = nullptr;
  std::optional<int> FLastNode;
};

class TMultiErrorMsgBox {
public:
  QString Caption = QStringLiteral("Confirmation");
  QString ConfirmationQueryLabel = QStringLiteral("Apply changes anyway?");
  QStringList StringList;
  int HelpContext = 0;

  // Turns the confirmation into a plain notice: OK and Help, no question.
  void ShowAsNotice() { FNotice = true; }
  bool IsNotice() const { return FNotice; }
  // Yes or No; OK for a notice.
  PromptButton ShowModal() const;

private:
  bool FNotice = false;
};

// After a cycle-length change: lists the movements whose clearances no longer
// fit their splits, then those whose splits fell below their minimum.
void WarnClearancesAfterCycleChange();

}  // namespace wl
