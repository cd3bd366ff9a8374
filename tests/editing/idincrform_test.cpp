// "Increment ID Downstream" as the editor's ID chooser: the answer and the
// signed step reach the caller.
#include "editing/ui/idincrform.h"

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace wl {
namespace {

// Acts on the dialog once it runs modally.
void WhenShown(std::function<void(TIDIncrForm&)> act) {
  // A zero-delay timer fires only when an event loop runs, here the one the modal dialog starts.
  // So this has to be called before the dialog opens: the call that opens it blocks until the
  // callback closes it.
  QTimer::singleShot(0, [act] {
    auto* form = dynamic_cast<TIDIncrForm*>(QApplication::activeModalWidget());
    // A fatal assertion returns from this lambda alone, so with no matching dialog act is skipped
    // and the calling test carries on.
    ASSERT_NE(form, nullptr);
    act(*form);
  });
}

TEST(IdIncrementDialog, StartsIncreasingByOne) {
  TIDIncrForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Increment ID Downstream"));
  EXPECT_TRUE(form.Increasing->isChecked());
  EXPECT_EQ(form.StepSize->value(), 1);
  EXPECT_EQ(form.StepSize->minimum(), 1);
  EXPECT_EQ(form.StepSize->maximum(), 5000);
  EXPECT_EQ(form.SignedStep(), 1);
}

TEST(IdIncrementDialog, TheChooserGivesTheSignedStepOnYesOnly) {
  struct Case {
    const char* name;
    bool decreasing;
    int size;
    bool yes;
    int wantStep;
  } cases[] = {
      {"increasing by 3", false, 3, true, 3},
      {"decreasing by 5", true, 5, true, -5},
      {"No keeps the caller's step", true, 5, false, 99},
  };
  for (const Case& c : cases) {
    QString shownMessage;
    // The callback captures locals of this loop pass by reference, which holds because Choose
    // returns within the same pass.
    WhenShown([&](TIDIncrForm& form) {
      shownMessage = form.MessageLabel->text();
      form.Decreasing->setChecked(c.decreasing);
      form.StepSize->setValue(c.size);
      if (c.yes)
        form.accept();
      else
        form.reject();
    });
    TIDIncrFormChooser chooser;
    // 99 is a value no answer can produce: a step of 5 downwards gives -5, while No must leave 99
    // standing.
    int step = 99;
    EXPECT_EQ(chooser.Choose(QStringLiteral("You have changed the ID number to 7."), step), c.yes) << c.name;
    EXPECT_EQ(step, c.wantStep) << c.name;
    EXPECT_EQ(shownMessage, QStringLiteral("You have changed the ID number to 7.")) << c.name;
  }
}

}  // namespace
}  // namespace wl
