/*
 * Builds one dialog that serves either as the About box or as the splash screen; the mode is fixed
 * at construction. As a splash, its first showing starts a single-shot timer, closing is refused
 * while that timer runs, and the timeout leads to CloseSplashScreen, which closes the window. A
 * callback shared by the whole program is told false when a splash is constructed and true when
 * CloseSplashScreen runs. It therefore has to be set before the splash is created, or the first of
 * the two calls is missed.
 */
#include "shell/ui/aboutbox.h"

#include "shell/startup.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace wl {

namespace {

// Holds the one callback behind setAboutActionHook. As a local static it is constructed at first
// use, and it is empty until something is set, so callers test it before calling.
std::function<void(bool)>& aboutHook() {
  static std::function<void(bool)> hook;
  return hook;
}

// A little time-space picture: two signals, their green and red, one band.
QPixmap aboutPicture() {
  QPixmap pixmap(120, 90);
  pixmap.fill(Qt::white);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // A signal cycle is 30 pixels high: 18 green, 3 yellow, 9 red. The cycles start at y = 5, 35 and
  // 65, so the last red (86 to 94) is cut off by the 90-pixel height.
  for (int column : {25, 95}) {
    for (int y = 5; y < 85; y += 30) {
      p.fillRect(column - 4, y, 8, 18, QColor(0, 160, 0));
      p.fillRect(column - 4, y + 18, 8, 3, QColor(230, 200, 0));
      p.fillRect(column - 4, y + 21, 8, 9, QColor(200, 0, 0));
    }
  }
  p.setPen(QPen(QColor(0, 0, 200), 2));
  // Runs between the inner edges of the two bars, which cover x 21 to 28 and 91 to 98. Both ends
  // lie beside green: y = 80 in the cycle from 65, y = 15 in the cycle from 5.
  p.drawLine(29, 80, 91, 15);
  return pixmap;
}

class TCreditsForm : public QDialog {
public:
  explicit TCreditsForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Acknowlegements"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Many people have contributed great suggestions and valuable feedback to "
                                           "improve Meridane QLAR.  Thanks go to"),
                            this);
    text->setWordWrap(true);
    auto* names = new QListWidget(this);
    names->setStyleSheet(QStringLiteral("QListWidget { background: #ffffc0; }"));
    names->addItems({QStringLiteral("the traffic engineers who tested every release"),
                     QStringLiteral("the signal technicians who drove the GPS runs"),
                     QStringLiteral("everyone who sent in a diagram file that broke something")});
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(text);
    layout->addWidget(names);
    layout->addWidget(ok, 0, Qt::AlignRight);
  }
};

}  // namespace

// Replaces the callback set before; an empty function removes it.
void TAboutBox::setAboutActionHook(std::function<void(bool)> hook) { aboutHook() = std::move(hook); }

TAboutBox::TAboutBox(QWidget* parent, bool asSplash) : QDialog(parent), splash_(asSplash) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("About ") + QLatin1String(MainCaptionBase));
  auto* panel = new QFrame(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(asSplash ? 0 : 9, asSplash ? 0 : 9, asSplash ? 0 : 9, asSplash ? 0 : 9);
  outer->addWidget(panel);
  auto* layout = new QVBoxLayout(panel);
  auto* top = new QHBoxLayout;
  auto* picture = new QLabel(panel);
  picture->setPixmap(aboutPicture());
  auto* titles = new QVBoxLayout;
  auto* name = new QLabel(QLatin1String(MainCaptionBase), panel);
  QFont big = name->font();
  big.setPointSize(big.pointSize() + 8);
  big.setBold(true);
  name->setFont(big);
  auto* version = new QLabel(QStringLiteral("Version ") + GetProgramVersionText(), panel);
  auto* tagline = new QLabel(QStringLiteral("Time-space diagrams and signal coordination for arterial streets"), panel);
  titles->addWidget(name);
  titles->addWidget(version);
  titles->addWidget(tagline);
  // The program icon beside the picture.
  ProgramIconLabel = new QLabel(panel);
  ProgramIconLabel->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIconLabel->setPixmap(QApplication::windowIcon().pixmap(64, 64));
  top->addWidget(ProgramIconLabel, 0, Qt::AlignTop);
  top->addWidget(picture);
  top->addLayout(titles, 1);
  layout->addLayout(top);
  auto* contacts = new QPlainTextEdit(panel);
  contacts->setReadOnly(true);
  contacts->setPlainText(QStringLiteral("Formerly Wendrel.\nQuestions and suggestions: see Help > Contents.\n"));
  contacts->setMaximumHeight(60);
  layout->addWidget(contacts);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  CreditsBtn = new QPushButton(QStringLiteral("&Credits..."), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CreditsBtn);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  outer->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CreditsBtn, &QPushButton::clicked, this, &TAboutBox::CreditsBtnClick);
  SplashScreenTimer = new QTimer(this);
  SplashScreenTimer->setInterval(3000);
  SplashScreenTimer->setSingleShot(true);
  connect(SplashScreenTimer, &QTimer::timeout, this, &TAboutBox::CloseSplashScreen);

  if (splash_) {
    // Told at construction, not at showing. The matching true comes from CloseSplashScreen, so a
    // splash that is destroyed without it leaves the callback at false.
    if (aboutHook()) aboutHook()(false);
    OKBtn->hide();
    CreditsBtn->hide();
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    // The splash deletes itself once a close is accepted, so it has to be created with new and not
    // used after closing. The plain About box stays with its creator.
    setAttribute(Qt::WA_DeleteOnClose);
  }
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (splash_ && !shown_) SplashScreenTimer->start();
  shown_ = true;
}

void TAboutBox::closeEvent(QCloseEvent* event) {
  // The splash cannot be closed by hand.
  if (SplashScreenTimer->isActive()) {
    // An ignored close keeps the window and also holds back its deletion on close. The plain About
    // box does not start the timer, so it closes as usual.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TAboutBox::CloseSplashScreen() {
  // Stopped before close(), since closeEvent refuses while the timer is active. This matters when
  // the splash is ended before its time is up.
  SplashScreenTimer->stop();
  if (aboutHook()) aboutHook()(true);
  close();
}

void TAboutBox::CreditsBtnClick() {
  TCreditsForm credits(this);
  credits.exec();
}

}  // namespace wl
