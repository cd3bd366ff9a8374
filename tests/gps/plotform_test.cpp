// The trip-log plot window on the offscreen platform: the chart's series,
// colours, legend and fonts, a reading disabled with Alt and the right
// button, pages, the title through the style dialog, and closing with the
// arterial.
#include "editing/recordingtest.h"
#include "gps/kinematicrun.h"
#include "gps/triplog.h"
#include "gps/triplogcollection.h"
#include "gps/triplogcommands.h"
#include "gps/ui/plotform.h"
#include "gps/ui/tripplotstyleform.h"
#include "model/preferences.h"
#include "platform/colorref.h"
#include "platform/installslots.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QValueAxis>
#include <numbers>
#include <gtest/gtest.h>

namespace wl {
namespace {

using test::KinematicArtery;
using test::KinematicRun;

// Real plot windows are opened over runs made from kinematics, and the tests read the chart back
// through the window's accessors or send it mouse events and dialog clicks. A changed log reaches
// the windows through a hook the fixture installs, so disabling a reading and undoing it both
// refresh the chart. Changes to the diagram are recorded in the undo list, whose count shows
// whether an action belongs to the document or just to the window. Refreshing may replace the
// series, so tests fetch them again after a change.
constexpr double StartDay = 45500.25;

class PlotFormTest : public test::RecordingDocumentTest {
protected:
  void SetUp() override {
    RecordingDocumentTest::SetUp();
    artery = std::make_unique<KinematicArtery>();
    // What the program installs: a changed log refreshes its plots.
    TripLogViewHooks().RefreshPlotWindows = [](TTripLog* log) {
      for (TPlotForm* plot : OpenPlotForms())
        if (plot->ContainsTripLog(log)) plot->RefreshTripLog(log);
    };
  }
  void TearDown() override {
    // The hook is removed first so that nothing refreshes during the teardown. The windows go
    // before the artery because they plot its diagram.
    TripLogViewHooks().RefreshPlotWindows = nullptr;
    plots.clear();
    artery.reset();
    RecordingDocumentTest::TearDown();
  }
  TTripLog* add(const KinematicRun& run) {
    TTripLog* log = TripLogs().Add(run.sample(artery->Frame, 1.0, StartDay, StartDay));
    log->AssignToDiagram(*artery->Diagram);
    return log;
  }
  // With the default start of -300 the run covers 5100 feet and ends at 4800.
  TTripLog* east(double mph, double start = -300) { return add(KinematicRun(start, 0, mph).cruiseFeet(5100)); }
  // Opens a window that the fixture owns. The reference stays good when another plot is added,
  // since the vector moves its pointers and not the windows.
  TPlotForm& plot(const std::vector<TTripLog*>& logs, TTripPlotModel::Includes includes = {}, int direction = 2) {
    plots.push_back(std::make_unique<TPlotForm>(artery->Diagram, direction));
    TPlotForm& p = *plots.back();
    p.resize(900, 600);
    p.show();
    p.CreatePlot(logs, includes);
    // Lets the pending show and layout events run, so that positions on the screen computed from
    // the chart are final.
    QApplication::processEvents();
    return p;
  }
  std::unique_ptr<KinematicArtery> artery;
  std::vector<std::unique_ptr<TPlotForm>> plots;
};

TEST(PlotAxis, LabelsAndIncrements) {
  struct Case {
    double value;
    const char* text;
  };
  // At most three decimals are shown, without trailing zeros: 12.0004 becomes 12 and 1e-9 becomes
  // a plain 0. Thousands are grouped, and a minus sign does not upset the grouping.
  const Case labels[] = {{0, "0"},           {1234.5, "1,234.5"}, {1234567.125, "1,234,567.125"},
                         {0.1234, "0.123"},  {-2500, "-2,500"},   {1e-9, "0"},
                         {12.0004, "12"}};
  for (const Case& c : labels) EXPECT_EQ(PlotAxisLabel(c.value), QString::fromLatin1(c.text)) << c.value;
  // The range is divided by the number of steps and raised to a round value: 5000 / 8 = 625
  // becomes 1000, and 1 / 8 = 0.125 becomes 0.2. An empty or reversed range gives 1, so an axis
  // never gets a zero step.
  EXPECT_DOUBLE_EQ(PlotAxisIncrement(5000, 8), 1000);
  EXPECT_DOUBLE_EQ(PlotAxisIncrement(1, 8), 0.2);
  EXPECT_DOUBLE_EQ(PlotAxisIncrement(0, 8), 1);
  EXPECT_DOUBLE_EQ(PlotAxisIncrement(-5, 8), 1);
}

TEST_F(PlotFormTest, TwelveRunsTakeThePaletteAndPenStylesAndTheLegendHasItsMaximum) {
  std::vector<TTripLog*> logs;
  // Twelve runs, at 20 to 42 mph, are one more than the palette has colours.
  for (int i = 0; i < 12; ++i) logs.push_back(east(20 + 2 * i));
  // The limit is set before the window is opened, as the legend is decided while the plot is
  // created.
  LayoutPrefs.MaxRunsInLegend = 16;
  TPlotForm& p = plot(logs);
  ASSERT_EQ(p.ChartSeries().size(), 12u);
  // Colours with red in the lowest byte and blue in the third: 255 is red and 16711680 is blue.
  const uint32_t palette[11] = {255, 32768, 16711680, 65280, 128, 16711935, 16776960, 8388736, 12632256, 8388608,
                                8421376};
  for (int i = 0; i < 12; ++i) {
    const QPen pen = p.ChartSeries()[size_t(i)]->pen();
    EXPECT_EQ(pen.color(), ColorOfRef(palette[i % 11])) << i;
    // The twelfth run takes the first colour again, and the dotted line tells it from the first
    // run.
    EXPECT_EQ(pen.style(), i < 11 ? Qt::SolidLine : Qt::DotLine) << i;
  }
  EXPECT_EQ(p.ChartSeries()[11]->pen().color(), QColor(Qt::red));
  for (QLineSeries* s : p.ChartSeries())
    for (QLegendMarker* m : p.Chart()->legend()->markers(s)) EXPECT_TRUE(m->isVisible());

  // Above the limit the legend loses its entries for all runs, not just for those past the fifth.
  LayoutPrefs.MaxRunsInLegend = 5;
  TPlotForm& many = plot(logs);
  for (QLineSeries* s : many.ChartSeries())
    for (QLegendMarker* m : many.Chart()->legend()->markers(s)) EXPECT_FALSE(m->isVisible());
}

TEST_F(PlotFormTest, ApplyPlotStyleSetsTheRegionsOnTheChart) {
  TTripLog* log = east(30);
  TPlotForm& p = plot({log});
  TPlotFonts& fonts = artery->Diagram->FPlotFonts;
  // Six different sizes, so that a font applied to the wrong region is noticed. Even regions are
  // bold and odd ones italic for the same reason.
  const int sizes[6] = {15, 9, 11, 7, 13, 10};
  for (int r = 0; r < 6; ++r) {
    fonts[size_t(r)].Name.assign(QStringLiteral("DejaVu Sans"));
    fonts[size_t(r)].Size = sizes[r];
    fonts[size_t(r)].Style = uint8_t(r % 2 ? FsItalic : FsBold);
    // The colours run from 0x10 for the title to 0x60 for the labels of the bottom axis, the two
    // checked at the end.
    fonts[size_t(r)].Color = uint32_t(0x10 * (r + 1));
  }
  p.ApplyPlotStyle();
  auto check = [&](const QFont& f, int r) {
    EXPECT_EQ(f.pointSize(), sizes[r]) << r;
    EXPECT_EQ(f.bold(), r % 2 == 0) << r;
    EXPECT_EQ(f.italic(), r % 2 == 1) << r;
    EXPECT_EQ(f.family(), QStringLiteral("DejaVu Sans")) << r;
  };
  // This is the order of the regions in FPlotFonts: title, legend, left axis title and labels,
  // bottom axis title and labels.
  check(p.Chart()->titleFont(), 0);
  check(p.Chart()->legend()->font(), 1);
  check(p.LeftAxis()->titleFont(), 2);
  check(p.LeftAxis()->labelsFont(), 3);
  check(p.BottomAxis()->titleFont(), 4);
  check(p.BottomAxis()->labelsFont(), 5);
  EXPECT_EQ(p.Chart()->titleBrush().color(), ColorOfRef(0x10));
  EXPECT_EQ(p.BottomAxis()->labelsColor(), ColorOfRef(0x60));
}

TEST_F(PlotFormTest, TitlesAndCaptionsFromFilesAreEscaped) {
  TTripLog* log = east(30);
  // Qt Charts reads titles and series names as HTML, so an unescaped name would change the
  // formatting or lose its bracketed part. Both texts are set before the plot is created from
  // them.
  log->Header.Name.assign(QStringLiteral("<b>A & B</b>"));
  artery->Diagram->Caption = QStringLiteral("Main <St>");
  TPlotForm& p = plot({log});
  EXPECT_TRUE(p.Chart()->title().contains(QStringLiteral("Main &lt;St&gt;"))) << p.Chart()->title().toStdString();
  ASSERT_FALSE(p.ChartSeries().empty());
  EXPECT_TRUE(p.ChartSeries()[0]->name().contains(QStringLiteral("&lt;b&gt;A &amp; B&lt;/b&gt;")))
      << p.ChartSeries()[0]->name().toStdString();
}

TEST_F(PlotFormTest, AltAndTheRightButtonDisableAReadingAndUndoBringsItBack) {
  TTripLog* log = east(30);
  TPlotForm& p = plot({log});
  ASSERT_EQ(p.ChartSeries().size(), 1u);
  QLineSeries* series = p.ChartSeries()[0];
  const int before = series->count();
  ASSERT_GT(before, 20);
  // Copied by value, since the point has to be looked for after the series has changed.
  const QPointF reading = series->at(before / 2);
  // A reading from the middle of the run, converted to viewport coordinates, which is what the
  // mouse event carries.
  const QPoint at = p.ScreenOf(reading).toPoint();
  // The answer is queued beforehand because sendEvent returns only after the question has been
  // asked and answered.
  prompts.answer(PbYes);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), p.View()->viewport()->mapToGlobal(QPointF(at)),
                    Qt::RightButton, Qt::RightButton, Qt::AltModifier);
  QApplication::sendEvent(p.View()->viewport(), &press);
  ASSERT_EQ(p.ChartSeries().size(), 1u);
  EXPECT_EQ(p.ChartSeries()[0]->count(), before - 1);
  EXPECT_FALSE(p.ChartSeries()[0]->points().contains(reading));
  // Disabling is one undoable step. Undoing it refreshes the chart through the hook, with no
  // further call to the window.
  ASSERT_EQ(list.Count(), 1);
  list.Undo();
  ASSERT_EQ(p.ChartSeries().size(), 1u);
  EXPECT_EQ(p.ChartSeries()[0]->count(), before);
}

TEST_F(PlotFormTest, NoAnswerLeavesTheReading) {
  TTripLog* log = east(30);
  TPlotForm& p = plot({log});
  ASSERT_EQ(p.ChartSeries().size(), 1u);
  const int before = p.ChartSeries()[0]->count();
  prompts.answer(PbNo);
  // Calls the handler directly, without a mouse event; false means that nothing was disabled, and
  // so nothing is recorded for undo.
  EXPECT_FALSE(p.DisableReadingAt(p.ScreenOf(p.ChartSeries()[0]->at(before / 3)).toPoint()));
  EXPECT_EQ(p.ChartSeries()[0]->count(), before);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(PlotFormTest, PagesOfAZoomedPlot) {
  TPlotForm& p = plot({east(30)});
  // The whole plot is one page.
  EXPECT_EQ(p.GetPlotPageRange().PageCount, 1);
  // Narrows the bottom axis to a part of the plot, starting at 0, so that the rest falls on
  // further pages.
  p.ShowAxis(TPlotAxisState{0, 1000, 200});
  const TPlotPageRange range = p.GetPlotPageRange();
  EXPECT_GT(range.PageCount, 1);
  EXPECT_EQ(range.CurrentPage, 0);
  p.ScrollPlotPage(+1);
  EXPECT_EQ(p.GetPlotPageRange().CurrentPage, 1);
  // The first page began at 0, so the second begins exactly one page width further on.
  EXPECT_NEAR(p.BottomAxis()->min(), range.Width, 1e-6);
  p.ScrollPlotPage(-1);
  // One step back more than there are pages; the view has to stay on the first.
  p.ScrollPlotPage(-1);
  EXPECT_EQ(p.GetPlotPageRange().CurrentPage, 0) << "no page before the first";
  p.UndoZoom();
  EXPECT_EQ(p.GetPlotPageRange().PageCount, 1);
}

TEST_F(PlotFormTest, PlotTypeSwitchChangesTheLeftAxisAndBack) {
  TPlotForm& p = plot({east(30), east(40)}, {false, true, true, false});
  const QString speedTitle = p.LeftAxis()->titleText();
  std::vector<QList<QPointF>> speed;
  // The points are copied, not the series, because switching the type may rebuild the series.
  for (QLineSeries* s : p.ChartSeries()) speed.push_back(s->points());
  p.SetPlotType(true);
  EXPECT_EQ(p.LeftAxis()->titleText(), QStringLiteral("Time (seconds)"));
  EXPECT_TRUE(p.TimeTypeAction->isChecked());
  p.SetPlotType(false);
  EXPECT_EQ(p.LeftAxis()->titleText(), speedTitle);
  ASSERT_EQ(p.ChartSeries().size(), speed.size());
  for (size_t i = 0; i < speed.size(); ++i) EXPECT_EQ(p.ChartSeries()[i]->points(), speed[i]) << i;
}

TEST_F(PlotFormTest, ACustomTitleEqualToTheAutomaticOneIsNotStored) {
  TPlotForm& p = plot({east(30)});
  const int d = p.PlotDirection();
  {
    // Each dialog has a block of its own, so the second one is opened fresh and shows what the
    // diagram stored.
    TTripPlotStyleForm dialog(&p, artery->Diagram);
    EXPECT_EQ(dialog.AutoTitleMemo->toPlainText(), p.AutomaticTitle());
    dialog.CustomTitleButton->setChecked(true);
    dialog.CustomTitleMemo->setPlainText(p.AutomaticTitle());
    dialog.ApplyButton->click();
  }
  // The flag records that a custom title was chosen, while the text stays empty and the chart
  // falls back to the automatic title. It can thus go on following the runs instead of being
  // frozen.
  EXPECT_TRUE(artery->Diagram->FPlotTitles[d].isEmpty());
  EXPECT_TRUE(artery->Diagram->FPlotTitleFlags[d]);
  EXPECT_EQ(p.ChartTitle(), p.AutomaticTitle());
  {
    TTripPlotStyleForm dialog(&p, artery->Diagram);
    EXPECT_TRUE(dialog.CustomTitleButton->isChecked());
    dialog.CustomTitleMemo->setPlainText(QStringLiteral("Morning runs"));
    dialog.OkButton->click();
  }
  EXPECT_EQ(artery->Diagram->FPlotTitles[d], QStringLiteral("Morning runs"));
  EXPECT_EQ(p.ChartTitle(), QStringLiteral("Morning runs"));
  // Apply and OK each recorded one step, so a single undo leads back to the state after Apply:
  // custom chosen, with no text.
  ASSERT_EQ(list.Count(), 2);
  // Undo gives the title back with the fonts, and the plot shows it.
  list.Undo();
  EXPECT_TRUE(artery->Diagram->FPlotTitles[d].isEmpty());
  EXPECT_EQ(p.ChartTitle(), p.AutomaticTitle());
}

TEST_F(PlotFormTest, TheStyleDialogSwitchesThePlotType) {
  TPlotForm& p = plot({east(30)});
  TTripPlotStyleForm dialog(&p, artery->Diagram);
  EXPECT_TRUE(dialog.SpeedTypeButton->isChecked());
  // Checking the button changes nothing yet; the type takes effect with Apply.
  dialog.TimeTypeButton->setChecked(true);
  dialog.ApplyButton->click();
  EXPECT_TRUE(p.TimeVsDistance());
  EXPECT_EQ(list.Count(), 0) << "the type is the window's, not the diagram's";
}

TEST_F(PlotFormTest, ThePlotClosesWhenItsArterialIsFreedOrTheDocumentReplaced) {
  // Not put into plots: the window deletes itself on closing, and an owning pointer would delete
  // it a second time.
  auto* a = new TPlotForm(artery->Diagram, 2);
  a->setAttribute(Qt::WA_DeleteOnClose);
  a->CreatePlot({east(30)}, {});
  a->show();
  // Turns null when the window is destroyed, which a plain pointer could not show.
  QPointer<TPlotForm> first(a);
  auto* b = new TPlotForm(artery->Diagram, 2);
  b->setAttribute(Qt::WA_DeleteOnClose);
  b->CreatePlot({east(30)}, {});
  b->show();
  QPointer<TPlotForm> second(b);
  EXPECT_EQ(OpenPlotForms().size(), 2u);
  emit ShownDocument().Notifier().arterialFreed(artery->Diagram);
  // Deletion on close is posted as an event that waits for an event loop; the test has none
  // running, so it is delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(second.isNull());
  EXPECT_TRUE(OpenPlotForms().empty());
}

TEST_F(PlotFormTest, TheDesignSpeedSeriesFollowsTheTiming) {
  TPlotForm& p = plot({east(30), east(40)}, {true, false, false, false});
  ASSERT_FALSE(p.ChartSeries().empty());
  // The design speed is the last series, after those of the runs and averages.
  QLineSeries* design = p.ChartSeries().back();
  ASSERT_GT(design->count(), 0);
  EXPECT_NEAR(design->at(0).y(), 30, 1e-3);
  // Both approaches of each timing at each intersection are changed, so the lower speed holds
  // along the whole line.
  for (IntersectionLink* node : artery->Nodes)
    for (auto& timing : node->Parameters().Timings)
      for (int a = 0; a < 2; ++a) timing.Approaches[a].DesignSpeed = 25;
  p.RebuildDesignSpeedSeries();
  // The series is fetched again, since rebuilding may have replaced the one in design.
  EXPECT_NEAR(p.ChartSeries().back()->at(0).y(), 25, 1e-3);
}

TEST_F(PlotFormTest, SavePlotWritesThePlotAsTheWindowShowsIt) {
  TPlotForm& p = plot({east(30), east(40)});
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("plot.png"));
  // The chooser gives no filter, so the format follows from the name's own .png. It stays
  // installed until the end of the test.
  ScopedInstall chooser(installTripLogFileChooser, [&](const TripLogFileRequest&) { return QStringList{name}; });
  ASSERT_TRUE(p.SavePlotAction->isEnabled());
  p.SavePlotAction->trigger();
  const QImage image(name);
  ASSERT_FALSE(image.isNull());
  // The picture has the size of the view's drawing area, not of the whole window with its frame.
  EXPECT_EQ(image.size(), p.findChild<QChartView*>()->viewport()->size());
  // The runs are drawn in their palette colours over the white chart area.
  int coloured = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      // White, black and greys have a saturation of 0 and the pure palette colours 255, so this
      // counts the lines of the runs and not the axes or text.
      const QColor c = image.pixelColor(x, y);
      coloured += c.saturation() > 128 ? 1 : 0;
    }
  EXPECT_GT(coloured, 100);
  // Brings the menu actions up to date with the plot before their state is read.
  p.UpdatePopup();
  EXPECT_FALSE(p.SaveAverageAction->isEnabled()) << "no average line was asked for";
}

}  // namespace
}  // namespace wl
