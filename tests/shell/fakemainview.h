#pragma once
// A main window without widgets: scripted file dialogs and new-artery
// answers, and a record of what the commands asked of it.
#include "shell/maincommands.h"

#include <QStringList>
#include <deque>
#include <vector>

namespace wl::test {

class FakeMainView : public MainWindowView {
public:
  // Answers of the next file dialogs: a path (OK) or an empty string (Cancel),
  // optionally with a filter index.
  struct DialogAnswer {
    QString FileName;
    int FilterIndex = 0;  // 0: leave the dialog's
  };
  std::deque<DialogAnswer> dialogAnswers;
  std::vector<FileDialogState> dialogsShown;
  std::optional<NewArteryChoice> newArtery = NewArteryChoice{6, 6};
  LockOverrideReply lockReply;
  QString lockSaveAsName;
  QString caption;
  QStringList lockMessages;
  std::vector<TDiagramForm*> windows;  // shown diagram windows, the last one active
  int zoomIndex = -2;
  bool zoomEnabled = false;
  ActionStates states;
  bool closed = false;

  bool runFileDialog(FileDialogState& dialog) override {
    dialogsShown.push_back(dialog);
    if (dialogAnswers.empty() || dialogAnswers.front().FileName.isEmpty()) {
      if (!dialogAnswers.empty()) dialogAnswers.pop_front();
      return false;
    }
    dialog.FileName = dialogAnswers.front().FileName;
    if (dialogAnswers.front().FilterIndex) dialog.FilterIndex = dialogAnswers.front().FilterIndex;
    dialogAnswers.pop_front();
    return true;
  }
  std::optional<NewArteryChoice> askNewArtery() override { return newArtery; }
  LockOverrideReply askLockOverride(const QString&, const QString& message) override {
    lockMessages << message;
    return lockReply;
  }
  bool askLockSaveAsName(QString& fileName) override {
    if (lockSaveAsName.isEmpty()) return false;
    fileName = lockSaveAsName;
    return true;
  }
  void setCaption(const QString& text) override { caption = text; }
  void applyActionStates(const ActionStates& s) override { states = s; }
  void applyIntersectionActions(const IntersectionActionStates&) override {}
  void setZoomBox(int index, bool enabled) override {
    zoomIndex = index;
    zoomEnabled = enabled;
  }
  ActiveChild activeChild() override {
    ActiveChild child;
    if (!windows.empty()) {
      child.Kind = ChildKind::Diagram;
      child.Diagram = windows.back();
    }
    return child;
  }
  void showDiagramWindow(TDiagramForm* window) override { windows.push_back(window); }
  void closeDiagramWindow(TDiagramForm* window) override { std::erase(windows, window); }
  void bringToFront(TDiagramForm* window) override {
    std::erase(windows, window);
    windows.push_back(window);
  }
  QSize paintBoxSize(TDiagramForm* window) override { return DispatcherHost().paintBoxSize(window); }
  void closeMainWindow() override { closed = true; }
};

}  // namespace wl::test
