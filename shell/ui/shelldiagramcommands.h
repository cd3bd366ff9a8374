#pragma once
// The main window's answers to the diagram windows' mouse and keys.
#include "diagram/diagramcommands.h"
#include "editing/ui/idincrform.h"
#include "shell/actionstates.h"

#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace wl {

class TQLARDMainMDI;
class TKvDataModule;

class ShellDiagramCommands : public DiagramCommands {
public:
  // Sets the diagrams' hit tolerance from the style. The composition root
  // installs it and its chooser.
  explicit ShellDiagramCommands(TQLARDMainMDI& main);

  void showStatusText(const QString& text) override;
  void updateActionStates() override;
  void updateIntersectionActions(bool intersectionSelected) override;
  // The intersection editor, shown modally over the main window.
  void editIntersection(TDiagramForm& diagram, IntersectionLink& node) override;
  // The "Diagram / Arterial" dialog, modal over the main window.
  void editDiagramSettings(TDiagramForm& diagram) override;
  // The network parameters dialog, shown modally over the main window.
  void editNetworkParameters() override;
  bool runCommand(const std::function<void()>& command) override;
  // The trip-log point under the mouse, and what Alt and Ctrl with the right
  // button do with it.
  bool pickTripLogPoint(TDiagramForm& diagram, const DiagramFrame& frame, QPoint point) override;
  void clearSelectedTripLogPoint() override;
  void disableSelectedTripLogPoint() override;
  void splitAtSelectedTripLogPoint() override;
  // The balloon of the trip-log point under the mouse, armed on the view's
  // surface with the view's own pick; the main window arms it with nothing
  // when a child is activated and when it closes.
  void armTripLogPointHint(TDiagramForm& diagram, QPoint point) override;
  void cancelTripLogPointHint(TDiagramForm& diagram) override;
  void DisarmTripLogPointHint();
  void SetDataModule(TKvDataModule* dataModule) { dataModule_ = dataModule; }
  // Selects and opens the annotation under the point, in the diagram's view.
  bool pickAnnotation(TDiagramForm& diagram, QPoint point) override;
  // The diagram pop-up with every item set as the window and its selected
  // intersection allow.
  void popupMenu(TDiagramForm& diagram, QPoint globalPos) override;
  // The pop-up's items as they are set on opening (tests read them).
  QMenu* BuildDiagramPopupMenu(TDiagramForm* window);
  // Create Annotation: on the current diagram window unless its selection is
  // an annotation.
  void CreateAnnotation();

  IdIncrementChooser& IdIncrement() { return idIncrement_; }

  // The keys of the pop-up's parent items, as actions of the main window
  // that step their setting; enabled with the intersection commands.
  void CreateKeyActions(QWidget* window);
  void ApplyKeyStates();
  struct KeyActions {
    QAction *Phase = nullptr, *SideStreet = nullptr, *Cycle = nullptr, *OffsetReference = nullptr;
    QAction* Direction[2] = {nullptr, nullptr};  // Ctrl+F, Ctrl+R
  };
  const KeyActions& Keys() const { return keys_; }

private:
  KeyActions keys_;
  // Ends the key actions' subscription to the document when this goes.
  QObject notifierContext_;
  TQLARDMainMDI& main_;
  TKvDataModule* dataModule_ = nullptr;
  // Asks how ID numbers go downstream when the editor changes one.
  TIDIncrFormChooser idIncrement_;
};

}  // namespace wl
