#pragma once
// Undo steps of the changes to the document's trip logs. A log is found
// again by its index in the collection; a deleted log is kept by its step
// until the step is undone (then the collection has it again) or dropped
// (then it is freed).
#include "editing/undolist.h"
#include "gps/triplog.h"

#include <QString>
#include <memory>
#include <vector>

namespace wl {

class TUndoDeleteTripLog : public TUndoOperation {
public:
  TUndoDeleteTripLog(int index, std::unique_ptr<TTripLog> log);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Delete Trip Log"); }

private:
  int index_;
  std::unique_ptr<TTripLog> log_;
};

// Every log of the list at once; undoing puts each back at its index.
class TUndoDeleteAllTripLogs : public TUndoOperation {
public:
  explicit TUndoDeleteAllTripLogs(std::vector<std::unique_ptr<TTripLog>> logs);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Delete Trip Log"); }

private:
  std::vector<std::unique_ptr<TTripLog>> logs_;  // in list order
};

// Removes the logs added since it was made (an import that added nothing
// removes nothing; one that added several removes them all).
class TUndoImportTripLog : public TUndoOperation {
public:
  TUndoImportTripLog();
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Import Trip Log"); }

protected:
  int count_;
};

class TUndoPasteTripLog : public TUndoImportTripLog {
public:
  QString Description() const override { return QStringLiteral("Paste Trip Log"); }
};

class TUndoSplitTripLog : public TUndoOperation {
public:
  explicit TUndoSplitTripLog(int index);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Split Trip Log"); }

private:
  int index_;
  // The points as they were: rebasing single-precision times to the second
  // log's start and back would lose their last bits.
  TTripLog::TTripLogPointArray points_;
};

class TUndoJoinTripLog : public TUndoOperation {
public:
  // The appended log was at appendedIndex and is already out of the list.
  TUndoJoinTripLog(int firstIndex, int appendedIndex, std::unique_ptr<TTripLog> appended);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Join Trip Log"); }

private:
  TUndoDeleteTripLog deleted_;
  int firstIndex_;
  size_t pointCount_ = 0;
  TSignatureState signatureState_ = DSUnsigned;
};

class TUndoDisableTripLogPoints : public TUndoOperation {
public:
  explicit TUndoDisableTripLogPoints(int index);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Toggle Trip Log Points"); }

private:
  int index_;
  std::vector<int> disabled_;
};

class TUndoFilterTripLog : public TUndoOperation {
public:
  explicit TUndoFilterTripLog(int index);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Filter Trip Log"); }

private:
  int index_;
  TTripLog::TTripLogPointArray points_;
};

class TUndoRenameTripLog : public TUndoOperation {
public:
  explicit TUndoRenameTripLog(int index);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Trip Log Rename"); }

private:
  int index_;
  QString name_;
};

class TUndoChangeTripLog : public TUndoOperation {
public:
  explicit TUndoChangeTripLog(int index);
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Trip Log Change"); }

private:
  int index_;
  TTripLogHeader header_;
  QString note_;
};

class TUndoChangeMultiTripLogs : public TUndoOperation {
public:
  TUndoChangeMultiTripLogs();
  bool Undo() override;
  QString Description() const override { return QStringLiteral("Change to Trip Logs"); }

private:
  std::vector<TTripLogHeader> headers_;
};

}  // namespace wl
