#pragma once
// "Link Intersections": shows which two copies are about to be linked and
// lets the user choose what they share. The checks and the copying are the
// model's (LinkIntersections); the dialog only gives the kind.
#include <QDialog>
#include <cstdint>

class QGroupBox;
class QLabel;
class QRadioButton;

namespace wl {

class TDiagramForm;
struct IntersectionLink;

class TLinkIntsDlg : public QDialog {
public:
  explicit TLinkIntsDlg(QWidget* parent = nullptr);

  // Fills the names and captions (empty for a missing one) and shows the
  // group with the joining choice when the arterials can be joined here.
  void Prepare(IntersectionLink* fromIntersection, IntersectionLink* toIntersection, TDiagramForm* toArtery,
               TDiagramForm* fromArtery);
  // LKEverything, LKAllTimings or LKOffsetsOnly; LinkKindJoinArteries for
  // the joining choice.
  uint8_t LinkKind() const;
  void HelpBtnClick();

  QLabel* FromInt = nullptr;
  QLabel* FromArt = nullptr;
  QLabel* ToInt = nullptr;
  QLabel* ToArt = nullptr;
  QGroupBox* LinkTypeRadioGroup = nullptr;
  QGroupBox* ExtendedLinkTypeRadioGroup = nullptr;
  // Items of each group, in shown order: Offsets Only, All Timings,
  // Everything (and Arteries in the extended group).
  QRadioButton* LinkTypeItems[3] = {};
  QRadioButton* ExtendedLinkTypeItems[4] = {};
};

// Shows the dialog modally and, when confirmed, links (or joins) as chosen.
// True when something was linked or joined.
bool RunLinkIntersectionsDialog(QWidget* owner, IntersectionLink* fromIntersection,
                                IntersectionLink* toIntersection, TDiagramForm* toArtery, TDiagramForm* fromArtery);

}  // namespace wl
