#pragma once
// A Sorvandix meter on a pseudo-terminal. The simulator holds the master side, the program under
// test opens the slave side as if it were the cable's serial port, and the simulator answers the
// way the meters do: the framed protocol (Orlanth, Veskari) or the line protocol (glucose meter,
// Dovr). It can be told to misbehave the way worn cables and old firmware do.
//
// A framed meter never reacts to ENQ and a text meter never reacts to a framed request, so the
// program's detection falls through from one protocol to the other exactly as with real meters.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tellumar::sim {

enum class SimModel {
  Glucose,  // line protocol, header variant 1 (type character)
  Dovr,     // line protocol, header variant 2 (analyte name line), "Lo."/"Hi." and units
  Orlanth,  // framed protocol, model name "Orlanth"
  Veskari,  // framed protocol, model name "Veskari-E2"
};

// "glucose", "dovr", "orlanth", "veskari" (any case); false for another name.
bool ParseModel(const std::string& text, SimModel& model);
const char* ModelKey(SimModel model);
bool IsFramed(SimModel model);

inline constexpr int kSimLow = -1;   // shown by the meter as "Lo."
inline constexpr int kSimHigh = -2;  // "Hi."

// One result as the meter keeps it. Values are the meter's raw numbers (uric acid in tenths of
// mg/dL, the others in mg/dL or g/dL). A multi-function panel (category 5) is one result with
// three values: value = total cholesterol, hdl, tg. Date parts are sent as they stand, so a
// result can carry a date that is no calendar date.
struct SimResult {
  int category = 0;  // meter category index 0-6
  int recordNo = 1;  // the number the meter sends; a panel's three frames all carry it
  int year = 2010, month = 1, day = 1, hour = 0, minute = 0;
  int value = 0;
  int hdl = 0;
  int tg = 0;
};

// Results file: one result a line, "category,record,yyyy-mm-dd hh:mm,value", value being a
// number, "Lo." or "Hi."; a panel (category 5) gives its three values as "tc/hdl/tg". Blank lines
// and lines starting with '#' are skipped.
bool ParseResults(const std::string& text, std::vector<SimResult>& results, std::string& error);
bool LoadResultsFile(const std::string& path, std::vector<SimResult>& results, std::string& error);
std::string FormatResults(const std::vector<SimResult>& results);

// `count` results from a seed, spread over 2009-2012. Framed meters get every category, panels
// included; a text meter gets its one analyte (`analyte`, a category index 0-2). Only the Dovr
// meter can report "Lo."/"Hi.", so only its results carry some. Record numbers run from 1 per
// category in date order; a panel k carries 3(k-1)+1, as the meters number panel frames.
std::vector<SimResult> GenerateResults(SimModel model, uint32_t seed, int count, int analyte = 0);

// `count` everyday results from a seed, spread over the 365 days that end on year-month-day, at
// the times people test (around meals and at bedtime) and with the values a household's meter
// holds: mostly glucose within or near the usual targets, the odd high or low, and now and then
// uric acid, lipids, a panel or hemoglobin. For the demo meter.
std::vector<SimResult> GenerateEverydayResults(SimModel model, uint32_t seed, int count, int year, int month,
                                               int day, int analyte = 0);

enum class FaultKind {
  Noise,        // bytes of line noise before the reply
  Silence,      // no reply; in a record transfer the rest of the transfer is not sent either
  BadChecksum,  // the reply's checksum byte is off by one
  Oversize,     // the reply's length field says 40 and 40 data bytes follow
  FFDate,       // a record's minute is 0xFF
  StopHalfWay,  // the first half of the reply, then nothing more of that transfer
  Unplug,       // the first half of the reply, then the cable is pulled: the line hangs up
};

enum class FaultTarget {
  Handshake,    // framed 0x01
  LinkControl,  // framed 0x10
  Mask,         // framed 0x30
  ModelName,    // framed 0x31
  Count,        // framed count of a category
  Record,       // one record of a transfer (framed frame or text line)
  TextAck,      // the ACK to ENQ
  TextHeader,   // the SOH header
};

struct Fault {
  FaultKind kind = FaultKind::Noise;
  FaultTarget target = FaultTarget::Record;
  int category = -1;  // Count and Record: category index, -1 any
  int position = -1;  // Record: 0-based frame (or line) position within the transfer, -1 any
  int times = -1;     // how many matching replies it spoils; -1 every one
};

// "KIND:TARGET[.CATEGORY[.POSITION]][*TIMES]", e.g. "checksum:record.0.4", "silence:name",
// "noise:mask*1". Kinds: noise silence checksum oversize ff-date stop unplug. Targets: handshake link
// mask name count record ack header.
bool ParseFault(const std::string& text, Fault& fault, std::string& error);

struct SimOptions {
  SimModel model = SimModel::Orlanth;
  std::vector<SimResult> results;
  std::vector<Fault> faults;
  std::string modelName;          // framed: overrides "Orlanth" / "Veskari-E2"
  bool lowerCaseName = false;     // framed: the model name in small letters
  int analyte = -1;               // text: category index 0-2 the header names; -1: first result's
  bool mmolUnits = false;         // Dovr: numbers in mmol/L (unit "mmol_l") instead of "mg_dl"
  bool pace = false;              // send and take bytes at the line rate (10 bits a byte)
};

// What crossed the line, for the benchmark: bytes each way and the time they take on the wire
// at the baud rate in force when each crossed.
struct SimCounters {
  uint64_t bytesIn = 0;
  uint64_t bytesOut = 0;
  double wireSeconds = 0.0;
  double idleSeconds = 0.0;  // paced: the line was quiet, the meter waiting for the program
};

// A framed request as the meter understood it (text meters log nothing).
struct SimRequest {
  uint16_t command = 0;
  uint16_t parameter = 0;
  bool operator==(const SimRequest&) const = default;
};

class CMeterSim {
 public:
  explicit CMeterSim(SimOptions options);
  ~CMeterSim();
  CMeterSim(const CMeterSim&) = delete;
  CMeterSim& operator=(const CMeterSim&) = delete;

  // Opens the pseudo-terminal (raw) and keeps a slave descriptor of its own, so the program may
  // close and reopen the port (as it does to change the baud rate) without hanging the line up.
  bool Open(std::string& error);
  const std::string& SlavePath() const { return m_slavePath; }

  // Serves on a thread of its own until Stop (or the destructor).
  void Start();
  void Stop();
  // Serves on the calling thread until `stop` becomes true.
  void Run(const std::atomic<bool>& stop);

  SimCounters Counters() const;
  // Every well-formed framed request received so far, in order.
  std::vector<SimRequest> Requests() const;
  // Results the meter sends (a text meter sends only those of its analyte; variant 1 cannot
  // express "Lo."/"Hi." and leaves such results out).
  const std::vector<SimResult>& SentResults() const { return m_sent; }

 private:
  struct Frame {
    uint16_t command = 0;
    uint16_t parameter = 0;
    std::vector<uint8_t> data;
  };

  void ServeFramed(const std::atomic<bool>& stop);
  void ServeText(const std::atomic<bool>& stop);
  bool ReadSome(std::vector<uint8_t>& in, const std::atomic<bool>& stop);
  void Dispatch(const Frame& request, const std::atomic<bool>& stop);
  void SendTransfer(int index, int first, int count, const std::atomic<bool>& stop);
  void SendTextSession(const std::atomic<bool>& stop);
  // Sends a reply frame with whatever fault applies; false when the rest of a transfer must stop.
  bool SendReply(Frame reply, FaultTarget target, int category, int position, const std::atomic<bool>& stop);
  const Fault* TakeFault(FaultTarget target, int category, int position, bool recordFault);
  void Send(const uint8_t* bytes, size_t n, const std::atomic<bool>& stop);
  void Send(const std::vector<uint8_t>& bytes, const std::atomic<bool>& stop) { Send(bytes.data(), bytes.size(), stop); }
  void AccountIncoming(size_t n);
  // Sends the first half of `bytes`, then pulls the cable: the program's side of the line hangs
  // up and nothing is read or sent any more.
  void Unplug(const std::vector<uint8_t>& bytes, const std::atomic<bool>& stop);
  uint16_t CategoryMask() const;
  int TextAnalyte() const;
  std::vector<SimResult> SelectSentResults() const;

  SimOptions m_options;
  std::vector<SimResult> m_sent;  // SentResults(): fixed by the options, so chosen once
  std::vector<Fault> m_faults;  // with their remaining `times`
  int m_master = -1;
  int m_slaveKeep = -1;
  std::string m_slavePath;
  int m_baud = 38400;
  double m_paceClock = 0.0;  // monotonic seconds at which the line is free again

  mutable std::mutex m_countersMutex;
  SimCounters m_counters;
  std::vector<SimRequest> m_requests;

  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace tellumar::sim
