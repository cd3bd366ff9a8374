/*
 * Lets the user choose which window to record and how the video is compressed, and passes the
 * choices to the AVI writer. The constructor fills the controls from the global MovieSettings and
 * then works on a copy, settings_. The change handlers update that copy and hand codec and quality
 * to the writer at once, while accept copies everything back to MovieSettings and saves it.
 * AviMovieRecorder creates the writer first, then runs the dialog on it and reports the chosen
 * window and flags. The form also works without a writer; its codec list then stays empty.
 */
#include "shell/ui/avisettingsform.h"

#include "controls/ui/multilinebuttons.h"
#include "diagram/ui/diagramview.h"
#include "editing/ui/networkview.h"
#include "platform/prompt.h"
#include "shell/aviwriter.h"
#include "shell/ui/mainmdi.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace wl {

namespace {

struct QualityItem {
  const char* Text;
  int Value;
};
// Must stay in descending order of value, because QualityItemIndex takes the first entry that is
// not above the quality sought. The combo box is filled in the same order, so an index here is
// also an index there.
constexpr QualityItem QualityItems[] = {
    {"Highest", 10000}, {"Very High", 9000}, {"High", 8000}, {"Medium", 6000}, {"Low", 4000}};

// One pixel above and one below the icon are part of this height, which leaves icons of 34 - 2 =
// 32 pixels.
constexpr int SourceItemHeight = 34;

// The encoder a four-character code of the AVI container stands for: codes
// stored under other systems ("msvc", "CRAM") name the same encoder.
AVCodecID encoderOfCode(const QString& code) {
  // Padding with spaces guarantees the four bytes read below, even for a shorter code: "RLE"
  // becomes "RLE ".
  const QByteArray four = code.left(4).toLatin1().leftJustified(4, ' ');
  // The first character goes into the lowest byte, as in the RIFF tables: "CRAM" gives 0x4D415243.
  // The cast to uint8_t keeps characters above 127 from being sign-extended over the other bytes.
  const unsigned tag = unsigned(uint8_t(four[0])) | unsigned(uint8_t(four[1])) << 8 | unsigned(uint8_t(four[2])) << 16 |
                       unsigned(uint8_t(four[3])) << 24;
  // The list of tables has to end with a null pointer. A tag found in none of them yields
  // AV_CODEC_ID_NONE.
  static const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
  return av_codec_get_id(tags, tag);
}

// Each source with its window's icon, 3 pixels from the left and 1 from the
// top, and its caption 7 pixels after it, centred by the height of "Wg".
class SourceItemDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width() + 40, SourceItemHeight};
  }
  // Draws the whole item itself without calling the base class, so background and text colour both
  // have to follow the selected state here.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const int side = SourceItemHeight - 2;
    const QRect iconRect(option.rect.left() + 3, option.rect.top() + 1, side, side);
    // Without an icon its space stays empty, so the captions still line up.
    if (!icon.isNull()) icon.paint(painter, iconRect);
    const int textHeight = option.fontMetrics.boundingRect(QStringLiteral("Wg")).height();
    // QRect::right() is the last pixel inside, hence the + 1. For an item from x = 0 to 199 the
    // icon covers 3 to 34, the text starts at 42 and its width of 199 - 34 - 7 = 158 ends it
    // exactly at 199.
    const QRect textRect(iconRect.right() + 1 + 7, option.rect.top() + (option.rect.height() - textHeight) / 2,
                         option.rect.right() - iconRect.right() - 7, textHeight);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
  }
};

}  // namespace

// Finds the first entry whose value is not above the quality: 8500 gives "High" (index 2).
// Anything below 4000 falls through to the last entry, "Low", so the result is a valid index for
// any input.
int QualityItemIndex(int quality) {
  for (int i = 0; i < int(std::size(QualityItems)); ++i)
    if (QualityItems[i].Value <= quality) return i;
  return int(std::size(QualityItems)) - 1;
}

// The kind of window is decided by the content of an MDI subwindow, while the title is taken from
// the child itself. An empty result means that the window is not offered as a source.
// fillSourceWindow compares against the "Network View" text, so the two have to change together.
QString MovieSourceCaption(const QWidget& child) {
  auto* sub = qobject_cast<const QMdiSubWindow*>(&child);
  const QWidget* content = sub ? sub->widget() : &child;
  if (qobject_cast<const TNetworkView*>(content)) return QStringLiteral("Network View");
  if (qobject_cast<const TDiagramView*>(content))
    return QStringLiteral("Arterial Diagram \"") + child.windowTitle() + QLatin1Char('"');
  return {};
}

TAVISettingsForm::TAVISettingsForm(QWidget* owner, TAviWriter_2* writer)
    : QDialog(owner), writer_(writer), settings_(MovieSettings) {
  setWindowTitle(QStringLiteral("AVI Video Settings"));
  auto* column = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  column->addLayout(grid);

  SourceWindow = new QComboBox(this);
  SourceWindow->setItemDelegate(new SourceItemDelegate(SourceWindow));
  SourceWindow->setIconSize(QSize(SourceItemHeight - 2, SourceItemHeight - 2));
  auto* sourceLabel = new QLabel(QStringLiteral("&Make Video Clip of"), this);
  sourceLabel->setBuddy(SourceWindow);
  grid->addWidget(sourceLabel, 0, 0, 1, 2);
  grid->addWidget(SourceWindow, 1, 0, 1, 2);

  CompressionType = new QComboBox(this);
  auto* typeLabel = new QLabel(QStringLiteral("&Compression Codec:"), this);
  typeLabel->setBuddy(CompressionType);
  grid->addWidget(typeLabel, 2, 0);
  grid->addWidget(CompressionType, 3, 0);
  CompressionOptionsBtn = new TrfBitBtn(QStringLiteral("Compression &Options\r(if available)"), this);
  grid->addWidget(CompressionOptionsBtn, 2, 1, 2, 1);

  CompressionQuality = new QComboBox(this);
  auto* qualityLabel = new QLabel(QStringLiteral("Compressed Image &Quality:"), this);
  qualityLabel->setBuddy(CompressionQuality);
  grid->addWidget(qualityLabel, 4, 0);
  grid->addWidget(CompressionQuality, 5, 0);

  OnTheFlyCompression = new TrfCheckBox(QStringLiteral("On-the-&fly Compression"), this);
  IncludeWindowBorder = new TrfCheckBox(QStringLiteral("&Include Window Border"), this);
  MaximizeWindow = new TrfCheckBox(QStringLiteral("Ma&ximize Window"), this);
  ShowPlaybackStatusWindow = new TrfCheckBox(QStringLiteral("&Show Playback Status Window"), this);
  grid->addWidget(OnTheFlyCompression, 6, 0);
  grid->addWidget(IncludeWindowBorder, 7, 0);
  grid->addWidget(MaximizeWindow, 8, 0);
  grid->addWidget(ShowPlaybackStatusWindow, 9, 0);
  IncludeWindowBorder->setEnabled(false);
  MaximizeWindow->setEnabled(false);

  RecommendationLabel = new QLabel(
      QStringLiteral("Recommendation: MSVC MS-CRAM: Microsoft Video 1 and MS-RLE seem to be available on many "
                     "systems and give good compression ratios for Trip Log videos"),
      this);
  NoteLabel = new QLabel(QStringLiteral("Note: Some Codecs, like MS-RLE, do not support compression on-the-fly."), this);
  for (QLabel* label : {RecommendationLabel, NoteLabel}) {
    label->setWordWrap(true);
    column->addWidget(label);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  column->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TAVISettingsForm::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TAVISettingsForm::reject);

  // Filling.
  if (writer_) {
    QStringList codecs;
    ListVideoCompressors(*writer_, codecs);
    CompressionType->addItems(codecs);
  }
  fillSourceWindow(owner);
  for (const QualityItem& item : QualityItems) CompressionQuality->addItem(QString::fromLatin1(item.Text), item.Value);
  LoadVideoCompressorOptions();
  // Copied again after LoadVideoCompressorOptions, so that the controls start from what
  // MovieSettings holds now and not from the copy made at construction.
  settings_ = MovieSettings;
  IncludeWindowBorder->setChecked(settings_.WindowFlags & MWFIncludeBorder);
  MaximizeWindow->setChecked(settings_.WindowFlags & MWFMaximize);
  ShowPlaybackStatusWindow->setChecked(settings_.WindowFlags & MWFShowPalette);
  // The stored compressor: the last item whose code names the same encoder,
  // else "No Compression".
  const QString stored = MovieCompressorCode(settings_);
  int chosen = 0;
  if (!stored.isEmpty()) {
    const AVCodecID encoder = encoderOfCode(stored);
    // Starts at 1, since item 0 stands for no compression, and does not stop at a match, so that a
    // later one wins.
    for (int i = 1; i < CompressionType->count(); ++i) {
      const QString code = CompressionType->itemText(i).left(4);
      // Without the test for AV_CODEC_ID_NONE, any two codes unknown to the tables would count as
      // the same encoder.
      if (code.compare(stored.left(4), Qt::CaseInsensitive) == 0 ||
          (encoder != AV_CODEC_ID_NONE && encoderOfCode(code) == encoder))
        chosen = i;
    }
  }
  // An empty list, as without a writer, has no item to select, hence -1.
  CompressionType->setCurrentIndex(CompressionType->count() ? chosen : -1);
  // The signals are connected only further down, so the handlers are called by hand here. This
  // also gives the writer its initial codec and, below, its quality.
  CompressionTypeChange();
  OnTheFlyCompression->setChecked(settings_.OnTheFly != 0);
  CompressionQuality->setCurrentIndex(QualityItemIndex(settings_.Quality));
  // Replaces the stored quality by that of the selected entry: 8500 selects "High" and becomes
  // 8000.
  CompressionQualityChange();
  SourceWindowChange();

  connect(CompressionType, &QComboBox::currentIndexChanged, this, [this] { CompressionTypeChange(); });
  connect(CompressionQuality, &QComboBox::currentIndexChanged, this, [this] { CompressionQualityChange(); });
  connect(SourceWindow, &QComboBox::currentIndexChanged, this, [this] { SourceWindowChange(); });
  connect(MaximizeWindow, &QCheckBox::toggled, this, [this] { SourceWindowChange(); });
  connect(CompressionOptionsBtn, &QPushButton::clicked, this, [this] { CompressionOptionsBtnClick(); });

  setFixedSize(sizeHint());
  // Subtracting the centre of an equal rectangle at the origin gives the top left corner. With the
  // owner's centre at (500, 400) and a dialog of 301 by 201, that is (350, 300).
  if (owner) move(owner->frameGeometry().center() - QRect(QPoint(), frameGeometry().size()).center());
}

TAVISettingsForm::~TAVISettingsForm() = default;

// Fills sources_ and the combo box in step, one entry each per window, because ChosenSource uses
// the combo box index to look up sources_. The main window has to come first: SourceWindowChange
// treats index 0 as the main window and any higher index as a child.
void TAVISettingsForm::fillSourceWindow(QWidget* owner) {
  sources_.clear();
  SourceWindow->clear();
  auto add = [this](QWidget* window, const QIcon& icon, const QString& caption) {
    sources_.emplace_back(window);
    SourceWindow->addItem(icon, caption);
  };
  add(owner, QApplication::windowIcon(), QStringLiteral("Meridane QLAR Main Window (and all visible windows)"));
  if (auto* main = qobject_cast<TQLARDMainMDI*>(owner); main && main->MdiArea) {
    const QList<QMdiSubWindow*> children = main->MdiArea->subWindowList(QMdiArea::CreationOrder);
    // Network views first, then diagram windows, each in the main window's
    // order.
    for (bool network : {true, false})
      for (QMdiSubWindow* sub : children) {
        const QString caption = MovieSourceCaption(*sub);
        // Each pass takes only its own kind: a diagram A, a network view and a diagram B are
        // listed as network view, A, B. Windows without a caption are left out of both passes.
        if (caption.isEmpty() || (caption == QStringLiteral("Network View")) != network) continue;
        add(sub, sub->windowIcon(), caption);
      }
  }
  SourceWindow->setCurrentIndex(0);
}

// Returns null when nothing is selected; RunSettingsDialog then reports failure.
QWidget* TAVISettingsForm::ChosenSource() const {
  const int i = SourceWindow->currentIndex();
  return i >= 0 && i < int(sources_.size()) ? sources_[size_t(i)].data() : nullptr;
}

void TAVISettingsForm::CompressionTypeChange() {
  const int i = CompressionType->currentIndex();
  // Index 0 (no compression) and -1 (empty list) both give an empty code, which is stored and
  // passed to the writer just like a real one.
  const QString code = i > 0 ? CompressionType->itemText(i).left(4) : QString();
  SetMovieCompressorCode(settings_, code);
  CompressionOptionsBtn->setEnabled(i > 0 && writer_ && writer_->CanConfigureCompressor());
  if (!writer_) return;
  try {
    writer_->ChooseCompressor(code);
  } catch (const EAviWriterError& e) {
    // The error is shown and goes no further, since this also runs from the constructor and from a
    // signal. The dialog stays usable, and another codec can be chosen.
    showError(e.message());
  }
}

void TAVISettingsForm::CompressionQualityChange() {
  const int i = CompressionQuality->currentIndex();
  if (i < 0) return;
  settings_.Quality = CompressionQuality->itemData(i).toInt();
  if (writer_) writer_->SetQuality(settings_.Quality);
}

void TAVISettingsForm::CompressionOptionsBtnClick() {
  if (CompressionType->currentIndex() > 0 && writer_) writer_->ConfigureCompressor(this);
}

// Neither box applies to the main window, and the border applies only to a child window that is
// not maximized. Toggling MaximizeWindow leads here too, so the border box follows it. The boxes
// keep their ticks while disabled, which is why accept looks at the enabled state as well.
void TAVISettingsForm::SourceWindowChange() {
  const bool child = SourceWindow->currentIndex() > 0;
  MaximizeWindow->setEnabled(child);
  IncludeWindowBorder->setEnabled(MaximizeWindow->isEnabled() && !MaximizeWindow->isChecked());
}

void TAVISettingsForm::accept() {
  settings_.OnTheFly = OnTheFlyCompression->isChecked() ? 1 : 0;
  // A box that does not apply to the chosen source stores nothing.
  auto ticked = [](const QCheckBox* box) { return box->isEnabled() && box->isChecked(); };
  settings_.WindowFlags = uint8_t((ShowPlaybackStatusWindow->isChecked() ? MWFShowPalette : 0) |
                                  (ticked(IncludeWindowBorder) ? MWFIncludeBorder : 0) |
                                  (ticked(MaximizeWindow) ? MWFMaximize : 0));
  // Assigned before SaveVideoCompressorOptions, which is given nothing from this form. The writer
  // learns of on-the-fly compression only here, unlike codec and quality, which it receives at
  // each change.
  MovieSettings = settings_;
  if (writer_) writer_->OnTheFly = settings_.OnTheFly != 0;
  SaveVideoCompressorOptions();
  QDialog::accept();
}

// ---- The recording's dialog and writer ------------------------------------------------

std::unique_ptr<MovieWriter> AviMovieRecorder::CreateWriter(const QString& fileName) {
  auto writer = std::make_unique<TAviWriter_2>();
  writer->FileName = fileName;
  return writer;
}

// A writer of another class makes the cast null, and the form then runs without codecs. On Cancel
// the choice is left untouched. False is also returned after OK if there is no source window,
// although the choice has been filled in by then.
bool AviMovieRecorder::RunSettingsDialog(MovieWriter& writer, MovieChoice& choice) {
  TAVISettingsForm form(mainWindow_, dynamic_cast<TAviWriter_2*>(&writer));
  if (form.exec() != QDialog::Accepted) return false;
  choice.Source = form.ChosenSource();
  choice.WindowFlags = form.Settings().WindowFlags;
  return choice.Source != nullptr;
}

}  // namespace wl
