// "Network View Background" on the offscreen platform: Apply and Cancel
// with their undo steps, OK, a name the document cannot hold, the colour
// box, and the undo step of a map change.
#include "recordingtest.h"
#include "controls/ui/colorbox.h"
#include "controls/ui/customcontrols.h"
#include "editing/backgroundmapsettings.h"
#include "editing/ui/networkbackgrounddlg.h"
#include "model/networkbackground.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wl {
namespace {

// Each test gets a temporary folder with a real 4 by 4 PNG and a document named as if it lay in
// that folder, so relative picture names have a base. The undo steps of the dialog land in the
// fixture's list, where they can be counted and undone.
class BackgroundDialog : public test::RecordingDocumentTest {
protected:
  void SetUp() override {
    RecordingDocumentTest::SetUp();
    installDocumentUndoList(&list);
    ASSERT_TRUE(dir.isValid());
    map = dir.filePath(QStringLiteral("streets.png"));
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(map, "PNG"));
    DiagramFileName() = dir.filePath(QStringLiteral("net.Dgm"));
  }
  void TearDown() override {
    // The list is taken out before the base fixture is torn down, so nothing can push into it
    // during the teardown.
    installDocumentUndoList(nullptr);
    RecordingDocumentTest::TearDown();
  }
  static QByteArray networkBytes() {
    // Comparing the raw bytes of the whole record also catches a field that a test does not name.
    return QByteArray(reinterpret_cast<const char*>(&NetworkParms()), sizeof(NetworkParmRecord));
  }
  QTemporaryDir dir;
  QString map;
};

TEST_F(BackgroundDialog, ANewDocumentHidesTheMapOverTheDefaultColour) {
  TNetworkBackgroundForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Network View Background"));
  EXPECT_FALSE(form.UseBackgroundMap->isChecked());
  EXPECT_EQ(form.BackgroundMapFileName->text(), QString());
  EXPECT_FALSE(form.OverrideDefaultBackgroundColor->isChecked());
  EXPECT_FALSE(form.BackgroundColorBox->isEnabled());
  // Colours hold red in the lowest byte, so 0x60D8D8 is red D8, green D8 and blue 60.
  EXPECT_EQ(form.BackgroundColorBox->color(), 0x60D8D8u);
  EXPECT_EQ(GetNetworkBackgroundColor(), 0x60D8D8u);
  EXPECT_EQ(form.TransparencyTrackBar->maximum(), 255);
  EXPECT_EQ(form.TransparencyTrackBar->tickInterval(), 4);
  EXPECT_EQ(form.TransparencyTrackBar->tickPosition(), QSlider::TicksAbove);
  form.OverrideDefaultBackgroundColor->click();
  EXPECT_TRUE(form.BackgroundColorBox->isEnabled());
}

TEST_F(BackgroundDialog, ApplyTwiceThenCancelTakesBothBack) {
  const QByteArray before = networkBytes();
  const bool savedBefore = DiagramSaved();
  int applied = 0;
  TNetworkBackgroundForm form(nullptr, [&] { ++applied; });
  form.show();
  form.UseBackgroundMap->setChecked(true);
  form.BackgroundMapFileName->setText(QStringLiteral("streets.png"));  // relative to the document
  form.TransparencyTrackBar->setValue(128);
  form.ApplyBtn->click();
  // The relative name was resolved against the document's folder, so the record holds the full
  // path.
  EXPECT_EQ(MapPathField(NetworkParms().BackgroundMapFile), map);
  EXPECT_EQ(NetworkParms().HideBackgroundMap, 0);
  EXPECT_EQ(NetworkParms().MapImageTransparency, 128);
  EXPECT_FALSE(DiagramSaved());
  form.OverrideDefaultBackgroundColor->click();
  {
    // The scripted chooser replaces the modal colour dialog. It is shared by all colour boxes, so
    // it must be reset after the click or it would reach later tests.
    TColorBox::setChooser([](const QColor&, QWidget*, const QString&) { return QColor(1, 2, 3); });
    form.BackgroundColorBox->click();
    TColorBox::setChooser(nullptr);
  }
  form.ApplyBtn->click();
  EXPECT_EQ(NetworkParms().OverrideBackgroundColor, 1);
  EXPECT_EQ(GetNetworkBackgroundColor(), 1u | (2u << 8) | (3u << 16));
  // Each Apply pushes its own step, which is why Cancel has to undo as many steps as were applied.
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.UndoCaption(), QStringLiteral("&Undo Background Map Change"));
  EXPECT_EQ(form.ApplyCount(), 2);
  EXPECT_EQ(applied, 2);

  form.BitBtn1->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(list.Count(), 0);
  // Both the record and the saved flag are back at their state from before the dialog opened.
  EXPECT_EQ(networkBytes(), before);
  EXPECT_EQ(DiagramSaved(), savedBefore);
}

TEST_F(BackgroundDialog, CancelStopsAtAStepOfAnotherKind) {
  TNetworkBackgroundForm form;
  form.show();
  form.ApplyBtn->click();
  // A foreign step now lies on top of the dialog's own. Cancel must not undo it, nor reach past
  // it, so both steps remain.
  list.Add(std::make_unique<TUndoChangeTimingPlan>());
  form.BitBtn1->click();
  EXPECT_EQ(list.Count(), 2);
}

TEST_F(BackgroundDialog, OKWithoutChangesStillPushesOneStep) {
  const QByteArray before = networkBytes();
  TNetworkBackgroundForm form;
  form.show();
  form.OkBtn->click();
  EXPECT_FALSE(form.isVisible());
  // OK pushes its step without comparing values, so even an unchanged dialog leaves one entry.
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(networkBytes(), before);
}

TEST_F(BackgroundDialog, ANameTheDocumentCannotHoldKeepsThePreviousOne) {
  ASSERT_TRUE(StoreMapPathField(NetworkParms().BackgroundMapFile, map));
  // One name is too long for the record's field, the other has characters the field cannot store.
  // Both must be refused in the same way.
  const QString tooLong = dir.filePath(QString(300, u'a') + QStringLiteral(".png"));
  const QString foreign = dir.filePath(QStringLiteral("\u5730\u56f3.png"));
  for (const QString& name : {tooLong, foreign}) {
    TNetworkBackgroundForm form;
    form.show();
    EXPECT_EQ(form.BackgroundMapFileName->text(), map);
    form.BackgroundMapFileName->setText(name);
    form.TransparencyTrackBar->setValue(77);
    // Cleared right before Apply so that the single expected message belongs to this click.
    prompts.clear();
    form.ApplyBtn->click();
    EXPECT_EQ(MapPathField(NetworkParms().BackgroundMapFile), map);
    EXPECT_EQ(NetworkParms().MapImageTransparency, 77);  // the rest is applied
    ASSERT_EQ(prompts.texts().size(), 1);
    EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("the previous map file is kept")));
    // The edit box falls back to the stored name as well, so the dialog shows what the document
    // really holds.
    EXPECT_EQ(form.BackgroundMapFileName->text(), map);
    form.OkBtn->click();
  }
  // An unnamed document has no folder for a relative name.
  DiagramFileName() = QStringLiteral("NoName.Dgm");
  BackgroundMapSettings s = CurrentBackgroundMapSettings();
  s.FileName = QStringLiteral("streets.png");
  // A returned text that is not empty is the report of a refused name.
  EXPECT_FALSE(ApplyBackgroundMapSettings(s).isEmpty());
  EXPECT_EQ(MapPathField(NetworkParms().BackgroundMapFile), map);
}

TEST_F(BackgroundDialog, TheFileButtonTakesTheChosenPicture) {
  // Overriding the virtual picker avoids a modal file dialog, records where it would have started
  // and returns a scripted answer.
  struct Scripted : TNetworkBackgroundForm {
    QString started;
    QString answer;
    QString choosePictureFile(const QString& start) override {
      started = start;
      return answer;
    }
  } form;
  form.UseBackgroundMap->setChecked(true);
  form.BackgroundMapFileName->setText(QStringLiteral("streets.png"));
  form.answer = dir.filePath(QStringLiteral("other.png"));
  form.BackgroundMapFileButton->click();
  // The edit box holds a relative name, but the picker is started at the resolved full path.
  EXPECT_EQ(form.started, map);
  EXPECT_EQ(form.BackgroundMapFileName->text(), dir.filePath(QStringLiteral("other.png")));
  // An empty answer means the picker was cancelled, so the earlier choice stays.
  form.answer.clear();
  form.BackgroundMapFileButton->click();
  EXPECT_EQ(form.BackgroundMapFileName->text(), dir.filePath(QStringLiteral("other.png")));
  EXPECT_TRUE(TNetworkBackgroundForm::PictureFilters().front().startsWith(QStringLiteral("All (*.png")));
}

TEST_F(BackgroundDialog, UndoingAMapChangeRestoresTheRecordAndRemakesThePicture) {
  const QByteArray before = networkBytes();
  // The step has to exist before the record is edited, because it keeps the state to restore.
  list.Add(std::make_unique<TUndoBackgroundMap>());
  NetworkParms().MapImageNWX = 500;
  NetworkParms().HideBackgroundMap = 0;
  // Read after the edits, so a higher count can only come from Undo().
  const uint64_t changes = BackgroundMapChangeCount();
  list.Undo();
  EXPECT_EQ(networkBytes(), before);
  EXPECT_GT(BackgroundMapChangeCount(), changes);
}

}  // namespace
}  // namespace wl
