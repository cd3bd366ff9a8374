#include "gps/ui/traveltimeanddelayform.h"

#include "model/messageboxes.h"
#include "platform/prompt.h"
#include "platform/services.h"
#include "controls/positionmessage.h"
#include "expressions/rpnexpression.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

namespace wl {

namespace {

// A viewer that follows only the links inside its page and loads no
// resource from anywhere.
class ReportBrowser : public QTextBrowser {
public:
  using QTextBrowser::QTextBrowser;
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

}  // namespace

TTravelTimeAndDelayForm::TTravelTimeAndDelayForm(QWidget* parent, const TTandDReportRequest& request)
    : QWidget(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(request.WindowCaption);
  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QHBoxLayout;
  const std::pair<QString, QKeySequence> commands[] = {{QStringLiteral("&Copy"), QKeySequence(QStringLiteral("Ctrl+C"))},
                                                        {QStringLiteral("&Save"), {}},
                                                        {QStringLiteral("&Print"), {}},
                                                        {QStringLiteral("Help"), QKeySequence(Qt::Key_F1)}};
  QAction* actions[4];
  for (int i = 0; i < 4; ++i) {
    actions[i] = new QAction(commands[i].first, this);
    actions[i]->setShortcut(commands[i].second);
    actions[i]->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(actions[i]);
    auto* b = new QPushButton(QString(commands[i].first).remove(QLatin1Char('&')), this);
    connect(b, &QPushButton::clicked, actions[i], &QAction::trigger);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  connect(actions[0], &QAction::triggered, this, [this] { CopyReport(); });
  connect(actions[1], &QAction::triggered, this, [this] { SaveReport(); });
  connect(actions[2], &QAction::triggered, this, [this] { PrintReport(); });
  connect(actions[3], &QAction::triggered, this, [] { helpViewer().showContext(195); });
  setContextMenuPolicy(Qt::ActionsContextMenu);
  layout->addLayout(buttons);
  Pages = new QTabWidget(this);
  Pages->setTabPosition(QTabWidget::South);
  layout->addWidget(Pages, 1);
  for (int k = 0; k < TTandDPageCount; ++k) {
    auto* browser = new ReportBrowser(Pages);
    browser->setOpenLinks(true);
    browser->setOpenExternalLinks(false);
    Browsers[k] = browser;
    Pages->addTab(browser, QString());
  }
  formPlacements().restore(QStringLiteral("TravelTimeAndDelay"), this);
  build(request);
}

TTravelTimeAndDelayForm::~TTravelTimeAndDelayForm() {
  for (const QString& f : files_)
    if (!f.isEmpty()) QFile::remove(f);
}

void TTravelTimeAndDelayForm::build(const TTandDReportRequest& request) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    report_ = BuildTTandDReport(request);
  } catch (const EExpressionException& e) {
    QApplication::restoreOverrideCursor();
    TPositionMsgDlg box;
    box.HelpContext = 195;
    box.Show(QString::fromUtf8(e.what()), e.Expression, e.Position);
    report_ = TTandDReport{};
    return;
  }
  QApplication::restoreOverrideCursor();
  for (int k = 0; k < TTandDPageCount; ++k) Pages->setTabText(k, report_.PageCaptions[k]);
  if (!report_.DistanceWarnings.isEmpty()) {
    TScrollableWarning warning;
    warning.WarningLabel = report_.WarningText;
    warning.StringList = report_.DistanceWarnings;
    warning.HelpContext = 25;
    warning.ShowModal();
  }
  QString error;
  const QString folder = ReportFolderPath(&error);
  if (folder.isEmpty()) showWarning(error);
  for (int k = 0; k < TTandDPageCount; ++k) {
    if (!folder.isEmpty()) files_[k] = WriteReportTempFile(folder, report_.Pages[k].toUtf8(), &error);
    Browsers[k]->setHtml(report_.Pages[k]);
  }
  if (!folder.isEmpty()) cleanup_.start(folder);
}

QTextBrowser* TTravelTimeAndDelayForm::ActiveBrowser() const {
  const int k = Pages->currentIndex();
  return k >= 0 && k < TTandDPageCount ? Browsers[k] : Browsers[TPSummary];
}

void TTravelTimeAndDelayForm::CopyReport() {
  QTextBrowser* browser = ActiveBrowser();
  const bool none = !browser->textCursor().hasSelection();
  if (none) browser->selectAll();
  browser->copy();
  if (none) {
    QTextCursor cursor = browser->textCursor();
    cursor.clearSelection();
    browser->setTextCursor(cursor);
  }
}

QString TTravelTimeAndDelayForm::SuggestedFileName() const {
  QString name = windowTitle() + QLatin1Char(' ') + Pages->tabText(Pages->currentIndex());
  for (QChar& c : name)
    if (QStringLiteral("\\/:*?\"<>|").contains(c) || c < QChar(32)) c = QLatin1Char('~');
  return name.replace(QLatin1Char('.'), QLatin1Char('_'));
}

void TTravelTimeAndDelayForm::SaveReport() {
  const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save Report Page"),
                                                    SuggestedFileName() + QStringLiteral(".htm"),
                                                    QStringLiteral("Web pages (*.htm *.html)"));
  if (name.isEmpty()) return;
  QFile file(name);
  const int k = Pages->currentIndex();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(report_.Pages[k >= 0 ? k : 0].toUtf8()) < 0)
    showError(QStringLiteral("Cannot write \"%1\".").arg(name));
}

void TTravelTimeAndDelayForm::PrintReport() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  PrintTo(printer);
}

void TTravelTimeAndDelayForm::PrintTo(QPrinter& printer) const { ActiveBrowser()->document()->print(&printer); }

void TTravelTimeAndDelayForm::closeEvent(QCloseEvent* event) {
  formPlacements().save(QStringLiteral("TravelTimeAndDelay"), this);
  QWidget::closeEvent(event);
}

}  // namespace wl
