// "Link Intersections": what it shows, the kind each choice gives, and that
// confirming links while cancelling changes nothing.
#include "model/ui/linkintsdlg.h"

#include "model/linking.h"
#include "model/lists.h"
#include "platform/services.h"
#include "support/testsupport.h"

#include "documentfixture.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace wl;
using namespace wl::test;

namespace {

// Keeps the context numbers in the order they were asked for, so a test can compare the whole list
// and would notice a second call. Topic requests are dropped.
class RecordingHelp : public HelpViewer {
public:
  void showContext(int helpContext) override { contexts.push_back(helpContext); }
  void showTopic(const QString&) override {}
  std::vector<int> contexts;
};

// Starts each test with two three-intersection arteries whose IDs count up from 20 and from 30, so
// their second intersections show as #21 and #31. Those two also get names, which the labels must
// show next to the ID.
class LinkDialog : public DocumentTest {
protected:
  void SetUp() override {
    DocumentTest::SetUp();
    main_ = makeArtery(3, 20);
    main_->Caption = QStringLiteral("Main Street");
    main_->ArterialParms().Orientation = ORNorth;
    cross_ = makeArtery(3, 30);
    cross_->Caption = QStringLiteral("Cross Road");
    cross_->ArterialParms().Orientation = OREast;
    IntersectionAt(main_, 2)->Parameters().Record.Name.assign(QStringLiteral("Elm"));
    IntersectionAt(cross_, 2)->Parameters().Record.Name.assign(QStringLiteral("Oak"));
  }
  void TearDown() override {
    // Takes out whatever linking listener is installed before the document goes, so none outlives
    // the test.
    installLinkingEvents(nullptr);
    DocumentTest::TearDown();
  }
  TDiagramForm* main_ = nullptr;
  TDiagramForm* cross_ = nullptr;
  // Being a member, it is in place for the whole test body and collects the message boxes that the
  // model raises.
  ScriptedPrompts prompts;
};

// Has to be called before the dialog is run: the zero timer fires only once an event loop is
// turning, which here is the dialog's own modal loop. The action is captured by value because this
// function returns long before it is called. If another widget or none is modal, the cast gives
// null and the action is skipped with a failure.
void WhenShown(std::function<void(TLinkIntsDlg&)> act) {
  QTimer::singleShot(0, [act] {
    auto* dialog = dynamic_cast<TLinkIntsDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    act(*dialog);
  });
}

TEST_F(LinkDialog, ShowsBothCopiesAndGivesTheKindOfEachChoice) {
  TLinkIntsDlg dialog;
  // Two middle intersections cannot be joined end to end, so the group with three items is the
  // visible one.
  dialog.Prepare(IntersectionAt(main_, 2), IntersectionAt(cross_, 2), cross_, main_);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Link Intersections"));
  EXPECT_EQ(dialog.FromInt->text(), QStringLiteral("Elm (#21)"));
  EXPECT_EQ(dialog.FromArt->text(), QStringLiteral("Main Street"));
  EXPECT_EQ(dialog.ToInt->text(), QStringLiteral("Oak (#31)"));
  EXPECT_EQ(dialog.ToArt->text(), QStringLiteral("Cross Road"));
  EXPECT_FALSE(dialog.LinkTypeRadioGroup->isHidden());
  EXPECT_TRUE(dialog.ExtendedLinkTypeRadioGroup->isHidden());
  EXPECT_EQ(dialog.LinkKind(), LKOffsetsOnly);  // the first item is preselected
  const uint8_t kinds[3] = {LKOffsetsOnly, LKAllTimings, LKEverything};
  for (int i = 0; i < 3; ++i) {
    dialog.LinkTypeItems[i]->setChecked(true);
    EXPECT_EQ(dialog.LinkKind(), kinds[i]) << dialog.LinkTypeItems[i]->text().toStdString();
  }
  RecordingHelp help;
  installHelpViewer(&help);
  dialog.HelpBtnClick();
  // The viewer is a local object, so it is uninstalled before it goes out of scope and leaves a
  // dangling pointer.
  installHelpViewer(nullptr);
  EXPECT_EQ(help.contexts, std::vector<int>{LinkIntersectionsHelpContext});
}

// Main Street's last intersection meets Cross Road's first: the two can be
// joined there, and the fourth item joins them.
TEST_F(LinkDialog, JoinableArteriesOfferTheJoiningChoice) {
  TLinkIntsDlg dialog;
  dialog.Prepare(main_->FLastIntersection, cross_->FFirstIntersection, cross_, main_);
  EXPECT_TRUE(dialog.LinkTypeRadioGroup->isHidden());
  EXPECT_FALSE(dialog.ExtendedLinkTypeRadioGroup->isHidden());
  EXPECT_EQ(dialog.ExtendedLinkTypeItems[3]->text(), QStringLiteral("Arteries (&Joining to make One Diagram) "));
  dialog.ExtendedLinkTypeItems[1]->setChecked(true);
  // With the extended group showing, the kind is read from its items and no longer from the
  // three-item group.
  EXPECT_EQ(dialog.LinkKind(), LKAllTimings);
  dialog.ExtendedLinkTypeItems[3]->setChecked(true);
  EXPECT_EQ(dialog.LinkKind(), LinkKindJoinArteries);

  WhenShown([](TLinkIntsDlg& d) {
    d.ExtendedLinkTypeItems[3]->setChecked(true);
    d.accept();
  });
  EXPECT_TRUE(RunLinkIntersectionsDialog(nullptr, main_->FLastIntersection, cross_->FFirstIntersection, cross_, main_));
  // One of the two arteries is gone after joining, so the test goes on from the first frame
  // instead of main_ or cross_. The remaining one holds 3 + 3 = 6 intersections.
  ASSERT_EQ(CountArterialFrames(), 1);
  EXPECT_EQ(CountIntersections(FirstArterialFrame()), 6);
  EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(LinkDialog, ConfirmingLinksAndCancellingChangesNothing) {
  IntersectionLink* from = IntersectionAt(main_, 2);
  IntersectionLink* to = IntersectionAt(cross_, 2);
  const QByteArray before = documentBytes();
  WhenShown([](TLinkIntsDlg& d) {
    // Picks an item other than the preselected one, to show that a choice alone writes nothing
    // until the dialog is accepted.
    d.LinkTypeItems[1]->setChecked(true);
    d.reject();
  });
  EXPECT_FALSE(RunLinkIntersectionsDialog(nullptr, from, to, cross_, main_));
  EXPECT_EQ(documentBytes(), before);

  WhenShown([](TLinkIntsDlg& d) {
    d.LinkTypeItems[1]->setChecked(true);
    d.accept();
  });
  EXPECT_TRUE(RunLinkIntersectionsDialog(nullptr, from, to, cross_, main_));
  EXPECT_TRUE(InSameLinkRing(from, to, LKAllTimings));
  EXPECT_TRUE(prompts.requests().isEmpty());

  // A refusal after OK is the model's message box; nothing is linked.
  WhenShown([](TLinkIntsDlg& d) {
    d.LinkTypeItems[2]->setChecked(true);
    d.accept();
  });
  // Both ends lie on Main Street, which the third item does not allow. The earlier runs raised no
  // box, so the list compared below holds this one text.
  EXPECT_FALSE(RunLinkIntersectionsDialog(nullptr, IntersectionAt(main_, 1), IntersectionAt(main_, 3), main_, main_));
  EXPECT_EQ(prompts.texts(),
            QStringList{QStringLiteral("Cannot link everything between intersections along the same artery.")});
}

}  // namespace
