/*
 * Turns blocks of sound into command ids with pocketsphinx. SpeechDecoder is built from a cut-down
 * dictionary and the generated grammar; it converts each block, reports levels and keeps one
 * utterance open until silence follows speech. PocketSphinxRecognizer runs that decoder on a
 * worker thread: blocks, format changes and resets pass through the worker's one queue and so act
 * in the order they were posted, while events return through the recogniser's own queue. Once the
 * thread runs, the decoder is used there only.
 */
#include "speech/speechrecognizer.h"

#include "platform/settings.h"
#include "speech/speechphrases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <QThread>
#include <atomic>

#include <pocketsphinx.h>

namespace wl {

SpeechModelPaths SpeechModelPathsIn(const QString& modelFolder) {
  const QDir dir(modelFolder);
  return {dir.filePath(QStringLiteral("en-us/en-us")), dir.filePath(QStringLiteral("en-us/cmudict-en-us.dict"))};
}

// An empty setting counts as unset. The folder is not checked here; SpeechDecoder::Create does
// that through SpeechModelAvailable.
SpeechModelPaths ConfiguredSpeechModelPaths() {
  const auto folder = SettingsStore::readString(QStringLiteral("ModelFolder"), SettingsFallback::CurrentOnly,
                                                QStringLiteral("Speech"));
  if (folder && !folder->isEmpty()) return SpeechModelPathsIn(*folder);
  return SpeechModelPathsIn(QStringLiteral(WENDREL_SPEECH_MODEL_FOLDER));
}

bool SpeechModelAvailable(const SpeechModelPaths& paths) {
  // Looks at the kind of each entry only: a plain file in the model folder's place counts as
  // missing. Whether the contents load shows later, in Create.
  return !paths.Model.isEmpty() && QFileInfo(paths.Model).isDir() && QFileInfo(paths.Dictionary).isFile();
}

// ---- The decoder ---------------------------------------------------------------

struct SpeechDecoder::Engine {
  ps_decoder_t* ps = nullptr;
  std::unique_ptr<SpeechInputConverter> converter;
  std::vector<int16_t> pcm;
  // Samples of a level stretch that is not yet full; they carry over from block to block.
  std::vector<int16_t> levelSamples;
  bool inUtterance = false;  // ps_start_utt called
  bool inSpeech = false;     // the current utterance has speech in it
  bool dropping = false;
  ~Engine() {
    // Null when ps_init failed in Create. An open utterance is ended before its decoder is freed.
    if (ps) {
      if (inUtterance) ps_end_utt(ps);
      ps_free(ps);
    }
  }
};

namespace {

// The pronunciations of the grammar's words, taken from the model's
// dictionary: a small dictionary loads in a moment and keeps the decoder's
// memory small.
bool writeGrammarDictionary(const QString& fullDictionary, QTemporaryFile& into, QString* error) {
  QFile in(fullDictionary);
  if (!in.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("The dictionary %1 cannot be read.").arg(fullDictionary);
    return false;
  }
  QSet<QByteArray> wanted;
  // The set folds words that differ only in case, which the size comparison below relies on.
  for (const QString& word : SpeechVocabulary()) wanted.insert(word.toLower().toUtf8());
  QSet<QByteArray> found;
  QByteArray out;
  while (!in.atEnd()) {
    const QByteArray line = in.readLine();
    const qsizetype blank = line.indexOf(' ');
    if (blank <= 0) continue;
    QByteArray word = line.left(blank);
    // A further pronunciation carries a number in parentheses: "the(2)" is looked up as "the", but
    // its whole line is copied, so the alternatives stay in.
    if (const qsizetype paren = word.indexOf('('); paren > 0) word.truncate(paren);
    if (!wanted.contains(word)) continue;
    found.insert(word);
    out += line.endsWith('\n') ? line : line + '\n';
  }
  // Only wanted words enter the found set, so equal sizes mean that none is missing.
  if (found.size() != wanted.size()) {
    if (error) *error = QStringLiteral("The dictionary %1 lacks words of the grammar.").arg(fullDictionary);
    return false;
  }
  // Flushed because pocketsphinx opens the file by name and would not see bytes still in this
  // object's buffer.
  if (!into.open() || into.write(out) != out.size() || !into.flush()) {
    if (error) *error = QStringLiteral("The grammar's dictionary cannot be written.");
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<SpeechDecoder> SpeechDecoder::Create(const SpeechModelPaths& paths, QString* error) {
  if (!SpeechModelAvailable(paths)) {
    if (error) *error = QStringLiteral("The speech model is not installed.");
    return nullptr;
  }
  // Deleted when this function returns. That is late enough: ps_init reads the dictionary, and the
  // grammar is set against the loaded copy.
  QTemporaryFile dictionary(QDir::temp().filePath(QStringLiteral("speech-XXXXXX.dict")));
  if (!writeGrammarDictionary(paths.Dictionary, dictionary, error)) return nullptr;
  const QByteArray model = QFile::encodeName(paths.Model);
  // The temporary file has a name only once it was opened, so this must follow
  // writeGrammarDictionary.
  const QByteArray dict = QFile::encodeName(dictionary.fileName());
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.constData(), "-dict", dict.constData(),
                                 "-logfn", "/dev/null", nullptr);
  if (!config) {
    if (error) *error = QStringLiteral("The speech decoder cannot be configured.");
    return nullptr;
  }
  auto engine = std::make_unique<Engine>();
  engine->ps = ps_init(config);
  cmd_ln_free_r(config);  // the decoder keeps its own reference
  if (!engine->ps) {
    if (error) *error = QStringLiteral("The speech model does not load.");
    return nullptr;
  }
  const QByteArray grammar = SpeechGrammar().toUtf8();
  if (ps_set_jsgf_string(engine->ps, SpeechGrammarName, grammar.constData()) != 0 ||
      ps_set_search(engine->ps, SpeechGrammarName) != 0) {
    if (error) *error = QStringLiteral("The command grammar does not load.");
    return nullptr;
  }
  // The constructor is private, which rules out make_unique.
  std::unique_ptr<SpeechDecoder> decoder(new SpeechDecoder(std::move(engine)));
  decoder->SetInputFormat(SpeechAudioFormat{});
  return decoder;
}

SpeechDecoder::SpeechDecoder(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}
// Defined here because Engine is incomplete in the header, and deleting it needs the full type.
SpeechDecoder::~SpeechDecoder() = default;

void SpeechDecoder::SetInputFormat(const SpeechAudioFormat& format) {
  // The open utterance and the partial level stretch hold sound of the old format, so both go. The
  // dropping state is kept.
  Reset();
  engine_->converter = std::make_unique<SpeechInputConverter>(format);
  engine_->levelSamples.clear();
}

void SpeechDecoder::Reset() {
  Engine& e = *engine_;
  // The utterance is ended without asking for its words, so nothing is reported.
  if (e.inUtterance) ps_end_utt(e.ps);
  e.inUtterance = false;
  e.inSpeech = false;
}

void SpeechDecoder::SetDropping(bool dropping) {
  engine_->dropping = dropping;
  // Leaving the state needs no reset: Process returns before decode while it lasts, so no
  // utterance can have started.
  if (dropping) Reset();
}

void SpeechDecoder::Process(const QByteArray& block, std::vector<Event>& events) {
  Engine& e = *engine_;
  if (!e.converter || !e.converter->IsValid()) return;
  e.pcm.clear();
  e.converter->Convert(block, e.pcm);
  if (e.pcm.empty()) return;
  // The level of every 100 ms of sound.
  constexpr size_t levelStretch = SpeechDecoderSampleRate / 10;
  // At 16000 samples a second a stretch is 1600. With 1000 held and 2000 arriving, 600 complete
  // the stretch and give a level, and the other 1400 wait for the next block.
  for (size_t at = 0; at < e.pcm.size();) {
    const size_t take = std::min(levelStretch - e.levelSamples.size(), e.pcm.size() - at);
    e.levelSamples.insert(e.levelSamples.end(), e.pcm.begin() + qsizetype(at), e.pcm.begin() + qsizetype(at + take));
    at += take;
    if (e.levelSamples.size() == levelStretch) {
      Event level;
      level.What = Event::Level;
      level.AudioLevel = SpeechAudioLevel(e.levelSamples.data(), e.levelSamples.size());
      events.push_back(level);
      e.levelSamples.clear();
    }
  }
  if (e.dropping) return;
  decode(e.pcm.data(), e.pcm.size(), events);
}

void SpeechDecoder::decode(const int16_t* samples, size_t count, std::vector<Event>& events) {
  Engine& e = *engine_;
  // The first block opens the utterance even when it is silent; inSpeech then tells leading
  // silence from the silence that ends a command.
  if (!e.inUtterance) {
    if (ps_start_utt(e.ps) != 0) return;
    e.inUtterance = true;
    e.inSpeech = false;
  }
  if (ps_process_raw(e.ps, samples, count, FALSE, FALSE) < 0) {
    // Ends the failed utterance so that the next block starts a new one.
    Reset();
    return;
  }
  const bool speech = ps_get_in_speech(e.ps) != 0;
  if (speech) {
    e.inSpeech = true;
    return;
  }
  if (!e.inSpeech) return;
  // The utterance ended with the silence after it.
  ps_end_utt(e.ps);
  e.inUtterance = false;
  e.inSpeech = false;
  int32 score = 0;
  // Asked for after ps_end_utt, so this is the final result. The string belongs to the decoder and
  // is copied into a QString at once.
  const char* hyp = ps_get_hyp(e.ps, &score);
  if (!hyp || !*hyp) return;
  const QString heard = QString::fromUtf8(hyp);
  const int id = SpeechCommandId(heard);
  if (id <= 0) return;
  Event recognized;
  recognized.What = Event::Recognized;
  // "start gee pee ess please" is reported as "Start Gee Pee Ess please", with an id from the
  // start GPS range.
  recognized.Text = SpeechDisplayText(heard);
  recognized.Id = id;
  events.push_back(recognized);
}

// ---- The recogniser ------------------------------------------------------------

struct PocketSphinxRecognizer::Worker {
  std::unique_ptr<SpeechDecoder> decoder;
  QThread thread;
  QObject* context = nullptr;  // lives on the thread; the blocks' receiver
  std::atomic<bool> dropped{false};
  bool dropping = false;  // what the decoder was told (worker thread only)
  bool active = false;
};

PocketSphinxRecognizer::PocketSphinxRecognizer(std::unique_ptr<SpeechAudioSource> source,
                                               std::unique_ptr<SpeechDecoder> decoder)
    : source_(std::move(source)), worker_(std::make_unique<Worker>()) {
  worker_->decoder = std::move(decoder);
  worker_->context = new QObject;
  // The context has no parent because Qt does not move an object with one to another thread.
  worker_->context->moveToThread(&worker_->thread);
  // Deletes the context on its own thread as that thread finishes; nothing else deletes it.
  QObject::connect(&worker_->thread, &QThread::finished, worker_->context, &QObject::deleteLater);
  worker_->thread.setObjectName(QStringLiteral("speech decoder"));
  worker_->thread.start();
  Worker* w = worker_.get();
  // Blocks go to the worker's queue in the order they come, each with
  // whether input was being dropped when it came (the worker may lag behind
  // the reply); the events come back through this object's queue.
  connect(source_.get(), &SpeechAudioSource::BlockReady, this, [this, w](const QByteArray& block) {
    // Taken now and not on the worker: if three blocks arrive during a reply and the worker
    // reaches them after it, they are still dropped.
    const bool dropped = w->dropped.load();
    QMetaObject::invokeMethod(w->context, [this, w, block, dropped] {
      // Told on a change only; the decoder keeps the state between blocks.
      if (dropped != w->dropping) {
        w->dropping = dropped;
        w->decoder->SetDropping(dropped);
      }
      std::vector<SpeechDecoder::Event> events;
      w->decoder->Process(block, events);
      for (const SpeechDecoder::Event& event : events) {
        if (event.What == SpeechDecoder::Event::Level)
          QMetaObject::invokeMethod(this, [this, level = event.AudioLevel] { emit AudioLevel(level); },
                                    Qt::QueuedConnection);
        else
          QMetaObject::invokeMethod(this, [this, text = event.Text, id = event.Id] { emit Recognized(text, id); },
                                    Qt::QueuedConnection);
      }
    }, Qt::QueuedConnection);
  });
}

std::unique_ptr<PocketSphinxRecognizer> PocketSphinxRecognizer::Create(std::unique_ptr<SpeechAudioSource> source,
                                                                       const SpeechModelPaths& paths,
                                                                       QString* error) {
  if (!source) {
    if (error) *error = QStringLiteral("There is no sound input.");
    return nullptr;
  }
  auto decoder = SpeechDecoder::Create(paths, error);
  if (!decoder) return nullptr;
  return std::unique_ptr<PocketSphinxRecognizer>(new PocketSphinxRecognizer(std::move(source), std::move(decoder)));
}

PocketSphinxRecognizer::~PocketSphinxRecognizer() {
  // The order matters: first no new blocks, then the thread is stopped and waited for, because its
  // queued calls use this object and the worker through plain pointers.
  source_->Close();
  disconnect(source_.get(), nullptr, nullptr, nullptr);
  worker_->thread.quit();
  worker_->thread.wait();
  // The events still queued for this object die with it.
}

bool PocketSphinxRecognizer::SetActive(bool on) {
  if (on == worker_->active) return true;
  if (on) {
    if (!source_->Open()) {
      // Leaves a source that opened only in part closed; active stays false, so a later call tries
      // again.
      source_->Close();
      return false;
    }
    const SpeechAudioFormat format = source_->Format();
    // Queued and not called directly, so blocks already waiting are still converted in their old
    // format.
    QMetaObject::invokeMethod(worker_->context, [w = worker_.get(), format] { w->decoder->SetInputFormat(format); },
                              Qt::QueuedConnection);
  } else {
    source_->Close();
    // Blocks queued before the close are processed first, then the unfinished utterance is
    // dropped.
    QMetaObject::invokeMethod(worker_->context, [w = worker_.get()] { w->decoder->Reset(); }, Qt::QueuedConnection);
  }
  worker_->active = on;
  return true;
}

bool PocketSphinxRecognizer::IsActive() const { return worker_->active; }

// Takes effect with the next block to arrive; blocks already queued keep the state they came with.
void PocketSphinxRecognizer::SetInputDropped(bool dropped) { worker_->dropped.store(dropped); }

bool PocketSphinxRecognizer::InputDropped() const { return worker_->dropped.load(); }

void PocketSphinxRecognizer::WaitForDecoder() {
  // The empty call runs after everything queued before it, and the caller blocks until then.
  // Calling this on the worker thread would deadlock.
  QMetaObject::invokeMethod(worker_->context, [] {}, Qt::BlockingQueuedConnection);
}

}  // namespace wl
