#pragma once
// The recogniser: sound from an audio source, cut into utterances and
// decoded against the command grammar on a worker thread of its own; what
// it hears and the microphone's level reach the thread that made it as
// queued signals. A recogniser is made only when its model loads, so an
// existing one always works; a source that cannot open is reported by
// SetActive.
#include "speech/speechaudio.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace wl {

// The acoustic model folder and the pronunciation dictionary.
struct SpeechModelPaths {
  QString Model;
  QString Dictionary;
};
// The paths below a model folder of the pocketsphinx layout
// (<folder>/en-us/en-us, <folder>/en-us/cmudict-en-us.dict).
SpeechModelPaths SpeechModelPathsIn(const QString& modelFolder);
// The model folder of the settings (value "ModelFolder" of the section
// "Speech"), else the one the decoder was installed with.
SpeechModelPaths ConfiguredSpeechModelPaths();
// Whether the model folder and the dictionary exist.
bool SpeechModelAvailable(const SpeechModelPaths& paths);

// The decoder without threads: blocks of any source format in, what was
// heard out. The recogniser runs one on its worker thread; benchmarks and
// tests may run one directly.
class SpeechDecoder {
public:
  struct Event {
    enum Kind { Recognized, Level } What = Level;
    QString Text;  // in the phrase table's case, "please" kept
    int Id = 0;
    int AudioLevel = 0;
  };
  // nullptr (and the reason) when the model, the dictionary or the grammar
  // does not load.
  static std::unique_ptr<SpeechDecoder> Create(const SpeechModelPaths& paths, QString* error = nullptr);
  ~SpeechDecoder();
  SpeechDecoder(const SpeechDecoder&) = delete;
  SpeechDecoder& operator=(const SpeechDecoder&) = delete;

  // The format of the blocks that follow; an utterance in progress is
  // dropped.
  void SetInputFormat(const SpeechAudioFormat& format);
  // One block: its level about every 100 ms of sound, and the command of an
  // utterance that ended in it (none when the words are no command).
  void Process(const QByteArray& block, std::vector<Event>& events);
  // Dropping input: the blocks still count for the level, but an utterance
  // in progress is dropped and none starts while it lasts.
  void SetDropping(bool dropping);
  // Drops an utterance in progress.
  void Reset();

private:
  struct Engine;
  explicit SpeechDecoder(std::unique_ptr<Engine> engine);
  void decode(const int16_t* samples, size_t count, std::vector<Event>& events);
  std::unique_ptr<Engine> engine_;
};

// What the speech users see of a recogniser; a test's fake emits the
// signals itself.
class SpeechRecognizer : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  // Opens (true) or closes the sound input; false when the source does not
  // open (the recogniser stays inactive).
  virtual bool SetActive(bool on) = 0;
  virtual bool IsActive() const = 0;
  // While set, what the microphone hears is not decoded: the program's own
  // voice or tone must not give it commands.
  virtual void SetInputDropped(bool dropped) = 0;
  virtual bool InputDropped() const = 0;

signals:
  // A command was heard: the words (phrase-table case) and the id.
  void Recognized(const QString& text, int id);
  // The input level, 0 to 100, about ten times a second while active.
  void AudioLevel(int level);
};

// The recogniser over pocketsphinx. It owns its source and decodes on a
// worker thread.
class PocketSphinxRecognizer : public SpeechRecognizer {
  Q_OBJECT
public:
  // nullptr (and the reason) when the model does not load or there is no
  // source.
  static std::unique_ptr<PocketSphinxRecognizer> Create(std::unique_ptr<SpeechAudioSource> source,
                                                        const SpeechModelPaths& paths, QString* error = nullptr);
  ~PocketSphinxRecognizer() override;

  bool SetActive(bool on) override;
  bool IsActive() const override;
  void SetInputDropped(bool dropped) override;
  bool InputDropped() const override;
  SpeechAudioSource& Source() const { return *source_; }
  // Waits until the worker has decoded every block handed over so far; its
  // signals are then queued for this thread's event loop.
  void WaitForDecoder();

private:
  PocketSphinxRecognizer(std::unique_ptr<SpeechAudioSource> source, std::unique_ptr<SpeechDecoder> decoder);
  struct Worker;
  std::unique_ptr<SpeechAudioSource> source_;
  std::unique_ptr<Worker> worker_;
};

}  // namespace wl
