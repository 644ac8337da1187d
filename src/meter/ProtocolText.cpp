// The line-oriented text protocol of the glucose and Dovr meters (cable only, 9600 baud).

#include <unistd.h>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <charconv>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "meter/MeterLink.h"
#include "meter/ProtocolUtil.h"

namespace tellumar {

namespace {

constexpr uint8_t kEnq = 0x05;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kSoh = 0x01;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

constexpr size_t kLineSize = 256;
constexpr size_t kNameSize = 32;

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
  switch (analyte) {
    case 1: return 168.1;
    case 2: return 38.66;
    default: return 18.0;
  }
}

}  // namespace

bool CMeterLink::HandshakeText() {
  if (m_port < 0) return Fail(LinkFailure::NotOpen);
  uint8_t buffer = kEnq;
  if (::write(m_port, &buffer, 1) != 1) return Fail(LinkFailure::WriteFailed);
  LinkFailure failure = LinkFailure::Silence;
  for (int attempt = 0; attempt < 5; ++attempt) {
    uint8_t byte = 0;
    const ReadResult r = ReadPortByte(byte);
    if (r == kReadByte) buffer = byte;
    if (r != kReadFailed && buffer == kAck) {
      m_failure = LinkFailure::None;
      m_mode = LinkCableText;
      return true;
    }
    failure = r == kReadFailed ? LinkFailure::Disconnected : r == kReadByte ? LinkFailure::NoStartByte : failure;
    // The meter expects the exchange byte again: ENQ while it stayed silent, else what it sent.
    if (attempt < 4) (void)::write(m_port, &buffer, 1);
  }
  return Fail(failure);
}

int CMeterLink::IdentifyText() {
  // Any header failure leaves its reason and gives -1; an analyte we do not know gives -1 alone.
  auto failed = [this] {
    Fail(m_failure);
    return -1;
  };
  m_failure = LinkFailure::None;
  uint8_t byte = 0;
  if (!WaitPortByte(byte, m_silentReadLimit)) return failed();
  if (byte != kSoh) {
    m_failure = LinkFailure::NoStartByte;
    return failed();
  }
  uint8_t type = 0;
  if (!WaitPortByte(type, m_silentReadLimit)) return failed();
  if (type <= '2') {
    m_textVariant = 1;
    uint8_t next = 0;
    if (!WaitPortByte(next, m_silentReadLimit)) return failed();
    // The type character is followed by ten bytes when a space comes first, else by four.
    const int skip = next == ' ' ? 10 : 4;
    for (int i = 0; i < skip; ++i)
      if (!WaitPortByte(byte, m_silentReadLimit)) return failed();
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
    if (!WaitPortByte(byte, m_silentReadLimit)) return failed();
    if (byte == kLf) break;
    // A CR moves the position on without storing: the name ends at the first CR.
    if (byte == kCr) {
      ++pos;
      continue;
    }
    name[pos++] = static_cast<char>(byte);
  }
  if (!WaitPortByte(byte, m_silentReadLimit)) return failed();
  const std::string_view text(name, strnlen(name, kNameSize));
  if (EqualsNoCase(text, "Uric Acid")) {
    m_analyte = 1;
    return 2;
  }
  if (EqualsNoCase(text, "Glucose")) {
    m_analyte = 0;
    return 1;
  }
  if (EqualsNoCase(text, "Cholesterol")) {
    m_analyte = 2;
    return 3;
  }
  m_analyte = 0;
  return -1;
}

bool CMeterLink::ReadTextRecord(int index, TestValue& record) {
  std::string line;
  line.reserve(kLineSize);
  bool complete = false;
  uint8_t byte = 0;
  // The meter sends its lines back to back: one silent read (1000 ms) means it has stopped, so
  // record lines are read without the longer wait that the header gets.
  auto readOne = [this, &line](uint8_t& b) {
    const ReadResult r = ReadPortByte(b);
    if (r == kReadByte) return true;
    if (r == kReadFailed) Fail(LinkFailure::Disconnected);
    else Fail(line.empty() ? LinkFailure::Silence : LinkFailure::CutShort);
    return false;
  };
  while (!complete) {
    if (!readOne(byte)) return false;
    if (byte == kEtx) {
      // The meter has sent all its records; the byte after ETX closes its session.
      uint8_t drop = 0;
      if (ReadPortByte(drop) == kReadFailed) return Fail(LinkFailure::Disconnected);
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
  if (fields.size() < 7) return Fail(LinkFailure::BadLine);
  TestValue value;
  value.m_nCategory = index;
  value.m_nRecordNo = ToInt(fields[0]);
  value.m_dtTest = CDateTime::FromParts(ToInt(fields[1]), ToInt(fields[2]), ToInt(fields[3]),
                                        ToInt(fields[4]), ToInt(fields[5]), 0);
  // Whatever the unit, a value that is no finite number in a float's range is no result.
  double number = 0.0;
  const bool isNumber = ToDouble(fields[6], number);
  if (m_textVariant == 2) {
    if (EqualsNoCase(fields[6], "Lo.")) {
      value.m_fValue = kValueLow;
    } else if (EqualsNoCase(fields[6], "Hi.")) {
      value.m_fValue = kValueHigh;
    } else {
      if (fields.size() < 8) return Fail(LinkFailure::BadLine);
      if (!isNumber) return Fail(LinkFailure::BadValue);
      if (EqualsNoCase(fields[7], "mg_dl")) {
        value.m_fValue = static_cast<float>(ToInt(fields[6]));
      } else {
        const double scaled = number * AnalyteFactor(m_analyte);
        if (std::fabs(scaled) > FLT_MAX) return Fail(LinkFailure::BadValue);
        value.m_fValue = static_cast<float>(scaled);
      }
    }
  } else {
    if (!isNumber) return Fail(LinkFailure::BadValue);
    value.m_fValue = static_cast<float>(ToInt(fields[6]));
  }
  m_failure = LinkFailure::None;
  record = std::move(value);
  return true;
}

}  // namespace tellumar
