#pragma once
// What every fuzz target needs: a headless start (an application object,
// the settings store in a temporary folder, prompts answered by a script and
// recorded), files for the readers that take a name, and the report of a
// broken promise, which ends the run as a finding.
#include "platform/prompt.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace wl::fuzz {

// Once per process; later calls do nothing. A target whose reader lays out
// text or measures fonts asks for the GUI application (offscreen).
void Initialize(bool gui = false);

// The installed prompter; each input starts by clearing it.
ScriptedPrompter& Prompts();

// A file of the given name in the process's temporary folder, holding bytes.
QString WriteTempFile(const QString& name, const QByteArray& bytes);
QString TempFolder();

QByteArray Bytes(const uint8_t* data, size_t size);

// Prints which promise failed and why, then aborts (libFuzzer keeps the input).
[[noreturn]] void Broken(const char* promise, const QString& detail = {});

}  // namespace wl::fuzz

// A promise of the reader under test.
#define FUZZ_PROMISE(condition, ...)                                     \
  do {                                                                   \
    if (!(condition)) ::wl::fuzz::Broken(#condition, ##__VA_ARGS__);     \
  } while (0)
