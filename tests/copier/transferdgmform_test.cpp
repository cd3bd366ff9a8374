// The copier's window on the offscreen platform: its captions for each
// driving side, Copy's state, browsing, and one whole copy.
#include "copier/ui/transferdgmform.h"
#include "files/dgmsections.h"
#include "files/diagramfiles.h"
#include "model/diagramform.h"
#include "model/lists.h"
#include "model/preferences.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "support/testsupport.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wl::test {
namespace {

// Drives the copier window without a user: the tests create a TTransferDgmForm, call FormCreate,
// fill in file names and check boxes, and watch whether DoTransferBtn is enabled. The diagram
// files they name are built by writeDiagramFile in the one shared document, which is reset around
// that work. Messages from a copy are caught by the fixture's ScriptedPrompts, and the help
// request lands in RecordingHelp. The last test reads its target file back from disk to see what
// the copy wrote.
class RecordingHelp : public HelpViewer {
public:
  void showContext(int helpContext) override { contexts.push_back(helpContext); }
  void showTopic(const QString&) override {}
  std::vector<int> contexts;
};

class CopierWindow : public ::testing::Test {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    ResetDiagramDocument();
  }
  void TearDown() override {
    ResetApplicationSettings();
    ResetDiagramDocument();
  }
  // A file of one northbound arterial with intersections of these IDs, named.
  QString writeDiagramFile(const QString& name, const QString& street, std::initializer_list<int> ids = {1, 2}) {
    // The file is assembled in the shared document, so whatever was open there is discarded, and
    // frame pointers taken before this call must not be used after it.
    ResetDiagramDocument();
    TDiagramForm* w = CreateArterialFrame(false, false);
    w->Caption = QStringLiteral("Main");
    w->ArterialParms().Orientation = ORNorth;
    int n = 1;
    for (int id : ids) {
      // n counts up from 1 whatever the IDs are, so the number passed here and the IDNumber agree
      // only for lists such as {1, 2, 3}.
      IntersectionLink* x = InsertIntersection(w, n++, false);
      x->Parameters().Record.IDNumber = id;
      x->Parameters().Record.Name.assign(QStringLiteral("%1 %2").arg(street).arg(id));
    }
    // The bytes must be taken before the reset below, which leaves the document empty for the
    // caller.
    const QByteArray bytes = StoreDiagramStream(nullptr);
    ResetDiagramDocument();
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The QFile goes out of scope on return, which flushes and closes it before the caller opens
    // the path.
    f.write(bytes);
    return path;
  }

  TempSettingsRoot settings_;
  QTemporaryDir dir_;
  ScriptedPrompts prompts_;
};

QStringList itemTexts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

TEST_F(CopierWindow, CaptionsForEachDrivingSideAndCopyDisabledAtStart) {
  TTransferDgmForm right;
  right.FormCreate();
  EXPECT_EQ(right.windowTitle(), QStringLiteral("Copy Meridane QLAR 8.0 Intersection Parameters"));
  EXPECT_FALSE(right.DoTransferBtn->isEnabled());
  EXPECT_TRUE(right.DoTransferBtn->isDefault());
  EXPECT_EQ(right.minimumSize(), QSize(405, 275));
  EXPECT_EQ(right.FromFileLabel->text(), QStringLiteral("&From Diagram File:"));
  EXPECT_EQ(right.ToFileLabel->text(), QStringLiteral("&To Diagram File:"));
  const QStringList texts = itemTexts(right.SelectedParametersCheckListBox);
  ASSERT_EQ(texts.size(), 22);
  EXPECT_EQ(texts[7], QStringLiteral("Permitted Left-Turn indicators"));
  EXPECT_EQ(texts[8], QStringLiteral("Right-Turn on Red after Stop indicators"));
  // Row 9 is a heading, shown in bold; row 10 is an ordinary parameter below it.
  EXPECT_TRUE(right.SelectedParametersCheckListBox->item(9)->font().bold());
  EXPECT_FALSE(right.SelectedParametersCheckListBox->item(10)->font().bold());

  // The rule changes before the second window is created. With it at 1, rows 7 and 8 swap Left and
  // Right, while row 1 reads the same in both windows.
  LayoutPrefs.DriveRule = 1;
  TTransferDgmForm left;
  left.FormCreate();
  const QStringList adapted = itemTexts(left.SelectedParametersCheckListBox);
  EXPECT_EQ(adapted[7], QStringLiteral("Permitted Right-Turn indicators"));
  EXPECT_EQ(adapted[8], QStringLiteral("Left-Turn on Red after Stop indicators"));
  EXPECT_EQ(adapted[1], texts[1]);
}

TEST_F(CopierWindow, BrowsingStartsAtTheMainProgramsMostRecentFileAndChecksDriveCopy) {
  const QString from = writeDiagramFile(QStringLiteral("from.Dgm"), QStringLiteral("Oak"));
  const QString to = writeDiagramFile(QStringLiteral("to.Dgm"), QStringLiteral("Elm"));
  WriteRecentFileList({from});
  TTransferDgmForm form;
  form.FormCreate();
  EXPECT_EQ(form.MostRecentFile(), from);
  QStringList asked;
  // Takes the place of the file dialog. Chopping four characters turns "to.Dgm" into "to", so the
  // full name expected in the edit below shows that the extension is put back.
  form.BrowseForFile = [&](const QString& title, const QString& start) {
    asked << title << start;
    return QString(to).chopped(4);  // a name without extension, as typed
  };
  form.FromFileBtnClick(form.ToFile, form.ToFileLabel);
  // The title comes from the label passed in: "&To Diagram File:" loses its ampersand and gains
  // "Select " in front.
  EXPECT_EQ(asked, (QStringList{"Select To Diagram File:", from}));
  EXPECT_EQ(form.ToFile->text(), to);
  EXPECT_FALSE(form.DoTransferBtn->isEnabled());

  form.FromFile->setText(from);
  // Setting the text moves no focus, so the exit handler is called by hand.
  form.FileNameEditExit(form.FromFile);
  // Both files are named now, but Copy also needs something checked.
  EXPECT_FALSE(form.DoTransferBtn->isEnabled());
  // A heading alone enables Copy; Clear All disables it again.
  form.SelectedParametersCheckListBox->item(9)->setCheckState(Qt::Checked);
  EXPECT_TRUE(form.DoTransferBtn->isEnabled());
  // Checking heading 9 has checked row 18 as well, while row 20 lies outside its group.
  EXPECT_EQ(form.SelectedParametersCheckListBox->item(18)->checkState(), Qt::Checked);
  EXPECT_EQ(form.SelectedParametersCheckListBox->item(20)->checkState(), Qt::Unchecked);
  form.ClearAllBtn->click();
  EXPECT_FALSE(form.DoTransferBtn->isEnabled());
  form.CheckAllBtn->click();
  EXPECT_EQ(form.SelectedParametersCheckListBox->item(21)->checkState(), Qt::Checked);
  EXPECT_TRUE(form.DoTransferBtn->isEnabled());
  // No such file exists, so Copy goes off although every parameter is still checked.
  form.ToFile->setText(dir_.filePath(QStringLiteral("missing")));
  form.FileNameEditExit(form.ToFile);
  EXPECT_FALSE(form.DoTransferBtn->isEnabled());

  RecordingHelp help;
  // Declared after help, so it is destroyed before the object it refers to.
  ScopedInstall installed(installHelpViewer, &help);
  form.HelpBtn->click();
  EXPECT_EQ(help.contexts, std::vector<int>{251});
}

TEST_F(CopierWindow, OneWholeCopyThenTheWindowStaysForTheNext) {
  const QString from = writeDiagramFile(QStringLiteral("from.Dgm"), QStringLiteral("Oak"));
  // The third intersection has no partner in the source file and so causes the "unmatched"
  // message.
  const QString to = writeDiagramFile(QStringLiteral("to.Dgm"), QStringLiteral("Elm"), {1, 2, 3});
  TTransferDgmForm form;
  form.FormCreate();
  form.show();
  form.FromFile->setText(from);
  form.ToFile->setText(to);
  form.SelectedParametersCheckListBox->item(10)->setCheckState(Qt::Checked);
  ASSERT_TRUE(form.DoTransferBtn->isEnabled());
  form.DoTransferBtn->click();
  // The unmatched list comes first, then the totals: one checked parameter times two matched
  // intersections gives 2 parameters. The assertion guards the indexing below.
  ASSERT_EQ(prompts_.texts().size(), 2);
  EXPECT_EQ(prompts_.requests()[0].lines, (QStringList{"1 unmatched \"Target\" intersections:", "Elm 3 (#3)"}));
  EXPECT_TRUE(prompts_.texts()[1].startsWith(
      QStringLiteral("A total of 2 parameters were successfully copied from a total of 2 intersections in 1 diagrams")));
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.DoTransferBtn->isEnabled());

  // The result is read from the file, not from the window: "Elm 1" has become "Oak 1", so row 10
  // is what carries the name across.
  TDiagramLoadingParser parser;
  LoadDiagramFile(to, CurrentDgmVersion, parser);
  EXPECT_EQ(FirstArterialFrame()->FFirstIntersection->Parameters().Record.Name.toQString(), QStringLiteral("Oak 1"));

  form.CancelBtn->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace wl::test
