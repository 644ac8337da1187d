#pragma once
// The program's one string table and the choice of interface language.
//
// Every visible text has an English id (128-329); its Traditional Chinese text has id + 1000 and
// its Simplified Chinese text id + 2000. A page adds its language offset to the base id.

#include <cstdint>
#include <string>

namespace tellumar {

// Language offsets added to a base string id.
inline constexpr int32_t kLanguageEnglish = 0;
inline constexpr int32_t kLanguageTraditionalChinese = 1000;
inline constexpr int32_t kLanguageSimplifiedChinese = 2000;

// The text of `id`, or nullptr when the table has no entry for it.
const char16_t* FindString(int32_t id);

// Fetches text `id` into `text`. When the table has no entry, `text` keeps what it held, so a run
// of lookups into one string shows the previous label for a missing text; returns false then.
bool LoadString(int32_t id, std::u16string& text);

// Text `id` as a fresh string (empty when missing).
std::u16string GetString(int32_t id);

// Offset of a locale name such as "zh_TW.UTF-8": 1000 for zh_TW, 2000 for zh_CN, else 0.
int32_t LanguageOffsetFromLocale(const std::string& locale);

// The system UI language as an offset, read from LANGUAGE (its first entry), LC_ALL,
// LC_MESSAGES and LANG, in that order of precedence.
int32_t SystemLanguageOffset();

// UTF-8 <-> UTF-16 for the edges of the program (command line, file names, Qt-free output).
std::string ToUtf8(const std::u16string& text);
std::u16string FromUtf8(const std::string& text);

}  // namespace tellumar
