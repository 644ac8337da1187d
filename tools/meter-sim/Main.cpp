// tellumar-meter-sim: a Sorvandix meter on a pseudo-terminal. Prints the device to download from
// (one line), then answers until interrupted.
//
//   tellumar-meter-sim --model orlanth --seed 7 --count 50
//   tellumar-cli download NAME --port /dev/pts/N

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "meter/sim/MeterSim.h"

namespace {

// Set by OnSignal on SIGINT, SIGTERM or SIGHUP and handed to meter.Run as the flag that ends
// serving.
std::atomic<bool> g_stop{false};

// The handler only stores the flag, so it does nothing but an atomic write inside the signal
// context.
void OnSignal(int) { g_stop = true; }

constexpr const char* kUsage =
    "usage: tellumar-meter-sim [--model glucose|dovr|orlanth|veskari] [--data FILE | --seed N [--count N] [--everyday]]\n"
    "                          [--analyte 0|1|2] [--name TEXT] [--lower-case-name] [--mmol] [--pace]\n"
    "                          [--fault KIND:TARGET[.CATEGORY[.POSITION]][*TIMES]]...\n"
    "\n"
    "Prints the pseudo-terminal's device path, then serves until interrupted.\n"
    "  --data FILE       results, one a line: category,record,yyyy-mm-dd hh:mm,value\n"
    "                    (value a number, Lo. or Hi.; a panel, category 5: tc/hdl/tg)\n"
    "  --seed/--count    generated results (default seed 1, 40 results)\n"
    "  --everyday        generated results look like a household's last year up to today\n"
    "  --analyte         the one analyte of a text meter (0 glucose, 1 uric acid, 2 cholesterol)\n"
    "  --name            the model name a framed meter reports\n"
    "  --mmol            the Dovr meter reports numbers in mmol/L\n"
    "  --pace            bytes take their time on the line (10 bits a byte at the current baud)\n"
    "  --fault           kinds: noise silence checksum oversize ff-date stop;\n"
    "                    targets: handshake link mask name count record ack header\n"
    "  -h, --help        show this text\n"
    "  --version         show the version and the build date\n"
    "\n"
    "The simulator keeps no files: it never reads or writes the store of tellumar and tellumar-cli.\n";

// Every command-line mistake exits with status 2, while a data file that fails to load or a
// terminal that fails to open exits with 1.
int Usage(const std::string& message) {
  std::fprintf(stderr, "tellumar-meter-sim: %s (see tellumar-meter-sim --help)\n", message.c_str());
  return 2;
}

// Accepts only a whole decimal number within [low, high]. An empty text fails even though strtol
// yields 0, and "12x" fails because `end` stops short of the terminator. For example, "70000" for
// --count fails against the 0xFFFF limit. `value` is written even when the check fails.
bool ParseNumber(const std::string& text, long low, long high, long& value) {
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tellumar::sim;
  SimOptions options;
  std::string dataFile;
  long seed = 1, count = 40;
  bool everyday = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the argument after the option and advances `i` past it, so the loop never reads it as
    // an option; false when the option is the last argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string text, error;
    long number = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::puts("tellumar-meter-sim " TELLUMAR_VERSION " (built " TELLUMAR_BUILD_DATE ")");
      return 0;
    } else if (arg == "--model") {
      if (!value(text) || !ParseModel(text, options.model)) return Usage("--model needs glucose, dovr, orlanth or veskari");
    } else if (arg == "--data") {
      if (!value(dataFile)) return Usage("--data needs a file");
    } else if (arg == "--seed") {
      if (!value(text) || !ParseNumber(text, 0, 0xFFFFFFFFL, seed)) return Usage("--seed needs a number");
    } else if (arg == "--count") {
      if (!value(text) || !ParseNumber(text, 0, 0xFFFF, count)) return Usage("--count needs a number up to 65535");
    } else if (arg == "--everyday") {
      everyday = true;
    } else if (arg == "--analyte") {
      if (!value(text) || !ParseNumber(text, 0, 2, number)) return Usage("--analyte needs 0, 1 or 2");
      options.analyte = static_cast<int>(number);
    } else if (arg == "--name") {
      if (!value(options.modelName)) return Usage("--name needs a text");
    } else if (arg == "--lower-case-name") {
      options.lowerCaseName = true;
    } else if (arg == "--mmol") {
      options.mmolUnits = true;
    } else if (arg == "--pace") {
      options.pace = true;
    } else if (arg == "--fault") {
      // Each --fault appends one more fault, so repeated options pile up in the order given.
      Fault fault;
      if (!value(text)) return Usage("--fault needs KIND:TARGET");
      if (!ParseFault(text, fault, error)) return Usage(error);
      options.faults.push_back(fault);
    } else {
      return Usage("unknown option " + arg);
    }
  }

  // A data file takes over completely: --seed, --count and --everyday are then ignored.
  if (!dataFile.empty()) {
    std::string error;
    if (!LoadResultsFile(dataFile, options.results, error)) {
      std::fprintf(stderr, "tellumar-meter-sim: %s\n", error.c_str());
      return 1;
    }
  } else {
    // A negative analyte is treated as not given: Dovr then defaults to 1 and every other model to
    // 0.
    const int analyte = options.analyte < 0 ? (options.model == SimModel::Dovr ? 1 : 0) : options.analyte;
    if (everyday) {
      // The generated year ends on the local date of today, so the same seed gives different
      // results on different days.
      const std::time_t now = std::time(nullptr);
      std::tm today{};
      localtime_r(&now, &today);
      options.results = GenerateEverydayResults(options.model, static_cast<uint32_t>(seed), static_cast<int>(count),
                                                today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, analyte);
    } else {
      options.results = GenerateResults(options.model, static_cast<uint32_t>(seed), static_cast<int>(count), analyte);
    }
  }

  CMeterSim meter(options);
  // The model may drop results it cannot send; the shortfall is only reported, and serving goes on
  // with what is left.
  const size_t held = options.results.size(), sent = meter.SentResults().size();
  if (sent < held)
    std::fprintf(stderr, "tellumar-meter-sim: %zu of %zu results cannot be sent by this model and are left out\n",
                 held - sent, held);
  std::string error;
  // The terminal is opened before the handlers are installed and before anything is printed, so a
  // failure leaves stdout empty.
  if (!meter.Open(error)) {
    std::fprintf(stderr, "tellumar-meter-sim: %s\n", error.c_str());
    return 1;
  }
  // With sa_flags left at zero there is no SA_RESTART, so a blocking call interrupted by one of
  // these signals returns EINTR instead of resuming.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // The device path is the only line on stdout. It is flushed at once because stdout is fully
  // buffered when it is a pipe, and the reader needs the path before the meter starts serving.
  std::printf("%s\n", meter.SlavePath().c_str());
  std::fflush(stdout);
  meter.Run(g_stop);
  return 0;
}
