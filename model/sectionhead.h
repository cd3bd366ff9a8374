#pragma once
// The 8-byte head of a section of a diagram stream. Every diagram file of the
// current version, every clipboard block and every undo snapshot is a run of
// these heads, each followed by count x size bytes of body; the annotation
// and trip-log parts of the model read and write their own sections with it.
#include "platform/bytestream.h"

#include <cstdint>

namespace wl {

#pragma pack(push, 1)
struct DgmSectionHeader {
  uint8_t Kind;
  uint8_t Subkind;
  uint16_t Count;  // records that follow
  uint32_t Size;   // bytes of one record
};
#pragma pack(pop)
static_assert(sizeof(DgmSectionHeader) == 8);

// Body length of a section (the trip-log point section swaps its two
// numbers; the product is the same).
// Configuration files and the settings values built like them are runs of
// blocks whose heads have this kind.
constexpr uint8_t ConfigBlockKind = 32;

inline qint64 SectionBodySize(const DgmSectionHeader& h) { return qint64(h.Count) * qint64(h.Size); }

inline void WriteSectionHead(ByteWriter& out, uint8_t kind, uint8_t subkind, uint16_t count, uint32_t size) {
  out.write(DgmSectionHeader{kind, subkind, count, size});
}

// The head at the reader's position without moving it; false when fewer
// than 8 bytes remain.
inline bool PeekSectionHead(const ByteReader& in, DgmSectionHeader& h) { return in.peek(&h, sizeof h); }

}  // namespace wl
