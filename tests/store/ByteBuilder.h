/*
 * Each method appends to bytes and returns the builder, so calls chain. Wider values go through
 * le, which shifts the value right by eight bits per byte, least significant byte first. Signed
 * and floating values are written through their unsigned bit pattern. The helpers classDesc, date
 * and record compose these calls into the layouts the archive tests compare against.
 */
#pragma once
// Builds expected store bytes field by field, little-endian, for comparing with what was written.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tellumar::test {

struct ByteBuilder {
  std::vector<uint8_t> bytes;

  ByteBuilder& raw(std::initializer_list<uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
  template <typename U>
  ByteBuilder& le(U v) {
    for (size_t i = 0; i < sizeof(U); ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  ByteBuilder& u16(uint16_t v) { return le<uint16_t>(v); }
  ByteBuilder& u32(uint32_t v) { return le<uint32_t>(v); }
  ByteBuilder& i32(int32_t v) { return le<uint32_t>(static_cast<uint32_t>(v)); }
  ByteBuilder& f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return le<uint32_t>(u);
  }
  ByteBuilder& f64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    return le<uint64_t>(u);
  }
  ByteBuilder& ascii(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  // A marked UTF-16 string with a length below 255.
  ByteBuilder& wstr(const std::u16string& s) {
    // The length is cast to a single byte, so a string of 255 units or more would not match what
    // the archive writes.
    raw({0xFF, 0xFE, 0xFF, static_cast<uint8_t>(s.size())});
    for (char16_t c : s) u16(c);
    return *this;
  }
  ByteBuilder& classDesc(const std::string& name) { return u16(0xFFFF).u16(1).u16(static_cast<uint16_t>(name.size())).ascii(name); }
  ByteBuilder& date(int32_t status, double v) { return i32(status).f64(v); }

  // A record's fields (remark below 255 code units).
  ByteBuilder& record(int32_t category, int32_t recordNo, double when, float value, const std::u16string& remark = u"") {
    return i32(category).i32(recordNo).date(0, when).f32(value).wstr(remark);
  }
};

}  // namespace tellumar::test
