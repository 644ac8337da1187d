// A minimal BIFF8 workbook that Excel, LibreOffice and xlrd all open: the globals every reader
// insists on (fonts, the fifteen style XFs and the default cell XF, the Normal style), one custom
// date format, the shared string table, and one sheet of NUMBER and LABELSST cells.

#include "report/XlsWorkbook.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <unordered_map>

namespace tellumar {

namespace {

constexpr uint16_t kRecBof = 0x0809;
constexpr uint16_t kRecEof = 0x000A;
constexpr uint16_t kRecCodepage = 0x0042;
constexpr uint16_t kRecWindow1 = 0x003D;
constexpr uint16_t kRecDateMode = 0x0022;
constexpr uint16_t kRecFont = 0x0031;
constexpr uint16_t kRecFormat = 0x041E;
constexpr uint16_t kRecXf = 0x00E0;
constexpr uint16_t kRecStyle = 0x0293;
constexpr uint16_t kRecBoundSheet = 0x0085;
constexpr uint16_t kRecSst = 0x00FC;
constexpr uint16_t kRecContinue = 0x003C;
constexpr uint16_t kRecExtSst = 0x00FF;
constexpr uint16_t kRecColInfo = 0x007D;
constexpr uint16_t kRecDimensions = 0x0200;
constexpr uint16_t kRecNumber = 0x0203;
constexpr uint16_t kRecLabelSst = 0x00FD;
constexpr uint16_t kRecWindow2 = 0x023E;

// The longest record body; longer contents go on in CONTINUE records.
constexpr size_t kMaxRecordData = 8224;

constexpr uint16_t kBiff8 = 0x0600;
constexpr uint16_t kBofGlobals = 0x0005;
constexpr uint16_t kBofWorksheet = 0x0010;
constexpr uint16_t kCodepageUtf16 = 1200;
constexpr uint8_t kUtf16Chars = 0x01;  // string option flag: two bytes per character

// Font index 4 does not exist in BIFF: the fifth FONT record is font 5.
constexpr int kNormalFonts = 4;
constexpr uint16_t kFontBold = 5;
constexpr uint16_t kFontHeight = 200;  // twips: 10 pt
constexpr uint16_t kWeightNormal = 400;
constexpr uint16_t kWeightBold = 700;

// Formats below 164 are built in; 164 is the first a workbook may define.
constexpr uint16_t kFormatDate = 164;
constexpr char16_t kDateFormat[] = u"yyyy/mm/dd";

// Excel wants fifteen style XFs and the default cell XF (15) before any of its own.
constexpr int kStyleXfs = 15;
constexpr uint16_t kXfCell = 15;
constexpr uint16_t kXfDate = 16;
constexpr uint16_t kXfHeader = 17;

// The serial day 61, 1900/03/01, is the first from which OLE dates and Excel's 1900 date system
// agree: Excel counts a 29 February 1900 that never was. Earlier dates are written as text.
constexpr double kFirstExcelSerialDate = 61.0;

// Column widths in characters, as the eye needs them.
constexpr int kMinColumnChars = 8;
constexpr int kMaxColumnChars = 50;
constexpr int kColumnPaddingChars = 2;

class Bytes {
 public:
  void U8(uint8_t v) { m_b.push_back(v); }
  void U16(uint16_t v) { Le(v, 2); }
  void U32(uint32_t v) { Le(v, 4); }
  void F64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    Le(u, 8);
  }
  void Chars(const char16_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) U16(s[i]);
  }
  // A string with an 8-bit length, as sheet and font names are written.
  void ShortString(const std::u16string& s) {
    U8(static_cast<uint8_t>(s.size()));
    U8(kUtf16Chars);
    Chars(s.data(), s.size());
  }
  // A string with a 16-bit length.
  void String(const std::u16string& s) {
    U16(static_cast<uint16_t>(s.size()));
    U8(kUtf16Chars);
    Chars(s.data(), s.size());
  }
  size_t Size() const { return m_b.size(); }
  const std::vector<uint8_t>& Data() const { return m_b; }

 private:
  void Le(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) m_b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> m_b;
};

class RecordStream {
 public:
  void Record(uint16_t type, const Bytes& body) {
    Header(type, body.Size());
    m_out.insert(m_out.end(), body.Data().begin(), body.Data().end());
  }
  // Records already framed, such as the sheet's cells.
  void Records(const std::vector<uint8_t>& framed) { m_out.insert(m_out.end(), framed.begin(), framed.end()); }
  size_t Pos() const { return m_out.size(); }
  void PatchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) m_out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  std::vector<uint8_t> Take() { return std::move(m_out); }

 private:
  void Header(uint16_t type, size_t size) {
    for (uint16_t v : {type, static_cast<uint16_t>(size)}) {
      m_out.push_back(static_cast<uint8_t>(v));
      m_out.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  std::vector<uint8_t> m_out;
};

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Readers decode cell text as UTF-16 and stop at a broken pair, so a lone surrogate becomes the
// replacement character; the cut at `limit` never splits a pair.
std::u16string WellFormed(const std::u16string& text, size_t limit) {
  std::u16string out;
  out.reserve(std::min(text.size(), limit));
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool pair = IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
    if (out.size() + (pair ? 2 : 1) > limit) break;
    if (pair) {
      out += c;
      out += text[++i];
    } else {
      out += IsHighSurrogate(c) || IsLowSurrogate(c) ? u'\uFFFD' : c;
    }
  }
  return out;
}

// How many characters wide a text looks: East Asian characters take two columns.
int DisplayChars(const std::u16string& text) {
  int n = 0;
  for (char16_t c : text) {
    if (c == u'\n' || c == u'\r') break;  // a wrapped cell is as wide as its first line
    if (IsLowSurrogate(c)) continue;
    n += c >= 0x1100 ? 2 : 1;
  }
  return n;
}

class SharedStrings {
 public:
  uint32_t Add(const std::u16string& text) {
    ++m_total;
    auto [it, added] = m_index.try_emplace(text, static_cast<uint32_t>(m_strings.size()));
    if (added) m_strings.push_back(text);
    return it->second;
  }
  uint32_t Total() const { return m_total; }
  const std::vector<std::u16string>& Strings() const { return m_strings; }

 private:
  std::unordered_map<std::u16string, uint32_t> m_index;
  std::vector<std::u16string> m_strings;
  uint32_t m_total = 0;
};

// The sheet's cell records, built before the globals because the shared strings they use must
// be written first.
class SheetCells {
 public:
  explicit SheetCells(SharedStrings& sst) : m_sst(sst) {}

  void Text(uint16_t row, uint16_t col, const std::u16string& text, uint16_t xf = kXfCell) {
    const std::u16string cell = WellFormed(text, kXlsMaxCellText);
    Bytes b;
    Pos(b, row, col, xf);
    b.U32(m_sst.Add(cell));
    Append(kRecLabelSst, b);
    Widen(col, DisplayChars(cell));
  }

  void Number(uint16_t row, uint16_t col, double value, uint16_t xf = kXfCell) {
    if (!std::isfinite(value)) return;  // no cell can show it: left blank
    Bytes b;
    Pos(b, row, col, xf);
    b.F64(value);
    Append(kRecNumber, b);
    char shown[32];
    Widen(col, std::snprintf(shown, sizeof shown, "%.10g", value));
  }

  void Date(uint16_t row, uint16_t col, const CDateTime& date) {
    int y, mo, d, h, mi, s;
    if (!date.GetParts(y, mo, d, h, mi, s)) return;  // no date to show: left blank
    const double day = date.DatePart().m_dt;
    if (day >= kFirstExcelSerialDate) {
      Number(row, col, day, kXfDate);
      Widen(col, static_cast<int>(std::size(kDateFormat) - 1));
      return;
    }
    char shown[16];
    std::snprintf(shown, sizeof shown, "%04d/%02d/%02d", y, mo, d);
    Text(row, col, std::u16string(shown, shown + std::strlen(shown)));
  }

  void Cell(uint16_t row, uint16_t col, const SheetCell& cell) {
    switch (cell.m_kind) {
      case SheetCell::kText: Text(row, col, cell.m_strText); break;
      case SheetCell::kNumber: Number(row, col, cell.m_dNumber); break;
      case SheetCell::kDate: Date(row, col, cell.m_dtDate); break;
    }
  }

  const std::vector<uint8_t>& Records() const { return m_records.Data(); }
  const std::vector<int>& Widths() const { return m_widths; }

 private:
  static void Pos(Bytes& b, uint16_t row, uint16_t col, uint16_t xf) {
    b.U16(row);
    b.U16(col);
    b.U16(xf);
  }
  void Append(uint16_t type, const Bytes& body) {
    m_records.U16(type);
    m_records.U16(static_cast<uint16_t>(body.Size()));
    for (uint8_t byte : body.Data()) m_records.U8(byte);
  }
  void Widen(uint16_t col, int chars) {
    if (m_widths.size() <= col) m_widths.resize(col + 1, 0);
    m_widths[col] = std::max(m_widths[col], chars);
  }

  SharedStrings& m_sst;
  Bytes m_records;
  std::vector<int> m_widths;
};

Bytes Bof(uint16_t kind) {
  Bytes b;
  b.U16(kBiff8);
  b.U16(kind);
  b.U16(0x0DBB);  // build and year of the writing application, as Excel 97 gives them
  b.U16(0x07CC);
  b.U32(0);       // file history flags
  b.U32(kBiff8 >> 8);  // lowest BIFF version that can read the file
  return b;
}

Bytes Window1() {
  Bytes b;
  b.U16(360);     // window position and size in twips
  b.U16(270);
  b.U16(14940);
  b.U16(9150);
  b.U16(0x0038);  // horizontal and vertical scroll bars, sheet tabs
  b.U16(0);       // active sheet
  b.U16(0);       // first visible tab
  b.U16(1);       // selected sheets
  b.U16(600);     // tab bar width, per mille
  return b;
}

Bytes Font(uint16_t weight) {
  Bytes b;
  b.U16(kFontHeight);
  b.U16(0);        // no italic or strike-out
  b.U16(0x7FFF);   // automatic colour
  b.U16(weight);
  b.U16(0);        // no super- or subscript
  b.U8(0);         // no underline
  b.U8(0);         // family
  b.U8(0);         // character set: the text is UTF-16 anyway
  b.U8(0);
  b.ShortString(u"Arial");
  return b;
}

Bytes Format(uint16_t index, const std::u16string& code) {
  Bytes b;
  b.U16(index);
  b.String(code);
  return b;
}

Bytes Xf(uint16_t font, uint16_t format, bool style, uint8_t usedAttributes) {
  Bytes b;
  b.U16(font);
  b.U16(format);
  // locked; a style XF has no parent (0xFFF), a cell XF has the Normal style XF 0
  b.U16(style ? 0xFFF5 : 0x0001);
  b.U8(0x20);     // general horizontal alignment, bottom aligned
  b.U8(0);        // no rotation
  b.U8(0);        // no indent
  b.U8(usedAttributes);
  b.U32(0);       // no borders
  b.U32(0);       // no border colours, no fill
  b.U16(0x20C0);  // fill colours: the system's window text and window background
  return b;
}

Bytes NormalStyle() {
  Bytes b;
  b.U16(0x8000);  // built-in style on XF 0
  b.U8(0);        // Normal
  b.U8(0xFF);     // no outline level
  return b;
}

Bytes BoundSheet(const std::u16string& name) {
  Bytes b;
  b.U32(0);       // the sheet's BOF position, patched once known
  b.U8(0);        // visible
  b.U8(0);        // worksheet
  b.ShortString(name);
  return b;
}

// The shared strings in an SST record and as many CONTINUE records as they need, then the
// EXTSST index Excel uses to find them. A string's header never straddles two records; its
// characters may, and the record that takes them over starts with the option byte again. A
// surrogate pair is never split, since readers decode each record's part on its own.
void WriteSharedStrings(RecordStream& out, const SharedStrings& sst) {
  const auto& strings = sst.Strings();
  const size_t perBucket = std::max<size_t>(8, (strings.size() + 127) / 128);
  struct Place {
    size_t record;
    size_t offset;
  };
  std::vector<Place> buckets;
  std::vector<Bytes> records(1);
  records[0].U32(sst.Total());
  records[0].U32(static_cast<uint32_t>(strings.size()));
  for (size_t i = 0; i < strings.size(); ++i) {
    const std::u16string& s = strings[i];
    const size_t header = 3, firstChar = s.empty() ? 0 : 2;
    if (records.back().Size() + header + firstChar > kMaxRecordData) records.emplace_back();
    if (i % perBucket == 0) buckets.push_back({records.size() - 1, records.back().Size()});
    records.back().U16(static_cast<uint16_t>(s.size()));
    records.back().U8(kUtf16Chars);
    size_t done = 0;
    while (done < s.size()) {
      size_t take = std::min((kMaxRecordData - records.back().Size()) / 2, s.size() - done);
      if (take > 0 && done + take < s.size() && IsHighSurrogate(s[done + take - 1])) --take;
      if (take == 0) {
        records.emplace_back();
        records.back().U8(kUtf16Chars);
        continue;
      }
      records.back().Chars(s.data() + done, take);
      done += take;
    }
  }

  std::vector<size_t> recordPos;
  for (size_t r = 0; r < records.size(); ++r) {
    recordPos.push_back(out.Pos());
    out.Record(r == 0 ? kRecSst : kRecContinue, records[r]);
  }

  Bytes ext;
  ext.U16(static_cast<uint16_t>(perBucket));
  for (const Place& p : buckets) {
    const size_t inRecord = 4 + p.offset;  // counted from the record header
    ext.U32(static_cast<uint32_t>(recordPos[p.record] + inRecord));
    ext.U16(static_cast<uint16_t>(inRecord));
    ext.U16(0);
  }
  out.Record(kRecExtSst, ext);
}

void WriteColumnWidths(RecordStream& out, const std::vector<int>& widths) {
  for (size_t col = 0; col < widths.size(); ++col) {
    const int chars = std::clamp(widths[col] + kColumnPaddingChars, kMinColumnChars, kMaxColumnChars);
    Bytes b;
    b.U16(static_cast<uint16_t>(col));
    b.U16(static_cast<uint16_t>(col));
    b.U16(static_cast<uint16_t>(chars * 256));  // in 1/256 of a character
    b.U16(kXfCell);
    b.U16(0);  // visible, no outline
    b.U16(0);
    out.Record(kRecColInfo, b);
  }
}

Bytes Dimensions(size_t rows, size_t cols) {
  Bytes b;
  b.U32(0);  // first row
  b.U32(static_cast<uint32_t>(cols ? rows : 0));  // last row + 1
  b.U16(0);  // first column
  b.U16(static_cast<uint16_t>(rows ? cols : 0));  // last column + 1
  b.U16(0);
  return b;
}

Bytes Window2() {
  Bytes b;
  // grid lines, row and column headers, zeros, automatic grid colour, outline symbols, the
  // sheet selected and shown
  b.U16(0x06B6);
  b.U16(0);   // top row
  b.U16(0);   // left column
  b.U16(64);  // grid line colour: automatic
  b.U16(0);
  b.U16(0);   // zoom of the page break preview: default
  b.U16(0);   // zoom: default
  b.U32(0);
  return b;
}

}  // namespace

std::u16string XlsSheetName(const std::u16string& name) {
  static constexpr size_t kMaxUnits = 31;
  static constexpr std::u16string_view kForbidden = u"[]:*?/\\";
  std::u16string safe = WellFormed(name, name.size());
  for (char16_t& c : safe)
    if (c < 0x20 || kForbidden.find(c) != std::u16string_view::npos) c = u'_';
  while (!safe.empty() && safe.front() == u'\'') safe.erase(0, 1);
  safe = WellFormed(safe, kMaxUnits);
  while (!safe.empty() && safe.back() == u'\'') safe.pop_back();
  return safe.empty() ? u"Sheet1" : safe;
}

std::vector<uint8_t> BuildXlsWorkbookStream(const SheetTable& table) {
  SharedStrings sst;
  SheetCells cells(sst);
  size_t cols = table.m_header.size();
  for (size_t c = 0; c < table.m_header.size(); ++c)
    cells.Text(0, static_cast<uint16_t>(c), table.m_header[c], kXfHeader);
  for (size_t r = 0; r < table.m_rows.size(); ++r) {
    const auto& row = table.m_rows[r];
    cols = std::max(cols, row.size());
    for (size_t c = 0; c < row.size(); ++c) cells.Cell(static_cast<uint16_t>(r + 1), static_cast<uint16_t>(c), row[c]);
  }
  const size_t rows = table.m_rows.size() + (table.m_header.empty() && table.m_rows.empty() ? 0 : 1);

  RecordStream out;
  out.Record(kRecBof, Bof(kBofGlobals));
  Bytes codepage;
  codepage.U16(kCodepageUtf16);
  out.Record(kRecCodepage, codepage);
  out.Record(kRecWindow1, Window1());
  Bytes dateMode;
  dateMode.U16(0);  // dates count from 1900, as OLE dates do
  out.Record(kRecDateMode, dateMode);
  for (int i = 0; i < kNormalFonts; ++i) out.Record(kRecFont, Font(kWeightNormal));
  out.Record(kRecFont, Font(kWeightBold));
  out.Record(kRecFormat, Format(kFormatDate, kDateFormat));
  out.Record(kRecXf, Xf(0, 0, true, 0x00));
  for (int i = 1; i < kStyleXfs; ++i) out.Record(kRecXf, Xf(0, 0, true, 0xF4));
  out.Record(kRecXf, Xf(0, 0, false, 0x00));
  out.Record(kRecXf, Xf(0, kFormatDate, false, 0x04));  // its own number format
  out.Record(kRecXf, Xf(kFontBold, 0, false, 0x08));   // its own font
  out.Record(kRecStyle, NormalStyle());
  const size_t boundSheetAt = out.Pos() + 4;
  out.Record(kRecBoundSheet, BoundSheet(XlsSheetName(table.m_strName)));
  WriteSharedStrings(out, sst);
  out.Record(kRecEof, Bytes());

  out.PatchU32(boundSheetAt, static_cast<uint32_t>(out.Pos()));
  out.Record(kRecBof, Bof(kBofWorksheet));
  WriteColumnWidths(out, cells.Widths());
  out.Record(kRecDimensions, Dimensions(rows, cols));
  out.Records(cells.Records());
  out.Record(kRecWindow2, Window2());
  out.Record(kRecEof, Bytes());
  return out.Take();
}

}  // namespace tellumar
