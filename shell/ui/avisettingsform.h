#pragma once
// The "AVI Video Settings" dialog that a movie of a trip-log playback asks
// before it records: the window to film, the compressor and its quality,
// whether frames are compressed while recording, and how the window is
// shown. It edits a copy of the movie settings: OK stores them, Cancel
// leaves them as they were.
#include "shell/kvdatamodule.h"
#include "shell/moviesettings.h"

#include <QDialog>
#include <QPointer>
#include <vector>

class QComboBox;
class QLabel;

namespace wl {

class TAviWriter_2;
class TrfBitBtn;
class TrfCheckBox;

class TAVISettingsForm : public QDialog {
  Q_OBJECT
public:
  // `owner` is the main window, whose windows are the sources; `writer`
  // (may be nullptr) receives the compressor, the quality and on OK the
  // on-the-fly choice.
  TAVISettingsForm(QWidget* owner, TAviWriter_2* writer);
  ~TAVISettingsForm() override;

  TAviWriter_2* Writer() const { return writer_; }
  // The settings as the dialog holds them (MovieSettings after OK).
  const TMovieSettingsRecord& Settings() const { return settings_; }
  // The chosen window: the main window or one of its children.
  QWidget* ChosenSource() const;

  QComboBox* SourceWindow;
  QComboBox* CompressionType;
  TrfBitBtn* CompressionOptionsBtn;
  QComboBox* CompressionQuality;
  TrfCheckBox* OnTheFlyCompression;
  TrfCheckBox* IncludeWindowBorder;
  TrfCheckBox* MaximizeWindow;
  TrfCheckBox* ShowPlaybackStatusWindow;
  QLabel* RecommendationLabel;
  QLabel* NoteLabel;

  void accept() override;

private:
  void fillSourceWindow(QWidget* owner);
  void CompressionTypeChange();
  void CompressionQualityChange();
  void CompressionOptionsBtnClick();
  void SourceWindowChange();

  TAviWriter_2* writer_;
  TMovieSettingsRecord settings_;
  std::vector<QPointer<QWidget>> sources_;
};

// The item of the quality list a stored quality selects: the first whose
// value is at most the quality; "Low", the nearest, below all of them.
int QualityItemIndex(int quality);
// The caption of a source that is a child of the main window: "Network View"
// or "Arterial Diagram" and its caption in double quotation marks; empty for
// any other window.
QString MovieSourceCaption(const QWidget& child);

// The recording's dialog and writer as the program has them: a TAviWriter_2
// for the movie and TAVISettingsForm over the main window.
class AviMovieRecorder : public MovieRecorder {
public:
  explicit AviMovieRecorder(QWidget* mainWindow) : mainWindow_(mainWindow) {}
  std::unique_ptr<MovieWriter> CreateWriter(const QString& fileName) override;
  bool RunSettingsDialog(MovieWriter& writer, MovieChoice& choice) override;

private:
  QPointer<QWidget> mainWindow_;
};

}  // namespace wl
