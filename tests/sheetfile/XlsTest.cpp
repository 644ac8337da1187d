// Workbooks are read back by xlrd, a reader we did not write.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "TestFiles.h"
#include "report/SheetFile.h"
#include "report/XlsWorkbook.h"
#include "text/StringTable.h"

namespace tellumar {
namespace {

using test::TempFolder;

// Prints the first sheet as lines: "name <hex>", "size <rows> <cols>", then one line per cell
// "<row> <col> text <hex>" / "number <repr>" / "date <y/m/d h:m:s> <format>" / "empty".
// Texts are hex-encoded UTF-8 so that any character comes through intact.
constexpr const char* kXlrdDump = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
print("sheets", book.nsheets)
sheet = book.sheet_by_index(0)
print("name", sheet.name.encode("utf-8").hex())
print("size", sheet.nrows, sheet.ncols)
for r in range(sheet.nrows):
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        if cell.ctype == xlrd.XL_CELL_TEXT:
            print(r, c, "text", cell.value.encode("utf-8").hex())
        elif cell.ctype == xlrd.XL_CELL_NUMBER:
            print(r, c, "number", repr(cell.value))
        elif cell.ctype == xlrd.XL_CELL_DATE:
            fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
            print(r, c, "date", "%04d/%02d/%02d-%02d:%02d:%02d" % xlrd.xldate_as_tuple(cell.value, book.datemode), fmt)
        elif cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
            print(r, c, "empty")
        else:
            print(r, c, "other", cell.ctype)
)";

// Lowercase, two digits per byte, like Python's bytes.hex(), so results compare directly with the
// dump.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The form a text cell takes in the dump, without its row and column.
std::string Text(const std::u16string& s) { return "text " + Hex(ToUtf8(s)); }
// A date cell is expected at midnight with the format yyyy/mm/dd, whatever time the source value
// had.
std::string Date(const char* ymd) { return std::string("date ") + ymd + "-00:00:00 yyyy/mm/dd"; }

// The dump parsed into fields; ok is true only if the script exited with status 0.
struct ReadBack {
  bool ok = false;
  std::string output;
  int sheets = 0;
  std::string nameHex;
  size_t rows = 0, cols = 0;
  std::map<std::pair<size_t, size_t>, std::string> cells;

  // Cells the dump did not print give "missing", so a comparison fails with a readable value. The
  // static keeps the returned reference valid.
  const std::string& At(size_t r, size_t c) const {
    static const std::string missing = "missing";
    auto it = cells.find({r, c});
    return it == cells.end() ? missing : it->second;
  }
};

ReadBack ReadWithXlrd(const std::vector<uint8_t>& workbook) {
  TempFolder folder;
  const auto book = folder.Path() / "book.xls";
  const auto script = folder.Path() / "dump.py";
  test::WriteText(book, std::string(workbook.begin(), workbook.end()));
  test::WriteText(script, kXlrdDump);
  ReadBack rb;
  int status = -1;
  rb.output = test::Run(std::string(TELLUMAR_PYTHON3) + " " + test::ShellQuoted(script.string()) + " " +
                            test::ShellQuoted(book.string()),
                        &status);
  // Run puts stderr into the output, so a failing script's message ends up in rb.output.
  rb.ok = status == 0;
  std::istringstream in(rb.output);
  std::string line;
  // Keyword lines fill the summary fields; every other line is "<row> <col> <rest>".
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first == "sheets") {
      fields >> rb.sheets;
    } else if (first == "name") {
      fields >> rb.nameHex;
    } else if (first == "size") {
      fields >> rb.rows >> rb.cols;
    } else {
      size_t r = std::stoul(first), c;
      fields >> c;
      std::string rest;
      std::getline(fields, rest);
      // substr(1) drops the space after the column number: "1 4 text 313236" stores "text 313236".
      rb.cells[{r, c}] = rest.substr(1);
    }
  }
  return rb;
}

// Six columns: one number, one date, four texts, as ReportRow fills them.
SheetTable ReportTable(const std::u16string& name = u"Test result table") {
  SheetTable t;
  t.m_strName = name;
  t.m_header = {u"Index", u"Date", u"Time", u"Category", u"Value(mg/dL)", u"Remark"};
  return t;
}

std::vector<SheetCell> ReportRow(double index, const CDateTime& when, const std::u16string& time,
                                 const std::u16string& category, const std::u16string& value,
                                 const std::u16string& remark) {
  return {SheetCell::Number(index), SheetCell::Date(when), SheetCell::Text(time), SheetCell::Text(category),
          SheetCell::Text(value), SheetCell::Text(remark)};
}

TEST(XlsWorkbook, ReportRowsComeBackWithTheirCellTypesAndValues) {
  SheetTable t = ReportTable();
  // An empty remark must still come back as an empty text cell, not a blank one.
  t.m_rows.push_back(ReportRow(1, CDateTime::FromParts(2010, 7, 5, 7, 5), u"07:05", u"Glucose", u"126", u""));
  t.m_rows.push_back(ReportRow(2, CDateTime::FromParts(2024, 2, 29, 23, 59), u"23:59", u"Uric Acid", u"5.6",
                               u"said \"fasting\", 'really'\r\nsecond line"));
  t.m_rows.push_back(ReportRow(3, CDateTime::FromParts(2024, 12, 31), u"00:00", u"Glucose", u"Low", u"a,b;c\t\"\""));
  const ReadBack rb = ReadWithXlrd(BuildXlsWorkbook(t));
  ASSERT_TRUE(rb.ok) << rb.output;

  EXPECT_EQ(rb.sheets, 1);
  // The name is ASCII, so its UTF-8 hex equals the hex of the plain bytes.
  EXPECT_EQ(rb.nameHex, Hex("Test result table"));
  // One header row plus three data rows.
  ASSERT_EQ(rb.rows, 4u);
  ASSERT_EQ(rb.cols, 6u);
  for (size_t c = 0; c < 6; ++c) EXPECT_EQ(rb.At(0, c), Text(t.m_header[c])) << c;
  // Numbers come back as floats, so repr gives "1.0"; dates come back at midnight.
  const std::vector<std::vector<std::string>> expected = {
      {"number 1.0", Date("2010/07/05"), Text(u"07:05"), Text(u"Glucose"), Text(u"126"), Text(u"")},
      {"number 2.0", Date("2024/02/29"), Text(u"23:59"), Text(u"Uric Acid"), Text(u"5.6"),
       Text(u"said \"fasting\", 'really'\r\nsecond line")},
      {"number 3.0", Date("2024/12/31"), Text(u"00:00"), Text(u"Glucose"), Text(u"Low"), Text(u"a,b;c\t\"\"")},
  };
  for (size_t r = 0; r < expected.size(); ++r)
    for (size_t c = 0; c < 6; ++c) EXPECT_EQ(rb.At(r + 1, c), expected[r][c]) << r << "," << c;
}

TEST(XlsWorkbook, ChineseSheetHeaderAndTextsStayIntact) {
  // Two different names, each written and read back as the sheet name.
  for (const std::u16string name : {u"測試結果表", u"测试结果表"}) {
    SheetTable t = ReportTable(name);
    t.m_header = {u"序號", u"日期", u"時間", u"類別", u"數值(mmol/L)", u"備註"};
    // a character outside the BMP, as a surrogate pair
    t.m_rows.push_back(ReportRow(1, CDateTime::FromParts(2014, 12, 31), u"12:30", u"血糖", u" 5.56", u"飯後 \U0001F600"));
    const ReadBack rb = ReadWithXlrd(BuildXlsWorkbook(t));
    ASSERT_TRUE(rb.ok) << rb.output;
    EXPECT_EQ(rb.nameHex, Hex(ToUtf8(name)));
    for (size_t c = 0; c < 6; ++c) EXPECT_EQ(rb.At(0, c), Text(t.m_header[c]));
    EXPECT_EQ(rb.At(1, 3), Text(u"血糖"));
    EXPECT_EQ(rb.At(1, 4), Text(u" 5.56"));
    EXPECT_EQ(rb.At(1, 5), Text(u"飯後 \U0001F600"));
  }
}

TEST(XlsWorkbook, EmptyTableHoldsOnlyTheHeaderRow) {
  // With no data rows the sheet is the header row alone: one row, six columns.
  const ReadBack rb = ReadWithXlrd(BuildXlsWorkbook(ReportTable()));
  ASSERT_TRUE(rb.ok) << rb.output;
  EXPECT_EQ(rb.rows, 1u);
  EXPECT_EQ(rb.cols, 6u);
  EXPECT_EQ(rb.At(0, 4), Text(u"Value(mg/dL)"));
}

TEST(XlsWorkbook, DatesKeepTheirDayAndUnshowableCellsStayBlank) {
  SheetTable t = ReportTable();
  // Two columns only, replacing the six-column header.
  t.m_header = {u"Date", u"Number"};
  struct Case {
    SheetCell date, number;
    std::string expectedDate, expectedNumber;
  } cases[] = {
      // the time of day is not part of a date cell
      {SheetCell::Date(CDateTime::FromParts(1900, 3, 1, 12)), SheetCell::Number(-2.5), Date("1900/03/01"), "number -2.5"},
      // before 1900/03/01 Excel's day count is off by one: the date is written as its text
      {SheetCell::Date(CDateTime::FromParts(1900, 2, 28, 8)), SheetCell::Number(1e300), Text(u"1900/02/28"), "number 1e+300"},
      {SheetCell::Date(CDateTime::FromParts(1850, 1, 2)), SheetCell::Number(0.1), Text(u"1850/01/02"), "number 0.1"},
      {SheetCell::Date(CDateTime::FromParts(9999, 12, 31, 23, 59)), SheetCell::Number(65535), Date("9999/12/31"), "number 65535.0"},
      {SheetCell::Date(CDateTime(0.0, CDateTime::invalid)), SheetCell::Number(std::nan("")), "empty", "empty"},
      {SheetCell::Date(CDateTime(0.0, CDateTime::null)), SheetCell::Number(-INFINITY), "empty", "empty"},
  };
  for (const Case& c : cases) t.m_rows.push_back({c.date, c.number});
  t.m_rows.push_back({SheetCell::Text(u"last")});  // so that the blank row is inside the sheet
  const ReadBack rb = ReadWithXlrd(BuildXlsWorkbook(t));
  ASSERT_TRUE(rb.ok) << rb.output;
  // Data rows start at row 1, after the header.
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(rb.At(i + 1, 0), cases[i].expectedDate) << i;
    EXPECT_EQ(rb.At(i + 1, 1), cases[i].expectedNumber) << i;
  }
}

// The record types of a workbook stream, in order.
std::vector<uint16_t> RecordTypes(const std::vector<uint8_t>& stream) {
  // Each record is a two-byte type and a two-byte body size, both little-endian, followed by the
  // body. The walk stops once fewer than four bytes remain.
  std::vector<uint16_t> types;
  for (size_t at = 0; at + 4 <= stream.size();) {
    const uint16_t type = static_cast<uint16_t>(stream[at] | stream[at + 1] << 8);
    const size_t size = static_cast<size_t>(stream[at + 2] | stream[at + 3] << 8);
    // No record body may exceed 8224 bytes.
    EXPECT_LE(size, 8224u) << "record " << type;
    types.push_back(type);
    at += 4 + size;
  }
  return types;
}

TEST(XlsWorkbook, ManyRowsSpillTheStringTableIntoContinueRecords) {
  SheetTable t = ReportTable();
  constexpr int kRows = 3000;
  // Remarks are all different, and their length grows by up to 36 characters, so the string table
  // spans several records.
  auto remark = [](int i) {
    std::u16string s = u"備註 " + FromUtf8(std::to_string(i));
    s.append(static_cast<size_t>(i % 37), u'あ');
    return s;
  };
  for (int i = 1; i <= kRows; ++i) {
    t.m_rows.push_back(ReportRow(i, CDateTime::FromParts(2000 + i % 20, 1 + i % 12, 1 + i % 28, i % 24, i % 60),
                                 FromUtf8(std::to_string(i % 24) + ":" + std::to_string(i % 60)), u"Glucose",
                                 FromUtf8(std::to_string(i % 400)), remark(i)));
  }
  const auto types = RecordTypes(BuildXlsWorkbookStream(t));
  // At least three CONTINUE records means the string table was split more than once.
  EXPECT_GE(std::count(types.begin(), types.end(), 0x003C), 3);  // CONTINUE

  const ReadBack rb = ReadWithXlrd(BuildXlsWorkbook(t));
  // Only the first 2000 characters are shown, so a failure stays readable.
  ASSERT_TRUE(rb.ok) << rb.output.substr(0, 2000);
  ASSERT_EQ(rb.rows, static_cast<size_t>(kRows + 1));
  for (int i = 1; i <= kRows; ++i) {
    // ASSERT stops at the first wrong row instead of up to 9000 failures.
    ASSERT_EQ(rb.At(i, 0), "number " + std::to_string(i) + ".0");
    ASSERT_EQ(rb.At(i, 4), Text(FromUtf8(std::to_string(i % 400))));
    ASSERT_EQ(rb.At(i, 5), Text(remark(i))) << i;
  }
}

// Little-endian, like the record headers.
uint16_t U16At(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// Excel finds shared strings through the EXTSST index, which no reader at hand checks: every
// bucket must point at the header of its first string, and back to the start of its record.
TEST(XlsWorkbook, StringIndexPointsAtEachBucketsFirstString) {
  SheetTable t = ReportTable();
  t.m_header = {u"Remark"};
  std::vector<std::u16string> unique = {u"Remark"};
  for (int i = 0; i < 5000; ++i) {
    // 5000 distinct strings of 1 to 23 cat characters plus a number; with the header there are
    // 5001, in order of first use.
    unique.push_back(std::u16string(static_cast<size_t>(1 + i % 23), u'貓') + FromUtf8(std::to_string(i)));
    t.m_rows.push_back({SheetCell::Text(unique.back())});
  }
  const auto stream = BuildXlsWorkbookStream(t);
  size_t ext = 0;
  std::vector<size_t> stringRecords;  // where the SST and its CONTINUE records start
  // Notes where each SST (0x00FC) and CONTINUE (0x003C) record starts, and where the index record
  // (0x00FF) is.
  for (size_t at = 0; at + 4 <= stream.size(); at += 4 + U16At(stream, at + 2)) {
    if (U16At(stream, at) == 0x00FC || U16At(stream, at) == 0x003C) stringRecords.push_back(at);
    if (U16At(stream, at) == 0x00FF) ext = at;
  }
  // Offset 0 cannot be the index record, so 0 means it was not found.
  ASSERT_NE(ext, 0u);
  ASSERT_GT(stringRecords.size(), 2u);
  // The index body starts with the number of strings per bucket; each bucket entry after it takes
  // 8 bytes.
  const size_t perBucket = U16At(stream, ext + 4);
  const size_t buckets = (U16At(stream, ext + 2) - 2) / 8;
  EXPECT_GE(perBucket, 8u);
  EXPECT_LE(buckets, 128u);
  // Worked: with 40 strings per bucket, 5001 strings need (5001 + 39) / 40 = 126 buckets, within
  // 128.
  EXPECT_EQ(buckets, (unique.size() + perBucket - 1) / perBucket);
  for (size_t b = 0; b < buckets; ++b) {
    const size_t entry = ext + 6 + 8 * b;
    // The stream offset of the bucket's first string, split into low and high 16-bit halves.
    const size_t pos = U16At(stream, entry) | static_cast<size_t>(U16At(stream, entry + 2)) << 16;
    const size_t inRecord = U16At(stream, entry + 4);
    // Subtracting the offset within the record must land exactly on the start of an SST or
    // CONTINUE record.
    EXPECT_EQ(std::count(stringRecords.begin(), stringRecords.end(), pos - inRecord), 1) << b;
    ASSERT_LT(pos + 3, stream.size());
    // A string header is a 16-bit length, one option byte, then the characters. Reading the first
    // character as 16 bits at pos + 3 expects two-byte characters even for the ASCII "Remark".
    EXPECT_EQ(U16At(stream, pos), unique[b * perBucket].size()) << b;
    EXPECT_EQ(U16At(stream, pos + 3), unique[b * perBucket][0]) << b;
  }
}

TEST(XlsWorkbook, LongTextsCrossRecordsWholeUpToTheCellLimit) {
  const std::u16string pair = u"\U0001F600";
  // An odd start puts every high surrogate where the first record fills up.
  std::u16string pairs = u"x";
  while (pairs.size() < 20000) pairs += pair;
  std::u16string cjk;
  // 40000 units cycling through 2000 CJK characters, well past the cell limit.
  for (int i = 0; i < 40000; ++i) cjk += static_cast<char16_t>(u'一' + i % 2000);

  SheetTable t = ReportTable();
  t.m_header = {pairs, u"head"};
  // One cell exactly at the limit and one past it; both read back as the first kXlsMaxCellText
  // units.
  t.m_rows.push_back({SheetCell::Text(cjk.substr(0, kXlsMaxCellText)), SheetCell::Text(cjk)});
  // Cut at the limit, a pair whose second half lies beyond it goes as a whole.
  std::u16string pairAtLimit(kXlsMaxCellText - 1, u'z');
  // kXlsMaxCellText + 1 units, whose last two are a pair. Cutting at the limit would split it, so
  // the whole pair goes and kXlsMaxCellText - 1 units remain.
  pairAtLimit += pair;
  t.m_rows.push_back({SheetCell::Text(pairAtLimit), SheetCell::Text(u"short")});

  const ReadBack rb = ReadWithXlrd(BuildXlsWorkbook(t));
  ASSERT_TRUE(rb.ok) << rb.output.substr(0, 2000);
  EXPECT_EQ(rb.At(0, 0), Text(pairs));
  EXPECT_EQ(rb.At(1, 0), Text(cjk.substr(0, kXlsMaxCellText)));
  EXPECT_EQ(rb.At(1, 1), Text(cjk.substr(0, kXlsMaxCellText)));
  EXPECT_EQ(rb.At(2, 0), Text(pairAtLimit.substr(0, kXlsMaxCellText - 1)));
  EXPECT_EQ(rb.At(2, 1), Text(u"short"));
}

TEST(XlsWorkbook, AFullSheetIsWrittenAndOneRowMoreIsRefused) {
  SheetTable t = ReportTable();
  t.m_header = {u"Index", u"Remark"};
  // 60 repeats of a letter cycling a to z, then the row number, so every remark differs.
  auto remark = [](size_t i) { return std::u16string(60, u'a' + i % 26) + FromUtf8(std::to_string(i)); };
  // Rows 1 to kXlsMaxRows - 1 plus the header fill exactly kXlsMaxRows rows. The check below
  // expects the last index to be 65535.
  for (size_t i = 1; i < kXlsMaxRows; ++i)
    t.m_rows.push_back({SheetCell::Number(static_cast<double>(i)), SheetCell::Text(remark(i))});
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(BuildXlsWorkbook(t, bytes, error)) << error;
  // Past 7 MB the compound file needs more FAT sectors than its header can list.
  EXPECT_GT(bytes.size(), 7500000u);
  const ReadBack rb = ReadWithXlrd(bytes);
  ASSERT_TRUE(rb.ok) << rb.output.substr(0, 2000);
  ASSERT_EQ(rb.rows, kXlsMaxRows);
  EXPECT_EQ(rb.At(kXlsMaxRows - 1, 0), "number 65535.0");
  EXPECT_EQ(rb.At(kXlsMaxRows - 1, 1), Text(remark(kXlsMaxRows - 1)));

  t.m_rows.push_back({SheetCell::Number(65536)});
  // One data row more is refused, and the error names the 65535-row limit.
  EXPECT_FALSE(BuildXlsWorkbook(t, bytes, error));
  // On failure the output buffer is left empty.
  EXPECT_TRUE(bytes.empty());
  EXPECT_NE(error.find("65535"), std::string::npos) << error;
  // The overload without an error returns an empty vector on the same refusal.
  EXPECT_TRUE(BuildXlsWorkbook(t).empty());

  SheetTable wide;
  // One column past kXlsMaxColumns; the error text gives the count, 257.
  wide.m_header.assign(kXlsMaxColumns + 1, u"c");
  EXPECT_FALSE(BuildXlsWorkbook(wide, bytes, error));
  EXPECT_NE(error.find("257 columns"), std::string::npos) << error;
}

TEST(XlsWorkbook, SheetNamesAreMadeSafeForExcel) {
  struct Case {
    std::u16string name, expected;
  } cases[] = {
      {u"Test result table", u"Test result table"},
      {u"a/b\\c[d]e:f*g?h", u"a_b_c_d_e_f_g_h"},
      {u"tab\there", u"tab_here"},
      {u"'quoted'", u"quoted"},
      {u"''", u"Sheet1"},
      {u"", u"Sheet1"},
      {std::u16string(40, u'x'), std::u16string(31, u'x')},
      {std::u16string(30, u'表') + u"\U0001F600", std::u16string(30, u'表')},  // the pair does not fit
      {std::u16string(30, u'x') + u"'y", std::u16string(30, u'x')},          // cut, then trimmed
      {u"bad\xD800half", u"bad\uFFFDhalf"},
  };
  // The name is printed on failure as UTF-8.
  for (const Case& c : cases) EXPECT_EQ(XlsSheetName(c.name), c.expected) << ToUtf8(c.name);

  // The same cleaning applied end to end; xlrd reads the cleaned name from the file.
  const ReadBack rb = ReadWithXlrd(BuildXlsWorkbook(ReportTable(u"2024/01:*")));
  ASSERT_TRUE(rb.ok) << rb.output;
  EXPECT_EQ(rb.nameHex, Hex("2024_01__"));
}

}  // namespace
}  // namespace tellumar
