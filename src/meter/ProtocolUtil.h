#pragma once
// Small text helpers shared by the transports and the protocols.

#include <cctype>
#include <string_view>

namespace tellumar {

// The meters' names and units are compared without regard to case (ASCII only).
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace tellumar
