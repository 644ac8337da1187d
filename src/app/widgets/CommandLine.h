#pragma once
// What the desktop program's command line asks for before any window exists. It takes no
// arguments of its own beyond --help and --version; Qt's common options pass through to Qt.

#include <iosfwd>

namespace tellumar {

inline constexpr int kStartProgram = -1;

// Answers --help and --version on `out`, refuses anything it does not know with one line on
// `err`. Returns kStartProgram to go on, else the exit status (0 answered, 2 wrong command line).
// Runs before QApplication exists, so it needs no display, and it never opens the store.
int HandleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace tellumar
