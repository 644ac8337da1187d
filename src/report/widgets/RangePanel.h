#pragma once
// The date range controls of the report and the diagram sheets: the "Select range" / "Select
// date" pair, the range list and the two date pickers with their captions. Both sheets select
// their records by the same rule (report/DateRange.h), so the controls that feed it live here
// once; each sheet keeps its own fixed layout and passes it in.

#include <QColor>
#include <QList>
#include <QObject>
#include <QRect>
#include <QStringList>

#include "report/DateRange.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QWidget;

namespace tellumar {

class CBmpCheckBox;

// Where a sheet puts the controls and how it draws them. The ids are the sheet's command ids;
// they also name the controls, so tests and tools find them by id.
struct RangePanelLayout {
  int rangeRadioId;
  int rangeListId;
  int dateRadioId;
  int startId;
  int endId;
  QRect rangeRadio;
  QRect rangeList;
  QRect dateRadio;
  QRect startCaption;
  QRect startPicker;
  QRect endCaption;
  QRect endPicker;
  int fieldPixels;                // the list's and the pickers' font
  QColor captionText;             // the sheet's grey for its captions
  Qt::Alignment captionAlignment; // the date captions in their rectangles
};

// The range controls, children of the sheet that owns this object. The range radio is on at
// first, the list shows "All date" once texts are set, the start picker a month before today.
class CRangePanel : public QObject {
  Q_OBJECT

 public:
  CRangePanel(QWidget* sheet, const RangePanelLayout& layout);

  // Captions and list items in the language at `languageOffset` (0, 1000, 2000); the list
  // keeps its selection.
  void SetTexts(int languageOffset);
  // What the controls show, for ComputeDateRange.
  RangeControls Controls() const;

  bool IsDateMode() const { return m_bDateMode; }
  CBmpCheckBox* ModeBox(bool dateMode) const { return dateMode ? m_pDateRadio : m_pRangeRadio; }
  QComboBox* RangeList() const { return m_pRange; }
  QDateEdit* Picker(bool end) const { return end ? m_pEnd : m_pStart; }
  QList<QLabel*> Labels() const;

 signals:
  // The selected range may have changed: another list item, the other mode, or a picked day
  // in date mode. A day picked in range mode counts for nothing until the mode switches.
  void changed();

 private:
  void OnMode(bool dateMode);
  void OnDateChanged();

  bool m_bDateMode = false;
  CBmpCheckBox* m_pRangeRadio = nullptr;
  QComboBox* m_pRange = nullptr;
  CBmpCheckBox* m_pDateRadio = nullptr;
  QLabel* m_pStartLabel = nullptr;
  QDateEdit* m_pStart = nullptr;
  QLabel* m_pEndLabel = nullptr;
  QDateEdit* m_pEnd = nullptr;
};

// A caption of a sheet: Verdana 16 bold, plain text, in `text` on the light page colour.
QLabel* NewSheetCaption(QWidget* parent, const QRect& rect, const QColor& text, Qt::Alignment alignment);
// A drop-down list named by its command id, in Verdana `pixels` bold.
QComboBox* NewSheetDropDown(QWidget* parent, int id, const QRect& rect, int pixels);
// Refills a list with new texts (another language), keeping the selected item, or selecting
// `fallback` when none was; the list stays quiet, as nothing the user chose has changed.
void RefillKeepingSelection(QComboBox* list, const QStringList& items, int fallback);

}  // namespace tellumar
