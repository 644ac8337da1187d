/*
 * Sends each warning to a test's hook when one is set, else runs a modal CWarningDlg; the hook
 * sits in one function-local static.
 */
#include "uikit/Warn.h"

#include "text/StringTable.h"
#include "uikit/WarningDlg.h"

namespace tellumar {
namespace {
WarningHook& Hook() {
  static WarningHook hook;
  return hook;
}
}  // namespace

QString Text(int id) {
  const char16_t* text = FindString(id);
  return text ? QString::fromUtf16(text) : QString();
}

int ShowWarning(QWidget* owner, int mode, const QString& message) {
  // With a hook set no dialog opens, and the hook's return value is the result.
  if (Hook()) return Hook()(mode, message);
  CWarningDlg dlg(owner, mode);
  dlg.SetMessage(message);
  return dlg.exec();
}

bool AskWarning(QWidget* owner, const QString& message) {
  return ShowWarning(owner, kWarnModeConfirm, message) == kWarnConfirm;
}

void SetWarningHook(WarningHook hook) { Hook() = std::move(hook); }

}  // namespace tellumar
