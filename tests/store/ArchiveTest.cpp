/*
 * Checks the store's binary archive by writing values through CArchive into a byte vector, reading
 * them back from a pointer and size, and comparing the bytes with sequences built by ByteBuilder.
 * Strings are covered in every length form and in both the one-byte kind and the marked UTF-16
 * kind. Element counts are covered next, then the object stream that lists write: class
 * descriptions, class tags, references, nulls and big tags. The error cases check which
 * CArchive::Error is reported and that objects read before the fault stay in the list. Readers set
 * a language offset before reading, because one-byte strings are decoded by it.
 */
#include <gtest/gtest.h>

#include "ByteBuilder.h"
#include "store/Account.h"
#include "store/AccountList.h"
#include "store/Archive.h"
#include "store/TestDataList.h"

namespace tellumar {
namespace {

using test::ByteBuilder;

std::vector<uint8_t> Written(const std::u16string& s) {
  std::vector<uint8_t> out;
  CArchive ar(out);
  ar << s;
  return out;
}

// Reads one string and checks the reported error. The language is passed to SetLanguageOffset,
// which only changes the result for one-byte strings, as the code-page test shows.
std::u16string ReadString(const std::vector<uint8_t>& bytes, CArchive::Error expected = CArchive::none,
                          int32_t language = 0) {
  CArchive ar(bytes.data(), bytes.size());
  ar.SetLanguageOffset(language);
  std::u16string s;
  ar >> s;
  EXPECT_EQ(ar.GetError(), expected);
  return s;
}

// A UTF-16 string is written as the FF FE FF marker, then a length, then two bytes per code unit.
// Lengths up to 254 take one byte. Lengths from 255 to 0xFFFD escape with FF and a WORD. From
// 0xFFFE up, the length escapes with FF, then FF FF, then a DWORD, so 70000 = 0x00011170 is
// written as 70 11 01 00.
TEST(Archive, StringLengthForms) {
  struct Case {
    size_t length;
    std::vector<uint8_t> prefix;
  } cases[] = {
      {0, {0xFF, 0xFE, 0xFF, 0x00}},
      {3, {0xFF, 0xFE, 0xFF, 0x03}},
      {254, {0xFF, 0xFE, 0xFF, 0xFE}},
      {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
      {0xFFFD, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
      {0xFFFE, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    std::u16string s(c.length, u'x');
    // The size check is the prefix plus two bytes per unit; for length 255 that is 6 + 2 * 255 =
    // 516 bytes.
    if (!s.empty()) s[0] = u'\u00E9';
    const auto bytes = Written(s);
    ASSERT_EQ(bytes.size(), c.prefix.size() + 2 * c.length) << c.length;
    EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
    EXPECT_EQ(ReadString(bytes), s) << c.length;
  }
  // Even an all-ASCII string is written in the marked UTF-16 form, with 'A' stored as 41 00.
  EXPECT_EQ(Written(u"Ann"), (std::vector<uint8_t>{0xFF, 0xFE, 0xFF, 0x03, 0x41, 0x00, 0x6E, 0x00, 0x6E, 0x00}));
}

// One-byte strings carry no marker, while UTF-16 strings start with FF FE FF. In both kinds the
// QWORD form follows the escapes FF, then FF FF, then FF FF FF FF.
TEST(Archive, ReadsEveryLengthFormOfBothStringKinds) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::u16string expected;
  } cases[] = {
      {{0x02, 'h', 'i'}, u"hi"},                                             // 1-byte, short
      {{0xFF, 0x02, 0x00, 'h', 'i'}, u"hi"},                                 // 1-byte, WORD
      {{0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 'h', 'i'}, u"hi"},         // 1-byte, DWORD
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 'h', 'i'}, u"hi"},  // QWORD
      {{0xFF, 0xFE, 0xFF, 0x01, 'h', 0x00}, u"h"},                            // UTF-16, short
      {{0xFF, 0xFE, 0xFF, 0xFF, 0x01, 0x00, 'h', 0x00}, u"h"},                // UTF-16, WORD
      {{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 'h', 0x00}, u"h"},  // UTF-16, DWORD
      {{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0, 'h', 0x00}, u"h"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadString(c.bytes), c.expected);
}

// Lengths count bytes, not characters: four bytes give two characters in the Big5 case, and the
// case with length 3 ends in the middle of a character, giving U+FFFD.
TEST(Archive, OneByteStringsUseTheSystemCodePage) {
  struct Case {
    int32_t language;
    std::vector<uint8_t> bytes;
    std::u16string expected;
  } cases[] = {
      {0, {0x04, 'J', 0xE9, 0x80, 0x81}, u"J\u00E9\u20AC\u0081"},  // 1252, with an unassigned byte
      {1000, {0x04, 0xA4, 0xFD, 0xB3, 0xAF}, u"\u738B\u9673"},     // Big5
      {2000, {0x05, 0xCD, 0xF5, 0xB3, 0xC2, '1'}, u"\u738B\u9648" u"1"},  // GBK
      {1000, {0x03, 0xA4, 0xFD, 0xA4}, u"\u738B\uFFFD"},           // Big5 cut in a character
  };
  for (const auto& c : cases) EXPECT_EQ(ReadString(c.bytes, CArchive::none, c.language), c.expected) << c.language;
}

// In the first case the UTF-16 DWORD length is 0x7FFFFFFE with only one unit present. The second
// case has a one-byte QWORD length of 0x7FFFFFFF; both end in endOfFile, while the QWORD length
// 0x80000000 gives generic.
TEST(Archive, StringErrors) {
  // Lengths beyond what the stream holds end in end-of-file, without allocating for the claim.
  ReadString({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0x7F, 'a', 0}, CArchive::endOfFile);
  ReadString({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 'a'}, CArchive::endOfFile);
  ReadString({0x05, 'a', 'b'}, CArchive::endOfFile);
  ReadString({0xFF, 0xFE}, CArchive::endOfFile);
  // A QWORD length above 0x7FFFFFFF is the generic format error.
  ReadString({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0}, CArchive::generic);
}

// Counts below 0xFFFF take one WORD. A count of 0xFFFF or more takes the 0xFFFF escape and then a
// DWORD, so 0xFFFF itself costs six bytes.
TEST(Archive, CountForms) {
  for (uint32_t count : {0u, 1u, 0xFFFEu, 0xFFFFu, 0x12345678u}) {
    std::vector<uint8_t> out;
    {
      // The braces end the writing archive before its bytes are compared or read back.
      CArchive ar(out);
      ar.WriteCount(count);
    }
    ByteBuilder b;
    if (count < 0xFFFF) b.u16(static_cast<uint16_t>(count));
    else b.u16(0xFFFF).u32(count);
    EXPECT_EQ(out, b.bytes) << count;
    CArchive in(out.data(), out.size());
    EXPECT_EQ(in.ReadCount(), count);
    EXPECT_TRUE(in.Ok());
  }
}

// 65535 equals the WORD escape, so the list count is written as FF FF followed by the DWORD 65535
// (FF FF 00 00), and the first record's class tag FF FF comes right after it.
TEST(Archive, ListOf65535RecordsUsesTheLongCount) {
  CTestDataList list;
  for (int i = 0; i < 65535; ++i) {
    TestValue v;
    v.m_nRecordNo = i;
    v.m_dtTest = CDateTime(40000.0 + i / 100.0);
    list.AddTail(std::make_unique<CTestData>(v));
  }
  std::vector<uint8_t> out;
  {
    CArchive ar(out);
    list.Serialize(ar);
  }
  const std::vector<uint8_t> head{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), out.begin()));
  // The total is 6 count bytes, 6 bytes of class tag, schema and name length, 9 bytes of name, and
  // 28 bytes per record. A record is 4 for the category, 4 for the record number, 12 for the date,
  // 4 for the value and 4 for the empty remark. Every record after the first adds a 2-byte class
  // tag.
  EXPECT_EQ(out.size(), 6 + 6 + 9 + 65535 * 28 + 65534 * 2);
  CTestDataList back;
  CArchive in(out.data(), out.size());
  back.Serialize(in);
  EXPECT_TRUE(in.Ok());
  ASSERT_EQ(back.GetCount(), 65535u);
  EXPECT_EQ(back.GetAt(65534).Value().m_nRecordNo, 65534);
}

TEST(Archive, BigClassIndexIsWrittenAndReadAsBigTag) {
  // With more than 0x7FFE objects before its first use, a class's index no longer fits a WORD tag.
  std::vector<uint8_t> out;
  CTestData record;
  CAccount account;
  {
    CArchive ar(out);
    for (int i = 0; i < 0x7FFF; ++i) {
      ar.WriteObjectTag(CArchive::kTestDataClass);
      record.Serialize(ar);
    }
    ar.WriteObjectTag(CArchive::kAccountClass);  // class index 0x8000, object 0x8001
    account.Serialize(ar);
    ar.WriteObjectTag(CArchive::kAccountClass);
    account.Serialize(ar);
  }
  // The last account's 177 bytes are preceded by its own 6-byte tag, so subtracting both from the
  // end lands on the second account's tag.
  const size_t second = out.size() - 177 - 6;
  // The record class takes index 1 and its 0x7FFF objects take 2 to 0x8000, so the account class
  // gets 0x8001. Its tag is therefore 0x7FFF followed by the DWORD 0x80008001, whose high bit
  // marks a class.
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + second, out.begin() + second + 6),
            (std::vector<uint8_t>{0xFF, 0x7F, 0x01, 0x80, 0x00, 0x80}));
  CArchive in(out.data(), out.size());
  CArchive::ObjectTag tag;
  // Each Serialize reads its own layout, so each object must be read with the class its tag names.
  for (int i = 0; i < 0x8000; ++i) {
    tag = in.ReadObjectTag();
    ASSERT_EQ(tag.tag, CArchive::Tag::object) << i;
    if (tag.cls == CArchive::kTestDataClass) record.Serialize(in);
    else account.Serialize(in);
  }
  tag = in.ReadObjectTag();
  EXPECT_EQ(tag.cls, CArchive::kAccountClass);
  // The account class is 0x8001 and the first account is 0x8002, which makes the second account
  // 0x8003.
  EXPECT_EQ(tag.index, 0x8003u);
  account.Serialize(in);
  EXPECT_TRUE(in.Ok());
  EXPECT_TRUE(in.AtEnd());
}

struct ReadResult {
  CArchive::Error error;
  std::vector<int32_t> recordNos;
};

// Returns the read error together with the record numbers the list still holds, so a test can see
// what a failed read kept.
ReadResult ReadRecords(const std::vector<uint8_t>& bytes) {
  CTestDataList list;
  CArchive ar(bytes.data(), bytes.size());
  list.Serialize(ar);
  ReadResult r{ar.GetError(), {}};
  for (const auto& rec : list) r.recordNos.push_back(rec->Value().m_nRecordNo);
  return r;
}

TEST(Archive, ObjectStreamErrorsKeepEarlierObjects) {
  using B = ByteBuilder;
  // Writes a count of 3, then class 1 as a description with record 1 as object 2, then record 2 as
  // object 3 under the class tag 0x8001. Each case supplies the third entry itself.
  const auto two = [] { return B().u16(3).classDesc("CTestData").record(0, 1, 40000.0, 1).u16(0x8001).record(0, 2, 40000.0, 2); };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    CArchive::Error error;
    std::vector<int32_t> kept;
  } cases[] = {
      {"schema 2", B().u16(1).u16(0xFFFF).u16(2).u16(9).ascii("CTestData").record(0, 1, 1.0, 1).bytes, CArchive::badSchema, {}},
      {"unknown class", B().u16(1).classDesc("CTestDatum").record(0, 1, 1.0, 1).bytes, CArchive::badClass, {}},
      {"name of 64", B().u16(1).u16(0xFFFF).u16(1).u16(64).ascii(std::string(64, 'C')).bytes, CArchive::badClass, {}},
      {"account in a record list", B().u16(1).classDesc("CAccount").bytes, CArchive::badClass, {}},
      {"class tag before any class", B().u16(1).u16(0x8001).bytes, CArchive::badIndex, {}},
      {"class tag naming an object", two().u16(0x8002).record(0, 3, 1.0, 3).bytes, CArchive::badIndex, {1, 2}},
      {"class index 0", B().u16(1).u16(0x8000).bytes, CArchive::badIndex, {}},
      {"reference beyond the last index", two().u16(4).bytes, CArchive::badIndex, {1, 2}},
      {"reference to a class", two().u16(1).bytes, CArchive::badIndex, {1, 2}},
      {"big tag reference beyond", two().u16(0x7FFF).u32(9).bytes, CArchive::badIndex, {1, 2}},
      {"one object repeated twice",
       B().u16(4).classDesc("CTestData").record(0, 1, 40000.0, 1).u16(0x8001).record(0, 2, 40000.0, 2).u16(3).u16(3).bytes,
       CArchive::badIndex, {1, 2, 2}},
      {"big tag class index unknown", two().u16(0x7FFF).u32(0x80000005).bytes, CArchive::badIndex, {1, 2}},
      {"end inside a value", two().u16(0x8001).i32(0).i32(3).i32(0).raw({1, 2}).bytes, CArchive::endOfFile, {1, 2}},
      {"end inside a remark", two().u16(0x8001).i32(0).i32(3).date(0, 1.0).f32(3).raw({0xFF, 0xFE, 0xFF, 2, 'a', 0}).bytes,
       CArchive::endOfFile, {1, 2}},
      {"end inside a tag", two().raw({0x01}).bytes, CArchive::endOfFile, {1, 2}},
      {"end inside the count", B().raw({0x01}).bytes, CArchive::endOfFile, {}},
  };
  // In these cases, one object referenced a second time is accepted once and then gives badIndex.
  // A cut-off count, tag, value or string gives endOfFile.
  for (const auto& c : cases) {
    const ReadResult r = ReadRecords(c.bytes);
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(r.recordNos, c.kept) << c.what;
  }
}

// The count of 6 includes the null entry, which adds no record, so five records come back. Object
// 2 and object 3 are each read twice.
TEST(Archive, ReferencesNullsAndBigTagsAreAccepted) {
  const auto bytes = ByteBuilder()
                         .u16(6)
                         .classDesc("CTestData").record(0, 1, 40000.0, 1)  // class 1, object 2
                         .u16(0x0000)                                      // null: nothing to keep
                         .u16(0x0002)                                      // object 2 again
                         .u16(0x7FFF).u32(0x80000001).record(0, 4, 40001.0, 4)  // big class tag: object 3
                         .u16(0x7FFF).u32(3)                               // big reference to object 3
                         .u16(0x8001).record(0, 6, 40002.0, 6)
                         .bytes;
  const ReadResult r = ReadRecords(bytes);
  EXPECT_EQ(r.error, CArchive::none);
  EXPECT_EQ(r.recordNos, (std::vector<int32_t>{1, 1, 4, 4, 6}));
}

// The date is written as its status followed by the double, and the double survives even with a
// null status. The three-unit remark uses the short UTF-16 form.
TEST(Archive, RecordFieldsAndNullDateRoundTrip) {
  TestValue v;
  v.m_nCategory = 9;
  v.m_nRecordNo = -7;
  v.m_fValue = kValueHigh;
  v.m_dtTest = CDateTime(1234.5, CDateTime::null);
  v.m_strRemark = u"\u5348\u9910\u5F8C";
  CTestDataList list;
  list.AddTail(std::make_unique<CTestData>(v));
  std::vector<uint8_t> out;
  {
    CArchive ar(out);
    list.Serialize(ar);
  }
  const auto expected = ByteBuilder()
                            .u16(1)
                            .classDesc("CTestData")
                            .i32(9).i32(-7).date(CDateTime::null, 1234.5).f32(kValueHigh)
                            .wstr(u"\u5348\u9910\u5F8C")
                            .bytes;
  EXPECT_EQ(out, expected);
  CTestDataList back;
  CArchive in(out.data(), out.size());
  back.Serialize(in);
  ASSERT_TRUE(in.Ok());
  ASSERT_EQ(back.GetCount(), 1u);
  const TestValue& b = back.GetAt(0).Value();
  EXPECT_EQ(b.m_dtTest.m_status, CDateTime::null);
  EXPECT_EQ(b.m_dtTest.m_dt, 1234.5);
  EXPECT_EQ(b.m_nCategory, 9);
  EXPECT_EQ(b.m_nRecordNo, -7);
  EXPECT_EQ(b.m_fValue, kValueHigh);
  EXPECT_EQ(b.m_strRemark, v.m_strRemark);
}

TEST(Archive, AccountFieldsRoundTripAndAnyNonZeroBoolIsTrue) {
  AccountInfo info = MakeDefaultAccountInfo(1, true);
  info.m_nAccountId = 12;
  info.m_strName = std::u16string(300, u'N');
  info.m_strPatientNo = u"P-1";
  info.m_strHeight = u"5'11\"";
  info.m_strWeight = u"70";
  info.m_bMale = false;
  info.m_nSlotTime[13] = 47;
  info.m_dPostMealHigh = 10.5;
  CAccountList list;
  list.AddAccount(std::make_unique<CAccount>(info), 12);
  list.AddAccount(std::make_unique<CAccount>(info), 13);
  std::vector<uint8_t> out;
  {
    CArchive ar(out);
    list.Serialize(ar);
  }
  // Second account: "01 80" instead of a class description.
  const size_t firstSize = 177 + 600 + 2 + 6 + 10 + 4;
  // The total is 2 for the list count, 14 for the CAccount description (FFFF, schema, length and 8
  // name bytes), the two accounts, and 2 for the second account's class tag.
  EXPECT_EQ(out.size(), 2 + 14 + 2 * firstSize + 2);
  EXPECT_EQ(out[2 + 14 + firstSize], 0x01);
  EXPECT_EQ(out[2 + 14 + firstSize + 1], 0x80);
  CAccountList back;
  CArchive in(out.data(), out.size());
  back.Serialize(in);
  ASSERT_TRUE(in.Ok());
  ASSERT_EQ(back.GetCount(), 2u);
  const AccountInfo& b = back.GetAt(1).Info();
  EXPECT_EQ(b.m_nAccountId, 13);
  EXPECT_EQ(b.m_strName, info.m_strName);
  EXPECT_EQ(b.m_strHeight, info.m_strHeight);
  EXPECT_FALSE(b.m_bMale);
  EXPECT_EQ(b.m_nLanguage, 1);
  EXPECT_EQ(b.m_nSlotTime, info.m_nSlotTime);
  EXPECT_EQ(b.m_dPostMealHigh, 10.5);
  EXPECT_EQ(b.m_dtBirthdate, info.m_dtBirthdate);

  // m_bMale sits 48 bytes + the two strings' extra length into the account.
  const size_t maleOffset = 2 + 14 + 48 + 600 + 2 + 6;
  ASSERT_EQ(out[maleOffset], 0);
  // The written 0 is replaced by 0x7E, and the account read back must be male.
  out[maleOffset] = 0x7E;
  CAccountList patched;
  CArchive in2(out.data(), out.size());
  patched.Serialize(in2);
  ASSERT_TRUE(in2.Ok());
  EXPECT_TRUE(patched.GetAt(0).Info().m_bMale);
}

}  // namespace
}  // namespace tellumar
