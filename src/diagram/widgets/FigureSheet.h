#pragma once
// The diagram sheet: on the left what is charted (category, chart kind, date range) and the
// print and save buttons, on the right the chart canvas. The charts are rebuilt from the store
// only when the selection or the account's records changed; a change of unit or language alone
// redraws what is held.

#include <QPixmap>
#include <QString>
#include <functional>

#include "diagram/ChartStats.h"
#include "diagram/widgets/ImageExport.h"
#include "report/widgets/RangePanel.h"
#include "uikit/Sheet.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPrinter;

namespace tellumar {

class CBmpButton;
class CBmpCheckBox;
class CScrollFigure;

// The save dialog's answer: the chosen path and the index of the picked type in ImageFileTypes().
struct ImageFileChoice {
  QString path;
  int type = -1;
};
// Asks for the image file to write (filters, preset name, title); false on cancel. Tests replace
// the dialog with a hook; an empty hook restores it.
using ImageFileChooser = std::function<bool(QWidget* owner, const QString& title, const QString& presetName,
                                            ImageFileChoice& choice)>;
void SetImageFileChooserHook(ImageFileChooser hook);

// Runs the print dialog for `pageCount` pages on `printer`; false on cancel. Tests set the
// printer to a PDF file instead.
using PrintDialogHook = std::function<bool(QWidget* owner, QPrinter& printer, int pageCount)>;
void SetPrintDialogHook(PrintDialogHook hook);

class CFigureSheet : public CSheet {
  Q_OBJECT

 public:
  enum : int {
    IDC_CANVAS = 4097,
    IDC_PER_DATE = 4098,
    IDC_SLOT_PIE = 4099,
    IDC_WEEKDAY = 4100,
    IDC_ALL = 4101,
    IDC_CATEGORY = 4102,
    IDC_START_DATE = 4105,
    IDC_END_DATE = 4106,
    IDC_PRINT = 4107,
    IDC_RANGE_MODE = 4108,
    IDC_RANGE = 4109,
    IDC_DATE_MODE = 4110,
    IDC_EXPORT = 4111,
  };

  CFigureSheet(QWidget* parent, CAccountList& accounts, CStore& store);

  // The page comes to the front or the user changed.
  void Refresh() override;
  // Rebuilds the charts when something they depend on changed.
  void RefreshCharts();

  // Writes the charts to image files, asking where; warns of every file that failed.
  void ExportImages();
  // Prints the charts' pages, asking for the printer.
  void PrintCharts();

  const ChartSelection& Applied() const { return m_applied; }
  const ChartSelection& Current() const { return m_current; }
  const ChartRecords& Records() const { return m_records; }
  bool IsDateMode() const { return m_pRange->IsDateMode(); }
  CScrollFigure* Canvas() const { return m_pCanvas; }
  CBmpButton* KindButton(int kind) const { return m_pKind[kind]; }
  CBmpCheckBox* ModeBox(bool dateMode) const { return m_pRange->ModeBox(dateMode); }
  QComboBox* CategoryList() const { return m_pCategory; }
  QComboBox* RangeList() const { return m_pRange->RangeList(); }
  QDateEdit* DatePicker(bool end) const { return m_pRange->Picker(end); }
  CBmpButton* PrintButton() const { return m_pPrint; }
  CBmpButton* ExportButton() const { return m_pExport; }
  // How often the records were read from the store (for checking that a redraw did not).
  int LoadCount() const { return m_nLoads; }
  QList<QLabel*> Labels() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void BuildControls();
  void SetTexts(int language);
  void OnKind(int kind);
  void OnCategory(int index);
  void ComputeCurrentRange();
  // The logged-in account, or nullptr; keeps a copy of its settings for the drawing.
  const CAccount* TakeAccount();
  bool ChartSettingsChanged(const AccountInfo& account) const;
  void ShowCharts();
  void WarnFailedFiles(const QStringList& failures);

  ChartSelection m_applied;
  ChartSelection m_current;
  ChartRecords m_records;
  AccountInfo m_account{};  // the charted account's settings, as the canvas draws them
  bool m_bHasAccount = false;
  int m_nTextLanguage = -1;
  int m_nLoads = 0;

  QPixmap m_bmpBackground;
  QLabel* m_pCategoryLabel = nullptr;
  QComboBox* m_pCategory = nullptr;
  CBmpButton* m_pKind[4] = {};
  CRangePanel* m_pRange = nullptr;
  CBmpButton* m_pPrint = nullptr;
  QLabel* m_pPrintLabel = nullptr;
  CBmpButton* m_pExport = nullptr;
  QLabel* m_pExportLabel = nullptr;
  CScrollFigure* m_pCanvas = nullptr;
};

}  // namespace tellumar
