/*
 * Shows the document's arteries and intersections as a tree beside a list of linked intersections,
 * and turns clicks, renames and drags into changes of the document. Tree items carry the addresses
 * of model objects as plain integers, which nodeData checks against the document before a command
 * works on them. The document's notifier queues a rebuild through RebuildLater; RebuildTree then
 * refills the tree, the list with entries_, and last the action states. Commands that must find a
 * new node rebuild at once instead of waiting for the queue. While filling_ is set, the window's
 * own changes to tree items are not taken for renames.
 */
#include "shell/ui/outlinewindow.h"

#include "diagram/diagrammouse.h"
#include "files/paste.h"
#include "model/diagramform.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/ui/linkintsdlg.h"
#include "platform/services.h"
#include "controls/ui/customcontrols.h"
#include "shell/ui/mainmdi.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace wl {

namespace {

// A QPointer turns null by itself when the window is destroyed, so DiagramOutlineWindow gives no
// dangling address.
QPointer<TDiagramOutlineDlg> outlineWindow;

// Tree items store both the diagram and the link; list rows store the link under the same
// LinkRole, which lets the delegate compare a row with a tree node directly.
constexpr int DiagramRole = Qt::UserRole;
constexpr int LinkRole = Qt::UserRole + 1;
// Link list rows: the diagram's caption, the ring role and the link kind.
constexpr int CaptionRole = Qt::UserRole + 2;
constexpr int RingRoleRole = Qt::UserRole + 3;
constexpr int KindRole = Qt::UserRole + 4;
// Marks a drag as one started by the outline tree. The dragged node itself travels in
// OutlineTree::dragged, not in the mime data.
const QString DragFormat = QStringLiteral("application/x-wendrel-outline-intersection");

// An unset variant yields zero and so a null pointer. The result is only an address: the object
// may have gone since it was stored, so check it with OutlineNodeExists before dereferencing it.
template <typename T>
T* pointerOf(const QVariant& v) {
  return reinterpret_cast<T*>(v.value<quintptr>());
}
// Storing the address as an integer gives the item no ownership and lets two variants be compared
// by value.
QVariant variantOf(const void* p) { return QVariant::fromValue(reinterpret_cast<quintptr>(p)); }

// Passing the list to the item's constructor appends the row, so rows come out in the order of the
// calls, which must be the order of entries_. The name and caption are copies taken here; a rename
// reaches the rows when the list is filled again.
void addLinkRow(QListWidget* list, const OutlineLinkEntry& e) {
  auto* item = new QListWidgetItem(IntersectionDisplayName(e.Link->Parameters()), list);
  item->setData(CaptionRole, e.Diagram->Caption);
  item->setData(RingRoleRole, int(e.Role));
  item->setData(KindRole, int(e.Kind));
  item->setData(LinkRole, variantOf(e.Link));
}

// The pen of a ring's bracket by link kind.
QPen ringPen(int kind) {
  // Kinds other than the two named ones fall to the thin green pen. The legend draws with the same
  // function, so a sample line matches the brackets.
  switch (kind) {
    case LKEverything: return QPen(QColor(128, 0, 0), 3);
    case LKAllTimings: return QPen(Qt::blue, 2);
    default: return QPen(QColor(0, 128, 0), 1);
  }
}

// One entry of the link list: its ring's bracket, the intersection's name
// and " of " the diagram's caption.
class LinkEntryDelegate : public QStyledItemDelegate {
public:
  // The tree is borrowed, not owned; paint reads its focus and current node, so it has to outlive
  // the painting of the list.
  LinkEntryDelegate(QTreeWidget* tree, QObject* parent) : QStyledItemDelegate(parent), tree_(tree) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    painter->save();
    const QTreeWidgetItem* selected = tree_->currentItem();
    // A row also lights up while the tree has the focus and its current node is the same
    // intersection, so one node can highlight several rows. Artery nodes hold a null link, which
    // the last test rules out.
    const bool treeSelection = tree_->hasFocus() && selected &&
                               selected->data(0, LinkRole) == index.data(LinkRole) &&
                               pointerOf<void>(selected->data(0, LinkRole));
    const bool highlight = (option.state & QStyle::State_Selected) || treeSelection;
    const QPalette& pal = option.palette;
    painter->fillRect(r, highlight ? pal.highlight() : pal.base());
    const int role = index.data(RingRoleRole).toInt();
    painter->setPen(ringPen(index.data(KindRole).toInt()));
    const int x = r.left() + 4;
    // The bracket's tick sits a quarter from the top in the first row of a ring, a quarter from
    // the bottom in the last and at the centre in between. With top 0 and height 20 that is y 5
    // for the first, 19 - 5 = 14 for the last and 9 in the middle; the upright line runs to the
    // row's edge so that neighbouring rows join up.
    const int quarter = r.top() + r.height() / 4;
    int y = quarter;
    if (role == RingFirst)
      painter->drawLine(x, r.bottom(), x, quarter);
    else if (role == RingLast) {
      y = r.bottom() - r.height() / 4;
      painter->drawLine(x, r.top(), x, y);
    } else {
      painter->drawLine(x, r.top(), x, r.bottom());
      y = r.center().y();
    }
    painter->drawLine(x, y, r.left() + 10, y);
    painter->setPen(highlight ? pal.highlightedText().color() : pal.text().color());
    const int left = r.left() + 14;
    // The space right of the bracket is halved between name and caption. For a row from x 0 to
    // 213, left is 14 and middle is (14 + 213) / 2 = 113, so the name gets 99 pixels and is
    // clipped beyond them.
    const int middle = (left + r.right()) / 2;
    painter->drawText(QRect(left, r.top(), middle - left, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      index.data(Qt::DisplayRole).toString());
    painter->drawText(QRect(middle, r.top(), r.right() - middle, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      QStringLiteral(" of ") + index.data(CaptionRole).toString());
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Keeps at least 4 pixels more than the font's height, so the text and the bracket's ticks
    // have room whatever the style proposes.
    s.setHeight(std::max(s.height(), option.fontMetrics.height() + 4));
    return s;
  }

private:
  QTreeWidget* tree_;
};

// The legend of the link list: a sample line of each kind.
class LinkLegend : public QWidget {
public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return {300, fontMetrics().height() + 6}; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Indexed by the link kind, so the texts must stand in the order of the kind values, with one
    // for each of the LinkKindCount kinds.
    const QString texts[] = {QStringLiteral("= Everything"), QStringLiteral("= All Timings"),
                             QStringLiteral("= Offsets Only")};
    int x = 6;
    const int y = height() / 2;
    for (int k = 0; k < LinkKindCount; ++k) {
      p.setPen(ringPen(k));
      p.drawLine(x, y, x + 20, y);
      p.setPen(palette().text().color());
      const int w = fontMetrics().horizontalAdvance(texts[k]);
      p.drawText(QRect(x + 24, 0, w + 2, height()), Qt::AlignVCenter, texts[k]);
      // Moves past the 20 pixel line with its gap of 4, the text, and a gap of 14. A text 80
      // pixels wide that starts its sample at x 6 puts the next sample at 6 + 24 + 80 + 14 = 124.
      x += 24 + w + 14;
    }
  }
};

// The tree with the dragging of one intersection onto another.
class OutlineTree : public QTreeWidget {
public:
  explicit OutlineTree(TDiagramOutlineDlg* owner) : QTreeWidget(owner), owner_(owner) {}
  // The node under way, set only while startDrag is inside exec and null otherwise. It points at
  // an item that a rebuild deletes, so the window resets it before such work.
  QTreeWidgetItem* dragged = nullptr;

protected:
  void startDrag(Qt::DropActions) override {
    QTreeWidgetItem* item = currentItem();
    // Artery nodes are the top level items and have no parent, so a drag that begins on one ends
    // here.
    if (!item || !item->parent()) return;  // intersections only
    dragged = item;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(DragFormat, QByteArray());
    drag->setMimeData(mime);
    // exec blocks until the drag is over while move and drop events arrive from within it, so
    // dragged has to be set before the call and can be reset right after.
    drag->exec(Qt::LinkAction, Qt::LinkAction);
    dragged = nullptr;
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    // Drags from other widgets or programs are refused even when the format matches, since dragged
    // is meaningful only for a drag that this tree started.
    if (e->source() == this && e->mimeData()->hasFormat(DragFormat))
      e->acceptProposedAction();
    else
      e->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    // The base class also accepts or ignores the event by its own rules. It has to run first so
    // that the decision below is the one that stands.
    QTreeWidget::dragMoveEvent(e);  // scrolls near the edges
    // Asked again for each move, so the cursor shows at once whether the node beneath takes the
    // link. Over empty space itemAt gives null, which AcceptsDrop refuses.
    if (e->source() == this && owner_->AcceptsDrop(dragged, itemAt(e->position().toPoint()))) {
      e->setDropAction(Qt::LinkAction);
      e->accept();
    } else {
      e->ignore();
    }
  }
  void dropEvent(QDropEvent* e) override {
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    // A null dragged is refused by AcceptsDrop as well, so both items can be read without a
    // further check below this point.
    if (e->source() != this || !owner_->AcceptsDrop(dragged, target)) {
      e->ignore();
      return;
    }
    e->setDropAction(Qt::LinkAction);
    e->accept();
    // The link dialog comes up once the drag has ended; the nodes are found
    // again by what they show, as the tree may be rebuilt meanwhile.
    const QVariant fromDiagram = dragged->data(0, DiagramRole), from = dragged->data(0, LinkRole);
    const QVariant toDiagram = target->data(0, DiagramRole), to = target->data(0, LinkRole);
    QPointer<TDiagramOutlineDlg> owner = owner_;
    // Runs when control is back in the event loop. FindNode only compares the saved addresses with
    // those in the tree; a node that has gone comes back as null and DropIntersection drops the
    // request.
    QTimer::singleShot(0, owner_, [owner, fromDiagram, from, toDiagram, to] {
      if (!owner) return;
      owner->DropIntersection(owner->FindNode(pointerOf<TDiagramForm>(fromDiagram), pointerOf<IntersectionLink>(from)),
                              owner->FindNode(pointerOf<TDiagramForm>(toDiagram), pointerOf<IntersectionLink>(to)));
    });
  }

private:
  TDiagramOutlineDlg* owner_;
};

}  // namespace

// ---------------------------------------------------------------- Enter Distance

TGetNumberDlg::TGetNumberDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Enter Distance"));
  auto* layout = new QVBoxLayout(this);
  Prompt = new QLabel(this);
  AcceptRange = new QLabel(this);
  // Decimals are set again for each question by AskDistance; the length limit and the alignment
  // set here stay.
  TheNumber = new TScaledSimpleField(SimpleFieldType::sftSingle, this);
  TheNumber->setObjectName(QStringLiteral("TheNumber"));
  TheNumber->setDecimals(4);
  TheNumber->setMaxLength(7);
  TheNumber->setAlignment(Qt::AlignRight);
  Prompt->setBuddy(TheNumber);  // names the field in its messages
  layout->addWidget(Prompt);
  auto* row = new QHBoxLayout;
  row->addWidget(TheNumber);
  row->addWidget(AcceptRange);
  layout->addLayout(row);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  auto* help = new QPushButton(QStringLiteral("&Help"), this);
  ok->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  layout->addLayout(buttons);
  // accept is virtual, so OK reaches the override below and its validation although the connection
  // names QDialog.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { helpViewer().showContext(66); });
}

// Call this before exec: it sets the scale that both the limits and the result depend on.
void TGetNumberDlg::AskDistance(const OutlineDistanceQuestion& q) {
  Prompt->setText(q.Prompt);
  AcceptRange->setText(q.Range);
  TheNumber->setScaleFactor(q.Factor);
  TheNumber->setDecimals(q.Decimals);
  // The limits are in displayed units while the question gives them in feet. With a factor of 0.5,
  // limits of 100 and 400 feet become 50 and 200; the initial value on the next line is passed in
  // feet and left to the field to scale.
  TheNumber->setRange(q.LowFeet * q.Factor, q.HighFeet * q.Factor);
  TheNumber->SetUnscaledFloat(q.InitialFeet);
}

double TGetNumberDlg::DistanceValue() const { return TheNumber->GetUnscaledFloat(); }

void TGetNumberDlg::accept() {
  // A value outside the range keeps the dialog open.
  if (!ValidateEntryFields(this)) return;
  QDialog::accept();
}

// ---------------------------------------------------------------- the window

TDiagramOutlineDlg* TDiagramOutlineDlg::DiagramOutlineWindow() { return outlineWindow; }

// The order matters: the tree must exist before the list's delegate, both before createActions,
// which reads their selection, and the actions before the connections whose handlers enable or
// trigger them.
TDiagramOutlineDlg::TDiagramOutlineDlg(TQLARDMainMDI& main, QWidget* parent) : QWidget(parent), main_(main) {
  setObjectName(QStringLiteral("DiagramOutlineDlg"));
  setWindowTitle(QStringLiteral("Arterial Outline"));
  outlineWindow = this;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ToolBar1 = new QToolBar(this);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
  layout->addWidget(ToolBar1);
  Splitter = new QSplitter(this);
  layout->addWidget(Splitter, 1);

  auto* tree = new OutlineTree(this);
  DiagramOutline = tree;
  DiagramOutline->setObjectName(QStringLiteral("DiagramOutline"));
  DiagramOutline->setHeaderHidden(true);
  DiagramOutline->setColumnCount(1);
  // Renaming starts with the edit key or a click on the selected node. Double click is left out
  // because it triggers the Edit command instead.
  DiagramOutline->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  DiagramOutline->setDragEnabled(true);
  DiagramOutline->setAcceptDrops(true);
  DiagramOutline->setDragDropMode(QAbstractItemView::DragDrop);
  DiagramOutline->setDefaultDropAction(Qt::LinkAction);
  DiagramOutline->setAutoScroll(true);
  DiagramOutline->setContextMenuPolicy(Qt::CustomContextMenu);
  // Lets eventFilter see the tree's focus changes, on which the highlighting of the list rows
  // depends.
  DiagramOutline->installEventFilter(this);
  Splitter->addWidget(DiagramOutline);

  LinksPanel = new QWidget(this);
  auto* panel = new QVBoxLayout(LinksPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->addWidget(new QLabel(QStringLiteral("  Intersection Links:"), LinksPanel));
  panel->addWidget(new LinkLegend(LinksPanel));
  ListOfLinks = new QListWidget(LinksPanel);
  ListOfLinks->setObjectName(QStringLiteral("ListOfLinks"));
  ListOfLinks->setItemDelegate(new LinkEntryDelegate(DiagramOutline, ListOfLinks));
  ListOfLinks->setContextMenuPolicy(Qt::CustomContextMenu);
  panel->addWidget(ListOfLinks, 1);
  Splitter->addWidget(LinksPanel);

  createActions();

  // The list is deselected before the handler runs, so the actions that need a link entry are
  // already counted as having none.
  connect(DiagramOutline, &QTreeWidget::currentItemChanged, this, [this] {
    // A click on the tree leaves no link entry selected.
    ListOfLinks->setCurrentRow(-1);
    ListOfLinks->clearSelection();
    DiagramOutlineChange();
    ListOfLinks->viewport()->update();
  });
  // Goes through the action, not the method, so a disabled Edit does nothing and the command still
  // passes through the runner.
  connect(DiagramOutline, &QTreeWidget::itemDoubleClicked, this, [this] { EditAction->trigger(); });
  // The signal comes with every change of an item's data, including those made while filling the
  // tree; nodeRenamed sorts out the real edits.
  connect(DiagramOutline, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { nodeRenamed(item); });
  connect(DiagramOutline, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // A right click first makes the node under the cursor current, so the menu acts on what was
    // clicked. On empty space the current node stays.
    if (QTreeWidgetItem* item = DiagramOutline->itemAt(p)) DiagramOutline->setCurrentItem(item);
    // Needed even when the current node stays the same: expanding or collapsing it runs no handler
    // here, yet the action states depend on it.
    DiagramOutlineChange();
    OutlinePopupMenu->popup(DiagramOutline->viewport()->mapToGlobal(p));
  });
  connect(ListOfLinks, &QListWidget::itemSelectionChanged, this, [this] { DiagramOutlineChange(); });
  connect(ListOfLinks, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // Selecting the entry first enables the menu's actions through itemSelectionChanged before the
    // menu comes up.
    if (QListWidgetItem* item = ListOfLinks->itemAt(p)) ListOfLinks->setCurrentItem(item);
    LinkListPopupMenu->popup(ListOfLinks->viewport()->mapToGlobal(p));
  });
  // The delegate splits each row at half its width, so the rows are painted again as the splitter
  // moves. qOverload picks the update that takes no arguments.
  connect(Splitter, &QSplitter::splitterMoved, ListOfLinks->viewport(), qOverload<>(&QWidget::update));

  DocumentNotifier& notifier = ShownDocument().Notifier();
  connect(&notifier, &DocumentNotifier::changed, this, [this](DocumentChanges what, TDiagramForm*, IntersectionLink*) {
    // Masks out the changes that do not alter what the tree or the list shows. A notice of
    // DCSelection alone leaves zero and is ignored, while DCSelection together with some other bit
    // still queues a rebuild.
    if (what & ~(DCSelection | DCSavedState | DCTripLogs)) RebuildLater();
  });
  connect(&notifier, &DocumentNotifier::documentReplacing, this, [this] {
    // Nothing of the old document may be reached from here on.
    filling_ = true;
    DiagramOutline->clear();
    filling_ = false;
    ClearLinkList();
  });
  connect(&notifier, &DocumentNotifier::documentReplaced, this, [this] { RebuildLater(); });
  // Until the queued rebuild runs, tree items may still hold the freed diagram's address; nodeData
  // tests it before handing it out.
  connect(&notifier, &DocumentNotifier::arterialFreed, this, [this](TDiagramForm*) { RebuildLater(); });
}

TDiagramOutlineDlg::~TDiagramOutlineDlg() {
  // Leaves the pointer alone when a later window has already registered itself.
  if (outlineWindow == this) outlineWindow = nullptr;
}

void TDiagramOutlineDlg::createActions() {
  // Builds an action whose command goes through the runner. The method pointer is captured by
  // value because the lambda outlives this call.
  auto make = [this](const QString& text, const QString& hint, void (TDiagramOutlineDlg::*slot)()) {
    auto* a = new QAction(text, this);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    connect(a, &QAction::triggered, this, [this, slot] { run([this, slot] { (this->*slot)(); }); });
    return a;
  };
  EditAction = make(QStringLiteral("&Edit"), QString(), &TDiagramOutlineDlg::EditActionExecute);
  AddAction = make(QStringLiteral("&Add"), QString(), &TDiagramOutlineDlg::AddActionExecute);
  DeleteAction = make(QStringLiteral("&Delete"), QString(), &TDiagramOutlineDlg::DeleteActionExecute);
  CopyAction = make(QStringLiteral("&Copy"), QStringLiteral("Copy selection to clipboard"),
                    &TDiagramOutlineDlg::CopyActionExecute);
  PasteAction = make(QStringLiteral("&Paste"), QStringLiteral("Paste item from clipboard"),
                     &TDiagramOutlineDlg::PasteActionExecute);
  DuplicateAction = make(QStringLiteral("D&uplicate"), QStringLiteral("Duplicate Artery/Diagram"),
                         &TDiagramOutlineDlg::DuplicateActionExecute);
  FindLinkAction = make(QStringLiteral("&Find Links"), QStringLiteral("Find and show all links to this intersection"),
                        &TDiagramOutlineDlg::FindLinkActionExecute);
  BreakLinkAction = make(QStringLiteral("&Break Link"), QStringLiteral("Break Link to Intersection"),
                         &TDiagramOutlineDlg::BreakLinkActionExecute);
  ViewDiagramAction = make(QStringLiteral("&View Diagram"), QStringLiteral("View the Selected Diagram"),
                           &TDiagramOutlineDlg::ViewDiagramActionExecute);
  // Expanding, collapsing and help leave the document alone, so these three are connected directly
  // and bypass the runner.
  ExpandAction = new QAction(QStringLiteral("E&xpand All"), this);
  ExpandAction->setToolTip(QStringLiteral("Expand All Artery/Diagrams"));
  connect(ExpandAction, &QAction::triggered, DiagramOutline, &QTreeWidget::expandAll);
  CollapseAction = new QAction(QStringLiteral("C&ollapse All"), this);
  CollapseAction->setToolTip(QStringLiteral("Collapse All Artery/Diagrams"));
  connect(CollapseAction, &QAction::triggered, DiagramOutline, &QTreeWidget::collapseAll);
  HelpAction = new QAction(QStringLiteral("&Help"), this);
  HelpAction->setToolTip(QStringLiteral("Get Help on using the Arterial Outline View"));
  connect(HelpAction, &QAction::triggered, this, [] { helpViewer().showContext(HelpContext); });
  EditLinkedIntersectionAction = make(QStringLiteral("Edit &Intersection"), QStringLiteral("Edit the linked Intersection"),
                                      &TDiagramOutlineDlg::EditLinkedIntersectionActionExecute);
  EditLinkedDiagramAction = make(QStringLiteral("Edit &Artery/Diagram"), QStringLiteral("Edit the linked Artery/Diagram"),
                                 &TDiagramOutlineDlg::EditLinkedDiagramActionExecute);
  ViewLinkedDiagramAction = make(QStringLiteral("&View Diagram"), QStringLiteral("View the linked Diagram"),
                                 &TDiagramOutlineDlg::ViewLinkedDiagramActionExecute);
  FindLinksToLinkAction = make(QStringLiteral("&Find Links"), QStringLiteral("Find and show all links to this intersection"),
                               &TDiagramOutlineDlg::FindLinksToLinkActionExecute);

  // The toolbar and the menus share the same action objects, so enabling one in
  // DiagramOutlineChange takes effect in each place it appears.
  for (QAction* a : {EditAction, AddAction, DeleteAction, CopyAction, PasteAction, DuplicateAction, FindLinkAction,
                     BreakLinkAction, ViewDiagramAction, ExpandAction, CollapseAction, HelpAction})
    ToolBar1->addAction(a);
  OutlinePopupMenu = new QMenu(this);
  for (QAction* a : {EditAction, AddAction, DeleteAction, CopyAction, PasteAction, DuplicateAction, FindLinkAction,
                     ViewDiagramAction})
    OutlinePopupMenu->addAction(a);
  OutlinePopupMenu->addSeparator();
  OutlinePopupMenu->addAction(ExpandAction);
  OutlinePopupMenu->addAction(CollapseAction);
  LinkListPopupMenu = new QMenu(this);
  for (QAction* a : {BreakLinkAction, FindLinksToLinkAction, EditLinkedIntersectionAction, EditLinkedDiagramAction,
                     ViewLinkedDiagramAction})
    LinkListPopupMenu->addAction(a);
  // Sets the first enabled states and hints. It has to come last, as it dereferences the actions
  // created above.
  DiagramOutlineChange();
}

// Some callers pass lambdas that capture their locals by reference, so the command must have
// finished when Run returns; it must not be stored for later.
bool TDiagramOutlineDlg::run(const std::function<void()>& command) { return main_.Commands().Runner.Run(command); }

void TDiagramOutlineDlg::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The rebuild that follows deletes the items, so a leftover dragged would point at nothing. The
  // cast holds because the constructor always creates an OutlineTree.
  static_cast<OutlineTree*>(DiagramOutline)->dragged = nullptr;
  RebuildTree(true);
}

bool TDiagramOutlineDlg::eventFilter(QObject* watched, QEvent* event) {
  // The list shows the tree's selection while the tree has the focus.
  if (watched == DiagramOutline && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    ListOfLinks->viewport()->update();
  // The focus event is only observed; it goes on to the tree as usual.
  return QWidget::eventFilter(watched, event);
}

void TDiagramOutlineDlg::RebuildLater() {
  // Any number of notices before the timer fires share one rebuild.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QTimer::singleShot(0, this, [this] {
    // RebuildTree resets the flag, so a command that has rebuilt directly in the meantime turns
    // this call into a no-op. Three notices followed by a direct rebuild thus cost one rebuild,
    // not two or four.
    if (!rebuildPending_) return;
    RebuildTree(true);
  });
}

// ---------------------------------------------------------------- tree and list

bool TDiagramOutlineDlg::nodeData(const QTreeWidgetItem* item, TDiagramForm*& diagram, IntersectionLink*& link) const {
  // The outputs are nulled first, so callers may ignore the return value and still read null for a
  // missing or outdated node.
  diagram = nullptr;
  link = nullptr;
  if (!item) return false;
  auto* d = pointerOf<TDiagramForm>(item->data(0, DiagramRole));
  auto* l = pointerOf<IntersectionLink>(item->data(0, LinkRole));
  // The stored addresses are not dereferenced here before this test. For an artery node the link
  // is null and the diagram alone is asked about.
  if (!OutlineNodeExists(d, l)) return false;
  diagram = d;
  link = l;
  return true;
}

// Setting data or flags on an item already in the tree emits itemChanged, so the caller keeps
// filling_ set around this.
QTreeWidgetItem* TDiagramOutlineDlg::addDiagramItem(const OutlineArtery& artery) {
  auto* root = new QTreeWidgetItem(DiagramOutline, QStringList{artery.Node.Text});
  root->setData(0, DiagramRole, variantOf(artery.Node.Diagram));
  // The null link is what tells an artery node from an intersection node in nodeData, FindNode and
  // the delegate.
  root->setData(0, LinkRole, variantOf(nullptr));
  root->setFlags(root->flags() | Qt::ItemIsEditable);
  for (const OutlineNode& n : artery.Intersections) {
    auto* child = new QTreeWidgetItem(root, QStringList{n.Text});
    child->setData(0, DiagramRole, variantOf(n.Diagram));
    child->setData(0, LinkRole, variantOf(n.Link));
    child->setFlags(child->flags() | Qt::ItemIsEditable);
  }
  return root;
}

void TDiagramOutlineDlg::RebuildTree(bool keepExpanded) {
  // Reset before anything else, so a notice that arrives during the rebuild queues a new one.
  rebuildPending_ = false;
  QTreeWidgetItem* current = DiagramOutline->currentItem();
  // The selection is remembered by the addresses the node holds, because clear deletes the item
  // itself.
  const QVariant selDiagram = current ? current->data(0, DiagramRole) : QVariant();
  const QVariant selLink = current ? current->data(0, LinkRole) : QVariant();
  // Expanded arteries are remembered by diagram address. One without children is not noted, and
  // with keepExpanded false the set stays empty, so the arteries come back collapsed.
  QSet<quintptr> expanded;
  if (keepExpanded)
    for (int i = 0; i < DiagramOutline->topLevelItemCount(); ++i)
      if (QTreeWidgetItem* t = DiagramOutline->topLevelItem(i); t->isExpanded() && t->childCount())
        expanded.insert(t->data(0, DiagramRole).value<quintptr>());
  filling_ = true;
  DiagramOutline->setUpdatesEnabled(false);
  DiagramOutline->clear();
  for (const OutlineArtery& a : BuildOutlineTree()) {
    QTreeWidgetItem* root = addDiagramItem(a);
    if (expanded.contains(reinterpret_cast<quintptr>(a.Node.Diagram))) root->setExpanded(true);
  }
  // A lone artery is opened on every rebuild, even if it was collapsed before.
  if (DiagramOutline->topLevelItemCount() == 1) DiagramOutline->expandAll();
  DiagramOutline->setUpdatesEnabled(true);
  filling_ = false;
  // The item behind current has been deleted by clear; the pointer serves only to tell that there
  // was a selection and must not be dereferenced.
  if (current) {
    QTreeWidgetItem* again = FindNode(pointerOf<TDiagramForm>(selDiagram), pointerOf<IntersectionLink>(selLink));
    // Keeps currentItemChanged from running the selection handler before the list is filled again;
    // the handler is called once at the end instead. A null node leaves nothing current.
    const QSignalBlocker block(DiagramOutline);
    DiagramOutline->setCurrentItem(again);
  }
  // The list comes before the handler, because the action states also depend on whether a link
  // entry is selected.
  FillLinkList();
  DiagramOutlineChange();
}

// Compares addresses only, so it may be given objects that have gone. A null link asks for the
// artery's own node, a null diagram finds nothing, and an intersection is looked for only under
// its own diagram.
QTreeWidgetItem* TDiagramOutlineDlg::FindNode(TDiagramForm* diagram, IntersectionLink* link) const {
  if (!diagram) return nullptr;
  for (int i = 0; i < DiagramOutline->topLevelItemCount(); ++i) {
    QTreeWidgetItem* t = DiagramOutline->topLevelItem(i);
    if (pointerOf<TDiagramForm>(t->data(0, DiagramRole)) != diagram) continue;
    if (!link) return t;
    for (int j = 0; j < t->childCount(); ++j)
      if (pointerOf<IntersectionLink>(t->child(j)->data(0, LinkRole)) == link) return t->child(j);
  }
  return nullptr;
}

// When the node is not in the tree the current one stays, but the handler still runs. Call
// RebuildTree first to select something just created.
void TDiagramOutlineDlg::SelectNode(TDiagramForm* diagram, IntersectionLink* link) {
  if (QTreeWidgetItem* item = FindNode(diagram, link)) {
    DiagramOutline->setCurrentItem(item);
    DiagramOutline->scrollToItem(item);
  }
  DiagramOutlineChange();
}

void TDiagramOutlineDlg::UpdateNodeText(TDiagramForm* diagram, IntersectionLink* link) {
  if (QTreeWidgetItem* item = FindNode(diagram, link); item && OutlineNodeExists(diagram, link)) {
    // setText emits itemChanged, which nodeRenamed would otherwise look at as a user's edit.
    filling_ = true;
    item->setText(0, OutlineNodeText(diagram, link));
    filling_ = false;
  }
  ListOfLinks->viewport()->update();
}

void TDiagramOutlineDlg::ClearLinkList() {
  // Emptied before the rows: should the list signal a selection change while clearing,
  // SelectedLinkEntry finds no entry for any row.
  entries_.clear();
  ListOfLinks->clear();
}

void TDiagramOutlineDlg::FillLinkList() {
  ClearLinkList();
  // Row i of the list stands for entries_[i]; whatever changes one has to change the other in the
  // same way.
  entries_ = BuildOutlineLinkList();
  for (const OutlineLinkEntry& e : entries_) addLinkRow(ListOfLinks, e);
}

TDiagramForm* TDiagramOutlineDlg::SelectedDiagram() const {
  TDiagramForm* d = nullptr;
  IntersectionLink* l = nullptr;
  return nodeData(DiagramOutline->currentItem(), d, l) ? d : nullptr;
}

// Null both for an artery node and for no selection; SelectedDiagram tells the two apart.
IntersectionLink* TDiagramOutlineDlg::SelectedIntersection() const {
  TDiagramForm* d = nullptr;
  IntersectionLink* l = nullptr;
  return nodeData(DiagramOutline->currentItem(), d, l) ? l : nullptr;
}

OutlineSelection TDiagramOutlineDlg::Selection() const {
  OutlineSelection s;
  QTreeWidgetItem* item = DiagramOutline->currentItem();
  nodeData(item, s.Diagram, s.Link);
  // True only for a closed artery that has intersections: one with three of them counts while
  // collapsed, but not once expanded, and an empty artery does not count at all.
  s.CollapsedWithChildren = item && !item->parent() && item->childCount() > 0 && !item->isExpanded();
  s.ListEntrySelected = SelectedLinkEntry() != nullptr;
  return s;
}

// The result points into entries_ and is invalid once the list is filled again, so callers copy
// what they need before selecting or rebuilding.
const OutlineLinkEntry* TDiagramOutlineDlg::SelectedLinkEntry() const {
  const int row = ListOfLinks->currentRow();
  // The current row can outlast its selection, so being selected is tested too. With 4 entries,
  // rows 0 to 3 pass the range test.
  if (row < 0 || row >= int(entries_.size()) || !ListOfLinks->item(row)->isSelected()) return nullptr;
  const OutlineLinkEntry& e = entries_[size_t(row)];
  return OutlineNodeExists(e.Diagram, e.Link) ? &e : nullptr;
}

void TDiagramOutlineDlg::DiagramOutlineChange() {
  // Add and Paste are not enabled or disabled here. Add only changes its hint, since the selection
  // decides whether it adds an artery or an intersection.
  const OutlineSelection s = Selection();
  const OutlineActionStates a = OutlineActionStatesFor(s);
  EditAction->setEnabled(a.Edit);
  CopyAction->setEnabled(a.Copy);
  ViewDiagramAction->setEnabled(a.ViewDiagram);
  DeleteAction->setEnabled(a.Delete);
  DuplicateAction->setEnabled(a.Duplicate);
  FindLinkAction->setEnabled(a.FindLinks);
  for (QAction* x : {BreakLinkAction, FindLinksToLinkAction, EditLinkedIntersectionAction, EditLinkedDiagramAction,
                     ViewLinkedDiagramAction})
    x->setEnabled(s.ListEntrySelected);
  EditAction->setToolTip(a.EditHint);
  EditAction->setStatusTip(a.EditHint);
  DeleteAction->setToolTip(a.DeleteHint);
  DeleteAction->setStatusTip(a.DeleteHint);
  AddAction->setToolTip(a.AddHint);
  AddAction->setStatusTip(a.AddHint);
  // A rebuild behind another window leaves that window's selection alone.
  if (!main_.OutlineWindow() || main_.MdiArea->currentSubWindow() != main_.OutlineWindow()) return;
  // Selecting an artery node leaves the diagram's selected intersection as it was.
  if (s.Link) s.Diagram->FSelectedIntersection = s.Link;
  main_.Commands().UpdateIntersectionActions(s.Link != nullptr);
}

void TDiagramOutlineDlg::nodeRenamed(QTreeWidgetItem* item) {
  // Passes over the changes made by RebuildTree and UpdateNodeText.
  if (filling_) return;
  TDiagramForm* d = nullptr;
  IntersectionLink* l = nullptr;
  if (!nodeData(item, d, l)) return;
  const QString text = item->text(0);
  // Ends edits that left the text as it was and changes of other item data, so no command is run
  // for them.
  if (text == OutlineNodeText(d, l)) return;
  // The lambda borrows d, l and text, which is fine as run returns only after the command. The
  // text is read back afterwards, whether or not the command went through.
  run([&] {
    RenameOutlineNode(d, l, text);
    // The diagram window's caption.
    main_.Commands().UpdateActionStates();
  });
  // The stored name may be shorter than what was typed.
  UpdateNodeText(d, l);
}

// ---------------------------------------------------------------- commands

void TDiagramOutlineDlg::EditActionExecute() {
  QWidget* sub = parentWidget();
  // Edit works only while the outline's own subwindow is the current one.
  if (!sub || main_.MdiArea->currentSubWindow() != sub) return;
  static_cast<OutlineTree*>(DiagramOutline)->dragged = nullptr;
  TDiagramForm* d = SelectedDiagram();
  IntersectionLink* l = SelectedIntersection();
  if (!d) return;
  if (l) {
    // The intersection becomes the diagram's selection before it is edited, so both windows speak
    // of the same one.
    d->FSelectedIntersection = l;
    SetSelectionState(*d, SSIntersection);
    main_.DiagramCommandsHandler().editIntersection(*d, *l);
    // The tree may have been rebuilt meanwhile.
    if (OutlineNodeExists(d, l)) SelectNode(d, l);
  } else {
    main_.DiagramCommandsHandler().editDiagramSettings(*d);
  }
  // Reached in all cases, because SelectNode, which also runs the handler, is skipped for arteries
  // and for intersections that have gone.
  DiagramOutlineChange();
}

void TDiagramOutlineDlg::AddActionExecute() {
  // Taken once at the start: the rebuilds below may change the current node, and the new
  // intersection still belongs under the artery chosen here.
  const OutlineSelection s = Selection();
  if (OutlineActionStatesFor(s).AddsArtery) {
    if (TDiagramForm* w = CreateArterialFrame(true, true)) {
      // Rebuilds at once, as the queued rebuild would come too late for FindNode to see the new
      // artery.
      RebuildTree(true);
      if (QTreeWidgetItem* item = FindNode(w, nullptr)) item->setExpanded(true);
      SelectNode(w, nullptr);
    }
    return;
  }
  // The outline's rules work out the question and call back for the answer. The callback returns
  // feet, or nullopt when the dialog is cancelled.
  IntersectionLink* node = OutlineAddIntersection(s.Diagram, s.Link, [this](const OutlineDistanceQuestion& q) {
    TGetNumberDlg dialog(this);
    dialog.AskDistance(q);
    return dialog.exec() == QDialog::Accepted ? std::optional<double>(dialog.DistanceValue()) : std::nullopt;
  });
  if (!node) return;
  RebuildTree(true);
  // Opens the artery so that the new node is visible even if it was collapsed or had no
  // intersections before.
  if (QTreeWidgetItem* item = FindNode(s.Diagram, nullptr)) item->setExpanded(true);
  SelectNode(s.Diagram, node);
}

void TDiagramOutlineDlg::DeleteActionExecute() {
  const OutlineSelection s = Selection();
  if (!s.Diagram) return;
  // A null Link names the artery itself. The pointers in s may be dead after a deletion and are
  // not used again; the handler below reads the selection afresh.
  if (OutlineDelete(s.Diagram, s.Link)) RebuildTree(true);
  DiagramOutlineChange();
}

void TDiagramOutlineDlg::CopyActionExecute() {
  // The intersection is tested first, because SelectedDiagram is also set when an intersection
  // node is current.
  if (SelectedIntersection())
    main_.Commands().EditCopyIntersectionExecute(false);
  else if (SelectedDiagram())
    main_.Commands().EditCopyDiagramExecute(false);
}

void TDiagramOutlineDlg::PasteActionExecute() {
  TDiagramForm* d = SelectedDiagram();
  // With nothing selected both arguments are null. The tree is rebuilt whatever the paste did.
  PasteClipboardContents(d, d ? SelectedIntersection() : nullptr);
  RebuildTree(true);
  main_.Commands().UpdateActionStates();
}

void TDiagramOutlineDlg::DuplicateActionExecute() {
  const OutlineSelection s = Selection();
  // The artery is passed only when its own node is selected; an intersection node or an empty
  // selection passes null.
  TDiagramForm* n = DuplicateArtery(s.Link ? nullptr : s.Diagram);
  if (!n) return;
  RebuildTree(true);
  if (QTreeWidgetItem* item = FindNode(n, nullptr)) item->setExpanded(true);
  SelectNode(n, nullptr);
}

void TDiagramOutlineDlg::FindLinksOfIntersection(IntersectionLink* link) {
  if (!link) return;
  MoveLinkBlocksToTop(entries_, link);
  // A copy is needed because entries_ is emptied and refilled below. Entries no longer in the
  // document are skipped in both places: of A, B and C with B gone, A and C remain as rows 0 and
  // 1. The new order lasts until the next FillLinkList.
  const OutlineLinkList moved = entries_;
  ListOfLinks->setUpdatesEnabled(false);
  ListOfLinks->clear();
  entries_.clear();
  for (const OutlineLinkEntry& e : moved) {
    if (!OutlineNodeExists(e.Diagram, e.Link)) continue;
    entries_.push_back(e);
    addLinkRow(ListOfLinks, e);
  }
  ListOfLinks->setUpdatesEnabled(true);
  ListOfLinks->scrollToTop();
}

void TDiagramOutlineDlg::FindLinkActionExecute() { FindLinksOfIntersection(SelectedIntersection()); }

void TDiagramOutlineDlg::FindLinksToLinkActionExecute() {
  // Only the link's address is handed on, so it does not matter that the refill invalidates e.
  if (const OutlineLinkEntry* e = SelectedLinkEntry()) FindLinksOfIntersection(e->Link);
}

void TDiagramOutlineDlg::BreakLinkActionExecute() {
  const OutlineLinkEntry* e = SelectedLinkEntry();
  if (!e) return;
  // Copied because e points into entries_, which a rebuild during or after the command replaces.
  const OutlineLinkEntry entry = *e;
  if (OutlineBreakLink(entry)) RebuildTree(true);
  DiagramOutlineChange();
}

void TDiagramOutlineDlg::ViewDiagramActionExecute() {
  if (TDiagramForm* d = SelectedDiagram()) main_.Commands().ShowCrossingArteryDiagram(d, SelectedIntersection(), false);
}

void TDiagramOutlineDlg::ViewLinkedDiagramActionExecute() {
  if (const OutlineLinkEntry* e = SelectedLinkEntry()) main_.Commands().ShowCrossingArteryDiagram(e->Diagram, e->Link, true);
}

void TDiagramOutlineDlg::EditLinkedIntersectionActionExecute() {
  const OutlineLinkEntry* e = SelectedLinkEntry();
  if (!e) return;
  // Both pointers are taken out of the entry first: selecting the node deselects the list, and
  // editing may refill entries_, after which e is invalid.
  TDiagramForm* d = e->Diagram;
  IntersectionLink* l = e->Link;
  d->FSelectedIntersection = l;
  SetSelectionState(*d, SSIntersection);
  SelectNode(d, l);
  main_.DiagramCommandsHandler().editIntersection(*d, *l);
  // The edit may have removed the intersection or rebuilt the tree, so the node is checked and
  // selected anew.
  if (OutlineNodeExists(d, l)) SelectNode(d, l);
}

void TDiagramOutlineDlg::EditLinkedDiagramActionExecute() {
  const OutlineLinkEntry* e = SelectedLinkEntry();
  if (!e) return;
  TDiagramForm* d = e->Diagram;
  // Selecting the artery's node clears the link entry's selection, so e must not be looked up
  // again after this.
  SelectNode(d, nullptr);
  main_.DiagramCommandsHandler().editDiagramSettings(*d);
}

// ---------------------------------------------------------------- drag and drop

bool TDiagramOutlineDlg::AcceptsDrop(QTreeWidgetItem* dragged, QTreeWidgetItem* target) const {
  TDiagramForm *fromDiagram = nullptr, *toDiagram = nullptr;
  IntersectionLink *from = nullptr, *to = nullptr;
  // A null item, as over empty space, or one whose objects have gone is refused here. Artery nodes
  // get past with a null link and are left to OutlineDropAccepted.
  if (!nodeData(dragged, fromDiagram, from) || !nodeData(target, toDiagram, to)) return false;
  return OutlineDropAccepted(fromDiagram, from, toDiagram, to);
}

void TDiagramOutlineDlg::DropIntersection(QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
  static_cast<OutlineTree*>(DiagramOutline)->dragged = nullptr;
  // Checked again because the document may have changed between the drop and this deferred call;
  // null nodes from FindNode also end here.
  if (!AcceptsDrop(dragged, target)) return;
  TDiagramForm *fromDiagram = nullptr, *toDiagram = nullptr;
  IntersectionLink *from = nullptr, *to = nullptr;
  nodeData(dragged, fromDiagram, from);
  nodeData(target, toDiagram, to);
  run([&] {
    // Mind the order of the arguments: the dragged intersection comes before the target, but the
    // target's diagram before the dragged one's. The tree is rebuilt only when the dialog reports
    // success.
    if (RunLinkIntersectionsDialog(&main_, from, to, toDiagram, fromDiagram)) RebuildTree(true);
  });
}

}  // namespace wl
