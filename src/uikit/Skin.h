#pragma once
// The program's look: skin pictures, the one font face and the page colours every window shares.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QLabel;
class QPainter;
class QRect;

namespace tellumar {

// Page colours. Window colours come as RGB, drawing colours as 0xAARRGGBB (see Draw.h).
inline const QColor kDeepBlue{0, 45, 102};     // dialog bodies, odd list rows, message labels
inline const QColor kBlue{14, 79, 151};        // home page label bars (top row)
inline const QColor kMidBlue{50, 108, 173};    // home page label bars (bottom row)
inline const QColor kSoftBlue{68, 120, 182};   // function page return label
inline const QColor kLightPage{240, 249, 253}; // sheet and check box background, even list rows
inline const QColor kLightPage2{244, 251, 254};
inline const QColor kLabelGrey{110, 110, 110}; // check box captions
inline const QColor kWhite{255, 255, 255};

// The named skin picture at its own pixel size, rendered once and cached. Pictures come from
// the SVG sources compiled in under ":/skin/<name>.svg"; a button state picture (<base>_1, _2,
// _3) without a source of its own is derived from <base>_0. An unknown name gives a null pixmap.
QPixmap SkinImage(const QString& name);

// Names of the pictures compiled in (without state pictures derived at run time), sorted.
QStringList SkinSourceNames();

// Makes "Verdana" resolve to DejaVu Sans (its metric cousin) with CJK fallbacks. Call once per
// process before the first widget is created.
void InstallFonts();

// The program's only face at a size in pixels.
QFont VerdanaFont(int pixelSize, bool bold);

// A label drawn in `text` on a filled `background`, as the skinned pages show their captions.
void SetLabelColours(QLabel* label, const QColor& background, const QColor& text);

// A skin picture at (0, 0), or `fallback` over `rect` when the picture is missing.
void DrawBackground(QPainter& painter, const QPixmap& picture, const QRect& rect, const QColor& fallback);

}  // namespace tellumar
