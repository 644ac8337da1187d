/*
 * Loads skin pictures by name from SVG resources under ":/skin", each rendered at its default
 * size. State pictures _1 to _3 that have no file of their own are derived from the matching _0
 * picture. Results are kept as pixmaps in one process-wide hash, misses included, and a post
 * routine empties it when the application object goes. The file also sets up Verdana font
 * substitution and provides small helpers for fonts, label colours and backgrounds.
 */
#include "uikit/Skin.h"

#include "text/StringTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

namespace tellumar {
namespace {

QImage RenderSvg(const QString& path) {
  QSvgRenderer renderer(path);
  // An invalid or zero-size SVG yields a null image.
  if (!renderer.isValid()) return {};
  const QSize size = renderer.defaultSize();
  if (size.isEmpty()) return {};
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A transparent fill keeps areas the SVG does not paint see-through.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return image;
}

// Button state pictures without a source of their own are the normal picture pressed in by a
// pixel and darkened (1), lit (2), or both (3), so a new button needs one drawing only.
QImage DeriveState(const QImage& normal, int state) {
  QImage out(normal.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  const bool pressed = state == 1 || state == 3;
  // The pressed offset drops the picture's last column and row and leaves a transparent first
  // column and row.
  painter.drawImage(pressed ? QPoint(1, 1) : QPoint(0, 0), normal);
  // SourceAtop tints only pixels that already hold picture, so transparent areas stay transparent.
  painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  if (state == 1) painter.fillRect(out.rect(), kPressedShade);
  if (state == 2) painter.fillRect(out.rect(), kHoverLight);
  if (state == 3) painter.fillRect(out.rect(), kPressedHoverShade);
  return out;
}

QImage LoadSkin(const QString& name) {
  const QString path = QStringLiteral(":/skin/%1.svg").arg(name);
  // A file of the name's own always wins over a derived picture.
  if (QFile::exists(path)) return RenderSvg(path);
  static const QString suffixes[] = {QStringLiteral("_1"), QStringLiteral("_2"),
                                     QStringLiteral("_3")};
  for (int state = 1; state <= 3; ++state) {
    if (!name.endsWith(suffixes[state - 1])) continue;
    // The name loses its two-character suffix; for example, "btn_2" renders "btn_0.svg" and lights
    // it.
    const QString normal = QStringLiteral(":/skin/%1_0.svg").arg(name.left(name.size() - 2));
    if (!QFile::exists(normal)) return {};
    const QImage image = RenderSvg(normal);
    // A failed render stays null instead of being derived.
    return image.isNull() ? image : DeriveState(image, state);
  }
  // Names with no file and no state suffix give a null image.
  return {};
}

QHash<QString, QPixmap>& Cache() {
  static QHash<QString, QPixmap> cache;
  return cache;
}

}  // namespace

// Pixmaps belong to the application object: they go with it, not at static destruction.
void ClearSkinCache() { Cache().clear(); }

QPixmap SkinImage(const QString& name) {
  QHash<QString, QPixmap>& cache = Cache();
  // The static initialiser registers the clearing routine once, on the first lookup.
  static const bool routine = (qAddPostRoutine(ClearSkinCache), true);
  (void)routine;
  auto it = cache.constFind(name);
  // Misses are stored as null pixmaps, so a missing name is not searched for again.
  if (it != cache.constEnd()) return *it;
  QPixmap pixmap = QPixmap::fromImage(LoadSkin(name));
  cache.insert(name, pixmap);
  return pixmap;
}

QStringList SkinSourceNames() {
  QStringList names;
  const QDir dir(QStringLiteral(":/skin"));
  for (const QString& file : dir.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
    names << file.chopped(4);
  return names;
}

void InstallFonts() { InstallFonts(SystemLanguageOffset()); }

void InstallFonts(int32_t systemLanguageOffset) {
  const QString traditional = QStringLiteral("Noto Sans CJK TC");
  const QString simplified = QStringLiteral("Noto Sans CJK SC");
  const bool simplifiedFirst = systemLanguageOffset == kLanguageSimplifiedChinese;
  // Removing first keeps repeated calls from piling up substitutes. DejaVu Sans always comes
  // first, then the simplified Chinese font only for that system language, otherwise the
  // traditional one.
  QFont::removeSubstitutions(QStringLiteral("Verdana"));
  QFont::insertSubstitutions(QStringLiteral("Verdana"),
                             {QStringLiteral("DejaVu Sans"), simplifiedFirst ? simplified : traditional,
                              simplifiedFirst ? traditional : simplified});
}

QFont VerdanaFont(int pixelSize, bool bold) {
  QFont font(QStringLiteral("Verdana"));
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

void SetLabelColours(QLabel* label, const QColor& background, const QColor& text) {
  // Without auto-fill the label never paints its Window colour.
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, text);
  label->setPalette(palette);
}

void DrawBackground(QPainter& painter, const QPixmap& picture, const QRect& rect, const QColor& fallback) {
  if (picture.isNull()) {
    painter.fillRect(rect, fallback);
  } else {
    // The picture is drawn unscaled from the origin; rect bounds only the fallback fill.
    painter.drawPixmap(0, 0, picture);
  }
}

}  // namespace tellumar
