#pragma once
// "Arterial Outline": the tree of arterials and intersections beside the
// list of link rings, with its editing commands. A thin window over the
// outline's rules (shell/arterialoutline.h); it follows the document through
// its change notifier and runs every command through the command runner.
#include "shell/arterialoutline.h"

#include <QDialog>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QSplitter;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace wl {

class TQLARDMainMDI;
class TScaledSimpleField;

// "Enter Distance": the distance of a new intersection from the one before it.
class TGetNumberDlg : public QDialog {
  Q_OBJECT
public:
  explicit TGetNumberDlg(QWidget* parent = nullptr);
  // Fills the prompt, range and field from the question.
  void AskDistance(const OutlineDistanceQuestion& question);
  // The entered value in feet.
  double DistanceValue() const;
  void accept() override;

  QLabel* Prompt = nullptr;
  QLabel* AcceptRange = nullptr;
  TScaledSimpleField* TheNumber = nullptr;
};

class TDiagramOutlineDlg : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* PlacementName = "OutlineView";
  static constexpr int HelpContext = 63;

  TDiagramOutlineDlg(TQLARDMainMDI& main, QWidget* parent = nullptr);
  ~TDiagramOutlineDlg() override;
  // The one outline window; nullptr while none is open.
  static TDiagramOutlineDlg* DiagramOutlineWindow();

  // The tree from the document again (keeping the expanded nodes when
  // asked), then the link list.
  void RebuildTree(bool keepExpanded);
  void FillLinkList();
  void ClearLinkList();
  // RebuildTree(true) once the event loop turns: the model may be in the
  // middle of a command when it notifies.
  void RebuildLater();
  // The node's text from the document again.
  void UpdateNodeText(TDiagramForm* diagram, IntersectionLink* link);
  QTreeWidgetItem* FindNode(TDiagramForm* diagram, IntersectionLink* link) const;
  // Selects the node and runs the selection handler.
  void SelectNode(TDiagramForm* diagram, IntersectionLink* link);
  // The tree's selection (nullptr when none, or when it names what has gone).
  TDiagramForm* SelectedDiagram() const;
  IntersectionLink* SelectedIntersection() const;
  OutlineSelection Selection() const;
  // The entries behind the list's rows, in row order.
  const OutlineLinkList& LinkEntries() const { return entries_; }
  // The link list's selected entry; nullptr when none.
  const OutlineLinkEntry* SelectedLinkEntry() const;

  // The commands, as the actions run them.
  void EditActionExecute();
  void AddActionExecute();
  void DeleteActionExecute();
  void CopyActionExecute();
  void PasteActionExecute();
  void DuplicateActionExecute();
  void FindLinkActionExecute();
  void BreakLinkActionExecute();
  void ViewDiagramActionExecute();
  void EditLinkedIntersectionActionExecute();
  void EditLinkedDiagramActionExecute();
  void ViewLinkedDiagramActionExecute();
  void FindLinksToLinkActionExecute();
  // Moves every ring that holds the intersection to the top of the list.
  void FindLinksOfIntersection(IntersectionLink* link);

  // Dragging one intersection node onto another: whether the target takes
  // it, and the drop, which runs the link dialog.
  bool AcceptsDrop(QTreeWidgetItem* dragged, QTreeWidgetItem* target) const;
  void DropIntersection(QTreeWidgetItem* dragged, QTreeWidgetItem* target);

  QToolBar* ToolBar1 = nullptr;
  QSplitter* Splitter = nullptr;
  QTreeWidget* DiagramOutline = nullptr;
  QWidget* LinksPanel = nullptr;
  QListWidget* ListOfLinks = nullptr;
  QMenu* OutlinePopupMenu = nullptr;
  QMenu* LinkListPopupMenu = nullptr;
  QAction *EditAction = nullptr, *AddAction = nullptr, *DeleteAction = nullptr, *CopyAction = nullptr,
          *PasteAction = nullptr, *DuplicateAction = nullptr, *FindLinkAction = nullptr,
          *BreakLinkAction = nullptr, *ViewDiagramAction = nullptr, *ExpandAction = nullptr,
          *CollapseAction = nullptr, *HelpAction = nullptr, *EditLinkedIntersectionAction = nullptr,
          *EditLinkedDiagramAction = nullptr, *ViewLinkedDiagramAction = nullptr,
          *FindLinksToLinkAction = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void createActions();
  bool run(const std::function<void()>& command);
  // The selection handler: the actions' enabling and hints, the diagram's
  // selected intersection, the main window's intersection commands.
  void DiagramOutlineChange();
  void nodeRenamed(QTreeWidgetItem* item);
  // The node's diagram and intersection when both are still in the document.
  bool nodeData(const QTreeWidgetItem* item, TDiagramForm*& diagram, IntersectionLink*& link) const;
  QTreeWidgetItem* addDiagramItem(const OutlineArtery& artery);

  TQLARDMainMDI& main_;
  OutlineLinkList entries_;
  bool filling_ = false;
  bool rebuildPending_ = false;
};

}  // namespace wl
