#pragma once
// The check list of the copier's window without the window: the parameter
// groups under their three headings, what checking a heading does, when Copy
// may be pressed, and the file-name rules of the two edits.
#include <QString>
#include <array>

namespace wl {

// The groups the transfer copies, in the list's order.
enum TransferGroup : int {
  TGYellowAllRed,
  TGWalk,
  TGFlashingDontWalk,
  TGMinimumSplits,
  TGLostTimes,
  TGPhaseNumbers,
  TGPermittedLeft,
  TGRightTurnOnRed,
  TGNames,
  TGDistances,
  TGLanes,
  TGParking,
  TGLaneWidths,
  TGGrade,
  TGCentralBusinessDistrict,
  TGPositions,
  TGCoordinates,
  TGDesignSpeeds,
  TGSaturationFlows,
  TGCount
};

class TParameterCheckList {
public:
  static constexpr int ItemCount = 22;
  static constexpr int HeadingCount = 3;

  TParameterCheckList();

  static QString Text(int item);
  // An item whose text begins with a blank heads the groups after it.
  static bool IsHeading(int item);
  bool Checked(int item) const;
  // A heading gives its state to every item up to the next heading.
  void SetChecked(int item, bool checked);
  // Check All (true) and Clear All (false), headings included.
  void SetAll(bool checked);
  bool AnyChecked() const;

  // Position of heading n (0 to 2): the first is item 0, the others the
  // first item after the previous heading that begins with a blank.
  int HeadingPosition(int n) const { return headings_[size_t(n)]; }
  // The group at `place` (1-based) under heading n is checked.
  bool GroupChosen(int heading, int place) const;
  bool GroupChosen(TransferGroup group) const;
  // Some item between the first and the second heading is checked.
  bool TimingGroupsChosen() const;

private:
  std::array<bool, ItemCount> checked_{};
  std::array<int, HeadingCount> headings_{};
};

// Copy may be pressed: something is checked and both named files exist.
bool CopyEnabled(const TParameterCheckList& list, const QString& fromFile, const QString& toFile);
// A name left without an extension gets ".Dgm"; an empty name stays empty.
QString WithDiagramExtension(const QString& name);
// "Select " and the label's caption without its accelerator ("&&" stays).
QString BrowseTitle(const QString& labelCaption);
// The file the browse dialog starts with: the edit's, else the main
// program's most recent file.
QString BrowseStartFile(const QString& editText, const QString& mostRecentFile);

}  // namespace wl
