/*
 * Tests the string table, which finds a text by numeric id and picks the language by adding an
 * offset to the base id: 0 for English, 1000 for the zh_TW locale and 2000 for the zh_CN locale.
 * FindString returns a pointer to the stored text, or nullptr when that id has none. LoadString
 * copies into a caller's string and reports success. The language offset comes from a locale name
 * or from the process's locale variables. The UTF helpers convert between UTF-16 and UTF-8.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "text/StringTable.h"

using namespace tellumar;

// Each case checks exact text, not just presence. Two languages may hold identical text under
// their own ids, as with 1131 and 2131. Entries made only of spaces come back unchanged, without
// trimming.
TEST(StringTable, TextsAreExactInEachLanguage) {
  struct Case {
    int32_t id;
    const char16_t* text;
  } cases[] = {
      {128, u"Sorvandix R-Ezazev Udazov"},
      {131, u"Login"},
      {1131, u"登入"},
      {2131, u"登入"},
      {192, u"Manual - Select a meter from the meters list, and connect meter and PC, and then click \"Start \" button to download data"},
      {1191, u"自動 - 先連接血糖機及個人電腦，再點擊\"開始\"按鈕準備下載資料"},
      {294, u"Day of The Week"},
      {1294, u"   "},
      {2294, u"   "},
      {302, u"Return to maian page"},
      {1200, u"繁體中文"},
      {2201, u"简体中文"},
      {329, u"Hemoglobin Test Result per Date"},
      {2329, u"每日血紅素测试结果"},
  };
  for (const auto& c : cases) {
    const char16_t* found = FindString(c.id);
    ASSERT_NE(found, nullptr) << c.id;
    EXPECT_EQ(std::u16string(found), std::u16string(c.text)) << c.id;
  }
}

// 127 and 330 lie outside the listed 128..329 range. The others are gaps inside it. 1175, 2175,
// 1176 and 2189 show that a missing English id does not mean its translations are missing.
TEST(StringTable, IdsMissingInSomeLanguagesStayMissing) {
  for (int32_t id : {175, 176, 188, 189, 1128, 2128, 205, 1205, 231, 272, 127, 330, 1330})
    EXPECT_EQ(FindString(id), nullptr) << id;
  for (int32_t id : {1175, 2175, 1176, 2189})
    EXPECT_NE(FindString(id), nullptr) << id;
}

// All 202 ids from 128 to 329 are walked. Apart from the listed exceptions, an id must exist in
// all three languages or in none.
TEST(StringTable, EveryListedIdHasAllThreeLanguagesOrIsAKnownException) {
  int english = 0;
  for (int32_t id = 128; id <= 329; ++id) {
    bool en = FindString(id) != nullptr;
    bool tw = FindString(id + 1000) != nullptr;
    bool cn = FindString(id + 2000) != nullptr;
    english += en;
    if (id == 128) {
      EXPECT_TRUE(en && !tw && !cn);
    } else if (id == 175 || id == 176 || id == 188 || id == 189) {
      EXPECT_TRUE(!en && tw && cn) << id;
    } else {
      EXPECT_TRUE(en == tw && tw == cn) << id;
    }
  }
  // Of the 202 ids, 155 have English text. The four Chinese-only ids are part of the 47 without
  // English.
  EXPECT_EQ(english, 155);
}

// Order matters here: the miss on 175 leaves the output exactly as the earlier successful lookup
// of 174 wrote it.
TEST(StringTable, MissingLookupKeepsThePreviousText) {
  std::u16string text;
  EXPECT_FALSE(LoadString(175, text));  // first lookup of a run misses: control stays empty
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(LoadString(174, text));
  EXPECT_FALSE(LoadString(175, text));
  EXPECT_EQ(text, u"Percentage of Glucose Test in Pre-set Testing Range");
  EXPECT_TRUE(LoadString(1175, text));
  EXPECT_EQ(text, u"各個時段尿酸測試值的正常/過高/過低百分比");
}

// Only the zh_TW and zh_CN prefixes count, whether written with an underscore or a hyphen.
// Anything after the prefix, such as a codeset or an @modifier, is ignored. Other Chinese regions,
// other languages, "C" and an empty name give 0.
TEST(Language, LocaleNamesGiveTheirOffsets) {
  struct Case {
    const char* locale;
    int32_t offset;
  } cases[] = {
      {"zh_TW.UTF-8", 1000}, {"zh_TW", 1000}, {"zh_CN.GB18030", 2000}, {"zh_CN.UTF-8@pinyin", 2000},
      {"zh-TW", 1000},       {"zh_HK.UTF-8", 0}, {"en_AU.UTF-8", 0},     {"fr_FR.UTF-8", 0},
      {"C", 0},              {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageOffsetFromLocale(c.locale), c.offset) << c.locale;
}

// The cases show the precedence LANGUAGE, then LC_ALL, then LC_MESSAGES, then LANG. Only the first
// colon-separated entry of LANGUAGE is read. With LANGUAGE set to "en:zh_TW", English wins even
// though LANG names zh_TW.
TEST(Language, SystemLanguageFollowsTheLocaleVariablesInOrder) {
  struct Case {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    int32_t offset;
  } cases[] = {
      {"zh_TW:en", "en_US.UTF-8", nullptr, nullptr, 1000},  // first entry of LANGUAGE counts
      {"en:zh_TW", nullptr, nullptr, "zh_TW.UTF-8", 0},
      {nullptr, "zh_CN.UTF-8", "en_US.UTF-8", "en_US.UTF-8", 2000},
      {nullptr, nullptr, "zh_TW.UTF-8", "en_US.UTF-8", 1000},
      {nullptr, nullptr, nullptr, "zh_CN.UTF-8", 2000},
      {nullptr, nullptr, nullptr, nullptr, 0},
  };
  // A null value unsets the variable, so a case can rely on a lower-priority variable alone.
  auto set = [](const char* name, const char* value) {
    if (value) setenv(name, value, 1); else unsetenv(name);
  };
  for (const auto& c : cases) {
    set("LANGUAGE", c.language);
    set("LC_ALL", c.lcAll);
    set("LC_MESSAGES", c.lcMessages);
    set("LANG", c.lang);
    EXPECT_EQ(SystemLanguageOffset(), c.offset);
  }
}

// The sample mixes ASCII, CJK, a Latin-1 accented letter and a character outside the BMP. The
// round trip therefore covers one- to four-byte UTF-8 forms and a UTF-16 surrogate pair.
TEST(Utf, RoundTripsEveryPlane) {
  std::u16string text = u"Ann 病歷號碼 é \U0001F600";
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  // Pins the exact byte output for a CJK string, not just that it round-trips.
  EXPECT_EQ(ToUtf8(u"登入"), "\xE7\x99\xBB\xE5\x85\xA5");
  EXPECT_EQ(FromUtf8("a\xFF" "b"), u"a\uFFFDb");  // a stray byte is replaced, not dropped silently
  // Each byte of a truncated multi-byte sequence becomes its own U+FFFD, so two leftover bytes
  // give two.
  EXPECT_EQ(FromUtf8("\xE7\x99"), u"\uFFFD\uFFFD");  // cut sequence
}
