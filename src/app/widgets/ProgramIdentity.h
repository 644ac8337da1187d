#pragma once
// How the desktop knows the program: its name, version, desktop entry id and icon.

#include <QIcon>

namespace tellumar {

// The reverse-DNS id of the installed desktop entry, metainfo and icon. Docks and task bars on
// Wayland match a window to its entry (and so to its icon) by this id alone.
inline constexpr char kDesktopId[] = "org.tellumar.Tellumar";

// The program's icon, drawn from the same SVG that is installed into the icon theme.
QIcon ProgramIcon();

// Application name, version, desktop entry id and the icon every window carries. Call once,
// right after the QApplication is made.
void SetProgramIdentity();

}  // namespace tellumar
