#pragma once
// Texts of the string table as QStrings, and the one warning dialog run modally: every sheet and
// the shell use these.

#include <QString>
#include <functional>

class QWidget;

namespace tellumar {

// Text `id` of the string table (empty when the table has none).
QString Text(int id);

// Results of the warning dialog: only kWarnConfirm counts as a yes.
inline constexpr int kWarnOk = 4097;
inline constexpr int kWarnConfirm = 4098;
inline constexpr int kWarnDecline = 4099;

// Runs the warning dialog modally over `owner`: mode 0 one button, mode 4 confirm/decline.
int ShowWarning(QWidget* owner, int mode, const QString& message);
// Asks a confirm/decline question; true only for the confirm button.
bool AskWarning(QWidget* owner, const QString& message);

// Tests answer warnings through a hook in place of the modal dialog; an empty hook restores it.
using WarningHook = std::function<int(int mode, const QString& message)>;
void SetWarningHook(WarningHook hook);

}  // namespace tellumar
