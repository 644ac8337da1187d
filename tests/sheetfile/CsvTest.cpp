/*
 * Checks BuildCsv output in three ways: how single fields are quoted and encoded for each cell
 * type, the header line followed by CRLF-ended records, and a full round trip through Python's csv
 * reader. In the round trip the fields come back hex-encoded and must match the text put in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "TestFiles.h"
#include "report/SheetFile.h"
#include "text/StringTable.h"

namespace tellumar {
namespace {

// Wraps one cell in a table with no header. As the expected strings show, an empty header adds no
// line, so the output is just the one record.
std::string OneField(const SheetCell& cell) {
  SheetTable t;
  t.m_rows.push_back({cell});
  return BuildCsv(t);
}

// Quoting happens only for comma, double quote, CR and LF, and inner quotes are doubled. Spaces,
// apostrophes, semicolons and tabs stay bare. NaN numbers and invalid dates give empty fields, and
// dates drop their time.
TEST(Csv, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    const char* name;
    SheetCell cell;
    std::string expected;
  } cases[] = {
      {"plain", SheetCell::Text(u"Glucose"), "Glucose\r\n"},
      {"empty", SheetCell::Text(u""), "\r\n"},
      {"spaces kept", SheetCell::Text(u" 5.56 "), " 5.56 \r\n"},
      {"apostrophe", SheetCell::Text(u"it's"), "it's\r\n"},
      {"comma", SheetCell::Text(u"a,b"), "\"a,b\"\r\n"},
      {"quotes doubled", SheetCell::Text(u"say \"hi\""), "\"say \"\"hi\"\"\"\r\n"},
      {"only a quote", SheetCell::Text(u"\""), "\"\"\"\"\r\n"},
      {"line feed", SheetCell::Text(u"a\nb"), "\"a\nb\"\r\n"},
      {"carriage return", SheetCell::Text(u"a\rb"), "\"a\rb\"\r\n"},
      {"semicolon and tab as they are", SheetCell::Text(u"a;b\tc"), "a;b\tc\r\n"},
      {"Chinese as UTF-8", SheetCell::Text(u"血糖"), "\xE8\xA1\x80\xE7\xB3\x96\r\n"},
      {"pair as one character", SheetCell::Text(u"\U0001F600"), "\xF0\x9F\x98\x80\r\n"},
      {"whole number", SheetCell::Number(1), "1\r\n"},
      {"fraction", SheetCell::Number(5.56), "5.56\r\n"},
      {"negative", SheetCell::Number(-1), "-1\r\n"},
      {"not a number", SheetCell::Number(std::nan("")), "\r\n"},
      {"date", SheetCell::Date(CDateTime::FromParts(2010, 7, 5, 7, 5)), "2010/07/05\r\n"},
      {"early date", SheetCell::Date(CDateTime::FromParts(812, 1, 9)), "0812/01/09\r\n"},
      {"invalid date", SheetCell::Date(CDateTime(0.0, CDateTime::invalid)), "\r\n"},
  };
  // The case name is printed on failure, because the cases share one loop.
  for (const Case& c : cases) EXPECT_EQ(OneField(c.cell), c.expected) << c.name;
}

TEST(Csv, HeaderThenOneRecordPerRowEachEndedByCrLf) {
  SheetTable t;
  // The table name does not appear in the CSV; only the header and rows do.
  t.m_strName = u"Test result table";
  t.m_header = {u"Index", u"Date", u"Value(mg/dL)"};
  // A table with no rows still gives its header line.
  EXPECT_EQ(BuildCsv(t), "Index,Date,Value(mg/dL)\r\n");
  t.m_rows.push_back({SheetCell::Number(1), SheetCell::Date(CDateTime::FromParts(2010, 7, 5)), SheetCell::Text(u"126")});
  t.m_rows.push_back({SheetCell::Number(2), SheetCell::Date(CDateTime::FromParts(2010, 7, 6)), SheetCell::Text(u"Low")});
  EXPECT_EQ(BuildCsv(t), "Index,Date,Value(mg/dL)\r\n1,2010/07/05,126\r\n2,2010/07/06,Low\r\n");
}

// Python's csv module, a reader we did not write, must see the very fields we put in.
TEST(Csv, PythonsCsvReaderGetsEveryFieldBack) {
  SheetTable t;
  // The header needs quoting too, and it holds CJK text.
  t.m_header = {u"序號", u"Remark, \"quoted\""};
  // Covers an empty field, a lone quote, CRLF and a lone LF inside a field, and a surrogate pair.
  const std::vector<std::u16string> texts = {u"", u"a,b", u"\"", u"line\r\nbreak", u"\n", u"飯後 \U0001F600", u"x\"y\"z"};
  // The second column, ending in "!", keeps every record from being one empty field; a bare CRLF
  // line would come back from csv.reader as an empty row.
  for (const auto& s : texts) t.m_rows.push_back({SheetCell::Text(s), SheetCell::Text(s + u"!")});

  test::TempFolder folder;
  const auto file = folder.Path() / "t.csv";
  const auto script = folder.Path() / "read.py";
  test::WriteText(file, BuildCsv(t));
  // newline='' hands embedded CR and LF to the csv module unchanged. Each field is printed as hex
  // inside angle brackets, so empty fields and line breaks survive on stdout.
  test::WriteText(script,
                  "import csv, sys\n"
                  "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                  "    for row in csv.reader(f):\n"
                  "        print(' '.join('<' + x.encode('utf-8').hex() + '>' for x in row))\n");
  int status = -1;
  const std::string out = test::Run(std::string(TELLUMAR_PYTHON3) + " " + test::ShellQuoted(script.string()) + " " +
                                        test::ShellQuoted(file.string()),
                                    &status);
  // Run merges stderr into the output, so a Python error shows in the failure message.
  ASSERT_EQ(status, 0) << out;

  // Matches the script's encoding: two lowercase hex digits per UTF-8 byte, inside angle brackets.
  auto hex = [](const std::u16string& s) {
    std::string h;
    char b[3];
    for (unsigned char c : ToUtf8(s)) {
      std::snprintf(b, sizeof b, "%02x", c);
      h += b;
    }
    return "<" + h + ">";
  };
  std::string expected = hex(t.m_header[0]) + " " + hex(t.m_header[1]) + "\n";
  for (const auto& s : texts) expected += hex(s) + " " + hex(s + u"!") + "\n";
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace tellumar
