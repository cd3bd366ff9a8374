/*
 * Asks what two intersections should share and hands the answer to the linking code. The dialog
 * holds two radio groups, one with the extra joining choice, and shows just one of them. Prepare
 * fills the names and picks the group, so it has to run before the dialog is shown; LinkKind then
 * reads the choice from that same group. Cancelling ends the run before anything is linked.
 */
#include "model/ui/linkintsdlg.h"

#include "model/arteryedits.h"
#include "model/diagramform.h"
#include "model/linking.h"
#include "platform/services.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace wl {

namespace {

// Creates the first count captions, so count may be at most 4. The buttons are stored in shown
// order, and LinkKind depends on those positions. Having the group as their parent makes them
// exclusive among themselves, apart from the other group's buttons.
QGroupBox* radioGroup(QWidget* parent, QRadioButton** items, int count) {
  static const char* const captions[4] = {"&Offsets Only", "&All Timings", "&Everything",
                                          "Arteries (&Joining to make One Diagram) "};
  auto* group = new QGroupBox(QStringLiteral("Linking"), parent);
  auto* layout = new QVBoxLayout(group);
  for (int i = 0; i < count; ++i) {
    items[i] = new QRadioButton(QString::fromLatin1(captions[i]), group);
    layout->addWidget(items[i]);
  }
  // One button is checked from the start, so there is a valid choice even if the user touches
  // nothing.
  items[0]->setChecked(true);
  return group;
}

// "<intersection> of <arterial>" in a group of its own.
QGroupBox* endGroup(QWidget* parent, const QString& title, QLabel*& intersection, QLabel*& artery) {
  auto* group = new QGroupBox(title, parent);
  auto* layout = new QGridLayout(group);
  intersection = new QLabel(group);
  artery = new QLabel(group);
  layout->addWidget(intersection, 0, 0);
  layout->addWidget(new QLabel(QStringLiteral("of"), group), 0, 1);
  layout->addWidget(artery, 0, 2);
  layout->setColumnStretch(2, 1);
  return group;
}

}  // namespace

TLinkIntsDlg::TLinkIntsDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Link Intersections"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(endGroup(this, QStringLiteral("Make Link From"), FromInt, FromArt));
  layout->addWidget(endGroup(this, QStringLiteral("To"), ToInt, ToArt));
  LinkTypeRadioGroup = radioGroup(this, LinkTypeItems, 3);
  ExtendedLinkTypeRadioGroup = radioGroup(this, ExtendedLinkTypeItems, 4);
  // Hidden until Prepare finds that joining is possible; up to then LinkKind reads the three-item
  // group.
  ExtendedLinkTypeRadioGroup->hide();
  layout->addWidget(LinkTypeRadioGroup);
  layout->addWidget(ExtendedLinkTypeRadioGroup);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
  layout->addWidget(buttons);
}

void TLinkIntsDlg::Prepare(IntersectionLink* fromIntersection, IntersectionLink* toIntersection,
                           TDiagramForm* toArtery, TDiagramForm* fromArtery) {
  // Gives an empty name for a null link as well as for a link without an intersection.
  auto name = [](IntersectionLink* n) {
    return n && n->Intersection ? IntersectionDisplayName(n->Parameters()) : QString();
  };
  FromInt->setText(name(fromIntersection));
  ToInt->setText(name(toIntersection));
  FromArt->setText(fromArtery ? fromArtery->Caption : QString());
  ToArt->setText(toArtery ? toArtery->Caption : QString());
  const bool joinable = CanJoinArteries(fromIntersection, toIntersection, fromArtery, toArtery);
  // Opposite values, so exactly one group is shown.
  LinkTypeRadioGroup->setHidden(joinable);
  ExtendedLinkTypeRadioGroup->setHidden(!joinable);
}

uint8_t TLinkIntsDlg::LinkKind() const {
  // isHidden reports the group's own flag and still holds after the dialog has closed, when
  // isVisible would be false for both groups.
  const bool extended = !ExtendedLinkTypeRadioGroup->isHidden();
  QRadioButton* const* items = extended ? ExtendedLinkTypeItems : LinkTypeItems;
  const int count = extended ? 4 : 3;
  int index = 0;
  for (int i = 0; i < count; ++i)
    if (items[i]->isChecked()) index = i;
  // Kinds count against the shown order: index 0 gives 2, index 1 gives 1 and index 2 gives 0.
  // Index 3 exists only in the extended group and means joining.
  return index > 2 ? LinkKindJoinArteries : uint8_t(2 - index);
}

void TLinkIntsDlg::HelpBtnClick() { helpViewer().showContext(LinkIntersectionsHelpContext); }

bool RunLinkIntersectionsDialog(QWidget* owner, IntersectionLink* fromIntersection,
                                IntersectionLink* toIntersection, TDiagramForm* toArtery, TDiagramForm* fromArtery) {
  int kind = 0;
  {
    // The inner block destroys the dialog before the linking starts; only the chosen kind outlives
    // it.
    TLinkIntsDlg dialog(owner);
    dialog.Prepare(fromIntersection, toIntersection, toArtery, fromArtery);
    if (dialog.exec() != QDialog::Accepted) return false;
    kind = dialog.LinkKind();
  }
  // The order of arguments differs here: this call takes each arterial before its intersection,
  // with the from side first.
  return LinkIntersections(fromArtery, fromIntersection, toArtery, toIntersection, kind);
}

}  // namespace wl
