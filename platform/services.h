#pragma once
// Stand-ins for the help viewer and the sound player. The program installs
// real ones; headless runs keep the silent defaults.
#include <QString>

class QWidget;

namespace wl {

class HelpViewer {
public:
  virtual ~HelpViewer() = default;
  virtual void showContext(int helpContext) = 0;
  virtual void showTopic(const QString& page) = 0;
};
void installHelpViewer(HelpViewer* viewer);
HelpViewer& helpViewer();
// The manual page that stands for a help context: "help/<context>.html"
// below the program's manual folder.
QString helpPageForContext(int helpContext);

class SoundPlayer {
public:
  virtual ~SoundPlayer() = default;
  // Plays a wave file asynchronously; a relative name is a file in the
  // program's folder. A missing file plays nothing.
  virtual void play(const QString& fileName) = 0;
  // Stops the file's sound when this player started it and it still plays.
  virtual void stop(const QString& fileName) { (void)fileName; }
};
void installSoundPlayer(SoundPlayer* player);
SoundPlayer& soundPlayer();

// Remembered placements of the dialogs the lower layers show: restored when
// a dialog is made, saved when it closes, under the dialog's placement name.
// The program installs the shell's; headless runs leave dialogs where the
// window system puts them.
class FormPlacements {
public:
  virtual ~FormPlacements() = default;
  virtual void restore(const QString& name, QWidget* form) = 0;
  virtual void save(const QString& name, QWidget* form) = 0;
};
void installFormPlacements(FormPlacements* placements);
FormPlacements& formPlacements();

}  // namespace wl
