#pragma once
// The sample document of the Samples folder: two crossing arterials with two
// timing plans, and the example of the examples folder: one arterial shown as
// a platoon-progression diagram. Both are written by the program's own
// diagram-file writer; the make_sample_document program writes them and tests
// keep the committed files equal to what these build.
#include <QString>

namespace wl::test {

inline constexpr const char* SampleFileName = "Riverside.Dgm";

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
