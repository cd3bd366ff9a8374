#pragma once
// "Network View Background": the background map's picture, its
// transparency and the view's background colour. Apply stores them as one
// undo step; Cancel takes back every Apply made while the dialog was open.
#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace wl {

class TCheckGroupBox;
class TColorBox;

class TNetworkBackgroundForm : public QDialog {
  Q_OBJECT
public:
  // `applied` runs after each Apply (the network view re-fits and repaints).
  explicit TNetworkBackgroundForm(QWidget* owner = nullptr, std::function<void()> applied = {});

  void FormCreate();
  void BackgroundMapFileButtonClick();
  void OverrideDefaultBackgroundColorClick();
  void ApplyBtnClick();
  int ApplyCount() const { return applyCount_; }

  TCheckGroupBox* UseBackgroundMap = nullptr;
  QLabel* BackgroundMapFileNameLabel = nullptr;
  QLineEdit* BackgroundMapFileName = nullptr;
  QPushButton* BackgroundMapFileButton = nullptr;
  QLabel* TransparencyLabel = nullptr;
  QSlider* TransparencyTrackBar = nullptr;
  QCheckBox* OverrideDefaultBackgroundColor = nullptr;
  TColorBox* BackgroundColorBox = nullptr;
  QPushButton* OkBtn = nullptr;
  QPushButton* ApplyBtn = nullptr;
  QPushButton* BitBtn1 = nullptr;

  // The open dialog's filter list.
  static QStringList PictureFilters();

protected:
  // The picture chooser ("Load Background Map"); tests script it. Empty
  // when the user cancels.
  virtual QString choosePictureFile(const QString& start);
  // OK applies once more; Cancel undoes the Applies (FormClose).
  void done(int result) override;

private:
  std::function<void()> applied_;
  int applyCount_ = 0;
  bool closing_ = false;
};

// Opens the dialog modally over the network view.
void ShowNetworkBackgroundDialog(QWidget* owner, std::function<void()> applied = {});

}  // namespace wl
