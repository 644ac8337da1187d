// The spreadsheet export's file formats, and the one way its files reach the disk.

#include "report/SheetFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "report/CompoundFile.h"
#include "report/XlsWorkbook.h"
#include "text/StringTable.h"

namespace tellumar {

SheetCell SheetCell::Text(std::u16string text) {
  SheetCell c;
  c.m_kind = kText;
  c.m_strText = std::move(text);
  return c;
}

SheetCell SheetCell::Number(double number) {
  SheetCell c;
  c.m_kind = kNumber;
  c.m_dNumber = number;
  return c;
}

SheetCell SheetCell::Date(const CDateTime& date) {
  SheetCell c;
  c.m_kind = kDate;
  c.m_dtDate = date;
  return c;
}

// ---- .xls ----

bool BuildXlsWorkbook(const SheetTable& table, std::vector<uint8_t>& bytes, std::string& error) {
  // Cleared first, so that any failure below leaves `bytes` empty; the overload without an error
  // string depends on this.
  bytes.clear();
  // Rows may differ in length, so the column count is the widest of the header and every row.
  size_t cols = table.m_header.size();
  for (const auto& row : table.m_rows) cols = std::max(cols, row.size());
  // The header row is always counted: 65535 data rows make 65536 and fit, while 65536 data rows
  // fail.
  if (table.m_rows.size() + 1 > kXlsMaxRows) {
    error = "the table has " + std::to_string(table.m_rows.size()) + " rows; a .xls sheet holds at most " +
            std::to_string(kXlsMaxRows - 1) + " below its header";
    return false;
  }
  if (cols > kXlsMaxColumns) {
    error = "the table has " + std::to_string(cols) + " columns; a .xls sheet holds at most " +
            std::to_string(kXlsMaxColumns);
    return false;
  }
  // The row and column limits were checked above, so an empty result from BuildCompoundFile is
  // reported as text that is too long.
  bytes = BuildCompoundFile(u"Workbook", BuildXlsWorkbookStream(table));
  if (bytes.empty()) {
    error = "the table's texts are too long for a .xls file";
    return false;
  }
  return true;
}

// The cause is dropped; a table that does not fit gives the empty vector left by the overload
// above.
std::vector<uint8_t> BuildXlsWorkbook(const SheetTable& table) {
  std::vector<uint8_t> bytes;
  std::string error;
  BuildXlsWorkbook(table, bytes, error);
  return bytes;
}

// ---- CSV ----

namespace {

std::string CsvNumber(double number) {
  if (!std::isfinite(number)) return {};
  char buf[32];
  // With no format given, to_chars writes the shortest text that reads back as the same double,
  // e.g. 0.1 as "0.1". Infinities and NaN were turned into an empty field above.
  const auto res = std::to_chars(buf, buf + sizeof buf, number);
  return std::string(buf, res.ptr);
}

std::string CsvDate(const CDateTime& date) {
  int y, mo, d, h, mi, s;
  // A date that cannot be split into parts becomes an empty field. The time of day is never
  // written.
  if (!date.GetParts(y, mo, d, h, mi, s)) return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", y, mo, d);
  return buf;
}

void AppendCsvField(std::string& out, const std::string& field) {
  // A field needing no quotes is copied as it is. Otherwise it is wrapped in quotes with each
  // quote doubled: a"b becomes "a""b".
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string CsvCell(const SheetCell& cell) {
  switch (cell.m_kind) {
    case SheetCell::kNumber: return CsvNumber(cell.m_dNumber);
    case SheetCell::kDate: return CsvDate(cell.m_dtDate);
    // The kText case leaves the switch so every kind is named there. Text is converted to UTF-8
    // below.
    case SheetCell::kText: break;
  }
  return ToUtf8(cell.m_strText);
}

template <typename Fields, typename ToText>
void AppendCsvRecord(std::string& out, const Fields& fields, ToText toText) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    AppendCsvField(out, toText(fields[i]));
  }
  out += "\r\n";
}

}  // namespace

std::string BuildCsv(const SheetTable& table) {
  std::string out;
  // The header record is skipped when the header is empty, so no blank first line appears. An
  // empty row still gives a lone CRLF.
  if (!table.m_header.empty()) AppendCsvRecord(out, table.m_header, [](const std::u16string& s) { return ToUtf8(s); });
  for (const auto& row : table.m_rows) AppendCsvRecord(out, row, CsvCell);
  return out;
}

// ---- Replacing a file ----

namespace {

namespace fs = std::filesystem;

constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask, as any new document is
constexpr int kTempNameAttempts = 100;

std::string Cause(const std::string& what, int err) { return what + ": " + std::strerror(err); }

bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    // Short writes are continued from where they stopped, and EINTR retries. A zero-byte write
    // sets EIO so the caller's errno still names a cause.
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A fresh hidden file in `folder`. Its name does not grow with the target's, which may already
// be as long as a name can be.
int CreateTempFile(const std::string& folder, std::string& temp) {
  std::random_device seed;
  std::mt19937 random(seed());
  // O_EXCL makes the open fail rather than reuse an existing name. Only EEXIST leads to another
  // name; any other error returns at once. After 100 collisions the function fails with EEXIST.
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    char name[32];
    // %08x always gives eight hex digits, so every temporary name has the same length.
    std::snprintf(name, sizeof name, ".tellumar-%08x.tmp", static_cast<unsigned>(random()));
    temp = folder + "/" + name;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Flushes the folder so the rename itself survives a crash. Errors are ignored because the new
// file is already in place.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool WriteFileReplacing(const std::string& path, const void* bytes, size_t size, std::string& error,
                        WriteFileFailure& failure) {
  failure = WriteFileFailure::kNone;
  error.clear();
  auto fail = [&](WriteFileFailure why, std::string cause) {
    failure = why;
    error = std::move(cause);
    return false;
  };
  if (path.empty()) return fail(WriteFileFailure::kWriteFailed, "no file name was given");

  // Through a symbolic link the file it points to is replaced, and the link stays.
  std::string target = path;
  std::error_code ec;
  // If the link cannot be resolved, `target` stays `path` and the link itself is replaced.
  if (fs::is_symlink(path, ec)) {
    const fs::path real = fs::weakly_canonical(path, ec);
    if (!ec) target = real.string();
  }

  struct stat old {};
  // Any stat failure, such as a missing file, counts as no existing file.
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return fail(WriteFileFailure::kCannotReplace, path + " is a folder");
  if (exists && !S_ISREG(old.st_mode)) return fail(WriteFileFailure::kCannotReplace, path + " is not a regular file");
  // The rename would replace a read-only file without asking; its owner made it read-only to keep it.
  if (exists && ::access(target.c_str(), W_OK) != 0) return fail(WriteFileFailure::kCannotReplace, Cause(path, errno));

  const fs::path parent = fs::path(target).parent_path();
  // A bare name like "out.csv" has an empty parent, so the temporary file goes in the current
  // folder.
  const std::string folder = parent.empty() ? "." : parent.string();
  std::string temp;
  // The temporary file sits in the target's folder, so the rename stays on one filesystem and can
  // replace the target in a single step.
  const int fd = CreateTempFile(folder, temp);
  if (fd < 0) {
    // Where no new file can be made, the old one cannot be replaced either.
    return fail(exists ? WriteFileFailure::kCannotReplace : WriteFileFailure::kWriteFailed,
                Cause("cannot create a file in " + folder, errno));
  }

  int err = 0;
  // The new file takes the old one's permission bits; the file type bits are masked off. A
  // brand-new file keeps 0666 narrowed by the umask.
  if (exists && ::fchmod(fd, old.st_mode & 07777) != 0) err = errno;
  if (!err && !WriteAll(fd, static_cast<const uint8_t*>(bytes), size)) err = errno;
  if (!err && ::fsync(fd) != 0) err = errno;
  // The descriptor is always closed. A close error is kept only when nothing failed before it.
  if (::close(fd) != 0 && !err) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    return fail(WriteFileFailure::kWriteFailed, Cause("cannot write " + path, err));
  }
  // Until this rename the target is untouched. On failure the temporary file is removed and the
  // old contents stay.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    err = errno;
    ::unlink(temp.c_str());
    return fail(exists ? WriteFileFailure::kCannotReplace : WriteFileFailure::kWriteFailed,
                Cause("cannot put the new file in place of " + path, err));
  }
  SyncFolder(folder);
  return true;
}

bool WriteFileReplacing(const std::string& path, const void* bytes, size_t size, std::string& error) {
  // The failure kind is discarded; callers of this form see only `error`.
  WriteFileFailure failure;
  return WriteFileReplacing(path, bytes, size, error, failure);
}

}  // namespace tellumar
