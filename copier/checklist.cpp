/*
 * Keeps one check mark per list item and answers which parameter groups are chosen. The item texts
 * define the structure: a leading blank makes a heading, and the constructor finds the heading
 * positions from that. A TransferGroup is looked up as a heading and a place under it, which
 * together give the item whose mark counts. The free functions judge whether copying may start and
 * prepare file names and browse titles.
 */
#include "copier/checklist.h"

#include <QFileInfo>

namespace wl {

namespace {

// The order matters: GroupPlaces counts places from the headings in this list, so a moved or
// inserted line shifts the groups after it.
const char* const ItemTexts[TParameterCheckList::ItemCount] = {
    " Timing & Phasing Parameters that are the same for all Timing Plans",
    "Yellow and All Red Clearance Times",
    "Walk Times",
    "Flashing Don't Walk Times",
    "Minimum Splits",
    "Startup and Clearance Lost Times",
    "Phase Numbers associated with each movement",
    "Permitted Left-Turn indicators",
    "Right-Turn on Red after Stop indicators",
    " Geometric Parameters",
    "Intersection Names",
    "Distances between intersections",
    "Number of Lanes",
    "Parking Lane indicators",
    "Average Lane Widths",
    "Percent Grade",
    "Central Business District indicators",
    "Positions of intersections in Network View",
    "Geographic Coordinates of intersections (typically from GPS measurements)",
    " Traffic Characteristics",
    "Design Speeds",
    "Ideal Saturation Flows",
};

// Heading and place of each group.
struct GroupPlace {
  int heading;
  // Counted from 1, since the heading itself stands at 0.
  int place;
};
// Indexed by TransferGroup, so the rows follow the enum's order. TGLanes is {1, 3}: the second
// heading is item 9, and 9 + 3 = 12 is "Number of Lanes".
constexpr GroupPlace GroupPlaces[TGCount] = {
    {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8},          // timing and phasing
    {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9},  // geometry
    {2, 1}, {2, 2},                                                          // traffic
};

}  // namespace

TParameterCheckList::TParameterCheckList() {
  headings_[0] = 0;
  for (int n = 1; n < HeadingCount; ++n) {
    // The search starts just after the previous heading; with the present texts the positions come
    // out as 0, 9 and 19.
    int item = headings_[size_t(n - 1)] + 1;
    while (item < ItemCount && !IsHeading(item)) ++item;
    headings_[size_t(n)] = item;
  }
}

QString TParameterCheckList::Text(int item) {
  // A position outside the list gives an empty text, which also makes IsHeading false for it.
  return item >= 0 && item < ItemCount ? QString::fromLatin1(ItemTexts[item]) : QString();
}

bool TParameterCheckList::IsHeading(int item) { return Text(item).startsWith(QLatin1Char(' ')); }

bool TParameterCheckList::Checked(int item) const { return item >= 0 && item < ItemCount && checked_[size_t(item)]; }

void TParameterCheckList::SetChecked(int item, bool checked) {
  if (item < 0 || item >= ItemCount) return;
  checked_[size_t(item)] = checked;
  if (!IsHeading(item)) return;
  // Only a heading gets this far. Checking item 9 also checks 10 to 18 and stops at the heading in
  // 19.
  for (int i = item + 1; i < ItemCount && !IsHeading(i); ++i) checked_[size_t(i)] = checked;
}

void TParameterCheckList::SetAll(bool checked) { checked_.fill(checked); }

bool TParameterCheckList::AnyChecked() const {
  for (bool c : checked_)
    if (c) return true;
  return false;
}

bool TParameterCheckList::GroupChosen(int heading, int place) const {
  if (heading < 0 || heading >= HeadingCount) return false;
  return Checked(headings_[size_t(heading)] + place);
}

bool TParameterCheckList::GroupChosen(TransferGroup group) const {
  if (group < 0 || group >= TGCount) return false;
  return GroupChosen(GroupPlaces[group].heading, GroupPlaces[group].place);
}

bool TParameterCheckList::TimingGroupsChosen() const {
  // Looks at items 1 to 8 and leaves out the heading's own mark.
  for (int i = headings_[0] + 1; i < headings_[1]; ++i)
    if (Checked(i)) return true;
  return false;
}

bool CopyEnabled(const TParameterCheckList& list, const QString& fromFile, const QString& toFile) {
  const auto exists = [](const QString& name) { return !name.isEmpty() && QFileInfo(name).isFile(); };
  return list.AnyChecked() && exists(fromFile) && exists(toFile);
}

QString WithDiagramExtension(const QString& name) {
  // Any suffix counts as an extension: "plan" becomes "plan.Dgm", while "plan.v2" stays as it is.
  if (name.isEmpty() || !QFileInfo(name).suffix().isEmpty()) return name;
  return name + QStringLiteral(".Dgm");
}

QString BrowseTitle(const QString& labelCaption) {
  QString caption;
  for (qsizetype i = 0; i < labelCaption.size(); ++i) {
    if (labelCaption[i] == QLatin1Char('&')) {
      // "&&" is a shown ampersand; a single one marks the accelerator.
      if (i + 1 < labelCaption.size() && labelCaption[i + 1] == QLatin1Char('&')) caption += QStringLiteral("&&");
      // Steps past the marker to the character behind it. "Copy &From" gives "Select Copy From",
      // and a lone ampersand at the end is dropped.
      ++i;
      if (i < labelCaption.size() && labelCaption[i] != QLatin1Char('&')) caption += labelCaption[i];
      continue;
    }
    caption += labelCaption[i];
  }
  return QStringLiteral("Select ") + caption;
}

QString BrowseStartFile(const QString& editText, const QString& mostRecentFile) {
  return editText.isEmpty() ? mostRecentFile : editText;
}

}  // namespace wl
