/*
 * Turns a trip log plot into pictures and tables, on the clipboard or in files. A plot travels as
 * a TPlotPicture, a size with a draw routine, which PlotImage rasterises and PlotSvg records as
 * vectors; the clipboard and file writers build on these two. The save commands of TPlotExports
 * first go through chooseFile, which remembers the name and filter of each dialog, and then pick
 * the format from the result. The model is held by reference and the view's callbacks are called
 * at the moment of each command, so both must stay valid as long as the TPlotExports object is
 * used.
 */
#include "gps/ui/plotexports.h"

#include "gps/plotexports.h"
#include "gps/triplogcommands.h"
#include "gps/tripplotmodel.h"
#include "platform/clipboard.h"
#include "platform/prompt.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace wl {

namespace {

constexpr int SvgResolution = 96;

// The picture formats of the save dialogs, by filter, with their default
// extensions.
struct PictureFilter {
  const char* Filter;
  const char* Extension;
  TPlotPictureFormat Format;
};
// The order matters: dialogs report a 1-based filter number that is turned back into an index
// here. Save All subtracts 1, while Save Plot subtracts 2 because it puts the table filter in
// front.
constexpr PictureFilter PictureFilters[] = {
    {"Bitmap Files (*.Bmp)", "bmp", TPlotPictureFormat::Bitmap},
    {"Picture Files (*.EMF)", "emf", TPlotPictureFormat::Metafile},
    {"Portable Network Graphics Files (*.PNG)", "png", TPlotPictureFormat::PNG},
};
constexpr const char* TableFilter = "Tabbed Table File (*.TSV)";

QStringList pictureFilterNames() {
  QStringList names;
  for (const PictureFilter& f : PictureFilters) names << QString::fromLatin1(f.Filter);
  return names;
}

// The picture format a name's extension asks for; none for another one.
std::optional<TPlotPictureFormat> pictureFormatOfName(const QString& fileName) {
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix == QLatin1String("bmp")) return TPlotPictureFormat::Bitmap;
  // Both extensions lead to Metafile, for which WritePlotPicture writes the output of PlotSvg.
  if (suffix == QLatin1String("emf") || suffix == QLatin1String("svg")) return TPlotPictureFormat::Metafile;
  if (suffix == QLatin1String("png")) return TPlotPictureFormat::PNG;
  return std::nullopt;
}

bool isTableName(const QString& fileName) {
  return QFileInfo(fileName).suffix().compare(QLatin1String("tsv"), Qt::CaseInsensitive) == 0;
}

// The filter left chosen in the dialog, else the one of the name's
// extension, else the first.
int chosenFilter(const TripLogFileRequest& request, const QString& fileName, const QStringList& extensions) {
  // A ChosenFilter outside 1 to the number of extensions counts as not reported, and the name
  // decides instead. With TSV, bmp, emf, png and the name "plot.png", the match is at i = 3 and
  // the result is 4.
  if (request.ChosenFilter >= 1 && request.ChosenFilter <= extensions.size()) return request.ChosenFilter;
  const QString suffix = QFileInfo(fileName).suffix();
  for (qsizetype i = 0; i < extensions.size(); ++i)
    if (suffix.compare(extensions[i], Qt::CaseInsensitive) == 0) return int(i) + 1;
  return 1;
}

// A save dialog of the plot; the chosen name with the filter's extension
// when it has none, "" when cancelled.
QString chooseFile(const QString& title, const QStringList& filters, const QStringList& extensions, QString& lastName,
                   int& lastFilter) {
  TripLogFileRequest request;
  request.Title = title;
  request.Filters = filters;
  request.FilterIndex = lastFilter;
  // Filter numbers start at 1 and list indexes at 0; value() gives an empty string for an index
  // out of range.
  request.DefaultExtension = extensions.value(lastFilter - 1);
  request.Save = true;
  const QString name = lastName.isEmpty() ? PlotDefaultFileName() : lastName;
  request.InitialFolder = name.isEmpty() ? QString() : QFileInfo(name).absolutePath();
  request.FileName = name;
  const QStringList chosen = ChooseTripLogFiles(request);
  // Cancelling returns before lastName and lastFilter are touched, so the next dialog starts as
  // this one did.
  if (chosen.isEmpty() || chosen.front().isEmpty()) return QString();
  // The filter must be settled before the name, since the extension added on the next line is the
  // one of the new filter.
  lastFilter = chosenFilter(request, chosen.front(), extensions);
  lastName = WithDefaultExtension(chosen.front(), extensions.value(lastFilter - 1), PlotDefaultBaseName());
  return lastName;
}

// Override cursors form a stack, so each set needs exactly one restore. The destructor provides it
// on every way out of the scope, and copying is disabled because a copy would restore a second
// time.
class BusyCursor {
public:
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

// The size is taken now, but drawing happens later through the captured pointer, so the widget
// must outlive the returned picture. A null widget gives an empty size and no Render, which
// PlotImage and PlotSvg answer with an empty result.
TPlotPicture PlotPictureOfWidget(QWidget* widget) {
  TPlotPicture picture;
  if (!widget) return picture;
  picture.Size = widget->size();
  picture.Render = [widget](QPainter& painter, const QRectF& target) {
    const QSize size = widget->size();
    if (size.isEmpty()) return;
    painter.save();
    painter.translate(target.topLeft());
    // The size is read again at drawing time, so a widget resized since then still fills the
    // target: one of 800 x 600 drawn into 1600 x 600 is scaled by 2 across and 1 down.
    painter.scale(target.width() / size.width(), target.height() / size.height());
    // Without the DrawWindowBackground flag the widget's window background is not painted, so the
    // callers fill the area white first.
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.restore();
  };
  return picture;
}

QImage PlotImage(const TPlotPicture& picture) {
  if (picture.Size.isEmpty() || !picture.Render) return {};
  QImage image(picture.Size, QImage::Format_RGB32);
  if (image.isNull()) return {};
  image.fill(Qt::white);
  QPainter painter(&image);
  picture.Render(painter, QRectF(QPointF(0, 0), QSizeF(picture.Size)));
  return image;
}

QByteArray PlotSvg(const TPlotPicture& picture) {
  if (picture.Size.isEmpty() || !picture.Render) return {};
  QByteArray bytes;
  bool ok = false;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(picture.Size);
    svg.setViewBox(QRect(QPoint(0, 0), picture.Size));
    // The generator derives the document's physical size from this: 960 pixels at 96 per inch
    // become 254 mm.
    svg.setResolution(SvgResolution);
    svg.setTitle(QStringLiteral("Meridane QLAR 8.0"));
    svg.setDescription(QStringLiteral("Trip Log Plot"));
    QPainter painter;
    if (painter.begin(&svg)) {
      painter.fillRect(QRectF(QPointF(0, 0), QSizeF(picture.Size)), Qt::white);
      picture.Render(painter, QRectF(QPointF(0, 0), QSizeF(picture.Size)));
      // The document is written out when painting ends, so only the result of end() tells whether
      // the bytes are usable. The enclosing block also closes the painter, generator and buffer
      // before bytes is returned.
      ok = painter.end();
    }
  }
  return ok ? bytes : QByteArray();
}

// QSaveFile replaces the target only in commit(), so a failed drawing or write leaves an existing
// file as it was. An empty error string means success so far, and commit() is reached only in that
// case.
bool WritePlotPicture(const TPlotPicture& picture, const QString& fileName, TPlotPictureFormat format) {
  QSaveFile file(fileName);
  QString error;
  if (!file.open(QIODevice::WriteOnly)) {
    error = file.errorString();
  } else if (format == TPlotPictureFormat::Metafile) {
    const QByteArray svg = PlotSvg(picture);
    if (svg.isEmpty() || file.write(svg) != svg.size()) error = QStringLiteral("The plot could not be drawn.");
  } else {
    const QImage image = PlotImage(picture);
    if (image.isNull() || !image.save(&file, format == TPlotPictureFormat::PNG ? "PNG" : "BMP"))
      error = QStringLiteral("The plot could not be drawn.");
  }
  if (error.isEmpty() && file.commit()) return true;
  if (error.isEmpty()) error = file.errorString();
  file.cancelWriting();
  showError(QStringLiteral("Cannot write the file\r\t\"%1\"\r%2").arg(fileName, error));
  return false;
}

void CopyPlotToClipboard(const TTripPlotModel& model, const TPlotPicture& picture) {
  QList<ClipboardEntry> entries;
  const QByteArray svg = PlotSvg(picture);
  if (!svg.isEmpty()) entries.append({QStringLiteral("image/svg+xml"), svg});
  const QImage image = PlotImage(picture);
  if (!image.isNull()) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.save(&buffer, "PNG")) entries.append({QStringLiteral("image/png"), png});
  }
  // The text goes in even if neither picture could be made. Every row ends with CR LF, the last
  // one included: rows a and b give "a\r\nb\r\n".
  clipboard().setEntries(entries, model.BuildPlotTable().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// ---- The window's commands ------------------------------------------------------------------

TPlotExports::TPlotExports(const TTripPlotModel& model, TPlotExportView view) : model_(model), view_(std::move(view)) {}

void TPlotExports::CopyClick() {
  if (view_.Picture) CopyPlotToClipboard(model_, view_.Picture());
}

void TPlotExports::SavePlotClick() {
  QStringList filters{QString::fromLatin1(TableFilter)};
  QStringList extensions{QStringLiteral("TSV")};
  filters << pictureFilterNames();
  for (const PictureFilter& f : PictureFilters) extensions << QString::fromLatin1(f.Extension);
  const QString fileName = chooseFile(QStringLiteral("Save Plot"), filters, extensions, plotName_, plotFilter_);
  if (fileName.isEmpty()) return;
  // Save All starts where this one ended.
  pagesName_ = fileName;
  // The name's own extension first: "plot.png" is a picture whatever filter
  // was left chosen.
  const std::optional<TPlotPictureFormat> named = pictureFormatOfName(fileName);
  // A table name wins over the filter, and the table filter counts only if the name asks for no
  // picture. Thus "plot.dat" under filter 1 is saved as a table.
  if (isTableName(fileName) || (!named && plotFilter_ == 1)) {
    SavePlotTable(model_, fileName);
    return;
  }
  // Without a named format plotFilter_ is at least 2 here, as filter 1 has already returned;
  // "plot.dat" under filter 4 gives index 2, PNG.
  const TPlotPictureFormat format = named ? *named : PictureFilters[plotFilter_ - 2].Format;
  if (view_.Picture) WritePlotPicture(view_.Picture(), fileName, format);
}

void TPlotExports::SaveAllPagesClick() {
  QStringList extensions;
  for (const PictureFilter& f : PictureFilters) extensions << QString::fromLatin1(f.Extension);
  const QString fileName =
      chooseFile(QStringLiteral("Save All Plot Pages"), pictureFilterNames(), extensions, pagesName_, pagesFilter_);
  if (fileName.isEmpty() || !view_.Picture) return;
  const std::optional<TPlotPictureFormat> named = pictureFormatOfName(fileName);
  const TPlotPictureFormat format = named ? *named : PictureFilters[pagesFilter_ - 1].Format;
  const int pages = view_.PageCount ? std::max(1, view_.PageCount()) : 1;
  // Writing the pages turns the window's own page, so the shown one is noted first and brought
  // back after the loop, also when a failure ends it early.
  const int shown = view_.CurrentPage ? view_.CurrentPage() : 0;
  BusyCursor busy;
  for (int k = 0; k < pages; ++k) {
    if (view_.ShowPage) view_.ShowPage(k);
    // The picture is requested anew after each page turn. The first failure stops the loop, so its
    // message appears once and not for every remaining page.
    if (!WritePlotPicture(view_.Picture(), PlotPageFileName(fileName, k), format)) break;
  }
  if (view_.ShowPage) view_.ShowPage(shown);
}

bool TPlotExports::CanSaveInstantaneousAverage() const { return model_.HasInstantaneousAverage(); }

void TPlotExports::SaveInstantaneousAverageClick() {
  if (!CanSaveInstantaneousAverage()) return;
  const QStringList filters{QString::fromLatin1(TableFilter), QStringLiteral("GPS Exchange Format (*.gpx)"),
                            QStringLiteral("Google KML Files (*.kml)"), QStringLiteral("Shape Files (*.shp *.shx)")};
  const QStringList extensions{QStringLiteral("TSV"), QStringLiteral("gpx"), QStringLiteral("kml"),
                               QStringLiteral("shp")};
  const QString fileName = chooseFile(QStringLiteral("Save Instantaneous Average"), filters, extensions, averageName_,
                                      averageFilter_);
  if (fileName.isEmpty()) return;
  BusyCursor busy;
  // Only the name is passed on, so the chosen filter has an effect just through the extension that
  // chooseFile adds to a name without one.
  SaveInstantaneousAverage(model_, fileName);
}

}  // namespace wl
