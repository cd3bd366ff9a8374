#pragma once
// The sample document of the Samples folder: two crossing arterials with two
// timing plans, and the example of the examples folder: one arterial shown as
// a platoon-progression diagram. Both are written by the program's own
// diagram-file writer; the make_sample_document program writes them and tests
// keep the committed files equal to what these build.
#include <QDir>
#include <QFile>
#include <QString>

namespace wl::test {

inline constexpr const char* SampleFileName = "Riverside.Dgm";

#ifdef WENDREL_SOURCE_DIR
// Copies the committed sample into the folder, for a test to open and change;
// the copy's path, or an empty string when it cannot be copied.
inline QString CopySampleInto(const QString& folder) {
  const QString copy = QDir(folder).filePath(QLatin1String(SampleFileName));
  return QFile::copy(QStringLiteral(WENDREL_SOURCE_DIR "/Samples/") + QLatin1String(SampleFileName), copy) ? copy
                                                                                                         : QString();
}
#endif

// Replaces the open document with the sample.
void BuildSampleDocument();
// Builds the sample and writes it; false with a message on stderr when it
// cannot be written.
bool WriteSampleDocument(const QString& fileName);

inline constexpr const char* PlatoonExampleFileName = "CedarAvenuePlatoons.Dgm";

// Replaces the open document with the platoon-progression example.
void BuildPlatoonExample();
bool WritePlatoonExample(const QString& fileName);

}  // namespace wl::test
