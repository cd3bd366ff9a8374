/*
 * Keeps the settings of the Open, Save and Merge dialogs in one shared object. It is built from
 * the designed defaults on first use and then changed in place. After a file was opened or saved
 * under a new name, SyncFileDialogNames points the dialogs at that file.
 */
#include "shell/filedialogs.h"

#include <QFileInfo>

namespace wl {

SharedFileDialogs DefaultFileDialogs() {
  SharedFileDialogs d;
  d.Open.Title = QStringLiteral("Open Diagram File");
  d.Open.Filters = {QStringLiteral("Diagram files (*.Dgm)"), QStringLiteral("Qlard Trip Log (*.QlardTrip)"),
                    QStringLiteral("AAP files (*.AAP)"), QStringLiteral("Diagram text files (*.DgT)"),
                    QStringLiteral("UTDF 2006 files (*.CSV)")};
  d.Open.DefaultExtension = QStringLiteral("Dgm");
  d.Open.HelpContext = 82;
  d.Open.ShowReadOnly = true;

  d.Save.Title = QStringLiteral("Save Diagram File");
  // The order must match the SaveFilter enum, which counts from 1: the third entry is SFDiagram
  // (3) and the sixth is SFDiagram60 (6). SaveDocumentToFile calculates with these indexes, so a
  // filter added here needs its place there too.
  d.Save.Filters = {QStringLiteral("AAP Files (*.AAP)"),
                    QStringLiteral("Bitmap Files (*.Bmp)"),
                    QStringLiteral("Diagram Files (*.Dgm)"),
                    QStringLiteral("Picture Files (*.EMF)"),
                    QStringLiteral("Portable Network Graphics Files (*.PNG)"),
                    QStringLiteral("QLARD 6.0 Diagram Files (*.Dgm)"),
                    QStringLiteral("QLARD 5.0 Diagram Files (*.Dgm)"),
                    QStringLiteral("QLARD 4.0 Diagram Files (*.Dgm)"),
                    QStringLiteral("QLARD 3.0 Diagram Files (*.Dgm)"),
                    QStringLiteral("Diagram text files (*.DgT)"),
                    QStringLiteral("Diagram text files 7.0 (*.DgT)"),
                    QStringLiteral("UTDF 2006 files (*.CSV)"),
                    QStringLiteral("Coordinates Text Tables (*.Txt)"),
                    QStringLiteral("GPS Exchange Format (*.gpx)"),
                    QStringLiteral("Google KML Files (*.kml)"),
                    QStringLiteral("Shape Files (*.shp *.shx)")};
  d.Save.FilterIndex = SFDiagram;
  d.Save.DefaultExtension = QStringLiteral("Dgm");
  d.Save.HelpContext = 83;
  d.Save.FileName = QStringLiteral("NoName.Dgm");
  d.Save.Save = true;

  d.Merge.Title = QStringLiteral("Merge Diagram File as new Timing Plans");
  d.Merge.Filters = {QStringLiteral("Diagram files (*.Dgm)")};
  d.Merge.DefaultExtension = QStringLiteral("Dgm");
  d.Merge.HelpContext = 82;
  return d;
}

SharedFileDialogs& FileDialogs() {
  // Returned by reference, so a change made for one command lasts until it is put back.
  static SharedFileDialogs dialogs = DefaultFileDialogs();
  return dialogs;
}

void SyncFileDialogNames(const QString& fileName) {
  const QFileInfo info(fileName);
  SharedFileDialogs& d = FileDialogs();
  // Drops just the last extension: "Main.v2.Dgm" is proposed as "Main.v2".
  d.Save.FileName = info.completeBaseName();
  d.Save.InitialFolder = info.absolutePath();
  d.Open.InitialFolder = d.Merge.InitialFolder = info.absolutePath();
  d.Open.FileName = d.Merge.FileName = d.Save.FileName;
}

}  // namespace wl
