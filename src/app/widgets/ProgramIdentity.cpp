#include "app/widgets/ProgramIdentity.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace tellumar {
namespace {

// Rendered here rather than left to Qt's SVG icon engine plugin, so a missing plugin can never
// leave the windows without an icon. The sizes cover title bars, task bars and switchers.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QPixmap RenderIcon(QSvgRenderer& renderer, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, size, size));
  return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
  QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(kDesktopId)));
  QIcon icon;
  if (!renderer.isValid()) return icon;
  for (int size : kIconSizes) icon.addPixmap(RenderIcon(renderer, size));
  return icon;
}

void SetProgramIdentity() {
  QApplication::setApplicationName(QStringLiteral("tellumar"));
  QApplication::setApplicationVersion(QStringLiteral(TELLUMAR_VERSION));
  QGuiApplication::setDesktopFileName(QLatin1String(kDesktopId));
  QApplication::setWindowIcon(ProgramIcon());
}

}  // namespace tellumar
