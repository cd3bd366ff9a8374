#pragma once
// AAP files: the data file of the outside arterial-analysis program, one
// arterial of at most 20 signalised intersections. Read into a diagram
// window, and written from one, either new or over a reference AAP file
// whose other bytes then survive the round trip.
#include "model/intersection.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace wl {

class TDiagramForm;

inline constexpr int AAPRecordSize = 640;
inline constexpr int AAPHeadSize = 7;
inline constexpr int AAPMaxIntersections = 20;
inline constexpr int AAPWrittenVersion = 401;

// The length of an AAP file of n intersections.
constexpr qint64 AAPFileLength(int n) { return AAPHeadSize + qint64(9 + n) * AAPRecordSize; }

// Texts padded to a width with blanks (or a character); longer texts are
// returned unchanged.
QByteArray PadRightSpaces(const QByteArray& text, int width);
QByteArray PadRightWithChar(const QByteArray& text, int width, char c);
QByteArray PadLeftSpaces(const QByteArray& text, int width);
QByteArray PadLeftWithChar(const QByteArray& text, int width, char c);

// True for an AAP file of a version below 402. Otherwise says "Not an AAP
// file. " or "Your version of AAP may not be supported. " followed by the
// suffix. `quiet` only checks.
bool CheckAAPSignature(const QString& fileName, int& version, const QString& suffix, bool quiet = false);

// The compass slot (0 northbound, 1 southbound, 2 eastbound, 3 westbound) of
// an approach for a forward direction code (4 to 7; any other counts as 4).
int AAPCompassSlot(int direction, int approach);

// Decodes the three phase entries of a street (approach s = 0 or 2 and its
// opposite) into the left-turn phasings and splits of `timing`. Splits are in
// the file's unit; `splitFactor` turns them into percent. `sLetter` is the
// first letter of approach s's direction word. Returns the code of an entry
// that is no valid phase code (a warning for the caller), else empty.
QByteArray DecodeAAPPhasing(const char codes[3], const uint16_t splits[3], double splitFactor, char sLetter,
                            IntersectionTimingRecord& timing, int s);

// The three phase entries of a street: codes and splits in the file's unit.
struct AAPPhaseEntries {
  char Codes[3] = {' ', ' ', ' '};
  uint16_t Splits[3] = {0, 0, 0};
};
AAPPhaseEntries EncodeAAPPhasing(const ArterialParmRecord& arterial, const IntersectionRecord& intersection,
                                 const IntersectionTimingRecord& timing, int s, double splitFactor, char sLetter,
                                 char oLetter);

// Reads AAP file bytes into the window (an empty arterial of the current
// document) and its current plan. The AAP cycle length is returned in
// `cycle`. A file outside the format (count of 0 or above 20, too short, a
// zero cycle) throws StreamError naming the file; the window is then left
// untouched. An invalid phase code warns (unless quiet) and goes on.
void ReadAAPArtery(const QByteArray& bytes, const QString& fileName, TDiagramForm& window, double& cycle,
                   bool quiet = false);

// The bytes of the window's arterial as an AAP file, over the reference's
// bytes when there is one (empty: a new file). `targetName` gives record 1's
// file name; warnings are shown once each.
QByteArray BuildAAPFile(TDiagramForm& window, const QByteArray& reference, const QString& targetName);

// Writes the window's arterial to the file: the target is its own reference
// when it is an AAP file, otherwise the user is asked for one
// (`chooseReference` runs the file dialog; empty: none chosen). True when
// written, false when the user cancelled; file errors throw StreamError.
bool WriteAAPArtery(const QString& fileName, TDiagramForm* window, const std::function<QString()>& chooseReference);

// Opens an AAP file as an arterial: with `replace` or into an empty document
// it becomes the document, otherwise its arterial is added to the open
// document as one step to undo. A file that does not read is reported and
// leaves the document exactly as it was. `swapIn` hands over a whole new
// document (empty: ReplaceCurrentDocument).
bool OpenAAPFile(const QString& fileName, bool replace,
                 const std::function<void(std::unique_ptr<class Document>)>& swapIn = {});

}  // namespace wl
