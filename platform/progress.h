#pragma once
// Long work (the import of a large file) tells how far it got and learns
// whether the user cancelled. The program shows a window with a bar and
// Cancel once the work has run half a second; without one nothing shows and
// nothing cancels.
#include <QString>
#include <QtGlobal>

namespace wl {

class WorkProgress {
public:
  virtual ~WorkProgress() = default;
  // The work starts: `total` steps (bytes of a file, lines of a table).
  virtual void begin(const QString& caption, qint64 total) = 0;
  // `done` of the steps are done; false once the user has cancelled.
  virtual bool advance(qint64 done) = 0;
  virtual void end() = 0;
};
void installWorkProgress(WorkProgress* progress);
WorkProgress& workProgress();

// One piece of long work for the life of the object.
class ProgressScope {
public:
  ProgressScope(const QString& caption, qint64 total) : progress_(workProgress()) { progress_.begin(caption, total); }
  ~ProgressScope() { progress_.end(); }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
  // False once the user has cancelled. Cheap: the window is asked only at
  // every 256th call.
  bool advance(qint64 done) {
    if (cancelled_) return false;
    if (++calls_ % 256 != 0) return true;
    cancelled_ = !progress_.advance(done);
    return !cancelled_;
  }
  // The same for work of few, long steps: asks the window every time.
  bool step(qint64 done) {
    if (!cancelled_) cancelled_ = !progress_.advance(done);
    return !cancelled_;
  }
  bool cancelled() const { return cancelled_; }

private:
  WorkProgress& progress_;
  unsigned calls_ = 0;
  bool cancelled_ = false;
};

}  // namespace wl
