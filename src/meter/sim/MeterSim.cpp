// The simulated meter's side of the line.

#include "meter/sim/MeterSim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tellumar::sim {
namespace {

constexpr uint8_t kEnq = 0x05, kAck = 0x06, kSoh = 0x01, kEtx = 0x03;
constexpr int kFramedBaud = 38400, kFastBaud = 115200, kTextBaud = 9600;
// Largest data length accepted in a request frame; the model-name reply is also cut to this
// length.
constexpr int kMaxData = 21;
// Count-request command codes, one per category index 0 to 6. The record transfer for a category
// uses its code plus one (see IndexOfTransfer and SendTransfer).
constexpr uint16_t kCountCodes[7] = {0x40, 0x50, 0x60, 0x70, 0xB0, 0xC0, 0xE0};

// Never '$', nor a byte of the line protocol, so noise is only noise.
constexpr uint8_t kNoise[] = {0x00, 0xFF, 'x', 0x55, 0x13, 0x7F, 0xA5};

// Seconds on the monotonic clock as a double, so pacing is unaffected by changes to the wall
// clock.
double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Sleeps until an absolute monotonic deadline. clock_nanosleep returns the error number itself,
// and an interrupted sleep is resumed, so a signal never shortens the wait.
void SleepUntil(double when) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(when);
  ts.tv_nsec = static_cast<long>((when - static_cast<double>(ts.tv_sec)) * 1e9);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

int IndexOfCount(uint16_t code) {
  for (int i = 0; i < 7; ++i)
    if (kCountCodes[i] == code) return i;
  return -1;
}

// Returns the category whose count code plus one equals code. For example, 0x41 gives 0 and 0xE1
// gives 6.
int IndexOfTransfer(uint16_t code) {
  for (int i = 0; i < 7; ++i)
    if (kCountCodes[i] + 1 == code) return i;
  return -1;
}

// True for a negative value, or for category 5 a negative hdl or tg. Such results are kept out of
// the framed models' sends and the Glucose model's sends.
bool HasMarker(const SimResult& r) {
  return r.value < 0 || (r.category == 5 && (r.hdl < 0 || r.tg < 0));
}

// Frame layout: "$VRX", then command, parameter and length, each two bytes little-endian, then
// data, then an 8-bit sum of every byte after '$'. Empty data gives an 11-byte frame. lengthField
// may differ from data.size().
std::vector<uint8_t> Encode(uint16_t command, uint16_t parameter, const std::vector<uint8_t>& data,
                            uint16_t lengthField) {
  std::vector<uint8_t> bytes = {'$', 'V', 'R', 'X'};
  for (uint16_t field : {command, parameter, lengthField}) {
    bytes.push_back(static_cast<uint8_t>(field & 0xFF));
    bytes.push_back(static_cast<uint8_t>(field >> 8));
  }
  bytes.insert(bytes.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (size_t i = 1; i < bytes.size(); ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  bytes.push_back(sum);
  return bytes;
}

}  // namespace

// Faults are counted down in m_faults by TakeFault, not in m_options.faults.
CMeterSim::CMeterSim(SimOptions options)
    : m_options(std::move(options)), m_sent(SelectSentResults()), m_faults(m_options.faults) {}

// The thread is joined before the descriptors close, so Run never touches a closed descriptor.
CMeterSim::~CMeterSim() {
  Stop();
  if (m_slaveKeep >= 0) close(m_slaveKeep);
  if (m_master >= 0) close(m_master);
}

// The master end is the meter's side; m_slavePath is what the program opens. Both ends are made
// raw so bytes such as CR pass unchanged, with no echo. The extra slave handle keeps the master
// readable while the program has its side closed.
bool CMeterSim::Open(std::string& error) {
  m_master = posix_openpt(O_RDWR | O_NOCTTY);
  char name[256] = {};
  if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0 ||
      ptsname_r(m_master, name, sizeof name) != 0) {
    error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  m_slavePath = name;
  termios tio{};
  if (tcgetattr(m_master, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(m_master, TCSANOW, &tio);
  }
  m_slaveKeep = open(name, O_RDWR | O_NOCTTY);
  if (m_slaveKeep < 0) {
    error = "cannot open " + m_slavePath + ": " + std::strerror(errno);
    return false;
  }
  if (tcgetattr(m_slaveKeep, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(m_slaveKeep, TCSANOW, &tio);
  }
  // Non-blocking, so a read or write after poll cannot hang the thread.
  fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
  return true;
}

void CMeterSim::Start() {
  // Reset before the thread starts, so a sim stopped earlier can be started again.
  m_stop = false;
  m_thread = std::thread([this] { Run(m_stop); });
}

void CMeterSim::Stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

void CMeterSim::Run(const std::atomic<bool>& stop) {
  if (m_master < 0) return;
  if (IsFramed(m_options.model)) ServeFramed(stop);
  else ServeText(stop);
}

SimCounters CMeterSim::Counters() const {
  std::lock_guard<std::mutex> lock(m_countersMutex);
  return m_counters;
}

std::vector<SimRequest> CMeterSim::Requests() const {
  std::lock_guard<std::mutex> lock(m_countersMutex);
  return m_requests;
}

// Framed models drop marker results. Text models keep only the selected analyte's category, and
// the Glucose model also drops markers. The stable sort groups framed results by category and
// keeps each category's input order, which SendTransfer's record numbering relies on.
std::vector<SimResult> CMeterSim::SelectSentResults() const {
  std::vector<SimResult> sent;
  const bool framed = IsFramed(m_options.model);
  const int analyte = TextAnalyte();
  for (const SimResult& r : m_options.results) {
    if (framed && HasMarker(r)) continue;
    if (!framed && r.category != analyte) continue;
    if (m_options.model == SimModel::Glucose && HasMarker(r)) continue;
    sent.push_back(r);
  }
  if (framed) {
    std::stable_sort(sent.begin(), sent.end(),
                     [](const SimResult& a, const SimResult& b) { return a.category < b.category; });
  }
  return sent;
}

int CMeterSim::TextAnalyte() const {
  // An explicit analyte above 2 is clamped, so 5 gives 2. A negative one falls back to the first
  // result with a category of 2 or less, else 0.
  if (m_options.analyte >= 0) return std::min(m_options.analyte, 2);
  for (const SimResult& r : m_options.results)
    if (r.category <= 2) return r.category;
  return 0;
}

uint16_t CMeterSim::CategoryMask() const {
  static constexpr uint16_t kBits[7] = {0x01, 0x02, 0x04, 0x08, 0x08, 0x0C, 0x40};
  uint16_t mask = 0;
  // kBits is indexed by category, so every sent result must have a category from 0 to 6.
  for (const SimResult& r : SentResults()) mask |= kBits[r.category];
  return mask;
}

// Waits at most 50 ms, so stop is seen about twenty times a second. Wire time is counted at ten
// bits a byte; for example, 11 bytes at 38400 baud add about 2.86 ms.
bool CMeterSim::ReadSome(std::vector<uint8_t>& in, const std::atomic<bool>& stop) {
  if (m_master < 0) {  // unplugged: nothing ever arrives again
    usleep(20000);
    return false;
  }
  pollfd pfd{m_master, POLLIN, 0};
  if (poll(&pfd, 1, 50) <= 0 || stop) return false;
  uint8_t buffer[512];
  const ssize_t got = read(m_master, buffer, sizeof buffer);
  if (got <= 0) {
    // Nobody holds the slave (cannot happen while we keep ours, but never spin on it).
    if (got < 0 && errno != EAGAIN && errno != EINTR) usleep(20000);
    return false;
  }
  in.insert(in.end(), buffer, buffer + got);
  std::lock_guard<std::mutex> lock(m_countersMutex);
  m_counters.bytesIn += static_cast<uint64_t>(got);
  m_counters.wireSeconds += 10.0 * static_cast<double>(got) / m_baud;
  return true;
}

void CMeterSim::AccountIncoming(size_t n) {
  // The request took its time on the wire before the meter could answer it.
  if (!m_options.pace) return;
  const double now = Now();
  // The gap between the line falling free and the request's arrival counts as idle time.
  if (m_paceClock > 0 && now > m_paceClock) {
    std::lock_guard<std::mutex> lock(m_countersMutex);
    m_counters.idleSeconds += now - m_paceClock;
  }
  // Example at 38400 baud: clock 10.000, now 10.050, 11 bytes gives 0.05 s idle, and the clock
  // moves to about 10.05286.
  m_paceClock = std::max(m_paceClock, now) + 10.0 * static_cast<double>(n) / m_baud;
}

// Unpaced, everything is written as fast as the pty accepts it. Paced, only bytes whose wire time
// has passed are written. Stop or an unplugged line ends the loop with the rest unsent.
void CMeterSim::Send(const uint8_t* bytes, size_t n, const std::atomic<bool>& stop) {
  const double perByte = 10.0 / m_baud;
  // The meter sends its frames back to back: the clock runs on from the last byte, so a late
  // wake-up of this thread is made up by the bytes that follow and never stretches the line.
  // Only a request (AccountIncoming) moves the clock to the present.
  if (m_options.pace && m_paceClock == 0.0) m_paceClock = Now();
  size_t sent = 0;
  while (sent < n && !stop && m_master >= 0) {
    size_t batch = n - sent;
    if (m_options.pace) {
      // Every byte whose last bit is already on the wire goes now; then wait for the next one.
      const double now = Now();
      batch = 0;
      while (sent + batch < n && m_paceClock + perByte * static_cast<double>(batch + 1) <= now) ++batch;
      if (batch == 0) {
        SleepUntil(m_paceClock + perByte);
        continue;
      }
    }
    pollfd pfd{m_master, POLLOUT, 0};
    if (poll(&pfd, 1, 50) <= 0) continue;
    const ssize_t put = write(m_master, bytes + sent, batch);
    if (put <= 0) {
      // Any other write error abandons the rest of the bytes.
      if (put < 0 && errno != EAGAIN && errno != EINTR) return;
      continue;
    }
    sent += static_cast<size_t>(put);
    if (m_options.pace) m_paceClock += perByte * static_cast<double>(put);
    std::lock_guard<std::mutex> lock(m_countersMutex);
    m_counters.bytesOut += static_cast<uint64_t>(put);
    m_counters.wireSeconds += perByte * static_cast<double>(put);
  }
}

void CMeterSim::Unplug(const std::vector<uint8_t>& bytes, const std::atomic<bool>& stop) {
  // Half of the bytes go out before the line drops; an empty vector sends nothing.
  Send(bytes.data(), bytes.size() / 2, stop);
  // A hang-up throws away what the program has not read yet; the bytes sent before the cable
  // came out are let through first, so a test knows exactly what arrived. The pty hands bytes
  // on to the program's side a moment after they were written, so "nothing waiting" must hold
  // for a while before it counts.
  constexpr int kStepMs = 20, kQuietSteps = 5, kMaxWaitMs = 5000;
  int quiet = 0;
  // Needs five consecutive 20 ms checks with nothing pending (100 ms), giving up after 5 s.
  for (int waited = 0; waited < kMaxWaitMs && quiet < kQuietSteps && !stop; waited += kStepMs) {
    usleep(kStepMs * 1000);
    int pending = 0;
    if (m_slaveKeep < 0 || ioctl(m_slaveKeep, FIONREAD, &pending) != 0) break;
    quiet = pending == 0 ? quiet + 1 : 0;
  }
  // Our own handle on the program's side goes too, or the line would stay up.
  if (m_slaveKeep >= 0) close(m_slaveKeep);
  if (m_master >= 0) close(m_master);
  // From here on ReadSome only sleeps and Send writes nothing.
  m_slaveKeep = m_master = -1;
}

// Returns the first matching fault with times left. A category or position of -1 matches anything,
// and FFDate faults match only record replies. Positive times count down to 0 and then the fault
// is skipped; negative times never run out.
const Fault* CMeterSim::TakeFault(FaultTarget target, int category, int position, bool recordFault) {
  for (Fault& f : m_faults) {
    if (f.target != target || f.times == 0) continue;
    if (f.category >= 0 && f.category != category) continue;
    if (f.position >= 0 && f.position != position) continue;
    if (f.kind == FaultKind::FFDate && !recordFault) continue;
    if (f.times > 0) --f.times;
    return &f;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Framed protocol

void CMeterSim::ServeFramed(const std::atomic<bool>& stop) {
  // Each session begins at the base rate; the link-control command may raise it.
  m_baud = kFramedBaud;
  std::vector<uint8_t> in;
  while (!stop) {
    if (!ReadSome(in, stop)) continue;
    for (;;) {
      const auto dollar = std::find(in.begin(), in.end(), static_cast<uint8_t>('$'));
      // The buffer is resynchronised on '$', and 10 header bytes are needed before the length can
      // be read.
      in.erase(in.begin(), dollar);  // anything before "$" is noise, ENQ included
      if (in.size() < 10) break;
      // Little-endian length; for example, bytes 4 and 0 give n 4 and a 15-byte frame.
      const int n = in[8] | (in[9] << 8);
      if (std::memcmp(in.data(), "$VRX", 4) != 0 || n > kMaxData) {
        // Only the '$' is dropped, so a '$' inside the rejected bytes can still start the next
        // frame.
        in.erase(in.begin());
        continue;
      }
      if (in.size() < static_cast<size_t>(11 + n)) break;
      uint8_t sum = 0;
      // Same sum as Encode: every byte after '$' up to the data's end.
      for (int i = 1; i < 10 + n; ++i) sum = static_cast<uint8_t>(sum + in[i]);
      if (sum != in[10 + n]) {
        in.erase(in.begin());
        continue;
      }
      Frame request;
      request.command = static_cast<uint16_t>(in[4] | (in[5] << 8));
      request.parameter = static_cast<uint16_t>(in[6] | (in[7] << 8));
      request.data.assign(in.begin() + 10, in.begin() + 10 + n);
      in.erase(in.begin(), in.begin() + 11 + n);
      // The request's own wire time goes on the pace clock before any reply is sent.
      AccountIncoming(static_cast<size_t>(11 + n));
      {
        // Requests() reads this list from another thread, hence the lock.
        std::lock_guard<std::mutex> lock(m_countersMutex);
        m_requests.push_back({request.command, request.parameter});
      }
      Dispatch(request, stop);
    }
  }
}

void CMeterSim::Dispatch(const Frame& request, const std::atomic<bool>& stop) {
  Frame reply;
  reply.command = request.command;
  switch (request.command) {
    case 0x01:  // handshake: a new session starts at the base rate
      m_baud = kFramedBaud;
      SendReply(reply, FaultTarget::Handshake, -1, -1, stop);
      return;
    // The reply goes out at the old rate; only after it is sent does a request with parameter 22
    // switch to the fast rate.
    case 0x10:
      reply.parameter = 22;
      SendReply(reply, FaultTarget::LinkControl, -1, -1, stop);
      if (request.parameter == 22) m_baud = kFastBaud;
      return;
    case 0x30:
      reply.parameter = CategoryMask();
      SendReply(reply, FaultTarget::Mask, -1, -1, stop);
      return;
    case 0x31: {
      std::string name = m_options.modelName;
      if (name.empty()) name = m_options.model == SimModel::Orlanth ? "Orlanth" : "Veskari-E2";
      if (m_options.lowerCaseName)
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Cut to kMaxData, so a 30-character name is sent as its first 21 bytes.
      name.resize(std::min<size_t>(name.size(), kMaxData));
      reply.data.assign(name.begin(), name.end());
      SendReply(reply, FaultTarget::ModelName, -1, -1, stop);
      return;
    }
    default:
      break;
  }
  if (const int index = IndexOfCount(request.command); index >= 0) {
    int count = 0;
    for (const SimResult& r : SentResults()) count += r.category == index;
    // Two bytes, little-endian; for example, a count of 300 is sent as 0x2C, 0x01.
    reply.data = {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)};
    SendReply(reply, FaultTarget::Count, index, -1, stop);
    return;
  }
  // Data holds the first record (1-based) and a count, each little-endian. A transfer request with
  // fewer than 4 data bytes gets no reply.
  if (const int index = IndexOfTransfer(request.command); index >= 0 && request.data.size() >= 4) {
    const int first = request.data[0] | (request.data[1] << 8);
    const int count = request.data[2] | (request.data[3] << 8);
    SendTransfer(index, first, count, stop);
  }
  // Anything else: a real meter keeps quiet.
}

// A first below 1 is taken as 1, and the end is clamped to the list. Example: 5 records, first 4,
// count 10 sends records 4 and 5. A first beyond the list sends nothing.
void CMeterSim::SendTransfer(int index, int first, int count, const std::atomic<bool>& stop) {
  std::vector<SimResult> list;
  for (const SimResult& r : SentResults())
    if (r.category == index) list.push_back(r);
  const size_t begin = static_cast<size_t>(std::max(first, 1) - 1);
  const size_t end = std::min(list.size(), begin + static_cast<size_t>(count));
  int position = 0;
  for (size_t k = begin; k < end && !stop; ++k) {
    const SimResult& r = list[k];
    const int values[3] = {r.value, r.hdl, r.tg};
    // Category 5 sends three frames a record (value, hdl, tg). Position counts frames, not
    // records, so faults target a frame.
    const int frames = index == 5 ? 3 : 1;
    for (int f = 0; f < frames; ++f) {
      Frame reply;
      reply.command = static_cast<uint16_t>(kCountCodes[index] + 1);
      // Nine bytes: record number, two-digit year, month, day, hour, minute, value. Byte 6 is the
      // minute, which is the byte an FFDate fault overwrites.
      reply.data = {static_cast<uint8_t>(r.recordNo & 0xFF), static_cast<uint8_t>(r.recordNo >> 8),
                    static_cast<uint8_t>(r.year - 2000),    static_cast<uint8_t>(r.month),
                    static_cast<uint8_t>(r.day),            static_cast<uint8_t>(r.hour),
                    static_cast<uint8_t>(r.minute),         static_cast<uint8_t>(values[f] & 0xFF),
                    static_cast<uint8_t>(values[f] >> 8)};
      // A reply that was not sent in full ends the transfer.
      if (!SendReply(reply, FaultTarget::Record, index, position++, stop)) return;
    }
  }
}

bool CMeterSim::SendReply(Frame reply, FaultTarget target, int category, int position,
                          const std::atomic<bool>& stop) {
  // Returns false when the reply did not go out whole, so the caller stops. Noise precedes an
  // intact frame. Oversize pads the data with zeros to 40 and declares 40, which is more than
  // kMaxData.
  const Fault* fault = TakeFault(target, category, position, target == FaultTarget::Record);
  const FaultKind kind = fault ? fault->kind : FaultKind::Noise;
  uint16_t lengthField = static_cast<uint16_t>(reply.data.size());
  if (fault && kind == FaultKind::Silence) return false;
  if (fault && kind == FaultKind::FFDate && reply.data.size() >= 7) reply.data[6] = 0xFF;
  if (fault && kind == FaultKind::Oversize) {
    reply.data.resize(40, 0);
    lengthField = 40;
  }
  std::vector<uint8_t> bytes = Encode(reply.command, reply.parameter, reply.data, lengthField);
  if (fault && kind == FaultKind::BadChecksum) bytes.back() = static_cast<uint8_t>(bytes.back() + 1);
  if (fault && kind == FaultKind::Noise) Send(kNoise, sizeof kNoise, stop);
  if (fault && kind == FaultKind::StopHalfWay) {
    Send(bytes.data(), bytes.size() / 2, stop);
    return false;
  }
  if (fault && kind == FaultKind::Unplug) {
    Unplug(bytes, stop);
    return false;
  }
  Send(bytes, stop);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Line protocol

void CMeterSim::ServeText(const std::atomic<bool>& stop) {
  // Every ENQ starts a whole session; each incoming byte is put on the pace clock one at a time.
  m_baud = kTextBaud;
  std::vector<uint8_t> in;
  while (!stop) {
    if (!ReadSome(in, stop)) continue;
    std::vector<uint8_t> pending;
    pending.swap(in);
    for (uint8_t byte : pending) {
      if (stop) break;
      AccountIncoming(1);
      if (byte == kEnq) SendTextSession(stop);  // framed requests and echoes mean nothing here
    }
  }
}

// Faults on the acknowledgement: Unplug with no bytes, Silence or StopHalfWay sending nothing at
// all, or two noise bytes sent before the ACK.
void CMeterSim::SendTextSession(const std::atomic<bool>& stop) {
  if (const Fault* f = TakeFault(FaultTarget::TextAck, -1, -1, false)) {
    if (f->kind == FaultKind::Unplug) return Unplug({}, stop);
    if (f->kind == FaultKind::Silence || f->kind == FaultKind::StopHalfWay) return;
    if (f->kind == FaultKind::Noise) Send(kNoise, 2, stop);
  }
  const uint8_t ack = kAck;
  Send(&ack, 1, stop);

  const int analyte = TextAnalyte();
  std::vector<uint8_t> header = {kSoh};
  // The two header forms the program reads: a type character, then a space and ten more bytes; or
  // the analyte's name, CR LF, and one byte.
  if (m_options.model == SimModel::Glucose) {
    header.push_back(static_cast<uint8_t>('0' + analyte));
    const char* tail = " SN04417293";  // a space, then ten bytes of serial number
    header.insert(header.end(), tail, tail + 11);
  } else {
    static const char* const kNames[3] = {"Glucose", "Uric Acid", "Cholesterol"};
    const std::string name = kNames[analyte];
    header.insert(header.end(), name.begin(), name.end());
    header.insert(header.end(), {'\r', '\n', '0'});
  }
  if (const Fault* f = TakeFault(FaultTarget::TextHeader, -1, -1, false)) {
    if (f->kind == FaultKind::Silence) return;
    if (f->kind == FaultKind::StopHalfWay) {
      Send(header.data(), header.size() / 2, stop);
      return;
    }
    if (f->kind == FaultKind::Unplug) return Unplug(header, stop);
    if (f->kind == FaultKind::Noise) Send(kNoise, sizeof kNoise, stop);
  }
  Send(header, stop);

  // Divisors in analyte order, matching kNames; for example, a glucose value of 180 is sent as
  // "10.00".
  static constexpr double kMmolFactor[3] = {18.0, 168.1, 38.66};
  int position = 0;
  for (const SimResult& r : SentResults()) {
    int minute = r.minute;
    // Position counts lines already sent; a line that ends the session returns before it is
    // counted.
    const Fault* f = TakeFault(FaultTarget::Record, analyte, position, true);
    if (f && f->kind == FaultKind::FFDate) minute = 0xFF;
    char line[128];
    int len = std::snprintf(line, sizeof line, "%d,%d,%d,%d,%d,%d,", r.recordNo, r.year, r.month, r.day, r.hour, minute);
    if (m_options.model == SimModel::Glucose) {
      len += std::snprintf(line + len, sizeof line - len, "%d", r.value);
    } else if (r.value == kSimLow || r.value == kSimHigh) {
      len += std::snprintf(line + len, sizeof line - len, "%s", r.value == kSimLow ? "Lo." : "Hi.");
    } else if (m_options.mmolUnits) {
      // Always with ".", whatever locale the process that hosts the meter runs in.
      const auto written = std::to_chars(line + len, line + sizeof line - 8, r.value / kMmolFactor[analyte],
                                         std::chars_format::fixed, 2);
      len = static_cast<int>(written.ptr - line);
      len += std::snprintf(line + len, sizeof line - len, ",mmol_l");
    } else {
      len += std::snprintf(line + len, sizeof line - len, "%d,mg_dl", r.value);
    }
    std::string text(line, static_cast<size_t>(len));
    if (f && f->kind == FaultKind::BadChecksum) {
      // The line equivalent of a spoiled frame: its last field is lost.
      text.erase(text.rfind(','));
    }
    text += "\r\n";
    if (f && f->kind == FaultKind::Silence) return;
    if (f && f->kind == FaultKind::StopHalfWay) {
      Send(reinterpret_cast<const uint8_t*>(text.data()), text.size() / 2, stop);
      return;
    }
    if (f && f->kind == FaultKind::Unplug) return Unplug(std::vector<uint8_t>(text.begin(), text.end()), stop);
    if (f && f->kind == FaultKind::Noise) Send(kNoise, sizeof kNoise, stop);
    Send(reinterpret_cast<const uint8_t*>(text.data()), text.size(), stop);
    ++position;
  }
  // ETX, then one more byte, which the program reads and drops as the end of the session.
  const uint8_t end[2] = {kEtx, 0x04};
  Send(end, 2, stop);
}

}  // namespace tellumar::sim
