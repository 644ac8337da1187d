// The text protocol, byte by byte.

#include "meter/TextProtocol.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <charconv>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "meter/ProtocolUtil.h"

namespace tellumar {

namespace {

// ---- Bytes ------------------------------------------------------------------------------------
constexpr uint8_t kEnq = 0x05;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kSoh = 0x01;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

// ---- Handshake --------------------------------------------------------------------------------
// ENQ, then up to five reads for the ACK; after each of the first four unsuccessful reads the
// exchange byte is sent again.
constexpr int kHandshakeReads = 5;
constexpr int kReadWaitMs = 1000;

// ---- Header, sent once after the handshake: SOH, then one of two variants ----------------------
// Variant 1: a type character '0', '1' or '2' (the category index), then one byte: ten more bytes
// follow when it is a space, four otherwise. None of them carries anything we use.
constexpr uint8_t kLastTypeCharacter = '2';
constexpr int kLongTailBytes = 10;
constexpr int kShortTailBytes = 4;
// Variant 2: the analyte's name (its first character is above '2'), CR, LF, and one byte.
constexpr size_t kNameSize = 32;
struct AnalyteName {
  const char* name;  // compared without regard to case
  int analyte;       // 0 glucose, 1 uric acid, 2 cholesterol
  int index;         // meter category index
  double mgPerMmol;  // a value sent in mmol/L times this is the mg/dL we store
};
constexpr AnalyteName kAnalyteNames[3] = {
    {"Uric Acid", 1, 1, 168.1}, {"Glucose", 0, 0, 18.0}, {"Cholesterol", 2, 2, 38.66}};
constexpr int kDefaultAnalyte = 0;  // glucose, also for a header naming none we know

// ---- Record lines: number, year, month, day, hour, minute, value[, unit] CR LF -------------------
constexpr size_t kLineSize = 256;  // a line that reaches this length without CR LF is complete
constexpr size_t kValueField = 6;
constexpr size_t kUnitField = 7;
constexpr const char* kLowText = "Lo.";
constexpr const char* kHighText = "Hi.";
constexpr const char* kMgPerDl = "mg_dl";

// Decimal integer as the meters write it: optional white space and sign, then digits; anything
// else ends the number, and no digits at all reads as 0. Saturates instead of overflowing.
int ToInt(const std::string& text) {
  const char* p = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long n = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    n = n * 10 + (*p - '0');
    if (n > INT_MAX) n = INT_MAX;
  }
  return static_cast<int>(negative ? -n : n);
}

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = line.find(',', start);
    if (comma == std::string::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
}

// A decimal fraction, always with "." whatever the process locale says. False for text that is
// a number but no finite one a float can hold ("nan", "inf", "1e999"); text that is no number at
// all reads as 0, as the meters' own integer fields do.
bool ToDouble(const std::string& text, double& value) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p < end && *p == '+') ++p;
  value = 0.0;
  const std::from_chars_result r = std::from_chars(p, end, value);
  if (r.ec == std::errc::result_out_of_range) return false;
  if (r.ec != std::errc{}) {
    value = 0.0;
    return true;
  }
  return std::isfinite(value) && std::fabs(value) <= FLT_MAX;
}

// mg/dL per mmol/L of the analyte a variant 2 header names.
double AnalyteFactor(int analyte) {
  for (const AnalyteName& known : kAnalyteNames)
    if (known.analyte == analyte) return known.mgPerMmol;
  return AnalyteFactor(kDefaultAnalyte);
}

ByteRead ReadOne(ITransport* line, uint8_t& byte) {
  return line ? line->ReadByte(byte, kReadWaitMs) : ByteRead::Failed;
}

}  // namespace

bool CTextProtocol::Fail(LinkFailure failure) {
  m_failure = failure;
  // The rest of a line or header that failed would be read as the next record.
  if (m_line) DiscardUntilQuiet(*m_line, m_quietMs);
  return false;
}

bool CTextProtocol::Handshake() {
  if (!m_line || !m_line->IsOpen()) return Fail(LinkFailure::NotOpen);
  uint8_t buffer = kEnq;
  if (!m_line->Write(&buffer, 1)) return Fail(LinkFailure::WriteFailed);
  LinkFailure failure = LinkFailure::Silence;
  for (int attempt = 0; attempt < kHandshakeReads; ++attempt) {
    uint8_t byte = 0;
    const ByteRead r = ReadOne(m_line, byte);
    if (r == ByteRead::Byte) buffer = byte;
    if (r != ByteRead::Failed && buffer == kAck) {
      m_failure = LinkFailure::None;
      return true;
    }
    failure = r == ByteRead::Failed ? LinkFailure::Disconnected : r == ByteRead::Byte ? LinkFailure::NoStartByte : failure;
    // The meter expects the exchange byte again: ENQ while it stayed silent, else what it sent.
    if (attempt < kHandshakeReads - 1) (void)m_line->Write(&buffer, 1);
  }
  return Fail(failure);
}

// The header may take its time: silent reads are repeated up to the limit.
bool CTextProtocol::WaitHeaderByte(uint8_t& byte) {
  if (!m_line) return Fail(LinkFailure::NotOpen);
  switch (WaitByte(*m_line, byte, kReadWaitMs, m_silentReadLimit)) {
    case ByteRead::Byte: return true;
    case ByteRead::Silent: return Fail(LinkFailure::Silence);
    case ByteRead::Failed: return Fail(LinkFailure::Disconnected);
  }
  return false;
}

int CTextProtocol::IdentifyData() {
  m_failure = LinkFailure::None;
  uint8_t byte = 0;
  if (!WaitHeaderByte(byte)) return -1;
  if (byte != kSoh) {
    Fail(LinkFailure::NoStartByte);
    return -1;
  }
  uint8_t type = 0;
  if (!WaitHeaderByte(type)) return -1;
  if (type <= kLastTypeCharacter) {
    m_textVariant = 1;
    uint8_t next = 0;
    if (!WaitHeaderByte(next)) return -1;
    // The byte after the type character says how much follows: ten bytes after a space, else four.
    const int tail = next == ' ' ? kLongTailBytes : kShortTailBytes;
    for (int i = 0; i < tail; ++i)
      if (!WaitHeaderByte(byte)) return -1;
    // Only '0', '1' and '2' name an analyte; anything lower would select no category at all (or
    // pass for the framed protocol's "every category").
    if (type < '0') return -1;
    return type - '0' + 1;
  }
  m_textVariant = 2;
  char name[kNameSize] = {};
  size_t pos = 0;
  name[pos++] = static_cast<char>(type);
  while (pos < kNameSize) {
    if (!WaitHeaderByte(byte)) return -1;
    if (byte == kLf) break;
    // A CR moves the position on without storing anything, so the name ends at the first CR.
    if (byte == kCr) {
      ++pos;
      continue;
    }
    name[pos++] = static_cast<char>(byte);
  }
  if (!WaitHeaderByte(byte)) return -1;  // the byte after the name line carries nothing we use
  const std::string_view text(name, strnlen(name, kNameSize));
  for (const AnalyteName& known : kAnalyteNames) {
    if (!EqualsNoCase(text, known.name)) continue;
    m_analyte = known.analyte;
    return known.index + 1;
  }
  m_analyte = kDefaultAnalyte;
  return -1;
}

bool CTextProtocol::ReadRecord(int index, TestValue& record) {
  std::string line;
  line.reserve(kLineSize);
  bool complete = false;
  uint8_t byte = 0;
  // The meter sends its lines back to back: one silent read (1000 ms) means it has stopped, so
  // record lines are read without the longer wait that the header gets.
  auto readOne = [this, &line](uint8_t& b) {
    const ByteRead r = ReadOne(m_line, b);
    if (r == ByteRead::Byte) return true;
    if (r == ByteRead::Failed) Fail(LinkFailure::Disconnected);
    else Fail(line.empty() ? LinkFailure::Silence : LinkFailure::CutShort);
    return false;
  };
  while (!complete) {
    if (!readOne(byte)) return false;
    if (byte == kEtx) {
      // The meter has sent all its records; the byte after ETX closes its session.
      uint8_t drop = 0;
      if (ReadOne(m_line, drop) == ByteRead::Failed) return Fail(LinkFailure::Disconnected);
      m_failure = LinkFailure::None;
      return false;
    }
    if (byte == kCr) {
      if (!readOne(byte)) return false;
      if (byte == kLf) {
        complete = true;
      } else {
        // The byte after a lone CR is the first character of a new line, whatever it is: taken
        // as a control byte, a doubled CR would read as an empty line and end the category.
        line.assign(1, static_cast<char>(byte));
      }
      continue;
    }
    line.push_back(static_cast<char>(byte));
    if (line.size() >= kLineSize) complete = true;
  }

  const std::vector<std::string> fields = SplitFields(line);
  if (fields.size() <= kValueField) return Fail(LinkFailure::BadLine);
  TestValue value;
  value.m_nCategory = index;
  value.m_nRecordNo = ToInt(fields[0]);
  value.m_dtTest = CDateTime::FromParts(ToInt(fields[1]), ToInt(fields[2]), ToInt(fields[3]),
                                        ToInt(fields[4]), ToInt(fields[5]), 0);
  // Whatever the unit, a value that is no finite number in a float's range is no result.
  const std::string& valueText = fields[kValueField];
  double number = 0.0;
  const bool isNumber = ToDouble(valueText, number);
  if (m_textVariant == 2 && EqualsNoCase(valueText, kLowText)) {
    value.m_fValue = kValueLow;
  } else if (m_textVariant == 2 && EqualsNoCase(valueText, kHighText)) {
    value.m_fValue = kValueHigh;
  } else if (m_textVariant == 2) {
    // A number needs its unit: mg/dL as an integer, anything else in mmol/L of the analyte.
    if (fields.size() <= kUnitField) return Fail(LinkFailure::BadLine);
    if (!isNumber) return Fail(LinkFailure::BadValue);
    if (EqualsNoCase(fields[kUnitField], kMgPerDl)) {
      value.m_fValue = static_cast<float>(ToInt(valueText));
    } else {
      const double scaled = number * AnalyteFactor(m_analyte);
      if (std::fabs(scaled) > FLT_MAX) return Fail(LinkFailure::BadValue);
      value.m_fValue = static_cast<float>(scaled);
    }
  } else {
    // Variant 1 sends whole numbers only.
    if (!isNumber) return Fail(LinkFailure::BadValue);
    value.m_fValue = static_cast<float>(ToInt(valueText));
  }
  m_failure = LinkFailure::None;
  record = std::move(value);
  return true;
}

}  // namespace tellumar
