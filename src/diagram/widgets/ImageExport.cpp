/*
 * Encodes a chart image into the bytes of a chosen file type, writes them through
 * WriteFileReplacing, and works out the type list, dialog filters and page file names that the
 * save dialog and the export use. ImageFileTypes is the one list everything indexes. The dialog's
 * filters are built from it in the same order, so a filter's position is also its type's position.
 * Every name helper finds the extension through ExtensionDot, so the leading dot of a hidden file
 * is never taken for an extension. GIF goes through the separate encoder when it is built in;
 * every other type goes through QImageWriter.
 */
#include "diagram/widgets/ImageExport.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <cstring>
#include <vector>

#include "report/SheetFile.h"

#ifdef TELLUMAR_HAVE_GIF
#include "diagram/gif/GifEncoder.h"
#endif

namespace tellumar {
namespace {

// Candidates in offer order. ImageFileTypes drops the ones this build or Qt cannot write, so an
// index into this array and an index into that list can differ.
constexpr ImageFileType kAllTypes[] = {
    {"image/bmp", "BMP", "*.BMP", "Untitled.bmp", "bmp", "bmp"},
    {"image/jpeg", "JPEG", "*.JPG;*.JPEG", "Untitled.jpg", "jpg", "jpeg"},
    {"image/gif", "GIF", "*.GIF", "Untitled.gif", "gif", "gif"},
    {"image/tiff", "TIF", "*.TIF", "Untitled.tif", "tif", "tiff"},
    {"image/png", "PNG", "*.PNG", "Untitled.png", "png", "png"},
};

bool IsGif(const ImageFileType& type) { return std::strcmp(type.format, "gif") == 0; }

bool CanWrite(const ImageFileType& type) {
  // Qt reads GIF but cannot write it; giflib does, when it is built in.
#ifdef TELLUMAR_HAVE_GIF
  if (IsGif(type)) return true;
#else
  if (IsGif(type)) return false;
#endif
  // The result depends on the image writers Qt has available at run time, so a type such as TIFF
  // may be missing on a given system.
  return QImageWriter::supportedImageFormats().contains(QByteArray(type.format));
}

// The position of the extension's dot in the file name part of `path`, or -1.
qsizetype ExtensionDot(const QString& path) {
  // Example: "dir/.hidden" gives slash 3 and dot 4, so -1. "a.b/c" has its dot before the slash,
  // so -1. "c.png" gives 1.
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  // A leading dot names a hidden file; it starts no extension.
  return dot > slash + 1 ? dot : -1;
}

// The image as the bytes of a `type` file.
bool EncodeImage(const QImage& image, const ImageFileType& type, QByteArray& bytes, QString& error) {
  if (IsGif(type)) {
#ifdef TELLUMAR_HAVE_GIF
    // Converting to 32-bit ARGB makes each pixel one uint32_t. The rows are then copied one by one
    // into a tightly packed width×height buffer for the encoder.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<uint32_t> rows(static_cast<size_t>(pixels.width()) * pixels.height());
    for (int y = 0; y < pixels.height(); ++y)
      std::memcpy(rows.data() + static_cast<size_t>(y) * pixels.width(), pixels.constScanLine(y),
                  static_cast<size_t>(pixels.width()) * 4);
    std::vector<uint8_t> gif;
    std::string cause;
    // The encoder's failure text becomes the error the caller shows.
    if (!EncodeGif(rows.data(), pixels.width(), pixels.height(), gif, cause)) {
      error = QString::fromStdString(cause);
      return false;
    }
    bytes = QByteArray(reinterpret_cast<const char*>(gif.data()), static_cast<qsizetype>(gif.size()));
    return true;
#else
    error = QStringLiteral("GIF files cannot be written by this build");
    return false;
#endif
  }
  // The writer fills `bytes` through the buffer, so nothing reaches the disk until encoding has
  // succeeded.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, type.format);
  if (writer.write(image)) return true;
  error = writer.errorString();
  return false;
}

}  // namespace

const std::vector<ImageFileType>& ImageFileTypes() {
  // The list is built once, on the first call, from the writers available at that moment. Later
  // calls return the same vector, so pointers into it stay valid for the life of the program.
  static const std::vector<ImageFileType> types = [] {
    std::vector<ImageFileType> available;
    for (const ImageFileType& type : kAllTypes) {
      if (CanWrite(type)) available.push_back(type);
    }
    return available;
  }();
  return types;
}

const ImageFileType* ImageFileTypeForPath(const QString& path) {
  const qsizetype dot = ExtensionDot(path);
  if (dot < 0) return nullptr;
  // Example: "Chart.JPEG" gives "jpeg", which is mapped to "jpg" and matches the JPEG entry. A
  // known extension whose type cannot be written gives nullptr.
  QString extension = path.mid(dot + 1).toLower();
  if (extension == QLatin1String("jpeg")) extension = QStringLiteral("jpg");
  if (extension == QLatin1String("tiff")) extension = QStringLiteral("tif");
  for (const ImageFileType& type : ImageFileTypes()) {
    if (extension == QLatin1String(type.extension)) return &type;
  }
  return nullptr;
}

QStringList ImageFileFilters() {
  QStringList filters;
  for (const ImageFileType& type : ImageFileTypes()) {
    // Example: the JPEG entry becomes "JPEG (*.JPG *.JPEG *.jpg *.jpeg)".
    const QString patterns = QString::fromLatin1(type.pattern).replace(QLatin1Char(';'), QLatin1Char(' '));
    // Both cases: names on Linux are case-sensitive, and a camera's .JPG is as common as .jpg.
    filters << QStringLiteral("%1 (%2 %3)").arg(QLatin1String(type.description), patterns, patterns.toLower());
  }
  return filters;
}

QString ReplaceExtension(const QString& name, const QString& extension) {
  const qsizetype dot = ExtensionDot(name);
  // A name with no extension gets one appended. ".profile" becomes ".profile.png", because its
  // leading dot starts no extension.
  return (dot < 0 ? name : name.left(dot)) + QLatin1Char('.') + extension;
}

QStringList PageFileNames(const QString& path, int pageCount) {
  // A count of zero or less is treated like one page.
  if (pageCount <= 1) return {path};
  const qsizetype dot = ExtensionDot(path);
  const QString base = dot < 0 ? path : path.left(dot);
  const QString extension = dot < 0 ? QString() : path.mid(dot);
  QStringList names;
  // Page numbers start at 1. A name without an extension gets only the suffix: "chart" gives
  // "chart-1", "chart-2".
  for (int page = 1; page <= pageCount; ++page) names << QStringLiteral("%1-%2%3").arg(base).arg(page).arg(extension);
  return names;
}

bool SaveImageFile(const QImage& image, const QString& path, const ImageFileType& type, QString& error) {
  QByteArray bytes;
  if (!EncodeImage(image, type, bytes, error)) return false;
  // The one rule for every file the program writes: a temporary file beside it, renamed over it.
  std::string cause;
  // encodeName gives the path in the file system's local encoding, which the byte-level writer
  // needs.
  if (WriteFileReplacing(QFile::encodeName(path).toStdString(), bytes.constData(), static_cast<size_t>(bytes.size()),
                         cause))
    return true;
  error = QString::fromStdString(cause);
  return false;
}

}  // namespace tellumar
