#pragma once
// A table written as a spreadsheet file for other programs: a .xls workbook (BIFF8 records in a
// compound file, which no Debian library writes) or UTF-8 CSV. The report's export and
// `tellumar-cli report` build a SheetTable from the report rows and hand it here.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/DateTime.h"

namespace tellumar {

struct SheetCell {
  enum Kind { kText, kNumber, kDate };
  Kind m_kind = kText;
  std::u16string m_strText;  // kText
  double m_dNumber = 0.0;    // kNumber
  CDateTime m_dtDate;        // kDate, a valid date-time: shown as yyyy/mm/dd

  static SheetCell Text(std::u16string text);
  static SheetCell Number(double number);
  static SheetCell Date(const CDateTime& date);
};

struct SheetTable {
  std::u16string m_strName;                // the sheet's name
  std::vector<std::u16string> m_header;    // the header row, one text cell per column
  std::vector<std::vector<SheetCell>> m_rows;
};

// The bytes of a .xls workbook that holds `table` as its only sheet.
std::vector<uint8_t> BuildXlsWorkbook(const SheetTable& table);

// As above, or false with the cause in `error` (English, one line) when the table does not fit
// one sheet: at most 65535 rows below the header and 256 columns. The form above gives an empty
// vector then, so a table that does not fit is never written cut short.
bool BuildXlsWorkbook(const SheetTable& table, std::vector<uint8_t>& bytes, std::string& error);

// The table as UTF-8 comma-separated values (RFC 4180: CRLF after every record; a field holding a
// comma, a double quote, CR or LF is quoted with its quotes doubled). Dates as yyyy/mm/dd.
std::string BuildCsv(const SheetTable& table);

// Writes `size` bytes to a temporary file beside `path`, flushes it to disk and renames it over
// `path`, so `path` holds either its old contents or all of the new ones. On failure returns
// false with the cause in `error` (English, one line) and leaves no temporary file behind.
bool WriteFileReplacing(const std::string& path, const void* bytes, size_t size, std::string& error);

// Why WriteFileReplacing failed: kCannotReplace when something at `path` is in the way and must
// stay (a folder, a file without write permission, or a folder the new file cannot be put in),
// which the export reports as "Can not overwrite this file"; kWriteFailed for any other failure.
enum class WriteFileFailure { kNone, kCannotReplace, kWriteFailed };
bool WriteFileReplacing(const std::string& path, const void* bytes, size_t size, std::string& error,
                        WriteFileFailure& failure);

}  // namespace tellumar
