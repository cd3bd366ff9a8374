/*
 * Builds the modal update dialog and keeps it in step with the UpdateChecker it is given. The
 * constructor lays out the controls, loads the stored options, registers the form with the checker
 * and shows the state of a check that may already be running. Later states arrive through
 * showUpdateCheckState. Edited options stay in the controls until OK copies them into the shared
 * record and saves it; the destructor unregisters the form.
 */
#include "shell/ui/versioncheckform.h"

#include "controls/ui/customcontrols.h"

#include <QDateTime>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace wl {

namespace {
// Set at the end of the constructor and cleared in the destructor; Run relies on it to refuse a
// second form.
TVersionCheckForm* openForm = nullptr;
}

QString LastCheckedText(TDateTime lastCheck) {
  if (lastCheck == 0.0) return QStringLiteral("Last checked: Never.");
  const QDateTime when = DateTimeToQDateTime(lastCheck, Qt::LocalTime);
  const QLocale locale;
  return QStringLiteral("Last checked: ") + locale.toString(when.date(), QStringLiteral("dddd")) +
         QLatin1Char(' ') + locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(when.time(), QLocale::LongFormat);
}

TVersionCheckForm* TVersionCheckForm::Open() { return openForm; }

void TVersionCheckForm::Run(QWidget* parent, UpdateChecker& checker) {
  if (openForm) return;
  TVersionCheckForm form(parent, checker);
  form.exec();
}

TVersionCheckForm::TVersionCheckForm(QWidget* parent, UpdateChecker& checker) : QDialog(parent), checker_(checker) {
  setObjectName(QStringLiteral("VersionCheckForm"));
  setWindowTitle(QStringLiteral("Check for Available Updates"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  const QUrl site = UpdateSiteAddress();
  Label1 = new QLabel(site.isEmpty() ? QStringLiteral("Check the web site for updates to Meridane QLAR")
                                     : QStringLiteral("Check ") + site.host() +
                                           QStringLiteral(" web site for updates to Meridane QLAR"),
                      this);
  Label1->setObjectName(QStringLiteral("Label1"));
  // The host can come from the settings, so it is shown literally; QLabel would otherwise guess
  // whether the text is markup.
  Label1->setTextFormat(Qt::PlainText);
  layout->addWidget(Label1);

  auto* checkRow = new QHBoxLayout;
  LastCheckedLabel = new QLabel(this);
  LastCheckedLabel->setObjectName(QStringLiteral("LastCheckedLabel"));
  LastCheckedLabel->setTextFormat(Qt::PlainText);
  CheckNowButton = new QPushButton(QStringLiteral("Check &Now"), this);
  CheckNowButton->setObjectName(QStringLiteral("CheckNowButton"));
  checkRow->addWidget(LastCheckedLabel, 1);
  checkRow->addWidget(CheckNowButton);
  layout->addLayout(checkRow);

  AutoCheckBox = new TCheckGroupBox(this);
  AutoCheckBox->setObjectName(QStringLiteral("AutoCheckBox"));
  AutoCheckBox->setCaption(QStringLiteral("&Automatically alert me when an update is available"));
  auto* freqRow = new QHBoxLayout(AutoCheckBox);
  // The top margin leaves room for the group box's own check box: a size hint of 17 pixels gives a
  // margin of 21.
  freqRow->setContentsMargins(9, AutoCheckBox->checkBox()->sizeHint().height() + 4, 9, 9);
  auto* every = new QLabel(QStringLiteral("&Check every "), AutoCheckBox);
  VersionCheckFreq = new QSpinBox(AutoCheckBox);
  VersionCheckFreq->setObjectName(QStringLiteral("VersionCheckFreq"));
  VersionCheckFreq->setRange(1, 300);
  every->setBuddy(VersionCheckFreq);
  freqRow->addWidget(every);
  freqRow->addWidget(VersionCheckFreq);
  freqRow->addWidget(new QLabel(QStringLiteral("days"), AutoCheckBox));
  freqRow->addStretch(1);
  layout->addWidget(AutoCheckBox);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addWidget(OKBtn);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  StatusPanel = new QLabel(this);
  StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
  StatusPanel->setTextFormat(Qt::PlainText);
  StatusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  layout->addWidget(StatusPanel);

  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(CheckNowButton, &QPushButton::clicked, this, [this] { CheckNowButtonClick(); });

  // FormCreate.
  LoadUpdateCheckOptions();
  const UpdateCheckOptionsRecord& options = UpdateCheckPrefs();
  AutoCheckBox->setChecked(options.AutoCheck != 0);
  // A stored period outside the spin box's range is pulled in: 0 shows as 1 and 500 as 300, and OK
  // then stores the number shown.
  VersionCheckFreq->setValue(std::clamp<int32_t>(options.Period, 1, 300));
  openForm = this;
  checker_.setDialog(this);
  // The checker reports only changes, so the form fetches the present state itself; opened during
  // a routine check, it starts with Check Now disabled.
  showUpdateCheckState(UpdateCheckState(), checker_.StatusText());
}

TVersionCheckForm::~TVersionCheckForm() {
  // FormDestroy: the checker no longer reaches the dialog.
  if (checker_.dialog() == this) checker_.setDialog(nullptr);
  if (openForm == this) openForm = nullptr;
}

void TVersionCheckForm::showUpdateCheckState(int state, const QString& statusText) {
  // State 2 also keeps the button off, because a message of the finished check may still be
  // waiting for an answer.
  CheckNowButton->setEnabled(state == 0);
  // The idle state comes with an empty text, which leaves the result of the last check readable in
  // the panel.
  if (!statusText.isEmpty()) StatusPanel->setText(statusText);
  ShowLastChecked();
}

void TVersionCheckForm::ShowLastChecked() { LastCheckedLabel->setText(LastCheckedText(UpdateCheckPrefs().LastCheck)); }

void TVersionCheckForm::CheckNowButtonClick() { checker_.CheckNow(); }

// Accept and reject both end here, so one place decides whether the edits count. LastCheck shares
// the record but is not touched, so a check made while the dialog was open keeps its date.
void TVersionCheckForm::done(int result) {
  // FormClose: only OK stores the options.
  if (result == QDialog::Accepted) {
    UpdateCheckOptionsRecord& options = UpdateCheckPrefs();
    options.AutoCheck = AutoCheckBox->isChecked() ? 1 : 0;
    options.Period = VersionCheckFreq->value();
    SaveUpdateCheckOptions();
  }
  QDialog::done(result);
}

}  // namespace wl
