#pragma once
// A fresh document whose undo steps go to a list the test reads and undoes.
#include "editing/undooperations.h"
#include "model/documentfixture.h"
#include "model/undohooks.h"
#include "support/testsupport.h"

#include <memory>

namespace wl::test {

class RecordingDocumentTest : public DocumentTest {
protected:
  void SetUp() override {
    DocumentTest::SetUp();
    recorder = std::make_unique<UndoListRecorder>(&list);
    installed = std::make_unique<ScopedInstall>(installUndoRecorder, recorder.get());
  }
  void TearDown() override {
    list.Clear();
    installed.reset();
    recorder.reset();
    DocumentTest::TearDown();
  }
  TUndoList list;
  std::unique_ptr<UndoListRecorder> recorder;
  std::unique_ptr<ScopedInstall> installed;
  ScriptedPrompts prompts;
};

}  // namespace wl::test
