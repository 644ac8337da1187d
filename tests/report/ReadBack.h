#pragma once
// Python programs that read the exported files with readers we did not write (xlrd for the
// workbook, the csv module for CSV) and print what they found as JSON. Run them with the
// system's /usr/bin/python3, where Debian installs python3-xlrd.

namespace tellumar::test {

inline constexpr const char* kSystemPython = "/usr/bin/python3";

// The workbook as xlrd reads it: sheet names, and per cell its kind and value (a date cell as
// YYYY-MM-DD with its number format).
inline constexpr const char* kReadWorkbook = R"(
import sys, json, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheet = book.sheet_by_index(0)
rows = []
for r in range(sheet.nrows):
    row = []
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        if cell.ctype == xlrd.XL_CELL_DATE:
            y, m, d = xlrd.xldate_as_tuple(cell.value, book.datemode)[:3]
            fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
            row.append(["date", "%04d-%02d-%02d" % (y, m, d), fmt])
        elif cell.ctype == xlrd.XL_CELL_NUMBER:
            row.append(["number", cell.value])
        else:
            row.append(["text", cell.value])
    rows.append(row)
print(json.dumps({"sheets": book.sheet_names(), "rows": rows}, ensure_ascii=False))
)";

inline constexpr const char* kReadCsv = R"(
import sys, json, csv
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    print(json.dumps(list(csv.reader(f)), ensure_ascii=False))
)";

}  // namespace tellumar::test
