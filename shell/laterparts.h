#pragma once
// Routines of parts of the program that come later: the start-up, the close
// query and the file dispatcher call them through these slots. An empty slot
// means the part is not there yet: start-up steps are skipped, commands stay
// disabled and files of that kind are answered with "not available yet".
#include <QString>
#include <functional>

namespace wl {

class TDiagramForm;

struct LaterParts {
  // Start-up.
  std::function<void()> LoadUserDefinedColumns;
  std::function<void()> RunRoutineUpdateCheck;
  std::function<bool()> SpeechRecognizerAvailable;
  std::function<void()> ApplySpeechPreference;
  std::function<void()> CreatePlaybackPalette;
  std::function<void()> CreateTurningMovementCountChooser;

  // AAP transfer files: the artery writer (true when written) and the reader.
  std::function<bool(TDiagramForm* window, const QString& fileName)> WriteAAPArtery;
  std::function<bool(const QString& fileName, bool replace)> OpenAAPDocument;

  // Other file kinds.
  std::function<void(const QString& fileName)> LoadDiagramTextFile;
  std::function<bool(const QString& fileName, bool version70)> StoreDiagramTextFile;
  std::function<void(const QString& fileName)> MergeConfigurationFile;
  std::function<void(const QString& fileName, bool exclusive)> ImportCombinedUtdfFile;
  std::function<bool(const QString& fileName)> ExportCombinedUtdfFile;
  std::function<void()> ResetUtdfData;
  std::function<bool(const QString& fileName, int kind)> ExportCoordinateFile;
  std::function<bool(const QString& fileName)> ExportCoordinateShapefile;
  // Reads a diagram file's timing plans and appends them to the document.
  std::function<void(const QString& fileName)> MergeLoadedTimingPlans;
};

LaterParts& laterParts();

// "… is not available yet" for a kind of file or a command of a later part.
QString NotAvailableYetText(const QString& what, const QString& fileName = QString());

}  // namespace wl
