/*
 * Looks up interface texts by id in a sorted compile-time table, derives a language offset from
 * locale settings, and converts text between UTF-8 and UTF-16. FindString binary-searches the
 * table, and LoadString and GetString are built on it. The locale functions only return an offset,
 * which callers add to a base id before the lookup.
 */
#include "text/StringTable.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace tellumar {
namespace {

struct Entry {
  int32_t id;
  const char16_t* text;
};

constexpr Entry kStrings[] = {
#include "text/StringTableData.inc"
};

// An entry added out of order would make lower_bound miss ids, so this check fails the build
// instead.
static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings),
                             [](const Entry& a, const Entry& b) { return a.id < b.id; }),
              "string table must stay sorted by id");

}  // namespace

const char16_t* FindString(int32_t id) {
  // lower_bound finds the first entry whose id is not below the key. If that position is past the
  // end or holds a larger id, the id is absent.
  auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                             [](const Entry& e, int32_t key) { return e.id < key; });
  if (it == std::end(kStrings) || it->id != id) return nullptr;
  return it->text;
}

bool LoadString(int32_t id, std::u16string& text) {
  const char16_t* found = FindString(id);
  if (!found) return false;
  text = found;
  return true;
}

std::u16string GetString(int32_t id) {
  std::u16string text;
  LoadString(id, text);
  return text;
}

int32_t LanguageOffsetFromLocale(const std::string& locale) {
  // Only the language and territory count: "zh_TW.UTF-8@x" and "zh_TW" are the same language.
  std::string tag = locale.substr(0, locale.find_first_of(".@:"));
  std::replace(tag.begin(), tag.end(), '-', '_');
  for (auto& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (tag == "zh_tw") return kLanguageTraditionalChinese;
  if (tag == "zh_cn") return kLanguageSimplifiedChinese;
  return kLanguageEnglish;
}

int32_t SystemLanguageOffset() {
  // The first variable that is set and non-empty decides, even when its language has no texts. For
  // example, LANGUAGE=fr with LANG=zh_TW gives English.
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      std::string v(value);
      // LANGUAGE is a priority list ("zh_TW:en"); its first entry is the user's language.
      return LanguageOffsetFromLocale(v.substr(0, v.find(':')));
    }
  }
  return kLanguageEnglish;
}

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // Example: U+1F600 arrives as D83D DE00, and (0x3D << 10) + 0x200 + 0x10000 gives 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate cannot be written as UTF-8
    }
    // Code points below 0x80, 0x800 and 0x10000 take one, two and three bytes; all others take
    // four.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string FromUtf8(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    uint32_t c;
    int more;
    if (b < 0x80) { c = b; more = 0; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; more = 1; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; more = 2; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; more = 3; }
    else { out += u'\uFFFD'; ++i; continue; }
    bool ok = true;
    for (int k = 1; k <= more; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (!ok) { out += u'\uFFFD'; ++i; continue; }
    i += more + 1;
    // Code points from 0x10000 up are split into a high and a low surrogate, the reverse of the
    // pairing in ToUtf8.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace tellumar
