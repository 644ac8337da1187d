#pragma once
// Texts of the string table as QStrings, and the one warning dialog run modally: every sheet and
// the shell use these.

#include <QString>
#include <functional>

class QWidget;

namespace tellumar {

// Text `id` of the string table (empty when the table has none).
QString Text(int id);

// The warning dialog's two modes: one acknowledge button, or a confirm/decline pair.
inline constexpr int kWarnModeOk = 0;
inline constexpr int kWarnModeConfirm = 4;

// Results of the warning dialog: the id of the button pressed, or what Enter and Escape give.
// Only kWarnConfirm counts as a yes.
inline constexpr int kWarnEnter = 1;
inline constexpr int kWarnEscape = 2;
inline constexpr int kWarnOk = 4097;
inline constexpr int kWarnConfirm = 4098;
inline constexpr int kWarnDecline = 4099;

// Runs the warning dialog modally over `owner` in one of the two modes.
int ShowWarning(QWidget* owner, int mode, const QString& message);
// Asks a confirm/decline question; true only for the confirm button.
bool AskWarning(QWidget* owner, const QString& message);

// Tests answer warnings through a hook in place of the modal dialog; an empty hook restores it.
using WarningHook = std::function<int(int mode, const QString& message)>;
void SetWarningHook(WarningHook hook);

}  // namespace tellumar
