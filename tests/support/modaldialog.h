#pragma once
// Scripts the modal dialog that a command is about to open: the script runs
// on it once its event loop runs.
#include <QApplication>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace wl::test {

template <typename D>
void onNextModal(std::function<void(D&)> script) {
  QTimer::singleShot(0, [script] {
    auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog) << "no modal dialog of the expected kind";
    script(*dialog);
  });
}

}  // namespace wl::test
