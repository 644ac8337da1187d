// Results for the simulated meter: the results file, faults given as text, and seeded results.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <tuple>

#include "meter/sim/MeterSim.h"

namespace tellumar::sim {
namespace {

// The cast through unsigned char keeps std::tolower defined for bytes above 127.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Text that is all whitespace stops with b equal to e and gives an empty string.
std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

// Accepts only when std::stoi consumed the whole trimmed text, so "12x" or "" fail; out-of-range
// or digitless text throws and is caught. On a trailing-garbage failure `value` has already been
// overwritten.
bool ParseInt(const std::string& text, int& value) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  size_t used = 0;
  try {
    value = std::stoi(t, &used);
  } catch (...) {
    return false;
  }
  return used == t.size();
}

// The markers match exactly and case-sensitively after trimming; numbers must lie in 0..65535, so
// a number can never be mistaken for kSimLow or kSimHigh.
bool ParseValue(const std::string& text, int& value) {
  const std::string t = Trim(text);
  if (t == "Lo.") return value = kSimLow, true;
  if (t == "Hi.") return value = kSimHigh, true;
  return ParseInt(t, value) && value >= 0 && value <= 0xFFFF;
}

// The inverse of ParseValue, so FormatResults output parses back to the same values.
std::string ValueField(int value) {
  if (value == kSimLow) return "Lo.";
  if (value == kSimHigh) return "Hi.";
  return std::to_string(value);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  // std::getline drops a final empty field, so it is added back: "a,b," gives three parts, while
  // "" gives none.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

// A small generator of our own, so a seed gives the same results on every machine.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : m_state(seed * 2654435761u + 12345u) {}
  int Next(int lo, int hi) {  // inclusive
    m_state = m_state * 1664525u + 1013904223u;
    // The state wraps modulo 2^32; the low 8 bits, whose period is shortest in a power-of-two LCG,
    // are dropped. hi must not be below lo: Next(-25, 25) draws from 51 values.
    return lo + static_cast<int>((m_state >> 8) % static_cast<uint32_t>(hi - lo + 1));
  }

 private:
  uint32_t m_state;
};

// The meter keeps each category's results in date order and numbers them from 1; a panel k
// carries 3(k-1)+1, as the meters number panel frames.
void NumberInMeterOrder(std::vector<SimResult>& results) {
  // Stable, so results with the same category and minute keep their input order.
  std::stable_sort(results.begin(), results.end(), [](const SimResult& a, const SimResult& b) {
    return std::tie(a.category, a.year, a.month, a.day, a.hour, a.minute) <
           std::tie(b.category, b.year, b.month, b.day, b.hour, b.minute);
  });
  int number = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    if (i == 0 || results[i].category != results[i - 1].category) number = 0;
    ++number;
    // The count restarts for each category; panels in date order get 1, 4, 7.
    results[i].recordNo = results[i].category == 5 ? 3 * (number - 1) + 1 : number;
  }
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int DaysFromCivil(int y, int m, int d) {
  // Shifts the year so it starts in March, which puts a leap day at the year's end; for
  // 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 4*146097 + 135080 -
  // 719468 = 0.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil: day 0 gives 1970-01-01 back.
void CivilFromDays(int z, int& y, int& m, int& d) {
  z += 719468;
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = z - era * 146097;
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y = yoe + era * 400 + (m <= 2);
}

}  // namespace

// On an unknown name `model` is left unchanged.
bool ParseModel(const std::string& text, SimModel& model) {
  const std::string t = Lower(text);
  if (t == "glucose") return model = SimModel::Glucose, true;
  if (t == "dovr") return model = SimModel::Dovr, true;
  if (t == "orlanth") return model = SimModel::Orlanth, true;
  if (t == "veskari") return model = SimModel::Veskari, true;
  return false;
}

const char* ModelKey(SimModel model) {
  switch (model) {
    case SimModel::Glucose: return "glucose";
    case SimModel::Dovr: return "dovr";
    case SimModel::Orlanth: return "orlanth";
    case SimModel::Veskari: return "veskari";
  }
  // Reached only for a value outside the four enumerators.
  return "?";
}

bool IsFramed(SimModel model) { return model == SimModel::Orlanth || model == SimModel::Veskari; }

// Appends to `results` without clearing it; on an error the lines already parsed stay appended.
bool ParseResults(const std::string& text, std::vector<SimResult>& results, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines are counted too, so the error names the file's own line.
    ++lineNo;
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    const std::vector<std::string> fields = Split(t, ',');
    SimResult r;
    char tail = 0;
    // %c catches anything after the minute, making sscanf return 6 and the line fail; the date
    // parts are not range-checked, as the header allows.
    bool ok = fields.size() == 4 && ParseInt(fields[0], r.category) && r.category >= 0 && r.category <= 6 &&
              ParseInt(fields[1], r.recordNo) && r.recordNo >= 0 && r.recordNo <= 0xFFFF &&
              std::sscanf(Trim(fields[2]).c_str(), "%d-%d-%d %d:%d%c", &r.year, &r.month, &r.day, &r.hour,
                          &r.minute, &tail) == 5;
    if (ok && r.category == 5) {
      // A panel needs exactly three slash-separated values, each a number or marker.
      const std::vector<std::string> values = Split(fields[3], '/');
      ok = values.size() == 3 && ParseValue(values[0], r.value) && ParseValue(values[1], r.hdl) &&
           ParseValue(values[2], r.tg);
    } else if (ok) {
      ok = ParseValue(fields[3], r.value);
    }
    if (!ok) {
      error = "line " + std::to_string(lineNo) + ": expected category,record,yyyy-mm-dd hh:mm,value";
      return false;
    }
    results.push_back(r);
  }
  return true;
}

bool LoadResultsFile(const std::string& path, std::vector<SimResult>& results, std::string& error) {
  // Binary mode keeps any carriage returns; the Trim in ParseResults strips them from each line.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot read " + path;
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (!ParseResults(text.str(), results, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

// Writes the exact line format ParseResults reads, one result per line.
std::string FormatResults(const std::vector<SimResult>& results) {
  std::string out;
  char date[64];
  for (const SimResult& r : results) {
    std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d", r.year, r.month, r.day, r.hour, r.minute);
    out += std::to_string(r.category) + "," + std::to_string(r.recordNo) + "," + date + ",";
    out += r.category == 5 ? ValueField(r.value) + "/" + ValueField(r.hdl) + "/" + ValueField(r.tg)
                           : ValueField(r.value);
    out += "\n";
  }
  return out;
}

std::vector<SimResult> GenerateResults(SimModel model, uint32_t seed, int count, int analyte) {
  Lcg rng(seed);
  std::vector<SimResult> results;
  const bool markers = model == SimModel::Dovr;
  for (int i = 0; i < count; ++i) {
    SimResult r;
    // Framed meters cycle through categories 0-6 in turn; a text meter's analyte is clamped to
    // 0..2.
    r.category = IsFramed(model) ? i % 7 : std::clamp(analyte, 0, 2);
    r.year = rng.Next(2009, 2012);
    r.month = rng.Next(1, 12);
    // Days stop at 28, so every generated date exists in every month.
    r.day = rng.Next(1, 28);
    r.hour = rng.Next(0, 23);
    r.minute = rng.Next(0, 59);
    // The draws come in a fixed order (date, time, value, then the Dovr roll), so reordering them
    // changes every result a given seed produces.
    switch (r.category) {
      case 0: r.value = rng.Next(20, 600); break;
      case 1: r.value = rng.Next(30, 200); break;  // tenths of mg/dL
      case 2: r.value = rng.Next(100, 400); break;
      case 3: r.value = rng.Next(15, 100); break;
      case 4: r.value = rng.Next(50, 500); break;
      case 5:
        r.value = rng.Next(100, 400);
        r.hdl = rng.Next(20, 100);
        r.tg = rng.Next(50, 500);
        break;
      default: r.value = rng.Next(7, 20); break;
    }
    if (markers) {
      const int roll = rng.Next(0, 99);
      // Rolls 0-5 give "Lo." (6%), 6-9 "Hi." (4%); on a panel only the total is replaced.
      if (roll < 6) r.value = kSimLow;
      else if (roll < 10) r.value = kSimHigh;
    }
    results.push_back(r);
  }
  // The returned order is category then date, not the order of generation.
  NumberInMeterOrder(results);
  return results;
}

std::vector<SimResult> GenerateEverydayResults(SimModel model, uint32_t seed, int count, int year, int month,
                                               int day, int analyte) {
  Lcg rng(seed);
  std::vector<SimResult> results;
  const int lastDay = DaysFromCivil(year, month, day);
  // Typical testing times: before and after each meal, and at bedtime.
  static constexpr int kTimes[][2] = {{6, 50}, {9, 15}, {11, 40}, {13, 30}, {17, 45}, {19, 40}, {22, 30}};
  for (int i = 0; i < count; ++i) {
    SimResult r;
    if (IsFramed(model)) {
      // A household's meter: mostly glucose, the other tests now and then.
      const int roll = rng.Next(0, 99);
      // Rolls 0-54 glucose (55%), 55-64 uric acid (10%), then 8%, 6%, 6%, 8% for panels and 7% for
      // category 6.
      r.category = roll < 55 ? 0 : roll < 65 ? 1 : roll < 73 ? 2 : roll < 79 ? 3 : roll < 85 ? 4 : roll < 93 ? 5 : 6;
    } else {
      r.category = std::clamp(analyte, 0, 2);
    }
    // Offsets 0..364 cover the 365 days ending on the given date itself.
    CivilFromDays(lastDay - rng.Next(0, 364), r.year, r.month, r.day);
    const auto& time = kTimes[rng.Next(0, 6)];
    // The jitter of up to 25 minutes never leaves the day: 6:50 less 25 is 6:25 and 22:30 plus 25
    // is 22:55.
    const int minute = time[0] * 60 + time[1] + rng.Next(-25, 25);
    r.hour = minute / 60;
    r.minute = minute % 60;
    const bool afterMeal = time[0] == 9 || time[0] == 13 || time[0] == 19;
    switch (r.category) {
      case 0: r.value = afterMeal ? rng.Next(110, 210) : rng.Next(75, 140); break;
      case 1: r.value = rng.Next(38, 78); break;  // tenths of mg/dL
      case 2: r.value = rng.Next(150, 255); break;
      case 3: r.value = rng.Next(38, 72); break;
      case 4: r.value = rng.Next(70, 220); break;
      case 5:
        r.value = rng.Next(150, 255);
        r.hdl = rng.Next(38, 72);
        r.tg = rng.Next(70, 220);
        break;
      default: r.value = rng.Next(11, 16); break;
    }
    // This extra draw happens only for glucose, so it shifts every later draw of the seed; 3%
    // become lows of 45-65 and 3% highs of 240-320.
    if (r.category == 0) {
      const int roll = rng.Next(0, 99);  // the odd reading far out of line
      if (roll < 3) r.value = rng.Next(45, 65);
      else if (roll < 6) r.value = rng.Next(240, 320);
    }
    results.push_back(r);
  }
  NumberInMeterOrder(results);
  return results;
}

bool ParseFault(const std::string& text, Fault& fault, std::string& error) {
  // The message is set up front and cleared only on success; on failure `fault` is left untouched.
  error = "fault \"" + text + "\": expected KIND:TARGET[.CATEGORY[.POSITION]][*TIMES]";
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  const std::string kind = Lower(text.substr(0, colon));
  // Both the kind and the target part are compared in lower case.
  std::string rest = Lower(text.substr(colon + 1));
  Fault f;
  if (kind == "noise") f.kind = FaultKind::Noise;
  else if (kind == "silence") f.kind = FaultKind::Silence;
  else if (kind == "checksum") f.kind = FaultKind::BadChecksum;
  else if (kind == "oversize") f.kind = FaultKind::Oversize;
  else if (kind == "ff-date") f.kind = FaultKind::FFDate;
  else if (kind == "stop") f.kind = FaultKind::StopHalfWay;
  else if (kind == "unplug") f.kind = FaultKind::Unplug;
  else return false;

  const size_t star = rest.find('*');
  if (star != std::string::npos) {
    // An explicit count must be at least 1; without a star `times` stays -1, spoiling every match.
    if (!ParseInt(rest.substr(star + 1), f.times) || f.times < 1) return false;
    rest = rest.substr(0, star);
  }
  const std::vector<std::string> parts = Split(rest, '.');
  // An empty target ("noise:" or "noise:*2") splits into no parts and is refused.
  if (parts.empty()) return false;
  const std::string& target = parts[0];
  if (target == "handshake") f.target = FaultTarget::Handshake;
  else if (target == "link") f.target = FaultTarget::LinkControl;
  else if (target == "mask") f.target = FaultTarget::Mask;
  else if (target == "name") f.target = FaultTarget::ModelName;
  else if (target == "count") f.target = FaultTarget::Count;
  else if (target == "record") f.target = FaultTarget::Record;
  else if (target == "ack") f.target = FaultTarget::TextAck;
  else if (target == "header") f.target = FaultTarget::TextHeader;
  else return false;
  // Record may name a category and a position, Count only a category, every other target neither;
  // "checksum:record.0.4*2" gives category 0, position 4, twice.
  const size_t allowed = f.target == FaultTarget::Record ? 3 : f.target == FaultTarget::Count ? 2 : 1;
  if (parts.size() > allowed) return false;
  if (parts.size() > 1 && (!ParseInt(parts[1], f.category) || f.category < 0 || f.category > 6)) return false;
  // An empty part, as in "record.", fails ParseInt and is refused.
  if (parts.size() > 2 && (!ParseInt(parts[2], f.position) || f.position < 0)) return false;
  // A minute of 0xFF exists only in a record, so ff-date is refused for every other target.
  if (f.kind == FaultKind::FFDate && f.target != FaultTarget::Record) return false;
  fault = f;
  error.clear();
  return true;
}

}  // namespace tellumar::sim
