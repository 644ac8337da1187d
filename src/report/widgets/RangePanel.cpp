#include "report/widgets/RangePanel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QSignalBlocker>

#include "text/StringIds.h"
#include "uikit/BmpCheckBox.h"
#include "uikit/Palette.h"
#include "uikit/Skin.h"
#include "uikit/Warn.h"

namespace tellumar {
namespace {

constexpr int kCaptionPixels = 16;

// The range list's items, in the order of RangeChoice.
constexpr int32_t kRangeItems[] = {kStrLastOneMonth, kStrLastTwoMonths, kStrLastThreeMonths,
                                   kStrLastHalfYear, kStrLastYear,      kStrAllDate};

QDate ToQDate(const CDateTime& day) { return QDate(day.GetYear(), day.GetMonth(), day.GetDay()); }

CDateTime PickedDay(const QDateEdit* picker) {
  const QDate date = picker->date();
  return CDateTime::FromParts(date.year(), date.month(), date.day());
}

CBmpCheckBox* NewModeBox(QWidget* parent, int id, const QRect& rect) {
  auto* box = new CBmpCheckBox(parent, id, QString(), rect);
  box->setObjectName(QString::number(id));
  return box;
}

QDateEdit* NewPicker(QWidget* parent, int id, const QRect& rect, int pixels, const CDateTime& day) {
  auto* picker = new QDateEdit(ToQDate(day), parent);
  picker->setObjectName(QString::number(id));
  picker->setGeometry(rect);
  picker->setFont(VerdanaFont(pixels, true));
  picker->setCalendarPopup(true);
  picker->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
  // No earlier day can be stored or compared: below it a picked day would not be a date at all.
  picker->setMinimumDate(QDate(kFirstCalendarYear, 1, 1));
  return picker;
}

}  // namespace

QLabel* NewSheetCaption(QWidget* parent, const QRect& rect, const QColor& text, Qt::Alignment alignment) {
  auto* label = new QLabel(parent);
  label->setGeometry(rect);
  label->setFont(VerdanaFont(kCaptionPixels, true));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(alignment);
  // The page's own colour, so a caption shows no box of its own on the skin.
  SetLabelColours(label, kLightPage, text);
  return label;
}

QComboBox* NewSheetDropDown(QWidget* parent, int id, const QRect& rect, int pixels) {
  auto* list = new QComboBox(parent);
  list->setObjectName(QString::number(id));
  list->setGeometry(rect);
  list->setFont(VerdanaFont(pixels, true));
  return list;
}

void RefillKeepingSelection(QComboBox* list, const QStringList& items, int fallback) {
  const int selected = list->currentIndex() >= 0 ? list->currentIndex() : fallback;
  const QSignalBlocker quiet(list);
  list->clear();
  list->addItems(items);
  list->setCurrentIndex(selected);
}

CRangePanel::CRangePanel(QWidget* sheet, const RangePanelLayout& layout) : QObject(sheet) {
  // Created in the order Tab walks them, after whatever the sheet placed above.
  m_pRangeRadio = NewModeBox(sheet, layout.rangeRadioId, layout.rangeRadio);
  m_pRangeRadio->m_bChecked = true;
  connect(m_pRangeRadio, &CBmpCheckBox::command, this, [this] { OnMode(false); });

  m_pRange = NewSheetDropDown(sheet, layout.rangeListId, layout.rangeList, layout.fieldPixels);
  connect(m_pRange, &QComboBox::currentIndexChanged, this, &CRangePanel::changed);

  m_pDateRadio = NewModeBox(sheet, layout.dateRadioId, layout.dateRadio);
  connect(m_pDateRadio, &CBmpCheckBox::command, this, [this] { OnMode(true); });

  const CDateTime today = LocalToday();
  m_pStartLabel = NewSheetCaption(sheet, layout.startCaption, layout.captionText, layout.captionAlignment);
  m_pStart = NewPicker(sheet, layout.startId, layout.startPicker, layout.fieldPixels, DefaultStartDate(today));
  m_pEndLabel = NewSheetCaption(sheet, layout.endCaption, layout.captionText, layout.captionAlignment);
  m_pEnd = NewPicker(sheet, layout.endId, layout.endPicker, layout.fieldPixels, today);
  connect(m_pStart, &QDateEdit::dateChanged, this, &CRangePanel::OnDateChanged);
  connect(m_pEnd, &QDateEdit::dateChanged, this, &CRangePanel::OnDateChanged);
}

QList<QLabel*> CRangePanel::Labels() const { return {m_pStartLabel, m_pEndLabel}; }

void CRangePanel::SetTexts(int languageOffset) {
  const auto text = [languageOffset](int32_t id) { return Text(id + languageOffset); };
  m_pRangeRadio->SetCaption(text(kStrSelectRange));
  m_pDateRadio->SetCaption(text(kStrSelectDate));
  m_pRangeRadio->update();
  m_pDateRadio->update();
  m_pStartLabel->setText(text(kStrStartDate));
  m_pEndLabel->setText(text(kStrEndDate));
  QStringList ranges;
  for (int32_t id : kRangeItems) ranges << text(id);
  RefillKeepingSelection(m_pRange, ranges, kRangeAllDates);
}

RangeControls CRangePanel::Controls() const {
  RangeControls controls;
  controls.m_bSelectDate = m_bDateMode;
  controls.m_nRangeSel = m_pRange->currentIndex();
  controls.m_dtStartPicker = PickedDay(m_pStart);
  controls.m_dtEndPicker = PickedDay(m_pEnd);
  return controls;
}

void CRangePanel::OnMode(bool dateMode) {
  // The two boxes act as one radio pair. A click has toggled the clicked box already: one that
  // was on is put back and nothing changes; one that was off takes the mode from the other.
  m_bDateMode = dateMode;
  CBmpCheckBox* clicked = ModeBox(dateMode);
  CBmpCheckBox* other = ModeBox(!dateMode);
  if (!clicked->m_bChecked) {
    clicked->m_bChecked = true;
    clicked->update();
    return;
  }
  other->m_bChecked = false;
  other->update();
  emit changed();
}

void CRangePanel::OnDateChanged() {
  if (m_bDateMode) emit changed();
}

}  // namespace tellumar
