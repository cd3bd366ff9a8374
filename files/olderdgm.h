#pragma once
// Diagram files of the versions before the section format: 11 to 13, fixed
// blocks without section heads, and 10, a sequence of 288-byte records. Both
// hold one timing plan only, the one current when they were written.
#include "files/fileloadingparser.h"

#include <QByteArray>

namespace wl {

class TDiagramForm;

// The whole document (nullptr) or one diagram in version 11, 12 or 13.
QByteArray WriteDgmStreamV11(TDiagramForm* diagram, int version);
// Reads a file of version 11 to 13 from its start through the parser. A
// truncated or damaged file throws StreamError naming the place; the parser
// has then been given part of the file, so readers beside an open document
// check the stream in a document of their own first.
void ReadDgmStreamV11(ByteReader& in, int version, TFileLoadingParser& parser);

// Version 10 (the whole document or one diagram), and every version up to 10.
QByteArray WriteDgmStreamV10(TDiagramForm* diagram);
void ReadLegacyDgmStream(ByteReader& in, int version, TFileLoadingParser& parser);
// Record size of a version up to 10.
int LegacyRecordSize(int version);
// Older files' lost times: every member of an Everything or All Timings ring
// that crosses the arterial of b takes b's lost times on the matching
// approaches (for the diagrams from `first` to the end of the ring).
void SynchronizeLegacyLostTimes(TDiagramForm* first);
// Bits of the old bit fields.
bool IsLaneSharedBit(uint8_t bits, int n);
void SetLaneSharedBit(uint8_t& bits, int n, bool on);
bool IsSplitFixedBit(uint8_t bits, int n);
void SetSplitFixedBit(uint8_t& bits, int n, bool on);

// The primary screen, for the scales that files older than version 5 were
// fitted to. The composition root installs the real one.
struct ScreenMetrics {
  double PixelsPerInchX = 0;
  double PixelsPerInchY = 0;
  int Width = 0;   // pixels
  int Height = 0;
};
using ScreenMetricsFn = ScreenMetrics (*)();
void installScreenMetrics(ScreenMetricsFn fn);
ScreenMetrics CurrentScreenMetrics();
// The horizontal scale an old file's diagram was fitted to on that screen,
// and the vertical scale of a cycle; 0 when the screen is not known.
double ComputeLegacyHScale(const TDiagramForm& diagram);
double ComputeLegacyVScale(double cycle);

// The least length of a plausible file of an older version (backups).
qint64 LegacyDgmMinimumLength(int version);

// The writer and the reader handed to installOlderDgmFormats.
QByteArray WriteOlderDgmStream(TDiagramForm* diagram, int version);
void ReadOlderDgmStream(ByteReader& in, int version, TFileLoadingParser& parser);
void InstallOlderDgmFormats();

}  // namespace wl
