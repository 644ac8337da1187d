/*
 * Helpers for the pages: string lookup by id, label colours, skin backgrounds with a colour
 * fallback, and modal warnings that an installed hook can answer in place of the dialog.
 */
#include "app/widgets/Warn.h"

#include <QLabel>
#include <QPainter>

#include "app/StringTable.h"
#include "uikit/WarningDlg.h"

namespace tellumar {
namespace {
WarningHook& Hook() {
  // A function-local static, so the hook exists and is empty before anyone sets it.
  static WarningHook hook;
  return hook;
}
}  // namespace

QString Text(int id) {
  const char16_t* text = FindString(id);
  return text ? QString::fromUtf16(text) : QString();
}

void SetLabelColours(QLabel* label, const QColor& background, const QColor& text) {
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
    // The picture is drawn at the painter's origin at its own size; `rect` bounds only the
    // fallback fill.
    painter.drawPixmap(0, 0, picture);
  }
}

int ShowWarning(QWidget* owner, int mode, const QString& message) {
  // A set hook replaces the dialog entirely, and its return value is the result.
  if (Hook()) return Hook()(mode, message);
  CWarningDlg dlg(owner, mode);
  dlg.SetMessage(message);
  return dlg.exec();
}

bool AskWarning(QWidget* owner, const QString& message) {
  // Only a kWarnConfirm result counts as yes; any other result, from the dialog or the hook, gives
  // false.
  return ShowWarning(owner, 4, message) == kWarnConfirm;
}

void SetWarningHook(WarningHook hook) { Hook() = std::move(hook); }

}  // namespace tellumar
