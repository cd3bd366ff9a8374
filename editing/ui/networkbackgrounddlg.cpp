/*
 * Builds a modal form for the background picture's file, visibility and transparency and for the
 * view's colour, which it exchanges with the document as one BackgroundMapSettings value.
 * FormCreate loads the controls at the end of the constructor, and ApplyBtnClick gathers them
 * again and hands them over. OK runs one more apply through done(), while another way of closing
 * asks for as many applies to be undone as applyCount_ has counted. The caller's callback runs
 * after an apply or an undo so that it can redraw.
 */
#include "editing/ui/networkbackgrounddlg.h"

#include "controls/ui/colorbox.h"
#include "controls/ui/customcontrols.h"
#include "editing/backgroundmapsettings.h"
#include "platform/prompt.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace wl {

TNetworkBackgroundForm::TNetworkBackgroundForm(QWidget* owner, std::function<void()> applied)
    : QDialog(owner), applied_(std::move(applied)) {
  setObjectName(QStringLiteral("NetworkBackgroundForm"));
  setWindowTitle(QStringLiteral("Network View Background"));
  auto* top = new QVBoxLayout(this);

  UseBackgroundMap = new TCheckGroupBox(this);
  UseBackgroundMap->setObjectName(QStringLiteral("UseBackgroundMap"));
  UseBackgroundMap->setCaption(QStringLiteral("&Show Background Map Image"));
  auto* grid = new QGridLayout(UseBackgroundMap);
  // The top margin leaves the height of the group's own check box plus 4 pixels, so that the first
  // grid row starts below it.
  grid->setContentsMargins(9, UseBackgroundMap->checkBox()->sizeHint().height() + 4, 9, 9);
  BackgroundMapFileName = new QLineEdit(UseBackgroundMap);
  BackgroundMapFileName->setObjectName(QStringLiteral("BackgroundMapFileName"));
  BackgroundMapFileName->setMinimumWidth(320);
  BackgroundMapFileNameLabel = new QLabel(QStringLiteral("Image &File:"), UseBackgroundMap);
  BackgroundMapFileNameLabel->setBuddy(BackgroundMapFileName);
  BackgroundMapFileButton = new QPushButton(QStringLiteral("..."), UseBackgroundMap);
  BackgroundMapFileButton->setObjectName(QStringLiteral("BackgroundMapFileButton"));
  // Three capital M widths in the button's own font, so the button grows with the font: an M of 10
  // pixels gives 30.
  BackgroundMapFileButton->setFixedWidth(BackgroundMapFileButton->fontMetrics().horizontalAdvance(u'M') * 3);
  grid->addWidget(BackgroundMapFileNameLabel, 0, 0);
  grid->addWidget(BackgroundMapFileName, 0, 1);
  grid->addWidget(BackgroundMapFileButton, 0, 2);
  TransparencyTrackBar = new QSlider(Qt::Horizontal, UseBackgroundMap);
  TransparencyTrackBar->setObjectName(QStringLiteral("TransparencyTrackBar"));
  // The range is that of the uint8_t which ApplyBtnClick casts the value to, so the cast loses
  // nothing.
  TransparencyTrackBar->setRange(0, 255);
  TransparencyTrackBar->setTickInterval(4);
  TransparencyTrackBar->setTickPosition(QSlider::TicksAbove);
  TransparencyLabel = new QLabel(QStringLiteral("&Transparency"), UseBackgroundMap);
  TransparencyLabel->setBuddy(TransparencyTrackBar);
  grid->addWidget(TransparencyLabel, 1, 0);
  grid->addWidget(TransparencyTrackBar, 1, 1, 1, 2);
  top->addWidget(UseBackgroundMap);

  auto* colourRow = new QHBoxLayout;
  OverrideDefaultBackgroundColor = new QCheckBox(QStringLiteral("&Override Default Background Color:"), this);
  OverrideDefaultBackgroundColor->setObjectName(QStringLiteral("OverrideDefaultBackgroundColor"));
  BackgroundColorBox = new TColorBox(this);
  BackgroundColorBox->setObjectName(QStringLiteral("BackgroundColorBox"));
  BackgroundColorBox->setEnabled(false);
  colourRow->addWidget(OverrideDefaultBackgroundColor);
  colourRow->addWidget(BackgroundColorBox);
  colourRow->addStretch(1);
  top->addLayout(colourRow);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OkBtn = new QPushButton(QStringLiteral("OK"), this);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  OkBtn->setDefault(true);
  ApplyBtn = new QPushButton(QStringLiteral("Apply"), this);
  ApplyBtn->setObjectName(QStringLiteral("ApplyBtn"));
  BitBtn1 = new QPushButton(QStringLiteral("Cancel"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  for (QPushButton* b : {OkBtn, ApplyBtn, BitBtn1}) buttons->addWidget(b);
  top->addLayout(buttons);

  connect(BackgroundMapFileButton, &QPushButton::clicked, this, [this] { BackgroundMapFileButtonClick(); });
  // Qt emits clicked for the user's click but not for setChecked, which is why FormCreate calls
  // the handler itself after loading.
  connect(OverrideDefaultBackgroundColor, &QCheckBox::clicked, this, [this] { OverrideDefaultBackgroundColorClick(); });
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
  // Must stay last, since it writes to controls that are null until the lines above create them.
  FormCreate();
}

void TNetworkBackgroundForm::FormCreate() {
  const BackgroundMapSettings s = CurrentBackgroundMapSettings();
  BackgroundMapFileName->setText(s.FileName);
  // With the cursor at the end, a path longer than the edit shows its tail, where the file name
  // is.
  BackgroundMapFileName->setCursorPosition(int(s.FileName.size()));
  UseBackgroundMap->setChecked(s.Show);
  TransparencyTrackBar->setValue(s.Transparency);
  OverrideDefaultBackgroundColor->setChecked(s.OverrideColor);
  BackgroundColorBox->setColor(s.Color);
  OverrideDefaultBackgroundColorClick();
}

QStringList TNetworkBackgroundForm::PictureFilters() {
  // Each entry is one Qt name filter, a label with its patterns in brackets. choosePictureFile
  // joins them with the two semicolons that QFileDialog expects between filters.
  return {QStringLiteral("All (*.png *.jpg *.jpeg *.bmp *.ico *.emf *.wmf)"),
          QStringLiteral("Portable Network Graphics (*.png)"),
          QStringLiteral("JPEG Image File (*.jpg)"),
          QStringLiteral("JPEG Image File (*.jpeg)"),
          QStringLiteral("Bitmaps (*.bmp)"),
          QStringLiteral("Icons (*.ico)"),
          QStringLiteral("Enhanced Metafiles (*.emf)"),
          QStringLiteral("Metafiles (*.wmf)")};
}

QString TNetworkBackgroundForm::choosePictureFile(const QString& start) {
  return QFileDialog::getOpenFileName(this, QStringLiteral("Load Background Map"), start,
                                      PictureFilters().join(QStringLiteral(";;")));
}

void TNetworkBackgroundForm::BackgroundMapFileButtonClick() {
  // The chooser starts from the expanded name, but the edit keeps its own text unless a file is
  // picked.
  const QString chosen = choosePictureFile(ExpandBackgroundMapFileName(BackgroundMapFileName->text()));
  if (chosen.isEmpty()) return;
  BackgroundMapFileName->setText(chosen);
  BackgroundMapFileName->setCursorPosition(int(chosen.size()));
}

void TNetworkBackgroundForm::OverrideDefaultBackgroundColorClick() {
  BackgroundColorBox->setEnabled(OverrideDefaultBackgroundColor->isChecked());
}

void TNetworkBackgroundForm::ApplyBtnClick() {
  // Counted so that a later Cancel knows how many applies to take back.
  ++applyCount_;
  BackgroundMapSettings s;
  s.Show = UseBackgroundMap->isChecked();
  s.FileName = BackgroundMapFileName->text();
  s.Transparency = uint8_t(TransparencyTrackBar->value());
  s.OverrideColor = OverrideDefaultBackgroundColor->isChecked();
  // The colour is handed over even while the override is off, so the choice is still there when it
  // is switched on again.
  s.Color = BackgroundColorBox->color();
  // An empty result means the settings were taken; other text is shown as the reason. Then just
  // the file edit is reloaded, and the other controls stay as the user left them.
  const QString refused = ApplyBackgroundMapSettings(s);
  if (!refused.isEmpty()) {
    showWarning(refused);
    // The edit shows what the document keeps.
    const QString kept = CurrentBackgroundMapSettings().FileName;
    BackgroundMapFileName->setText(kept);
    BackgroundMapFileName->setCursorPosition(int(kept.size()));
  }
  // Runs after a refusal too. The test is needed because calling an empty std::function throws.
  if (applied_) applied_();
}

void TNetworkBackgroundForm::done(int result) {
  // Turns away a nested call, such as one that arrives while the warning box or the callback runs,
  // so that nothing is applied or undone twice.
  if (closing_) return;
  closing_ = true;
  if (result == QDialog::Accepted) {
    ApplyBtnClick();
  } else {
    // After three Applies a Cancel passes 3 here. The callback runs just when a step was really
    // undone, as otherwise there is nothing to redraw.
    const int undone = UndoBackgroundMapApplies(applyCount_);
    applyCount_ = 0;
    if (undone > 0 && applied_) applied_();
  }
  QDialog::done(result);
  closing_ = false;
}

void ShowNetworkBackgroundDialog(QWidget* owner, std::function<void()> applied) {
  // The form lives for the length of exec(). Its result can be ignored because done() has already
  // applied or undone everything by then.
  TNetworkBackgroundForm dialog(owner, std::move(applied));
  dialog.exec();
}

}  // namespace wl
