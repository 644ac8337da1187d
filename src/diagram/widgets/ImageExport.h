#pragma once
// Writing chart pages to image files: the file types offered, the names of the files an export
// writes, and a save that never leaves a broken file under the chosen name.

#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

namespace tellumar {

struct ImageFileType {
  const char* mime;         // "image/png"
  const char* description;  // "PNG", as the type list shows it
  const char* pattern;      // "*.PNG"
  const char* defaultName;  // "Untitled.png"
  const char* extension;    // "png", set on the name when the type is picked
  const char* format;       // the writer's format name
};

// The types this system can write, in the order offered: BMP, JPEG, GIF, TIFF, PNG (a type whose
// writer is missing is left out).
const std::vector<ImageFileType>& ImageFileTypes();

// The type a file name's extension asks for (bmp, jpg/jpeg, gif, tif/tiff, png; any case), or
// nullptr.
const ImageFileType* ImageFileTypeForPath(const QString& path);

// "PNG (*.PNG)" entries, one per type, for the save dialog.
QStringList ImageFileFilters();

// The name with its extension replaced by `extension`, or `extension` appended when the name has
// none: "report" -> "report.png", "chart.jpeg" -> "chart.png".
QString ReplaceExtension(const QString& name, const QString& extension);

// The files an export of `pageCount` pages writes to: the path itself for one page, else the
// name split at its last dot with "-1", "-2" ... before the extension ("chart.jpeg" gives
// "chart-1.jpeg" and "chart-2.jpeg").
QStringList PageFileNames(const QString& path, int pageCount);

// Writes the image as `type` to a temporary file beside `path` and renames it into place. On
// failure `path` keeps what it held, no temporary file is left, and `error` says why.
bool SaveImageFile(const QImage& image, const QString& path, const ImageFileType& type, QString& error);

}  // namespace tellumar
