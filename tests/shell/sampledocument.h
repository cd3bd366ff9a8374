#pragma once
// The sample document of the Samples folder: two crossing arterials with two
// timing plans, written by the program's own diagram-file writer. The
// make_sample_document program writes it; a test keeps the committed file
// equal to what this builds.
#include <QString>

namespace wl::test {

inline constexpr const char* SampleFileName = "Riverside.Dgm";

// Replaces the open document with the sample.
void BuildSampleDocument();
// Builds the sample and writes it; false with a message on stderr when it
// cannot be written.
bool WriteSampleDocument(const QString& fileName);

}  // namespace wl::test
