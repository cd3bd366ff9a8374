#pragma once
// The copy and save commands of a trip-log plot window: the chart as a
// picture (SVG standing in for a metafile, PNG, BMP) and the plot table on
// the clipboard or in files, every page as pictures, and the instantaneous
// average in exchange formats. The window lends its chart as a picture and
// its pages; the tables and the average come from the plot model.
#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>

class QPainter;
class QWidget;

namespace wl {

class TTripPlotModel;

// The plot as a picture: its size in pixels, and a routine that draws it,
// as the window shows it, into a rectangle of that size on a painter.
struct TPlotPicture {
  QSize Size;
  std::function<void(QPainter& painter, const QRectF& target)> Render;
};
// A widget as shown, children included (a chart view with its marks).
TPlotPicture PlotPictureOfWidget(QWidget* widget);

enum class TPlotPictureFormat { Bitmap, Metafile, PNG };
// The chart area on white.
QImage PlotImage(const TPlotPicture& picture);
// The chart as SVG; empty when it cannot be drawn.
QByteArray PlotSvg(const TPlotPicture& picture);
// Written through a temporary file; false with the message shown.
bool WritePlotPicture(const TPlotPicture& picture, const QString& fileName, TPlotPictureFormat format);
// "&Copy": SVG, PNG and the plot table as text, on the clipboard together.
void CopyPlotToClipboard(const TTripPlotModel& model, const TPlotPicture& picture);

// What a plot window lends its save commands.
struct TPlotExportView {
  std::function<TPlotPicture()> Picture;
  std::function<int()> PageCount;
  std::function<int()> CurrentPage;  // 0-based
  std::function<void(int page)> ShowPage;
};

// The save commands of one window with their file dialogs; each dialog
// starts with the name last chosen in it (Save All with the one that Save
// Plot chose last), else with the document's name in its folder.
class TPlotExports {
public:
  TPlotExports(const TTripPlotModel& model, TPlotExportView view);

  void CopyClick();
  void SavePlotClick();
  void SaveAllPagesClick();
  void SaveInstantaneousAverageClick();
  // "Save &Instantaneous Average..." needs an average line.
  bool CanSaveInstantaneousAverage() const;

private:
  const TTripPlotModel& model_;
  TPlotExportView view_;
  QString plotName_, pagesName_, averageName_;
  int plotFilter_ = 1, pagesFilter_ = 1, averageFilter_ = 1;
};

}  // namespace wl
