/*
 * Lets the user name the five UTDF data files and import, merge or export them, with a date range
 * for averaging volume counts. The constructor builds the controls and loads the stored names and
 * options; done() stores them again on closing. The buttons first push the range to the UTDF side
 * and take a snapshot of the names, then run the command through the given runner. While auto-set
 * is checked, editing one name fills in the other four.
 */
#include "shell/ui/utdffilesdlg.h"

#include "files/diagramfiles.h"
#include "model/preferences.h"
#include "platform/services.h"
#include "shell/maincommands.h"
#include "controls/ui/formplacement.h"
#include "utdf/utdfdocument.h"
#include "utdf/utdfexport.h"
#include "utdf/utdftable.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace wl {

namespace {

const QString PlacementName = QStringLiteral("UTDFFileNames");

// A stamp that cannot be split into parts shows as the present moment, so the editors still get a
// valid date and time.
QDateTime toDateTime(double stamp) {
  int y, mo, d, h, mi, s;
  if (!UtdfDateTimeToParts(stamp, y, mo, d, h, mi, s)) return QDateTime::currentDateTime();
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// The reverse of toDateTime, to the whole second; milliseconds are dropped.
double fromDateTime(const QDate& date, const QTime& time) {
  return UtdfDateTimeFromParts(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
}

}  // namespace

// Builds all the controls first and fills them last, since the final loops and calls touch every
// edit, button and check box.
TUTDFFilesDlg::TUTDFFilesDlg(QWidget* owner, MainCommands& commands, Runner run)
    : QDialog(owner), commands_(commands), run_(std::move(run)) {
  setObjectName(QStringLiteral("UTDFFilesDlg"));
  setWindowTitle(QStringLiteral("Universal Traffic Data Format (UTDF 2.1) Files"));
  setMinimumSize(443, 413);
  resize(452, 387);
  const bool hints = DesktopPrefs.ShowHints != 0;

  auto* layout = new QVBoxLayout(this);
  UseAutoSetFileNames = new QCheckBox(QStringLiteral("&Use Auto-Set for the File Names "), this);
  UseAutoSetFileNames->setObjectName(QStringLiteral("UseAutoSetFileNames"));
  UseAutoSetFileNames->setChecked(true);
  layout->addWidget(UseAutoSetFileNames);

  // Shown in the dialog's order; the slots are the record's.
  struct Row {
    int slot;
    const char* caption;
  };
  const Row rows[] = {{UtdfLayoutSlot, "&Layout Data File"},
                      {UtdfLanesSlot, "La&nes Data File"},
                      {UtdfTimingSlot, "&Timing Data File"},
                      {UtdfPhasingSlot, "&Phasing Data File"},
                      {UtdfVolumeSlot, "&Volume Data File"}};
  auto* grid = new QGridLayout;
  int line = 0;
  for (const Row& row : rows) {
    // The table word prefixes the object names of the row's label, edit and button.
    const QString word = UtdfTableWord(row.slot);
    auto* label = new QLabel(QString::fromLatin1(row.caption), this);
    label->setObjectName(word + QStringLiteral("FileLabel"));
    auto* edit = new QLineEdit(this);
    edit->setObjectName(word + QStringLiteral("File"));
    auto* button = new QPushButton(QStringLiteral("..."), this);
    button->setObjectName(word + QStringLiteral("FileBtn"));
    button->setMaximumWidth(32);
    label->setBuddy(edit);
    if (row.slot == UtdfLayoutSlot && hints)
      for (QWidget* w : std::initializer_list<QWidget*>{label, edit, button})
        w->setToolTip(QStringLiteral("The Layout file must be a .CSV file in order to include the street names"));
    grid->addWidget(label, line, 0, 1, 2);
    grid->addWidget(edit, line + 1, 0);
    grid->addWidget(button, line + 1, 1);
    line += 2;
    // Stored by slot, not by display order. The later loops use every index below
    // UtdfNameSlotCount without a null test, so the rows must cover each slot once.
    FileEdits[size_t(row.slot)] = edit;
    FileLabels[size_t(row.slot)] = label;
    FileButtons[size_t(row.slot)] = button;
    const int slot = row.slot;
    // textEdited comes only from the user's typing and not from setText, so names filled in by the
    // program do not set off another round. The slot is captured by value because row ends with
    // the loop.
    connect(edit, &QLineEdit::textEdited, this, [this, slot] { FileNameChange(slot); });
    connect(button, &QPushButton::clicked, this, [this, slot] { FileNameBtnClick(slot); });
    edit->installEventFilter(this);
  }
  layout->addLayout(grid);

  auto* range = new QGroupBox(QStringLiteral("Use Average of Volume Counts"), this);
  range->setObjectName(QStringLiteral("VolumeRangeBox"));
  auto* rangeLayout = new QGridLayout(range);
  auto* fromLabel = new QLabel(QStringLiteral("&From"), range);
  VolumeFromDate = new QDateEdit(range);
  VolumeFromTime = new QTimeEdit(range);
  VolumeToDate = new QDateEdit(range);
  VolumeToTime = new QTimeEdit(range);
  for (QDateEdit* e : {VolumeFromDate, VolumeToDate}) {
    e->setCalendarPopup(true);
    // A locale whose short format has no four-digit year, such as M/d/yy, would hide the century,
    // so the ISO form replaces it.
    e->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat).contains(QLatin1String("yyyy"))
                            ? QLocale().dateFormat(QLocale::ShortFormat)
                            : QStringLiteral("yyyy-MM-dd"));
  }
  for (QTimeEdit* e : {VolumeFromTime, VolumeToTime}) e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  fromLabel->setBuddy(VolumeFromDate);
  rangeLayout->addWidget(fromLabel, 0, 0);
  rangeLayout->addWidget(VolumeFromDate, 0, 1);
  rangeLayout->addWidget(VolumeFromTime, 0, 2);
  rangeLayout->addWidget(new QLabel(QStringLiteral("to"), range), 1, 0);
  rangeLayout->addWidget(VolumeToDate, 1, 1);
  rangeLayout->addWidget(VolumeToTime, 1, 2);
  rangeLayout->setColumnStretch(1, 1);
  layout->addWidget(range);

  StiffenGrid = new QCheckBox(QStringLiteral("Export a strictly rectangular grid"), this);
  StiffenGrid->setObjectName(QStringLiteral("StiffenGrid"));
  if (hints) StiffenGrid->setToolTip(QStringLiteral("Export a stiffened grid (with links forced to be N,S, E, or W)"));
  layout->addWidget(StiffenGrid);

  FilesOpenBtn = new QPushButton(QStringLiteral("&Import"), this);
  FilesMergeBtn = new QPushButton(QStringLiteral("&Merge"), this);
  FilesSaveBtn = new QPushButton(QStringLiteral("&Export"), this);
  CloseBtn = new QPushButton(QStringLiteral("Close"), this);
  HelpBtn = new QPushButton(QStringLiteral("&Help"), this);
  FilesOpenBtn->setObjectName(QStringLiteral("FilesOpenBtn"));
  FilesMergeBtn->setObjectName(QStringLiteral("FilesMergeBtn"));
  FilesSaveBtn->setObjectName(QStringLiteral("FilesSaveBtn"));
  FilesOpenBtn->setDefault(true);
  if (hints) {
    FilesOpenBtn->setToolTip(
        QStringLiteral("Import Universal Traffic Data Format files, replacing any existing diagrams"));
    FilesMergeBtn->setToolTip(QStringLiteral("Merge data Universal Traffic Data Format files into existing diagrams"));
    FilesSaveBtn->setToolTip(QStringLiteral("Export to Universal Traffic Data Format files"));
  }
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {FilesOpenBtn, FilesMergeBtn, FilesSaveBtn}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(CloseBtn);
  buttons->addWidget(HelpBtn);
  layout->addStretch();
  layout->addLayout(buttons);
  connect(FilesOpenBtn, &QPushButton::clicked, this, [this] { FilesOpenBtnClick(false); });
  connect(FilesMergeBtn, &QPushButton::clicked, this, [this] { FilesOpenBtnClick(true); });
  connect(FilesSaveBtn, &QPushButton::clicked, this, [this] { FilesSaveBtnClick(); });
  // reject() ends in done(), so Close stores the names and the placement too.
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [] { helpViewer().showContext(UtdfHelpContext); });

  // Held as a function member so that it can be replaced. The name passes both ways: it goes in as
  // the starting file, and it is changed only when true is returned.
  ChooseFile = [this](const QString& title, QString& fileName) {
    // Left in Qt's default any-file mode, so a file that does not exist yet can be named for an
    // export.
    QFileDialog dialog(this, title, fileName);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({QStringLiteral("Comma-delimited Files (*.CSV *.csv)"),
                           QStringLiteral("Column-aligned Files (*.Dat *.dat)")});
    dialog.setDefaultSuffix(QStringLiteral("CSV"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName = dialog.selectedFiles().first();
    return true;
  };

  // The names and options last used, the placement and the volume range.
  RestoreFormPlacement(PlacementName, this);
  const UtdfFileNames names = LoadUtdfFileNames();
  UseAutoSetFileNames->setChecked(names.UseAutoSetFileNames);
  StiffenGrid->setChecked(names.StiffenGrid);
  // setText does not emit textEdited, so the stored names appear as they were saved, even with
  // auto-set checked. The cursor goes to the end, which keeps the tail of a long path in sight.
  for (int slot = 0; slot < UtdfNameSlotCount; ++slot) {
    FileEdits[size_t(slot)]->setText(names.Names[size_t(slot)]);
    FileEdits[size_t(slot)]->setCursorPosition(int(names.Names[size_t(slot)].size()));
  }
  showVolumeRange();
  updateButtons();
}

TUTDFFilesDlg::~TUTDFFilesDlg() = default;

UtdfFileNames TUTDFFilesDlg::Names() const {
  UtdfFileNames names;
  for (int slot = 0; slot < UtdfNameSlotCount; ++slot) names.Names[size_t(slot)] = FileEdits[size_t(slot)]->text();
  names.UseAutoSetFileNames = UseAutoSetFileNames->isChecked();
  names.StiffenGrid = StiffenGrid->isChecked();
  return names;
}

// QDialog brings accept, reject and closing the window here, so the settings are stored whatever
// the result. Saving comes first, while the dialog still has its geometry.
void TUTDFFilesDlg::done(int result) {
  SaveFormPlacement(PlacementName, this);
  SaveUtdfFileNames(Names());
  QDialog::done(result);
}

// Finishes a file name when its edit loses the focus. The event is then passed on, since the edit
// still has to handle it itself.
bool TUTDFFilesDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut)
    for (int slot = 0; slot < UtdfNameSlotCount; ++slot)
      if (watched == FileEdits[size_t(slot)]) FileNameEditExit(slot);
  return QDialog::eventFilter(watched, event);
}

void TUTDFFilesDlg::showVolumeRange() {
  double from = 0, to = 0;
  CurrentUtdfVolumeRange(from, to);
  const QDateTime f = toDateTime(from), t = toDateTime(to);
  VolumeFromDate->setDate(f.date());
  VolumeFromTime->setTime(f.time());
  VolumeToDate->setDate(t.date());
  VolumeToTime->setTime(t.time());
}

// The import, merge and export commands are not given the range as an argument, so it has to be
// set before they run.
void TUTDFFilesDlg::setVolumeRangeFromControls() {
  SetUtdfVolumeRange(fromDateTime(VolumeFromDate->date(), VolumeFromTime->time()),
                     fromDateTime(VolumeToDate->date(), VolumeToTime->time()));
}

// Import stays enabled, as it needs no document; merging and exporting do. It is called again
// after each command because an import can turn an empty document into a filled one.
void TUTDFFilesDlg::updateButtons() {
  const bool document = !IsDocumentEmpty();
  FilesMergeBtn->setEnabled(document);
  FilesSaveBtn->setEnabled(document);
  // The rectangular grid needs the network view.
  StiffenGrid->setEnabled(document && utdfNetworkView().Available());
}

// Handles both Import and Merge. The names are read before the command starts, and the lambda
// holds locals by reference, so the runner must call it before returning and not queue it.
void TUTDFFilesDlg::FilesOpenBtnClick(bool merge) {
  setVolumeRangeFromControls();
  const UtdfFileNames names = Names();
  run_([&] {
    if (merge)
      UtdfFilesMerge(commands_, names);
    else
      UtdfFilesImport(commands_, names);
  });
  // The files may have given another range of counts.
  showVolumeRange();
  updateButtons();
}

// Unlike an import, it does not show the range again: the controls already hold what was just set.
void TUTDFFilesDlg::FilesSaveBtnClick() {
  setVolumeRangeFromControls();
  const UtdfFileNames names = Names();
  run_([&] { UtdfFilesExport(commands_, names); });
  updateButtons();
}

// Derives the other names from the one edited. It does nothing while auto-set is unchecked or
// while a round is already filling the edits.
void TUTDFFilesDlg::FileNameChange(int slot) {
  if (!UseAutoSetFileNames->isChecked() || autoSetting_) return;
  QLineEdit* edited = FileEdits[size_t(slot)];
  const QString text = edited->text();
  // Asks first for the slot's own name from itself. If that gives nothing, the text does not fit
  // the naming scheme, and the other edits keep what they have, as during half-typed names.
  if (!AutoSetUtdfFileName(text, slot, slot)) return;
  autoSetting_ = true;
  for (int other = 0; other < UtdfNameSlotCount; ++other) {
    if (other == slot) continue;
    // A slot for which no name can be derived keeps its text.
    if (const auto name = AutoSetUtdfFileName(text, slot, other)) {
      FileEdits[size_t(other)]->setText(*name);
      // Puts the cursor at the same place as in the edited name, so the corresponding part stays
      // in view.
      FileEdits[size_t(other)]->setCursorPosition(edited->cursorPosition());
    }
  }
  autoSetting_ = false;
}

void TUTDFFilesDlg::FileNameEditExit(int slot) {
  QLineEdit* edit = FileEdits[size_t(slot)];
  const QString name = WithUtdfExtension(edit->text());
  // Set only when the extension changed something, because setText moves the cursor and clears the
  // undo history.
  if (name != edit->text()) edit->setText(name);
  // Called directly because setText does not emit textEdited, and the completed name has to reach
  // the other edits too.
  FileNameChange(slot);
}

void TUTDFFilesDlg::FileNameBtnClick(int slot) {
  QString caption = FileLabels[size_t(slot)]->text();
  const qsizetype amp = caption.indexOf(u'&');
  // Takes the mnemonic mark out of the label for the title: "La&nes Data File" gives "Select UTDF
  // Lanes Data File". A doubled ampersand is text and stays.
  if (amp >= 0 && caption.mid(amp, 2) != QStringLiteral("&&")) caption.remove(amp, 1);
  QString fileName = FileEdits[size_t(slot)]->text();
  // With no chooser, or after a cancel, the edit keeps its name.
  if (!ChooseFile || !ChooseFile(QStringLiteral("Select UTDF ") + caption, fileName)) return;
  FileEdits[size_t(slot)]->setText(fileName);
  FileEdits[size_t(slot)]->setCursorPosition(int(fileName.size()));
  // Treats a chosen file like a typed one that was just left, so it gets its extension and fills
  // in the other names.
  FileNameEditExit(slot);
}

// Modal, and the dialog lives on the stack, so the commands and the runner need to last only for
// this call.
void RunUtdfFilesDialog(QWidget* owner, MainCommands& commands, const TUTDFFilesDlg::Runner& run) {
  TUTDFFilesDlg dialog(owner, commands, run);
  dialog.exec();
}

}  // namespace wl
