#pragma once
// Sections of diagram streams: every diagram file of the current version,
// every "QLARD Diagram" and "QLARD Intersection" clipboard block and every
// undo snapshot is a run of 8-byte heads (model/sectionhead.h), each followed
// by count x size bytes of body.
#include "model/sectionhead.h"
#include "platform/bytestream.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace wl {

enum DgmSectionKind : uint8_t {
  DgmKindNetwork = 1,
  DgmKindTripLog = 2,
  DgmKindDiagram = 4,
  DgmKindIntersection = 6,
};

#pragma pack(push, 1)
// Where a diagram window stood in the main window (section 4/0).
struct DiagramPlacementRecord {
  int32_t Left;    // negative values are stored as 0
  int32_t Top;
  int32_t Width;
  int32_t Height;
  uint8_t WindowState;  // 0 normal, 1 minimised, 2 maximised
  uint8_t Reserved;
};
static_assert(sizeof(DiagramPlacementRecord) == 18);
#pragma pack(pop)

constexpr int CurrentDgmVersion = 14;
// Index = the version choice of the save dialog.
inline constexpr int DgmFileVersions[5] = {14, 13, 12, 11, 10};
constexpr int DgmFileHeaderSize = 12;
// The least length of a plausible current-version file.
constexpr qint64 CurrentDgmMinimumLength = 4263;

// Tag byte, signature length and "QLARDgm" followed by three digits.
QByteArray DgmFileHeader(int version = CurrentDgmVersion);

// Head and count records of size bytes from data.
void WriteSection(ByteWriter& out, uint8_t kind, uint8_t subkind, uint16_t count, uint32_t size,
                  const void* data);
// A text as count = characters, size 1. The count field holds at most 65,535
// characters; a longer text is cut there.
void WriteTextSection(ByteWriter& out, uint8_t kind, uint8_t subkind, const QByteArray& text);

// A damaged or hostile stream. The text names the place; the caller adds the
// file name.
class DgmFormatError : public StreamError {
public:
  using StreamError::StreamError;
};

// Checks, before anything is read into the document, that the stream from
// the reader's position to its end (after a 12-byte file header when
// withHeader) is a whole number of complete sections, and that no section's
// count asks for more records than the remaining bytes could describe
// (count x max(size, 1); only the trip-log sections and the annotation texts,
// whose size may rightly be 0, are held to count x size). Throws
// DgmFormatError naming the first bad place; the reader's position is left
// unchanged.
void CheckSectionStream(const ByteReader& in, bool withHeader);

// Reads one head; the caller has checked the stream.
DgmSectionHeader ReadSectionHead(ByteReader& in);

// "section 6/11 at byte 4180" for messages.
QString DescribeSectionPlace(const DgmSectionHeader& h, qint64 headPosition);

}  // namespace wl
