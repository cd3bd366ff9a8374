#pragma once
// File kinds: what a file holds, told by its leading bytes when it is opened
// or pasted, and by the extension of its name when it is saved. Both give the
// same code. Also the characters allowed in file names built from user text.
#include <QString>
#include <cstdint>
#include <stdexcept>

class QIODevice;

namespace wl {

enum FileKindCode : uint8_t {
  FKDiagram = 0,       // Dgm
  FKAAP = 1,           // AAP transfer file
  FKTemplate = 2,      // Tpl
  FKMetafile = 3,      // EMF (written as SVG)
  FKBitmap = 4,        // Bmp
  FKPNG = 5,           // PNG
  FKCoordinates = 6,   // Txt
  FKShape = 7,         // Shp, Shx
  FKKml = 8,           // kml
  FKGpx = 9,           // gpx
  FKDiagramText = 10,  // DgT
  FKUtdf = 11,         // combined UTDF file (CSV)
  FKMovie = 12,        // AVI
  FKConfiguration = 13,  // QlardCfg
  FKTripLog = 14,      // QlardTrip
  FKUnknown = 15,
};

// The header line of diagram text files.
inline constexpr const char* DiagramTextFileHeader = "Wendrel Diagram Text File ver.";

// The version field of a diagram signature is not a number.
class FileKindError : public std::runtime_error {
public:
  explicit FileKindError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

private:
  QString message_;
};

// Kind by content, reading the device from its start (its position is left
// anywhere). Version is written only for diagrams, AAP files and templates.
// Throws FileKindError when a diagram signature carries no decimal version.
void IdentifyFileBySignature(QIODevice& stream, int16_t& version, uint8_t& kind);
// Kind by the extension of the name; FKUnknown without one.
uint8_t FileKindFromExtension(const QString& fileName);

bool IsFileNameCharAllowed(uint8_t ch);
bool IsKmlFileNameCharAllowed(uint8_t ch);
// The characters of `text` that `allowed` accepts, judged by their
// Windows-1252 byte, in their order.
QString KeepFileNameChars(const QString& text, bool (*allowed)(uint8_t) = IsFileNameCharAllowed);
// Every refused character becomes "_".
QString MakeFileNameSafe(const QString& name);

}  // namespace wl
