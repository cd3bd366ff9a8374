// The plot window's copy and save commands on the offscreen platform, over
// a picture the test draws and a plot model of runs made from kinematics:
// what the clipboard holds, the pictures and tables written by the filter
// chosen, the names the dialogs propose, and Save All's pages.
#include "gps/ui/plotexports.h"

#include "gps/kinematicrun.h"
#include "gps/plotexports.h"
#include "gps/triplogcollection.h"
#include "gps/triplogcommands.h"
#include "gps/tripplotmodel.h"
#include "model/documentfixture.h"
#include "model/network.h"
#include "platform/clipboard.h"
#include "platform/installslots.h"
#include "support/testsupport.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wl {
namespace {

using test::KinematicArtery;
using test::KinematicRun;

// The commands of TPlotExports run against a view made of callbacks, so no plot window is needed:
// they ask it for a picture, the page count and the current page, and tell it which page to show.
// The file dialog is replaced by a chooser that records each request and answers with answerName
// and answerFilter, which a test sets before each click. The picture depends on the page shown, so
// a saved file reveals which page it was drawn from. Requests, page changes and messages are
// checked afterwards.
constexpr double StartDay = 45500.25;

class PlotExportsUiTest : public test::DocumentTest {
protected:
  void SetUp() override {
    test::DocumentTest::SetUp();
    artery = std::make_unique<KinematicArtery>();
    // Both runs keep the same default trip type, so there is one average, and its files need no
    // type name.
    for (double mph : {30.0, 40.0}) {
      TTripLog* log =
          TripLogs().Add(KinematicRun(-300, 0, mph).cruiseFeet(5100).sample(artery->Frame, 1.0, StartDay, StartDay));
      log->AssignToDiagram(*artery->Diagram);
      logs.push_back(log);
    }
    model = std::make_unique<TTripPlotModel>(artery->Diagram, 0);
    TTripPlotModel::Includes includes;
    includes.AverageInstantaneous = true;
    model->Build(logs, includes, false, StartDay);
    // Proposed names are derived from the document's name, so placing it in the temporary folder
    // keeps them there too.
    DiagramFileName() = dir.filePath(QStringLiteral("Riverside.v2.Dgm"));
    // The request is copied before the filter is answered, so asked shows what the dialog was
    // given, not the reply. An empty answerName stands for a cancelled dialog.
    chooser = std::make_unique<ScopedInstall>(installTripLogFileChooser, [this](const TripLogFileRequest& r) {
      asked.push_back(r);
      r.ChosenFilter = answerFilter;
      return answerName.isEmpty() ? QStringList() : QStringList{answerName};
    });
  }
  void TearDown() override {
    // The chooser refers to this fixture, so it is uninstalled before anything it uses is taken
    // down.
    chooser.reset();
    model.reset();
    TripLogs().DeleteAllTripLogs();
    artery.reset();
    test::DocumentTest::TearDown();
  }
  // A picture of the page shown: a red bar whose length tells the page.
  TPlotPicture picture() {
    TPlotPicture p;
    p.Size = QSize(320, 200);
    // The page is read when the picture is drawn, not when it is requested. Page 0 gives a bar of
    // 40 pixels, page 1 of 80 and page 2 of 120, well within the width of 320.
    p.Render = [this](QPainter& painter, const QRectF& target) {
      painter.fillRect(QRectF(target.topLeft(), QSizeF(40.0 * (page + 1), 20)), Qt::red);
      painter.drawText(target, Qt::AlignCenter, QStringLiteral("Trip Log Plot"));
    };
    return p;
  }
  TPlotExportView view() {
    TPlotExportView v;
    v.Picture = [this] { return picture(); };
    v.PageCount = [] { return 3; };
    v.CurrentPage = [this] { return page; };
    // Keeps the order of the calls as well as the final page, so a test can see the pages visited
    // and the return to the first one shown.
    v.ShowPage = [this](int k) {
      page = k;
      shown.push_back(k);
    };
    return v;
  }
  // How many red pixels the first row of a picture file has.
  static int redBar(const QString& fileName) {
    const QImage image(fileName);
    if (image.isNull()) return -1;
    int red = 0;
    for (int x = 0; x < image.width(); ++x) red += image.pixel(x, 5) == qRgb(255, 0, 0) ? 1 : 0;
    return red;
  }

  std::unique_ptr<KinematicArtery> artery;
  std::vector<TTripLog*> logs;
  std::unique_ptr<TTripPlotModel> model;
  QTemporaryDir dir;
  test::ScriptedPrompts prompts;
  std::unique_ptr<ScopedInstall> chooser;
  std::vector<TripLogFileRequest> asked;
  QString answerName;
  // Counts from 1 within the filters of the dialog being answered, so the same number means
  // another format in another dialog.
  int answerFilter = 0;
  // The middle of three pages: a command that forgot to restore it would end on another page and
  // be noticed.
  int page = 1;
  std::vector<int> shown;
};

// One click offers three forms of the same plot, from which the receiving program picks: the table
// as text, a bitmap and a scalable picture.
TEST_F(PlotExportsUiTest, CopyPutsTextPngAndSvgOnTheClipboard) {
  TPlotExports exports(*model, view());
  exports.CopyClick();
  EXPECT_EQ(clipboard().text(), model->BuildPlotTable().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  const QImage png = QImage::fromData(clipboard().data(QStringLiteral("image/png")), "PNG");
  ASSERT_FALSE(png.isNull());
  EXPECT_EQ(png.size(), QSize(320, 200));
  // This point is outside both bar and text, so it shows the background the picture was laid on.
  EXPECT_EQ(png.pixel(300, 190), qRgb(255, 255, 255)) << "on white";
  EXPECT_EQ(png.pixel(5, 5), qRgb(255, 0, 0));
  QSvgRenderer svg(clipboard().data(QStringLiteral("image/svg+xml")));
  EXPECT_TRUE(svg.isValid());
  EXPECT_EQ(svg.viewBox(), QRect(0, 0, 320, 200));
}

TEST_F(PlotExportsUiTest, SavePlotWritesByTheFilterAndProposesTheDocumentsName) {
  TPlotExports exports(*model, view());
  struct Case {
    const char* name;
    int filter;
    const char* written;
    const char* kind;  // "table", "bmp", "svg", "png"
  };
  // Without an extension the filter decides the name and the format. The third filter writes SVG
  // content under the name .emf. Riverside.v2 is the document's own base name, so its .v2 is not
  // an extension and .png is added.
  const std::vector<Case> cases = {
      {"plot", 1, "plot.TSV", "table"},
      {"plot", 2, "plot.bmp", "bmp"},
      {"plot", 3, "plot.emf", "svg"},
      {"plot", 4, "plot.png", "png"},
      {"Riverside.v2", 4, "Riverside.v2.png", "png"},
      {"picture.svg", 3, "picture.svg", "svg"},
      {"picture.png", 1, "picture.png", "png"},  // the name's own extension wins
  };
  // The same exports object serves every case, because it remembers the last name and filter for
  // the next dialog.
  for (const Case& k : cases) {
    answerName = dir.filePath(QString::fromLatin1(k.name));
    answerFilter = k.filter;
    exports.SavePlotClick();
    const QString file = dir.filePath(QString::fromLatin1(k.written));
    ASSERT_TRUE(QFile::exists(file)) << k.written;
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const std::string kind = k.kind;
    if (kind == "table")
      EXPECT_EQ(bytes, model->BuildPlotTable().join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    else if (kind == "svg")
      EXPECT_TRUE(QSvgRenderer(bytes).isValid()) << k.written;
    else
      EXPECT_EQ(QImage::fromData(bytes, kind == "png" ? "PNG" : "BMP").size(), QSize(320, 200)) << k.written;
  }
  ASSERT_EQ(asked.size(), cases.size());
  EXPECT_EQ(asked[0].Title, QStringLiteral("Save Plot"));
  EXPECT_EQ(asked[0].Filters, (QStringList{"Tabbed Table File (*.TSV)", "Bitmap Files (*.Bmp)", "Picture Files (*.EMF)",
                                           "Portable Network Graphics Files (*.PNG)"}));
  EXPECT_TRUE(asked[0].Save);
  EXPECT_EQ(asked[0].FileName, dir.filePath(QStringLiteral("Riverside.v2"))) << "the document's name, in its folder";
  // What is remembered is the completed name, plot.TSV, not the bare "plot" that was answered.
  EXPECT_EQ(asked[1].FileName, dir.filePath(QStringLiteral("plot.TSV"))) << "then the name last chosen";
  // The filter is remembered likewise: the second dialog opens on 1, the first answer, and the
  // third on 2.
  EXPECT_EQ(asked[1].FilterIndex, 1);
  EXPECT_EQ(asked[2].FilterIndex, 2);

  // Cancelled: nothing written, nothing asked.
  answerName.clear();
  exports.SavePlotClick();
  EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_F(PlotExportsUiTest, SaveAllWritesEveryPageAndShowsThePageShownBefore) {
  TPlotExports exports(*model, view());
  answerName = dir.filePath(QStringLiteral("plot.png"));
  answerFilter = 4;
  // Saves once first, only to give Save All a last name to propose.
  exports.SavePlotClick();
  answerName = dir.filePath(QStringLiteral("pages"));
  // This dialog has no table filter, so each picture format stands one place lower than in Save
  // Plot, where PNG is 4.
  answerFilter = 3;  // PNG among the three picture filters
  exports.SaveAllPagesClick();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].Title, QStringLiteral("Save All Plot Pages"));
  EXPECT_EQ(asked[1].Filters.size(), 3);
  EXPECT_EQ(asked[1].FileName, dir.filePath(QStringLiteral("plot.png"))) << "Save Plot's last name";
  // Each page has to be shown to be drawn; the closing 1 restores the page that was current.
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 1}));
  EXPECT_EQ(page, 1);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(redBar(dir.filePath(QStringLiteral("pages p  %1.png").arg(k + 1))), 40 * (k + 1)) << k;
  // The name chosen serves only as a pattern for the page names.
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pages.png"))));
}

TEST_F(PlotExportsUiTest, AFileThatCannotBeWrittenIsReportedAndSaveAllStops) {
  TPlotExports exports(*model, view());
  // The folder does not exist, so the first page already fails. Its name in the message shows
  // where the saving stopped.
  answerName = dir.filePath(QStringLiteral("missing/plot.png"));
  answerFilter = 3;
  exports.SaveAllPagesClick();
  ASSERT_EQ(prompts.requests().size(), 1) << "one message, not one per page";
  EXPECT_EQ(prompts.requests()[0].kind, PromptKind::Error);
  EXPECT_TRUE(prompts.requests()[0].text.contains(QStringLiteral("plot p  1.png")));
  EXPECT_EQ(page, 1) << "the page shown before comes back";
}

TEST_F(PlotExportsUiTest, SaveInstantaneousAverageByItsFilter) {
  TPlotExports exports(*model, view());
  ASSERT_TRUE(exports.CanSaveInstantaneousAverage());
  // With a single trip type the name is used as chosen, without a type inserted before the
  // extension.
  answerName = dir.filePath(QStringLiteral("average"));
  answerFilter = 3;
  exports.SaveInstantaneousAverageClick();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Title, QStringLiteral("Save Instantaneous Average"));
  EXPECT_EQ(asked[0].Filters, (QStringList{"Tabbed Table File (*.TSV)", "GPS Exchange Format (*.gpx)",
                                           "Google KML Files (*.kml)", "Shape Files (*.shp *.shx)"}));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("average.kml"))));
  // A shapefile is a set: the shapes, their index and the attribute table are separate files
  // sharing one base name.
  answerFilter = 4;
  exports.SaveInstantaneousAverageClick();
  for (const char* suffix : {"shp", "shx", "dbf"})
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("average.%1").arg(QLatin1String(suffix))))) << suffix;
}

}  // namespace
}  // namespace wl
