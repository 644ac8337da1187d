#pragma once
// The report sheet: the logged-in account's results of one category over a date range as a
// striped table whose remark cells are edited in place, with printing and export to a workbook
// or CSV file. The rows and every rule behind them are the core's (report/ReportRows.h).

#include <QPixmap>
#include <QString>
#include <functional>
#include <set>
#include <string>

#include "report/DateRange.h"
#include "report/ReportRows.h"
#include "report/widgets/RangePanel.h"
#include "uikit/Sheet.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPrinter;

namespace tellumar {

class CBmpButton;
class CBmpCheckBox;
class CColorListCtrl;
struct ReportPrintInput;

// The two dialogs of the sheet, replaceable so tests can answer them.
struct ReportDialogs {
  // Asks where to save; `filter` comes back as the chosen filter. False when cancelled.
  std::function<bool(QWidget* owner, const QString& title, const QStringList& filters, QString& path,
                     QString& filter)>
      chooseSaveFile;
  // Runs the print dialog for `printer` with pages 1 to `pages`. False when cancelled.
  std::function<bool(QWidget* owner, QPrinter& printer, int pages)> choosePrinter;
};

// The standard dialogs: a QFileDialog that asks before overwriting, and QPrintDialog.
ReportDialogs StandardReportDialogs();

class CReportSheet : public CSheet {
  Q_OBJECT

 public:
  enum : int {
    IDC_TABLE = 4097,
    IDC_CATEGORY = 4098,
    IDC_START = 4101,
    IDC_END = 4102,
    IDC_PRINT = 4103,
    IDC_RANGE_RADIO = 4104,
    IDC_RANGE = 4105,
    IDC_DATE_RADIO = 4106,
    IDC_EXPORT = 4107,
  };
  static constexpr int kRemarkColumn = 5;
  // Filters of the save dialog; the first is the workbook's.
  static const QString kXlsFilter;
  static const QString kCsvFilter;

  CReportSheet(QWidget* parent, CAccountList& accounts, CStore& store);
  // Writes remarks still waiting for the store.
  ~CReportSheet() override;

  // The page comes to the front or the user changed.
  void Refresh() override;
  // Brings rows and table up to date with the controls and the current account.
  void RefreshTable();
  // Writes what the table holds for the store and drops the rows (before a rebuild, at the end).
  void SaveRemarks();

  // What the printout shows: the rows as the table holds them, with `account`'s personal data.
  ReportPrintInput PrintInput(const AccountInfo& account) const;
  void Print();
  // Asks where to save; a name ending in ".csv" or ".xls" decides the format, else the filter.
  void Export();
  // Writes the table's rows to `path` as a workbook or as CSV. Shows what went wrong; false then.
  bool ExportTo(const QString& path, bool csv);

  void SetDialogs(ReportDialogs dialogs) { m_dialogs = std::move(dialogs); }

  const CReportRows& Rows() const { return m_rows; }
  CColorListCtrl* Table() const { return m_pTable; }
  QComboBox* CategoryList() const { return m_pCategory; }
  QComboBox* RangeList() const { return m_pRange->RangeList(); }
  QDateEdit* StartPicker() const { return m_pRange->Picker(false); }
  QDateEdit* EndPicker() const { return m_pRange->Picker(true); }
  CBmpCheckBox* RangeRadio() const { return m_pRange->ModeBox(false); }
  CBmpCheckBox* DateRadio() const { return m_pRange->ModeBox(true); }
  CBmpButton* PrintButton() const { return m_pPrint; }
  CBmpButton* ExportButton() const { return m_pExport; }
  // Every label of the sheet, for checking that none is cut off.
  QList<QLabel*> Labels() const;
  // How often the rows were rebuilt (tests tell a rebuild from a refill by it).
  int BuildCount() const { return m_nBuilds; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void BuildControls();
  void SetTexts();
  void FillTable();
  void OnCategory(int index);
  void CommitEditor();
  void OnRemarkEdited(int row, int col);
  int32_t LanguageOffset() const;
  void Warn(const QString& text);
  void ReportRemarks(const RemarkSaveResult& result);
  void WarnOfDamage();

  CReportRows m_rows;
  int m_nBuilds = 0;
  std::set<std::string> m_damagedFiles;  // already reported
  ReportDialogs m_dialogs;

  QPixmap m_bmpBackground;
  QLabel* m_pCategoryLabel = nullptr;
  QComboBox* m_pCategory = nullptr;
  CRangePanel* m_pRange = nullptr;
  CBmpButton* m_pPrint = nullptr;
  QLabel* m_pPrintLabel = nullptr;
  CBmpButton* m_pExport = nullptr;
  QLabel* m_pExportLabel = nullptr;
  CColorListCtrl* m_pTable = nullptr;
};

}  // namespace tellumar
