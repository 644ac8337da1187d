#pragma once
// The program's look: skin pictures, the one font face and the page colours every window shares.

#include <cstdint>

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "uikit/Palette.h"

class QLabel;
class QPainter;
class QRect;

namespace tellumar {

// The named skin picture at its own pixel size, rendered once and cached. Pictures come from
// the SVG sources compiled in under ":/skin/<name>.svg"; a button state picture (<base>_1, _2,
// _3) without a source of its own is derived from <base>_0. An unknown name gives a null pixmap.
QPixmap SkinImage(const QString& name);

// Forgets every rendered picture, so the next SkinImage renders again as at start-up (the
// start-up benchmark measures cold starts with it).
void ClearSkinCache();

// Names of the pictures compiled in (without state pictures derived at run time), sorted.
QStringList SkinSourceNames();

// Makes "Verdana" resolve to DejaVu Sans (its metric cousin) with CJK fallbacks. Call once per
// process before the first widget is created. Han characters take their regional shapes from the
// first CJK face: Simplified for a Simplified Chinese system, Traditional otherwise.
void InstallFonts();
void InstallFonts(int32_t systemLanguageOffset);

// The program's only face at a size in pixels.
QFont VerdanaFont(int pixelSize, bool bold);

// A label drawn in `text` on a filled `background`, as the skinned pages show their captions.
void SetLabelColours(QLabel* label, const QColor& background, const QColor& text);

// A skin picture at (0, 0), or `fallback` over `rect` when the picture is missing.
void DrawBackground(QPainter& painter, const QPixmap& picture, const QRect& rect, const QColor& fallback);

}  // namespace tellumar
