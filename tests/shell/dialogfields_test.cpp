// Every numeric field of every dialog, on the sample document: a text the
// field cannot take (letters, nothing, a value outside its range, one that
// reads as no number) keeps the dialog open on that field with a message
// that names it and what it takes, and changes nothing in the document.
#include "controls/ui/customcontrols.h"
#include "diagram/ui/arterialsettingsdlg.h"
#include "diagram/ui/optimizeform.h"
#include "editing/ui/editintersectiondlg.h"
#include "editing/ui/networkdlg.h"
#include "files/diagramfiles.h"
#include "gps/triplogcollection.h"
#include "gps/ui/filterform.h"
#include "gps/ui/geographicposform.h"
#include "gps/ui/trippropertiesform.h"
#include "model/diagramform.h"
#include "model/document.h"
#include "model/preferences.h"
#include "shell/arterialoutline.h"
#include "shell/ui/compositionroot.h"
#include "shell/ui/mainmdi.h"
#include "shell/ui/outlinewindow.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QFile>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <gtest/gtest.h>

namespace wl {
namespace {

// One row of the test: how to build a dialog and how to press its OK. Make may return null when
// the sample has nothing to edit, and the test is then skipped.
struct DialogCase {
  const char* Name;
  // Makes the dialog, loaded as its command loads it.
  std::function<std::unique_ptr<QDialog>(TQLARDMainMDI*, TDiagramForm*)> Make;
  // What OK does.
  std::function<void(QDialog&)> OK;
};

// QDialog::accept itself calls done(Accepted). The dialogs that use this helper are entered at
// done directly, the others at accept.
void pressOK(QDialog& d) { d.done(QDialog::Accepted); }

// The table is built on the first call and kept, so it is ready whenever the parameter generator
// asks for it.
const std::vector<DialogCase>& Dialogs() {
  static const std::vector<DialogCase> cases = {
      {"Diagram / Arterial",
       [](TQLARDMainMDI* w, TDiagramForm* diagram) {
         // The dialog has the main window as parent and a unique_ptr as owner. The pointer goes
         // out of scope before the window is closed, and deleting a child takes it off its parent,
         // so it is not deleted twice.
         auto d = std::make_unique<TArterialDiagramDlg>(w);
         d->LoadFromDiagram(diagram);
         return d;
       },
       [](QDialog& d) { d.accept(); }},
      {"Optimize Arterial Offsets",
       [](TQLARDMainMDI* w, TDiagramForm* diagram) {
         auto d = std::make_unique<TOptimizeForm>(w, *diagram);
         // Every field enabled: the cycle search and fixed-size sections.
         d->OptimizeCycleLength->setChecked(true);
         // Fields that are disabled are passed over by the test, so both options are switched on
         // to bring their fields into it.
         d->OptimizeInFixedSizeSections->setChecked(true);
         return d;
       },
       [](QDialog& d) { d.accept(); }},
      {"Edit Intersection",
       [](TQLARDMainMDI* w, TDiagramForm* diagram) {
         auto d = std::make_unique<TEditIntersectionDlg>(w);
         // Uses the second intersection of the first arterial, so the sample needs at least two.
         d->LoadIntersection(diagram->FFirstIntersection->Next, diagram);
         return d;
       },
       pressOK},
      {"Network Parameters",
       [](TQLARDMainMDI* w, TDiagramForm*) {
         auto d = std::make_unique<TNetworkDlg>(w);
         d->LoadFromTimingPlan();
         return d;
       },
       pressOK},
      {"Trip Log Filter", [](TQLARDMainMDI* w, TDiagramForm*) { return std::make_unique<TFilterForm>(w); },
       [](QDialog& d) { d.accept(); }},
      {"Geographic Position",
       [](TQLARDMainMDI* w, TDiagramForm*) {
         auto d = std::make_unique<TGeographicPosForm>(w);
         GPSPositionMeasurement m{};
         m.Latitude = 0.7;
         m.Longitude = -1.2;
         m.Height = 10;
         d->SetPosition(m);
         return d;
       },
       pressOK},
      {"Trip Log Properties",
       [](TQLARDMainMDI* w, TDiagramForm*) -> std::unique_ptr<QDialog> {
         // The branches return different types, null and a unique_ptr to the form, which is why
         // this lambda states its return type.
         if (TripLogs().Count() == 0) return nullptr;
         return std::make_unique<TTripPropertiesForm>(w, *TripLogs().TripLogAt(0));
       },
       [](QDialog& d) { d.accept(); }},
      {"Enter Distance",
       [](TQLARDMainMDI* w, TDiagramForm* diagram) {
         auto d = std::make_unique<TGetNumberDlg>(w);
         d->AskDistance(OutlineDistanceQuestionFor(diagram->FFirstIntersection, diagram->FFirstIntersection->Next));
         return d;
       },
       [](QDialog& d) { d.accept(); }},
  };
  return cases;
}

// Texts no numeric field can take; the out-of-range ones are added per field.
const QStringList& BadTexts() {
  // 1e999 lies beyond the range of a double, about 1.8e308, and 12abc begins like a number, so
  // reading the leading digits alone would wrongly accept it.
  static const QStringList texts = {QStringLiteral("abc"), QString(), QStringLiteral("  "), QStringLiteral("nan"),
                                    QStringLiteral("1e999"), QStringLiteral("12abc"), QStringLiteral("1,5.3")};
  return texts;
}

// Fixed notation with six decimals, because the default format would turn 1234567 into
// 1.23457e+06. QString::number has no long double version, hence the conversion.
QString shown(long double v) { return QString::number(double(v), 'f', 6); }

// Starts the whole program on a copy of the sample for each dialog, so that all the dialogs meet
// the same document.
class DialogFieldsTest : public ::testing::TestWithParam<DialogCase> {
protected:
  void SetUp() override {
    ResetApplicationSettings();
    // The program works on a copy, which keeps lock files, backups and any saving away from the
    // samples in the source tree.
    const QString copy = dir.filePath(QStringLiteral("Riverside.Dgm"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(WENDREL_SOURCE_DIR "/Samples/Riverside.Dgm"), copy));
    root = std::make_unique<WendrelRoot>(dir.path(), dir.path());
    window = &root->Window();
    // Held in an optional so that the scripted prompts can start after the root has been built and
    // end before it is destroyed.
    prompts.emplace();
    window->FormShow({copy});
    ASSERT_TRUE(FirstArterialFrame());
    diagram = FirstArterialFrame();
  }
  void TearDown() override {
    // The window is null when SetUp stopped early, since TearDown runs even then. Closing comes
    // first, while scripted prompts can still take any question.
    if (window) window->close();
    prompts.reset();
    root.reset();
    ResetApplicationSettings();
  }
  test::TempSettingsRoot settings;
  QTemporaryDir dir;
  std::unique_ptr<WendrelRoot> root;
  TQLARDMainMDI* window = nullptr;
  std::optional<test::ScriptedPrompts> prompts;
  TDiagramForm* diagram = nullptr;
};

// For each field that can be used, each bad text is entered and OK pressed. The dialog must stay
// open, show one message about that field, put the focus on it and leave the document's bytes
// alone.
TEST_P(DialogFieldsTest, EveryFieldRefusesWhatItCannotTake) {
  const DialogCase& c = GetParam();
  std::unique_ptr<QDialog> dialog = c.Make(window, diagram);
  if (!dialog) GTEST_SKIP() << "the sample has nothing this dialog edits";
  // A field counts as visible only inside a visible dialog, so without this the loop would pass
  // over all of them.
  dialog->show();
  const QByteArray before = StoreDiagramStream(nullptr);
  // Counts the fields really tried, so that a dialog in which none was reached fails instead of
  // passing unnoticed.
  int checked = 0;
  for (TScaledSimpleField* f : dialog->findChildren<TScaledSimpleField*>()) {
    // Fields on a page that is not in front are not visible, so their page is brought up before
    // visibility is judged.
    BringPageForward(f);
    if (!f->isVisible() || !f->isEnabled()) continue;
    ++checked;
    const QString caption = f->caption();
    // A name for people, not the field's name in the code ("ThroughVolumeRight").
    EXPECT_FALSE(caption.isEmpty() || caption.contains(QRegularExpression(QStringLiteral("[a-z][A-Z]"))))
        << c.Name << ": the field " << f->objectName().toStdString() << " has no caption of its own";
    QStringList bad = BadTexts();
    // Both limits at 0 mean that the field has no range. For a range of 10 to 100 the added texts
    // are 101.000000, 9.000000 and 0.
    if (f->rangeLow() != 0 || f->rangeHigh() != 0) {
      bad << shown(f->rangeHigh() + 1) << shown(f->rangeLow() - 1);
      if (f->rangeLow() > 0) bad << QStringLiteral("0");
    }
    const QString kept = f->text();
    for (const QString& text : bad) {
      SCOPED_TRACE(QStringLiteral("%1, %2 = \"%3\"").arg(QLatin1String(c.Name), f->objectName(), text).toStdString());
      prompts->clear();
      f->setText(text);
      c.OK(*dialog);
      EXPECT_TRUE(dialog->isVisible()) << "the dialog closed";
      // Exactly one message: OK has to stop at the first field it refuses and not go on to report
      // more.
      ASSERT_EQ(prompts->requests().size(), 1);
      const QString message = prompts->requests().front().text;
      EXPECT_TRUE(message.startsWith(caption + QStringLiteral(" must be "))) << message.toStdString();
      if (f->rangeLow() != 0 || f->rangeHigh() != 0) {
        EXPECT_TRUE(message.contains(QLatin1String(" from "))) << message.toStdString();
      }
      EXPECT_EQ(dialog->focusWidget(), f);
      EXPECT_TRUE(StoreDiagramStream(nullptr) == before) << "the document changed";
      // A dialog that closed by mistake is shown again, so one failure does not make the remaining
      // texts fail too.
      if (!dialog->isVisible()) dialog->show();
    }
    // The good text goes back before the next field is tried; otherwise OK would keep complaining
    // about this one.
    f->setText(kept);
  }
  EXPECT_GT(checked, 0);
  dialog->reject();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogFieldsTest, ::testing::ValuesIn(Dialogs()),
                         [](const ::testing::TestParamInfo<DialogCase>& info) {
                           // Test names may contain only letters, digits and underscores, so
                           // "Diagram / Arterial" becomes DiagramArterial. The names must still
                           // differ after this.
                           QString name = QLatin1String(info.param.Name);
                           name.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
                           return name.toStdString();
                         });

}  // namespace
}  // namespace wl
