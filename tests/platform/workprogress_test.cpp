// The program's progress window for long work: nothing shows for work that
// ends quickly; work that runs, or promises to run, longer than half a second
// shows its caption, bar and Cancel, and Cancel is answered at the next
// report.
#include "platform/ui/desktop.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace wl {
namespace {

TEST(DialogWorkProgressTest, ShowsAfterHalfASecondAndCancelStopsTheWork) {
  DialogWorkProgress progress;
  ScopedInstall installed(installWorkProgress, &progress);
  {
    // Short work: no window.
    ProgressScope quick(QStringLiteral("Importing GPS tracks..."), 100);
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(quick.step(i));
    ASSERT_NE(progress.dialog(), nullptr);
    EXPECT_FALSE(progress.dialog()->isVisible());
  }
  EXPECT_EQ(progress.dialog(), nullptr);

  ProgressScope work(QStringLiteral("Importing GPS tracks..."), 1000);
  // Nested work reports into the same window.
  { ProgressScope inner(QStringLiteral("inner"), 5); }
  ASSERT_NE(progress.dialog(), nullptr);
  QProgressDialog* dialog = progress.dialog();
  bool shown = false;
  int done = 0;
  for (; done < 1000 && work.step(done); ++done) {
    QThread::msleep(2);
    if (!shown && dialog->isVisible()) {
      shown = true;
      EXPECT_EQ(dialog->labelText(), QStringLiteral("Importing GPS tracks..."));
      EXPECT_TRUE(dialog->isModal());
      // The user clicks Cancel while the work goes on.
      QPushButton* cancel = dialog->findChild<QPushButton*>();
      ASSERT_NE(cancel, nullptr);
      EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
      QTimer::singleShot(0, cancel, &QPushButton::click);
    }
  }
  EXPECT_TRUE(shown) << "the window never showed";
  EXPECT_TRUE(work.cancelled());
  EXPECT_LT(done, 1000);
  EXPECT_FALSE(work.step(done + 1)) << "cancelled stays cancelled";
}

}  // namespace
}  // namespace wl
