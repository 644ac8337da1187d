#pragma once
// The Workbook stream of a .xls file (BIFF8 records): the globals, then the one sheet.

#include <cstdint>
#include <string>
#include <vector>

#include "report/SheetFile.h"

namespace tellumar {

// What one BIFF8 sheet and its cells can hold.
inline constexpr size_t kXlsMaxRows = 65536;   // with the header row
inline constexpr size_t kXlsMaxColumns = 256;
inline constexpr size_t kXlsMaxCellText = 32767;  // UTF-16 code units of one text cell

// `name` as Excel accepts a sheet name: at most 31 characters, none of []:*?/\ or control
// characters (each becomes '_'), no apostrophe at either end, never empty.
std::u16string XlsSheetName(const std::u16string& name);

// The stream's records. The table must fit (rows and columns within the limits above); a text
// longer than a cell can hold keeps its first kXlsMaxCellText code units.
std::vector<uint8_t> BuildXlsWorkbookStream(const SheetTable& table);

}  // namespace tellumar
