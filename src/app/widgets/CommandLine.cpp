#include "app/widgets/CommandLine.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>

#include "store/Store.h"

namespace tellumar {
namespace {

// The options every Qt program accepts (QGuiApplication and QApplication parse them out of argv).
// A desktop or session manager may pass them, so they must not be taken for mistakes.
constexpr std::string_view kQtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "display", "geometry", "name", "title", "style", "stylesheet",
    "qmljsdebugger", "dialogs", "fontengine"};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

template <size_t N>
bool Contains(const std::string_view (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Qt reads "-name" and "--name" alike, and "-name=value" as well as "-name value".
std::string_view QtOptionName(std::string_view arg) {
  arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
  return arg.substr(0, arg.find('='));
}

// The argument as it may stand in a one-line message: a line break or other control byte in it
// (a pasted name, a script's mistake) would otherwise split the message.
std::string OneLine(std::string_view arg) {
  std::string line;
  for (char c : arg) {
    const auto byte = static_cast<unsigned char>(c);
    line += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  return line;
}

void PrintHelp(std::ostream& out) {
  out << "usage: tellumar [--help | --version] [Qt options]\n"
         "\n"
         "Sorvandix Tellumar: download the results of a Sorvandix blood-test meter into your account,\n"
         "read them as a report, print them, export them to a spreadsheet and view them as charts.\n"
         "\n"
         "options:\n"
         "  -h, --help   show this text and exit\n"
         "  --version    show the version and the build date and exit\n"
         "  Qt's common options (-platform NAME, -style NAME, -reverse, ...) work as in every Qt program.\n"
         "\n"
         "environment:\n"
         "  TELLUMAR_METER_PORT=DEVICE  the download page takes DEVICE (a serial port or a pseudo-terminal)\n"
         "                              for the meter's cable and does not look for Bluetooth\n"
         "\n"
         "The store: "
      << CStore(GetDocumentsFolder()).DataFolder()
      << "\n"
         "  the QVR folder of your documents folder (XDG_DOCUMENTS_DIR in ~/.config/user-dirs.dirs,\n"
         "  else ~/Documents), shared with tellumar-cli.\n";
}

}  // namespace

int HandleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintHelp(out);
      return 0;
    }
    if (arg == "--version") {
      out << "tellumar " TELLUMAR_VERSION " (built " TELLUMAR_BUILD_DATE ")\n";
      return 0;
    }
    const bool option = arg.size() > 1 && arg[0] == '-';
    const std::string_view name = option ? QtOptionName(arg) : std::string_view{};
    if (option && Contains(kQtFlags, name)) continue;
    if (option && Contains(kQtOptionsWithValue, name)) {
      if (arg.find('=') == std::string_view::npos) {
        if (i + 1 >= argc) {
          err << "tellumar: option " << OneLine(arg) << " needs a value (see tellumar --help)\n";
          return 2;
        }
        ++i;
      }
      continue;
    }
    err << "tellumar: " << (option ? "unknown option " : "unexpected argument ") << OneLine(arg)
        << " (see tellumar --help)\n";
    return 2;
  }
  return kStartProgram;
}

}  // namespace tellumar
