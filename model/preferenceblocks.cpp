/*
 * Moves the preference records between the live settings and the blocks of a configuration file,
 * each block a section head followed by raw records. Writing uses the sizes of the current
 * structs, while reading goes by the size and count in the head, so that shorter or longer records
 * still load. Reading changes the process-wide records directly and then normalises the layout and
 * desktop ones. An id outside the six writes nothing, and on reading it leaves the reader where it
 * was.
 */
#include "model/preferenceblocks.h"

#include "model/preferences.h"

#include <algorithm>

namespace wl {

namespace {

template <class T>
void writeRecordBlock(ByteWriter& out, uint8_t id, const T& record) {
  WriteSectionHead(out, ConfigBlockKind, id, 1, uint32_t(sizeof(T)));
  out.write(record);
}

// The first record of the block over `record`; the other records skipped.
template <class T>
void readFirstRecord(ByteReader& in, const DgmSectionHeader& head, T& record) {
  if (head.Count == 0) return;
  // Starts from the current values, so that fields beyond a shorter stored record keep them. The
  // live record is replaced only after the read and the skip have returned.
  T read = record;
  in.readRecord(read, head.Size);
  in.skip(qint64(head.Count - 1) * qint64(head.Size));
  record = read;
}

}  // namespace

bool IsPreferenceConfigBlock(int id) {
  return id == CBUnitsOfMeasure || id == CBLayoutOptions || id == CBDiagramColors || id == CBDefaultParameters ||
         id == CBDesktopOptions || id == CBTripLogPlotFonts;
}

void WritePreferenceBlock(ByteWriter& out, uint8_t id) {
  switch (id) {
    case CBUnitsOfMeasure: writeRecordBlock(out, id, UnitPrefs); break;
    case CBLayoutOptions: writeRecordBlock(out, id, LayoutPrefs); break;
    case CBDiagramColors: writeRecordBlock(out, id, DiagramColors); break;
    case CBDefaultParameters: writeRecordBlock(out, id, DefaultPrefs); break;
    case CBDesktopOptions: writeRecordBlock(out, id, DesktopPrefs); break;
    case CBTripLogPlotFonts:
      WriteSectionHead(out, ConfigBlockKind, id, uint16_t(TripLogPlotFontPrefs.size()), uint32_t(sizeof(PlotFontRecord)));
      for (const PlotFontRecord& f : TripLogPlotFontPrefs) out.write(f);
      break;
    default: break;
  }
}

void ReadPreferenceBlock(ByteReader& in, const DgmSectionHeader& head) {
  switch (head.Subkind) {
    case CBUnitsOfMeasure: readFirstRecord(in, head, UnitPrefs); break;
    case CBLayoutOptions:
      readFirstRecord(in, head, LayoutPrefs);
      // A zero or negative count falls back to 8, the record's default.
      if (LayoutPrefs.GradientColorCount < 1) LayoutPrefs.GradientColorCount = 8;
      break;
    case CBDiagramColors: readFirstRecord(in, head, DiagramColors); break;
    case CBDefaultParameters: readFirstRecord(in, head, DefaultPrefs); break;
    case CBDesktopOptions:
      readFirstRecord(in, head, DesktopPrefs);
      RepairDesktopOptions(DesktopPrefs);
      break;
    case CBTripLogPlotFonts: {
      // Checked whole first, so that a short block changes no font.
      if (!in.fits(head.Count, head.Size) || SectionBodySize(head) > in.remaining())
        in.require(SectionBodySize(head), "the trip-log plot fonts");
      const int count = std::min<int>(head.Count, int(TripLogPlotFontPrefs.size()));
      for (int i = 0; i < count; ++i) {
        PlotFontRecord f = TripLogPlotFontPrefs[size_t(i)];
        in.readRecord(f, head.Size);
        TripLogPlotFontPrefs[size_t(i)] = f;
      }
      // Stored fonts beyond the array are passed over; with no surplus the skip is zero.
      in.skip(qint64(head.Count - count) * qint64(head.Size));
      break;
    }
    default: break;
  }
}

}  // namespace wl
