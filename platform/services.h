#pragma once
// Stand-ins for the help viewer and the sound player. The program installs
// real ones; headless runs keep the silent defaults.
#include <QString>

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
  // Plays a wave file asynchronously by name; a missing file is ignored.
  virtual void play(const QString& fileName) = 0;
};
void installSoundPlayer(SoundPlayer* player);
SoundPlayer& soundPlayer();

}  // namespace wl
